// Skinned tabs: rounded, gradient-filled tabs over a gradient panel, the
// selected one in bold overlapping its neighbours, and the toolkit's own
// scroll arrows (CTabSpinButtonCtrl) when the tabs overflow. The reading
// view's tab strip derives from it. The strip's geometry (tab widths,
// scrolling, the scroller's range, clipping at the scroller) is a plain
// model, TabStripLayout.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>
#include <vector>

#include "reader/controls/ctl_defs.h"
#include "reader/controls/grad_dialog.h"

class CImageList;

namespace ctl {

// The scroller's control id.
constexpr int kTabScrollerId = 1123;

// Tab geometry: tabs side by side from `first` on, each as wide as it asks.
struct TabStripLayout {
  std::vector<int> widths;
  int first = 0;  // the first tab shown (the scroll position)
  int width = 0;  // the control's width
  int top = 2, height = 22;

  // A tab's rectangle before clipping (tabs left of `first` lie outside).
  Rect TabRect(int index) const;
  // The largest useful scroll position: the smallest index from which all
  // remaining tabs fit in width - 50 (0 when all fit).
  int MaxScroll() const;
  bool ScrollerVisible() const { return MaxScroll() > 0; }
  Rect ScrollerRect() const { return Rect(width - 40, 3, width - 20, 18); }
  // Clipped at the scroller when it shows; empty when the scroller starts
  // left of the tab or less than 40 pixels of it remain.
  Rect ItemRect(int index) const;
  // Whether the tab lies wholly inside width - 50.
  bool FullyVisible(int index) const;
};

}  // namespace ctl

// The tab strip's own scroll arrows.
class CTabSpinButtonCtrl : public QWidget {
 public:
  explicit CTabSpinButtonCtrl(QWidget* parent = nullptr);
  void SetRange(int lower, int upper);
  void SetPos(int pos);
  int Pos() const { return pos_; }
  int Lower() const { return lower_; }
  int Upper() const { return upper_; }
  // 0 none, 1 left, 2 right.
  int HotPart() const { return hot_; }
  // The part under a point (1 left half edges included, 2 right half left
  // edge excluded).
  int PartAt(QPoint p) const;
  ctl::Rect LeftArrowRect() const;
  ctl::Rect RightArrowRect() const;
  // Called with the new position when an arrow moves it.
  std::function<void(int)> onScroll;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  ctl::COLORREF colours_[2] = {0xF3EAE4, 0xCFC7C0};
  ctl::CParentBkgnd parent_;
  int lower_ = 0, upper_ = 0, pos_ = 0;
  int hot_ = 0;
  bool pressed_ = false;
};

class CSkinTabCtrl : public QWidget {
 public:
  explicit CSkinTabCtrl(QWidget* parent = nullptr);

  // The fonts and the scroller; called once the control exists.
  void InitFonts();
  int InsertItem(int index, const QString& text, int image = -1);
  bool SetItem(int index, const QString& text, int image = -1);
  bool DeleteItem(int index);
  void DeleteAllItems();
  int SetCurSel(int index);
  int GetCurSel() const { return cur_; }
  int GetItemCount() const { return static_cast<int>(tabs_.size()); }
  QString ItemText(int index) const;
  void SetImageList(const CImageList* images) { images_ = images; }
  // The tab's clipped rectangle (empty when hidden behind the scroller).
  ctl::Rect GetItemRect(int index) const;
  // The area below the tabs where pages go.
  ctl::Rect DisplayRect() const;
  void UpdateScroller();
  // Drops the picture of the tabs, so the next paint makes it anew.
  void DropPicture() { picture_ = QImage(); }
  const ctl::TabStripLayout& Layout() const { return layout_; }
  CTabSpinButtonCtrl* Scroller() const { return scroller_; }
  // Scrolls the tabs so that `first` is the first one shown.
  void ScrollTo(int first);

 protected:
  // Derived tab controls keep their child windows out of the painting.
  virtual void ClipChildren(QPainter&) {}
  virtual void OnSelChange() {}
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  struct Tab {
    QString text;
    int image = -1;
  };
  void Relayout();
  void DrawTab(QPainter& p, int index, const ctl::Rect& r, bool selected);
  void Select(int index, bool notify);

  std::vector<Tab> tabs_;
  int cur_ = -1;
  ctl::TabStripLayout layout_;
  ctl::COLORREF colours_[2] = {0xF3EAE4, 0xCFC7C0};
  ctl::CParentBkgnd parent_;
  QImage picture_;
  QFont tabFont_, selectedFont_;
  CTabSpinButtonCtrl* scroller_ = nullptr;
  const CImageList* images_ = nullptr;
  bool selChanged_ = false;
};
