// A drop-down list whose items carry descriptions: its drop list shows the
// description of the item under the mouse after the usual delay, and an
// item's full text in place when the list is too narrow for it. The combo
// keeps the last selection made in the drop list and puts it back when the
// focus leaves.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <vector>

class QAbstractItemView;

// The drop list's helper: watches the list's mouse moves and shows the two
// tooltips (the in-place full text and the description).
class CTTListBox : public QObject {
 public:
  static constexpr int kInPlaceTimer = 200, kDescriptionTimer = 201;
  CTTListBox(QAbstractItemView* view, const std::vector<QString>* descriptions, QObject* parent);

  bool eventFilter(QObject* watched, QEvent* event) override;
  // The item whose description waits for the delay (-1: none).
  int PendingItem() const { return pending_; }
  QLabel* InPlaceTip() const { return inPlace_; }
  QLabel* DescriptionTip() const { return description_; }
  // The delay, then the description of the pending item shows.
  void ShowPendingDescription();
  void HideTips();
  // Whether an item's text is wider than its row.
  bool IsTruncated(int row) const;

 private:
  void OnMove(QPoint at);

  QAbstractItemView* view_;
  const std::vector<QString>* descriptions_;
  QLabel* inPlace_;
  QLabel* description_;
  QTimer descriptionTimer_;
  QTimer inPlaceTimer_;
  int pending_ = -1;
  QPoint last_;
};

class CTTComboBox : public QComboBox {
 public:
  explicit CTTComboBox(QWidget* parent = nullptr);

  // -1 when either text is null; otherwise the new item's index.
  int AddStringWithTip(const char16_t* text, const char16_t* description);
  void ResetContentWithTips();
  void SetCurSelTracked(int index);
  int TrackedSelection() const { return tracked_; }
  QString Description(int index) const;
  CTTListBox* DropList() const { return list_; }

 public:
  void showPopup() override;
  void hidePopup() override;

 protected:
  void focusOutEvent(QFocusEvent* e) override;

 private:
  std::vector<QString> descriptions_;
  int tracked_ = 0;
  CTTListBox* list_ = nullptr;
  bool fromList_ = false;
};
