// The owner-drawn list whose rows are small layouts of item controls
// (list_items.h). Derived lists build rows from items; the list lays them
// out (lazily, only rows in view), measures row heights (10 to 255 pixels;
// selected-only items make the selected row grow), paints rows off-screen in
// its colours, tracks hover and clicks per item, shows item or row tooltips,
// runs a row's context menu, and reports item clicks through OnItemNotify /
// OnItemCommand (messages 1126 and 1125) and selection moves as 4124.
#pragma once

#include <QAbstractScrollArea>
#include <QBrush>
#include <QFont>
#include <map>
#include <string>
#include <vector>

#include "reader/controls/ctl_defs.h"
#include "reader/controls/list_items.h"

struct ItemsListRowInfo {
  const char16_t* tooltip = nullptr;
  bool selectable = true;
  int marginLeft = 4, marginTop = 4, marginRight = 4, marginBottom = 4;
  bool visible = true;
  bool enabled = true;
  // The menu part, copied only when menuId is not -1.
  int menuId = -1;
  int subMenu = -1;
  std::map<int, int> commandMap;  // command id -> column
  bool selectOnCommand = false;
  std::map<int, int> checkMap;  // command id -> column of a check box
  std::map<int, ctl::UINT> flagMap;
  std::vector<std::pair<int, std::u16string>> extraItems;
};

struct ItemsListRow {
  std::vector<CILB_Control*> items;
  int userValue = 0;
  std::u16string tooltip;
  std::u16string listText = u"0";
  bool selectable = true;
  bool visible = true;
  int marginLeft = 4, marginTop = 4, marginRight = 4, marginBottom = 4;
  bool laidOut = false;
  bool enabled = true;
  int menuId = -1;
  int subMenu = -1;
  std::map<int, int> commandMap;
  bool selectOnCommand = false;
  std::map<int, int> checkMap;
  std::map<int, ctl::UINT> flagMap;
  std::vector<std::pair<int, std::u16string>> extraItems;
  int height = 10;
};

namespace ctl {
// Row geometry rules of the list (exposed for the tests).
Rect RowArea(int width, int height, const ItemsListRow& row);
// The union of the row's items (selected-only ones only when selected),
// with 2 added at the bottom.
Rect ItemBounds(const ItemsListRow& row, bool selected);
// A visible row's height: bounds bottom + bottom margin, 10 .. 255.
int RowHeight(const ItemsListRow& row, bool selected);
}  // namespace ctl

class CItemsListBox : public QAbstractScrollArea {
 public:
  explicit CItemsListBox(QWidget* parent = nullptr);
  ~CItemsListBox() override;

  // ---- Rows ----
  // Inserts a row of `count` items (taking over their references) at
  // `index` (-1: at the end). The row index, or -1 when refused.
  int InsertRow(int index, CILB_Control** items, int count, const ItemsListRowInfo* info = nullptr,
                const char16_t* listText = nullptr);
  int AddRow(CILB_Control** items, int count, const ItemsListRowInfo* info = nullptr,
             const char16_t* listText = nullptr) {
    return InsertRow(-1, items, count, info, listText);
  }
  // The remaining row count, or -1 for a bad index.
  int DeleteRow(int index);
  void ResetContent();
  bool SetRowStyle(int row, const ItemsListRowInfo& info);
  bool GetRowStyle(int row, ItemsListRowInfo& info) const;
  void SetRowData(int row, int value);
  int GetRowData(int row) const;
  CILB_Control* GetItem(int row, int column) const;
  int FindItemById(int row, int id) const;
  int GetCount() const { return static_cast<int>(rows_.size()); }
  const ItemsListRow* Row(int row) const;

  // ---- Selection and view ----
  int GetCurSel() const { return cur_; }
  // Selects a row (LB_SETCURSEL); -1 on a bad index.
  int SelectRow(int index);
  int GetTopIndex() const { return top_; }
  void SetTopIndex(int index);
  int RowTop(int row) const;  // in viewport coordinates, -1 above the view
  int RowAt(int y) const;     // -1 below the last row

  // ---- Looks ----
  void SetColors(ctl::COLORREF background, ctl::COLORREF evenRow, ctl::COLORREF oddRow,
                 ctl::COLORREF normalText, ctl::COLORREF selectedBackground, ctl::COLORREF selectedText);
  void SetSelectionStyle(bool on, ctl::COLORREF top, ctl::COLORREF bottom, ctl::COLORREF separator);
  void EnableItemTooltips();
  void SetRedraw(bool on);
  void SetNotifications(bool on) { notify_ = on; }
  QFont ListFont() const { return font(); }

  // ---- Layout ----
  void LayoutRowItems(CILB_Control** items, int count, const ctl::Rect& rowRect, int marginLeft,
                      int marginTop, int marginRight, int marginBottom);
  void RecalcRows(bool allRows = false);
  // The text a tooltip shows at a viewport point: the item's, else the row's.
  QString TooltipTextAt(QPoint at) const;
  // The item under a viewport point, and its row.
  CILB_Control* HitItem(QPoint at, int* row = nullptr) const;

  // ---- For items ----
  ctl::Rect ListClientRect() const;
  void InvalidateList() { viewport()->update(); }
  void SetItemCursor(Qt::CursorShape shape);

  // Runs the context-menu command `id` for the row whose menu is open.
  bool OnMenuCommand(int id);
  // The row whose menu is open (-1: none).
  int MenuRow() const { return menuRow_; }

 protected:
  virtual void OnItemNotify(int /*row*/, int /*id*/) {}
  virtual void OnItemCommand(int /*id*/) {}
  // Messages to the list (1124-1126, 4124, WM_COMMAND); derived lists
  // handle more and call the base.
  virtual bool WindowProc(ctl::UINT message, ctl::WPARAM wParam, ctl::LPARAM lParam, ctl::LRESULT* result);
  // Opens the row's context menu at a global point; false when the row has
  // no menu (the list's parents may offer theirs then).
  virtual bool ShowRowMenu(int row, QPoint global);

  bool event(QEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void FreeRow(ItemsListRow* row);
  void SetRowHeight(int row, int height);
  void MeasureRow(int row, bool selected);
  // The selection moved from prev_ to next_.
  void OnSelChange(bool select, bool keepVisible);
  void UpdateScrollBar();
  int MaxTop() const;
  int LastVisibleRow() const;
  void EnsureVisible(int row);
  void PaintRow(QPainter& p, int row, const ctl::Rect& r);
  void PressAt(QPoint at);
  int NextSelectable(int from, int step) const;

  std::vector<ItemsListRow*> rows_;
  int cur_ = -1;
  int top_ = 0;
  QBrush background_{QColor(0, 255, 0)};
  QBrush selectedBackground_{QColor(255, 255, 255)};
  QBrush evenRows_{QColor(200, 200, 200)};
  QBrush oddRows_{QColor(200, 200, 200)};
  ctl::COLORREF selectedText_ = 0, normalText_ = 0;
  bool gradient_ = false;
  ctl::COLORREF gradientTop_ = 0, gradientBottom_ = 0, separator_ = 0;
  bool notify_ = true;
  bool redraw_ = true;
  int menuRow_ = -1;
  CILB_Control* hover_ = nullptr;
  bool tooltips_ = false;
  int prev_ = -1, next_ = -1;
  bool measureAllowed_ = true;
  bool changed_ = false;
  int hoverRow_ = -1;
  int layoutWidth_ = -1;
  QString hoverTip_;
};
