// The editors the task grid lays over its cells: the text editor of a task
// (CInPlaceEdit), the time pop-up (CClockPopup) and the category and repeat
// pop-up (CTypePopup); and an edit and a combo box that hand Enter (and
// Escape) to their parent. Each cell editor ends by sending
// WM_CLOCK_CELL_EDITED with its result to the grid; at most one of each
// kind exists.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <string>

#include "plugins/clock/hour_ctrl.h"

namespace chronotal {

// The widget an editor of `grid` lies on (a list's viewport).
QWidget* EditorParent(QWidget* grid);

// An edit that hands Enter to its owner as a forwarded WM_CHAR. The owner is
// its parent unless set: an edit laid out in a group box belongs to the
// dialog around the box.
class CRtrnEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  void SetOwner(QWidget* owner) { owner_ = owner; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QPointer<QWidget> owner_;
};

// A combo box that hands Enter and Escape to its parent.
class CRtrnComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

class CInPlaceEdit : public QLineEdit {
 public:
  static CInPlaceEdit& Instance();
  static void DestroyInstance();
  // Opens over `rect` of `grid` on a row and column with a text.
  bool Open(const QRect& rect, QWidget* grid, int row, int column, const std::u16string& text);
  bool IsOpen() const { return isVisible(); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  CInPlaceEdit() = default;
  void Finish();
  QPointer<QWidget> grid_;
  int row_ = -1, column_ = -1;
  bool cancelled_ = false, finishing_ = false;
  std::u16string opened_;
};

class CClockPopup : public QWidget {
 public:
  static CClockPopup& Instance();
  static void DestroyInstance();
  // Centred on the cell; the text is the time it shows.
  bool Show(const QRect& rect, QWidget* grid, int row, int column, const std::u16string& text);
  // Sends the result to the grid and hides.
  void Commit();
  CHourCtrl& hour() { return hour_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  CClockPopup();
  CHourEdit* edit_;
  CHourSpinButton* spin_;
  CHourCtrl hour_;
  QPointer<QWidget> grid_;
  int row_ = -1, column_ = -1;
  bool cancelled_ = false;
  std::u16string opened_;
};

class CTypePopup : public QWidget {
 public:
  static CTypePopup& Instance();
  static void DestroyInstance();
  // Under the cell (above it when it would pass the grid's bottom).
  bool ShowAt(const QRect& cell, QWidget* grid, int row, int column, const std::u16string& categoryName,
              int repeatIndex, bool lockRepeat, uint16_t language);
  void Commit();
  CRtrnComboBox* categories() const { return categories_; }
  CRtrnComboBox* repeats() const { return repeats_; }

 protected:
  bool event(QEvent* e) override;

 private:
  CTypePopup();
  void FillLists(uint16_t language);
  CRtrnComboBox* categories_;
  CRtrnComboBox* repeats_;
  QPointer<QWidget> grid_;
  int row_ = -1, column_ = -1;
  bool cancelled_ = false;
  std::u16string categoryName_;
  int repeatIndex_ = 0;
};

}  // namespace chronotal
