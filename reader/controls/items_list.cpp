/*
 * Shows a scrolling list of rows with individual heights, each row holding small controls that it
 * owns. Layout places a row's items in row-local coordinates, their bounds give the row height,
 * and the heights decide the scroll range, the visible rows and what lies under the mouse. The
 * scroll position top_ is a row index, not a pixel offset. Selection passes through prev_ and
 * next_, which the caller fills in before OnSelChange measures, scrolls and notifies. Messages
 * come in through event and WindowProc, which also finish the commands of a row's context menu.
 */
#include "reader/controls/items_list.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include "reader/controls/ctl_message.h"
#include "reader/controls/drawing.h"
#include "reader/controls/fonts.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/sys_colors.h"

using namespace ctl;

namespace ctl {

Rect RowArea(int width, int height, const ItemsListRow& row) {
  return Rect(row.marginLeft, row.marginTop, width - row.marginRight, height - row.marginBottom);
}

// Items shown only on selection count just when the row is selected, which is how a row grows when
// it is picked and shrinks afterwards. The two extra pixels are part of the height that RowHeight
// computes and RecalcRows checks.
Rect ItemBounds(const ItemsListRow& row, bool selected) {
  Rect b;
  for (const CILB_Control* item : row.items) {
    if (item->m_bSelectedOnly && !selected) continue;
    b = b.IsEmpty() ? item->m_rc : b.Union(item->m_rc);
  }
  b.bottom += 2;
  return b;
}

// A hidden row takes no space. If the lowest item ends at 30 and the bottom margin is 4, the
// height is 30 + 2 + 4 = 36; results outside 10..255 are clamped.
int RowHeight(const ItemsListRow& row, bool selected) {
  if (!row.visible) return 0;
  return std::clamp(ItemBounds(row, selected).bottom + row.marginBottom, 10, 255);
}

}  // namespace ctl

namespace {

// Windows scrolls three rows per wheel notch.
constexpr int kWheelRows = 3;

// The virtual key of a Qt key (letters upper-case, digits, F-keys, moves).
int VirtualKey(const QKeyEvent* e) {
  const int k = e->key();
  // Qt's codes for letters and digits equal the virtual key codes, so they pass through unchanged.
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    default:
      // An unmapped key becomes 0. It causes no move, but keyPressEvent still offers it to the
      // row's items.
      return 0;
  }
}

}  // namespace

CItemsListBox::CItemsListBox(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  setFont(MessageFont());
  // Both bars start off; UpdateScrollBar later switches the vertical one on when the rows don't
  // fit.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bar counts rows, so one step is one row.
  verticalScrollBar()->setSingleStep(1);
}

CItemsListBox::~CItemsListBox() {
  for (ItemsListRow* row : rows_) FreeRow(row);
}

// The row owns its items, so they are released with it and pointers to them die here.
void CItemsListBox::FreeRow(ItemsListRow* row) {
  for (CILB_Control* item : row->items) CILB_Control::Release(item);
  delete row;
}

const ItemsListRow* CItemsListBox::Row(int row) const {
  return row >= 0 && row < GetCount() ? rows_[static_cast<size_t>(row)] : nullptr;
}

// ---- Rows -------------------------------------------------------------------

namespace {

void CopyInfo(ItemsListRow& row, const ItemsListRowInfo& info) {
  row.tooltip = info.tooltip ? info.tooltip : u"";
  row.selectable = info.selectable;
  row.marginLeft = info.marginLeft;
  row.marginTop = info.marginTop;
  row.marginRight = info.marginRight;
  row.marginBottom = info.marginBottom;
  row.visible = info.visible;
  row.enabled = info.enabled;
  // A menuId of -1 leaves the row's menu settings untouched. Margins or the tooltip can thus be
  // changed without losing the menu, but a menu can't be removed this way.
  if (info.menuId != -1) {
    row.menuId = info.menuId;
    row.subMenu = info.subMenu;
    row.commandMap = info.commandMap;
    row.selectOnCommand = info.selectOnCommand;
    row.checkMap = info.checkMap;
    row.flagMap = info.flagMap;
    row.extraItems = info.extraItems;
  }
}

}  // namespace

// Takes over the items in every case: on a bad index they are released with the row, so the caller
// must not use them after -1. An index of -1 or past the end appends, and null entries are
// skipped.
int CItemsListBox::InsertRow(int index, CILB_Control** items, int count, const ItemsListRowInfo* info,
                             const char16_t* listText) {
  auto* row = new ItemsListRow;
  if (info) CopyInfo(*row, *info);
  if (listText && *listText) row->listText = listText;
  for (int i = 0; i < count; ++i)
    if (items && items[i]) row->items.push_back(items[i]);
  if (index < -1) {
    FreeRow(row);
    return -1;
  }
  const int at = (index == -1 || index > GetCount()) ? GetCount() : index;
  // A new row is never the selected one, so its first height leaves out the items shown on
  // selection.
  row->height = RowHeight(*row, false);
  rows_.insert(rows_.begin() + at, row);
  // Keeps the selection on the same row: with row 2 selected, an insertion at 2 moves cur_ to 3.
  if (cur_ >= at) ++cur_;
  UpdateScrollBar();
  viewport()->update();
  return at;
}

int CItemsListBox::DeleteRow(int index) {
  if (index < 0 || index >= GetCount()) return -1;
  FreeRow(rows_[static_cast<size_t>(index)]);
  rows_.erase(rows_.begin() + index);
  // hover_ may point to an item just released, and the next mouse move would call it.
  hover_ = nullptr;
  // Deleting the selected row leaves no selection and sends no notification; a selection further
  // down moves up by one with its row.
  if (cur_ == index)
    cur_ = -1;
  else if (cur_ > index)
    --cur_;
  // A menu command arriving later must not act on the row that has taken this index.
  if (menuRow_ == index) menuRow_ = -1;
  top_ = std::min(top_, MaxTop());
  UpdateScrollBar();
  viewport()->update();
  return GetCount();
}

// The hovered item, the selection, the scroll position and the menu row all refer to freed rows,
// so they are dropped together with them.
void CItemsListBox::ResetContent() {
  for (ItemsListRow* row : rows_) FreeRow(row);
  rows_.clear();
  hover_ = nullptr;
  cur_ = -1;
  top_ = 0;
  menuRow_ = -1;
  UpdateScrollBar();
  viewport()->update();
}

bool CItemsListBox::SetRowStyle(int row, const ItemsListRowInfo& info) {
  if (row < 0 || row >= GetCount()) return false;
  ItemsListRow* r = rows_[static_cast<size_t>(row)];
  CopyInfo(*r, info);
  // Marks the row for a new layout but doesn't start one; that happens in the next RecalcRows that
  // covers the row.
  r->laidOut = false;
  // RecalcRows passes over hidden rows, so the height has to become 0 here.
  if (!r->visible) SetRowHeight(row, 0);
  return true;
}

bool CItemsListBox::GetRowStyle(int row, ItemsListRowInfo& info) const {
  const ItemsListRow* r = Row(row);
  if (!r) return false;
  // Points into the row's own string, so it is valid only until the row's tooltip changes or the
  // row is deleted.
  info.tooltip = r->tooltip.c_str();
  info.selectable = r->selectable;
  info.marginLeft = r->marginLeft;
  info.marginTop = r->marginTop;
  info.marginRight = r->marginRight;
  info.marginBottom = r->marginBottom;
  info.visible = r->visible;
  info.enabled = r->enabled;
  // For a row without a menu the caller's menu fields keep what they held before.
  if (r->menuId != -1) {
    info.menuId = r->menuId;
    info.subMenu = r->subMenu;
    info.commandMap = r->commandMap;
    info.selectOnCommand = r->selectOnCommand;
    info.checkMap = r->checkMap;
    info.flagMap = r->flagMap;
    info.extraItems = r->extraItems;
  }
  return true;
}

void CItemsListBox::SetRowData(int row, int value) {
  if (row >= 0 && row < GetCount()) rows_[static_cast<size_t>(row)]->userValue = value;
}

int CItemsListBox::GetRowData(int row) const {
  const ItemsListRow* r = Row(row);
  return r ? r->userValue : 0;
}

CILB_Control* CItemsListBox::GetItem(int row, int column) const {
  const ItemsListRow* r = Row(row);
  if (!r || column < 0 || column >= static_cast<int>(r->items.size())) return nullptr;
  return r->items[static_cast<size_t>(column)];
}

// The first item with the id wins when several share it.
int CItemsListBox::FindItemById(int row, int id) const {
  const ItemsListRow* r = Row(row);
  if (!r) return -1;
  for (size_t i = 0; i < r->items.size(); ++i)
    if (r->items[i]->m_nId == id) return static_cast<int>(i);
  return -1;
}

// ---- Geometry ---------------------------------------------------------------

void CItemsListBox::SetRowHeight(int row, int height) {
  if (row < 0 || row >= GetCount()) return;
  rows_[static_cast<size_t>(row)]->height = height;
}

// Reads the rectangles the items have now, so they must already be laid out for the result to mean
// anything.
void CItemsListBox::MeasureRow(int row, bool selected) {
  if (row < 0 || row >= GetCount()) return;
  SetRowHeight(row, RowHeight(*rows_[static_cast<size_t>(row)], selected));
}

// Gives a viewport y, or -1 for a row scrolled off above. With top_ 2 and rows 2 and 3 being 20
// and 30 high, row 4 starts at 50. A row below the view still gets its y.
int CItemsListBox::RowTop(int row) const {
  if (row < top_ || row >= GetCount()) return -1;
  int y = 0;
  for (int i = top_; i < row; ++i) y += rows_[static_cast<size_t>(i)]->height;
  return y;
}

int CItemsListBox::RowAt(int y) const {
  int top = 0;
  for (int i = top_; i < GetCount(); ++i) {
    const int h = rows_[static_cast<size_t>(i)]->height;
    // The lower edge belongs to the next row, and a hidden row of height 0 can't be hit.
    if (y >= top && y < top + h) return i;
    top += h;
  }
  return -1;
}

// A row that is only partly in view counts. When no row is in view the result is top_ - 1, so a
// loop from top_ runs zero times.
int CItemsListBox::LastVisibleRow() const {
  const int h = viewport()->height();
  int top = 0, last = top_ - 1;
  for (int i = top_; i < GetCount() && top < h; ++i) {
    last = i;
    top += rows_[static_cast<size_t>(i)]->height;
  }
  return last;
}

// Finds the first row from which the rest of the list fits. With a view of 100 and five rows of
// 30, the sum from the end reaches 120 at row 1, so the result is 2. If the last row alone is too
// tall, that row is the limit; if everything fits, it is 0.
int CItemsListBox::MaxTop() const {
  const int h = viewport()->height();
  int sum = 0;
  for (int i = GetCount() - 1; i >= 0; --i) {
    sum += rows_[static_cast<size_t>(i)]->height;
    if (sum > h) return std::min(i + 1, GetCount() - 1);
  }
  return 0;
}

void CItemsListBox::UpdateScrollBar() {
  const int maxTop = MaxTop();
  // The bar's presence is decided here so that the width rows are laid out
  // at is known at once.
  setVerticalScrollBarPolicy(maxTop > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  top_ = std::clamp(top_, 0, maxTop);
  QScrollBar* bar = verticalScrollBar();
  // Without the blocker, changing the bar would call scrollContentsBy, which lays out rows and
  // comes back here.
  const QSignalBlocker block(bar);
  bar->setRange(0, maxTop);
  bar->setPageStep(std::max(1, LastVisibleRow() - top_ + 1));
  bar->setValue(top_);
}

void CItemsListBox::SetTopIndex(int index) {
  top_ = std::clamp(index, 0, MaxTop());
  UpdateScrollBar();
  // Rows that have just scrolled into view may never have been laid out at this width.
  RecalcRows(false);
}

// Scrolls as little as possible. With a view of 100 and rows of 30, showing row 4 from top 0 tries
// bottoms of 150, 120 and 90 and stops at top 2. A row taller than the view ends up at the top.
// Nothing is laid out here, so callers run RecalcRows afterwards.
void CItemsListBox::EnsureVisible(int row) {
  if (row < 0 || row >= GetCount()) return;
  if (row < top_) top_ = row;
  const int h = viewport()->height();
  while (top_ < row) {
    int bottom = 0;
    for (int i = top_; i <= row; ++i) bottom += rows_[static_cast<size_t>(i)]->height;
    if (bottom <= h) break;
    ++top_;
  }
  UpdateScrollBar();
}

Rect CItemsListBox::ListClientRect() const { return Rect(0, 0, viewport()->width(), viewport()->height()); }

void CItemsListBox::SetItemCursor(Qt::CursorShape shape) { viewport()->setCursor(shape); }

void CItemsListBox::LayoutRowItems(CILB_Control** items, int count, const Rect& rowRect, int ml, int mt,
                                   int mr, int mb) {
  const Rect area(rowRect.left + ml, rowRect.top + mt, rowRect.right - mr, rowRect.bottom - mb);
  for (int i = 0; i < count; ++i)
    if (items[i]) items[i]->Layout(area);
}

// Layout sets heights, heights decide whether the scroll bar shows, and the bar changes the width
// that layout used. The passes repeat until the bar's presence settles. Unless allRows is set,
// only rows in view are handled and the others wait until they are scrolled to.
void CItemsListBox::RecalcRows(bool allRows) {
  if (!measureAllowed_) return;
  const int oldTop = top_;
  bool hadBar = MaxTop() > 0;
  // Rows laid out at another width (the scroll bar came or went, the list
  // was resized) are laid out again: the ones out of view too, when they
  // come into it (a list filled before its page had its width kept them
  // squeezed into that first width).
  bool repeat = viewport()->width() != layoutWidth_;
  if (repeat)
    for (ItemsListRow* row : rows_) row->laidOut = false;
  // The limit ends the case where rows fit without the bar but not with it, which could otherwise
  // switch back and forth without end.
  for (int pass = 0; pass < 3; ++pass) {
    const int width = viewport()->width();
    layoutWidth_ = width;
    int first = allRows ? 0 : top_;
    int last = allRows ? GetCount() - 1 : LastVisibleRow();
    for (int i = first; i <= last && i < GetCount(); ++i) {
      ItemsListRow* row = rows_[static_cast<size_t>(i)];
      if (row->laidOut && !repeat) continue;
      row->laidOut = true;
      if (!row->visible) continue;
      LayoutRowItems(row->items.data(), static_cast<int>(row->items.size()), Rect(0, 0, width, row->height),
                     row->marginLeft, row->marginTop, row->marginRight, row->marginBottom);
      const Rect area = RowArea(width, row->height, *row);
      // Equal bottoms mean the height is already right: a row of 36 with a bottom margin of 4 has
      // its area end at 32, matching items that end at 30 plus 2.
      if (ItemBounds(*row, i == cur_).bottom != area.bottom) MeasureRow(i, i == cur_);
      // New heights can bring more or fewer rows into view, so the end of the loop moves with
      // them.
      if (!allRows) last = LastVisibleRow();
    }
    // Starts from the original top again, because an earlier pass may have clamped it against
    // heights that have since changed.
    top_ = std::clamp(oldTop, 0, MaxTop());
    UpdateScrollBar();
    const bool hasBar = MaxTop() > 0;
    repeat = hasBar != hadBar;
    hadBar = hasBar;
    if (!repeat) break;
  }
  viewport()->update();
}

// ---- Selection --------------------------------------------------------------

int CItemsListBox::SelectRow(int index) {
  if (index < -1 || index >= GetCount()) return -1;
  // OnSelChange takes its input from these two fields, so they must be set first.
  prev_ = cur_;
  next_ = index;
  // Clearing the selection shrinks the old row but sends no notification.
  if (index == -1) {
    if (cur_ >= 0) MeasureRow(cur_, false);
    cur_ = -1;
    viewport()->update();
    return -1;
  }
  OnSelChange(true, false);
  // Tells whether the selection took: a row that can't be selected gives -1, while choosing the
  // current row again succeeds without a notification.
  return cur_ == index ? index : -1;
}

void CItemsListBox::OnSelChange(bool select, bool keepVisible) {
  if (next_ == -1 || next_ == prev_ || next_ >= GetCount()) return;
  // A refused row leaves the former selection in place, with no measuring and no message.
  if (!rows_[static_cast<size_t>(next_)]->selectable) {
    cur_ = prev_;
    return;
  }
  const int oldTop = top_;
  // Both heights must be current before scrolling, since the old row may shrink and the new one
  // grow, moving everything below.
  if (prev_ >= 0 && prev_ < GetCount()) MeasureRow(prev_, false);
  MeasureRow(next_, true);
  if (select) cur_ = next_;
  if (keepVisible) {
    if (select)
      EnsureVisible(next_);
    else
      top_ = oldTop;
  }
  UpdateScrollBar();
  RecalcRows(false);
  // Sent last, so a handler finds the new selection and layout in place.
  if (notify_) SendCtlMessage(this, UWM_ILB_SELCHANGE, 0, 0);
}

// Tests from itself first, so a suitable starting row is returned unchanged. A start outside the
// list gives -1.
int CItemsListBox::NextSelectable(int from, int step) const {
  for (int i = from; i >= 0 && i < GetCount(); i += step)
    if (rows_[static_cast<size_t>(i)]->selectable && rows_[static_cast<size_t>(i)]->visible) return i;
  return -1;
}

// ---- Looks ------------------------------------------------------------------

void CItemsListBox::SetColors(COLORREF background, COLORREF evenRow, COLORREF oddRow, COLORREF normalText,
                              COLORREF selectedBackground, COLORREF selectedText) {
  background_ = QBrush(ToQColor(background));
  evenRows_ = QBrush(ToQColor(evenRow));
  oddRows_ = QBrush(ToQColor(oddRow));
  selectedBackground_ = QBrush(ToQColor(selectedBackground));
  normalText_ = normalText;
  selectedText_ = selectedText;
  viewport()->update();
}

void CItemsListBox::SetSelectionStyle(bool on, COLORREF top, COLORREF bottom, COLORREF separator) {
  gradient_ = on;
  // Switching the style off leaves the stored colours as they were.
  if (on) {
    gradientTop_ = top;
    gradientBottom_ = bottom;
    separator_ = separator;
  }
  viewport()->update();
}

void CItemsListBox::EnableItemTooltips() { tooltips_ = true; }

void CItemsListBox::SetRedraw(bool on) {
  redraw_ = on;
  viewport()->setUpdatesEnabled(on);
  if (on) viewport()->update();
}

void CItemsListBox::PaintRow(QPainter& p, int index, const Rect& r) {
  ItemsListRow* row = rows_[static_cast<size_t>(index)];
  if (!row->visible || r.IsEmpty()) return;
  // The image starts with undefined pixels, so each branch below fills the whole row before
  // drawing on it. Painting into it lets the items use their row-local rectangles.
  QImage image(r.Width(), r.Height(), QImage::Format_ARGB32_Premultiplied);
  QPainter q(&image);
  const Rect local(0, 0, r.Width(), r.Height());
  const bool selected = index == cur_;
  if (selected) {
    if (!row->enabled)
      FillSolid(q, local, GetSysColor(COLOR_GRAYTEXT));
    else if (gradient_)
      DrawGradient(q, local, gradientTop_, gradientBottom_, false);
    else
      q.fillRect(local.ToQRect(), selectedBackground_);
    if (hasFocus()) DrawFocusRect(q, local);
    for (CILB_Control* item : row->items) {
      // A disabled selected row reverses the two system colours of a disabled unselected one. With
      // the gradient on, enabled items keep the colour they already have.
      if (!row->enabled)
        item->m_color = GetSysColor(COLOR_INACTIVEBORDER);
      else if (!gradient_ && item->GetType() != kIlbHyperlink)
        item->m_color = selectedText_;
      item->Draw(q);
    }
  } else {
    if (!row->enabled)
      FillSolid(q, local, GetSysColor(COLOR_INACTIVEBORDER));
    else
      q.fillRect(local.ToQRect(), index % 2 == 0 ? evenRows_ : oddRows_);
    // The row just above the selected one gets no separator, so no dotted line touches the
    // gradient.
    if (gradient_ && !(index + 1 == cur_ && RowTop(cur_) >= 0)) {
      QPen pen(ToQColor(separator_));
      pen.setStyle(Qt::DotLine);
      q.setPen(pen);
      q.drawLine(0, local.bottom - 1, local.right, local.bottom - 1);
    }
    for (CILB_Control* item : row->items) {
      if (item->m_bSelectedOnly) continue;
      if (!row->enabled)
        item->m_color = GetSysColor(COLOR_GRAYTEXT);
      else if (item->GetType() != kIlbHyperlink)
        item->m_color = normalText_;
      item->Draw(q);
    }
  }
  q.end();
  p.drawImage(QPoint(r.left, r.top), image);
}

void CItemsListBox::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  int y = 0;
  const int w = viewport()->width(), h = viewport()->height();
  // Painting starts with a whole row at the top edge; only the last one can be cut off.
  for (int i = top_; i < GetCount() && y < h; ++i) {
    const int rh = rows_[static_cast<size_t>(i)]->height;
    PaintRow(p, i, Rect(0, y, w, y + rh));
    y += rh;
  }
  // Only the part below the last row shows the background.
  if (y < h) p.fillRect(QRect(0, y, w, h - y), background_);
}

// ---- Mouse and keys ---------------------------------------------------------

CILB_Control* CItemsListBox::HitItem(QPoint at, int* rowOut) const {
  // The row is reported through rowOut even when no item is hit, so a caller can still select it
  // or show its tooltip.
  const int row = RowAt(at.y());
  if (rowOut) *rowOut = row;
  if (row < 0) return nullptr;
  const ItemsListRow* r = rows_[static_cast<size_t>(row)];
  if (!r->visible) return nullptr;
  // Item rectangles are relative to their row: y = 50 in a row starting at 40 is tested as 10.
  const Point local{at.x(), at.y() - RowTop(row)};
  for (CILB_Control* item : r->items) {
    // These items aren't drawn in an unselected row, so they must not react there.
    if (item->m_bSelectedOnly && row != cur_) continue;
    if (item->m_rc.Contains(local)) return item;
  }
  return nullptr;
}

QString CItemsListBox::TooltipTextAt(QPoint at) const {
  int row = -1;
  const CILB_Control* item = HitItem(at, &row);
  // An item's own tooltip takes precedence over the row's.
  if (item && !item->m_tooltip.isEmpty()) return item->m_tooltip;
  if (row >= 0 && !rows_[static_cast<size_t>(row)]->tooltip.empty())
    return QString::fromStdU16String(rows_[static_cast<size_t>(row)]->tooltip);
  return {};
}

void CItemsListBox::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  int row = -1;
  CILB_Control* item = HitItem(at, &row);
  if (item != hover_) {
    // The old item hears of the leave before the new one is entered, so two items are never
    // hovered at once.
    if (hover_) hover_->OnMouseLeave();
    hover_ = item;
    if (item) item->OnMouseEnter();
  }
  if (!item || !item->OnSetCursor()) viewport()->unsetCursor();
  const QString tip = TooltipTextAt(at);
  // An open tooltip also closes when the row changes but the text is the same, so that it doesn't
  // stay behind at the old row.
  if (QToolTip::isVisible() && (row != hoverRow_ || tip != hoverTip_)) QToolTip::hideText();
  hoverRow_ = row;
  hoverTip_ = tip;
  QAbstractScrollArea::mouseMoveEvent(e);
}

void CItemsListBox::leaveEvent(QEvent* e) {
  if (hover_) hover_->OnMouseLeave();
  hover_ = nullptr;
  hoverRow_ = -1;
  QAbstractScrollArea::leaveEvent(e);
}

void CItemsListBox::PressAt(QPoint at) {
  int row = -1;
  CILB_Control* item = HitItem(at, &row);
  // A press on an item whose SelectsRow is false works that item without moving the selection.
  if (row >= 0 && (!item || item->SelectsRow())) {
    prev_ = cur_;
    next_ = row;
    OnSelChange(true, true);
    // The row may have grown or moved: hit again.
    item = HitItem(at, &row);
  }
  QToolTip::hideText();
  if (item) item->OnLButtonDown();
  setFocus(Qt::MouseFocusReason);
  viewport()->update();
}

void CItemsListBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(e);
    return;
  }
  PressAt(e->position().toPoint());
}

void CItemsListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt delivers the second press of a quick pair as a double-click, so without this a fast second
  // click would be lost.
  if (e->button() == Qt::LeftButton) PressAt(e->position().toPoint());
}

void CItemsListBox::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(e);
    return;
  }
  // Cleared before OnLButtonUp so that only a change made by this release counts; WindowProc sets
  // the flag when UWM_ILB_CHANGED arrives.
  changed_ = false;
  int row = -1;
  CILB_Control* item = HitItem(e->position().toPoint(), &row);
  if (item) item->OnLButtonUp();
  if (changed_ && item && notify_) {
    int column = 0;
    const ItemsListRow* r = rows_[static_cast<size_t>(row)];
    for (size_t i = 0; i < r->items.size(); ++i)
      if (r->items[i] == item) column = static_cast<int>(i);
    // An item without an id is identified by its column, so the third item reports 2.
    PostCtlMessage(this, UWM_ILB_NOTIFY, static_cast<WPARAM>(row), item->m_nId == -1 ? column : item->m_nId);
  }
}

void CItemsListBox::keyPressEvent(QKeyEvent* e) {
  const int vk = VirtualKey(e);
  prev_ = cur_;
  // The list box's own moves.
  int moved = cur_;
  // One row less than the view holds, so a page move keeps a row in common: rows 0 to 9 in view
  // give a page of 9.
  const int page = std::max(1, LastVisibleRow() - top_);
  const int last = GetCount() - 1;
  switch (vk) {
    case VK_UP:
      moved = cur_ < 0 ? 0 : std::max(0, cur_ - 1);
      break;
    case VK_DOWN:
      moved = cur_ < 0 ? 0 : std::min(last, cur_ + 1);
      break;
    case VK_PRIOR:
      moved = std::max(0, (cur_ < 0 ? 0 : cur_) - page);
      break;
    case VK_NEXT:
      moved = std::min(last, (cur_ < 0 ? 0 : cur_) + page);
      break;
    case VK_HOME:
      moved = 0;
      break;
    case VK_END:
      moved = last;
      break;
    default:
      break;
  }
  // An empty list has no row to move to, and the code below relies on there being one.
  if (GetCount() == 0) {
    QAbstractScrollArea::keyPressEvent(e);
    return;
  }
  bool taken = false;
  // The row the key would lead to sees it first; for other keys that is the current row. The
  // second argument is 1 for a first press and 2 for auto-repeat.
  if (moved >= 0 && moved < GetCount())
    for (CILB_Control* item : rows_[static_cast<size_t>(moved)]->items)
      if (item->OnKey(vk, e->isAutoRepeat() ? 2 : 1, 0)) {
        taken = true;
        break;
      }
  // When no item took the key, rows that can't be selected are skipped. Page Down searches back
  // from where it landed and Page Up forward, so neither goes further than a page: landing on an
  // unsuitable row 9 tries 8 next.
  if (!taken) {
    int found = -1;
    switch (vk) {
      case VK_UP:
      case VK_NEXT:
        found = NextSelectable(moved, -1);
        break;
      case VK_END:
        found = NextSelectable(last, -1);
        break;
      case VK_DOWN:
      case VK_PRIOR:
        found = NextSelectable(moved, +1);
        break;
      case VK_HOME:
        found = NextSelectable(0, +1);
        break;
      default:
        break;
    }
    // If no row is found, the target stays and OnSelChange refuses it when it can't be selected.
    if (found >= 0) moved = found;
  }
  const bool navigation =
      vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME || vk == VK_END;
  // Navigation keys move the selection even if an item took the key.
  if (navigation) {
    next_ = moved;
    OnSelChange(true, false);
    EnsureVisible(cur_);
    RecalcRows(false);
    e->accept();
    return;
  }
  if (!taken) QAbstractScrollArea::keyPressEvent(e);
}

void CItemsListBox::wheelEvent(QWheelEvent* e) {
  QToolTip::hideText();
  const int notches = e->angleDelta().y() / 120;
  // Turning the wheel up lowers the top row: from row 10, one notch goes to 7. SetTopIndex clamps
  // the result.
  if (notches != 0) SetTopIndex(top_ - notches * kWheelRows);
  e->accept();
}

// The bar's value is a row index, so the view is laid out and repainted from that row instead of
// being shifted by pixels.
void CItemsListBox::scrollContentsBy(int, int) {
  top_ = std::clamp(verticalScrollBar()->value(), 0, MaxTop());
  RecalcRows(false);
}

void CItemsListBox::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollBar();
  RecalcRows(false);
}

// ---- Tooltips, messages, context menu ---------------------------------------

bool CItemsListBox::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    // The tooltip event's position is already in viewport coordinates, as TooltipTextAt needs.
    const QString tip = tooltips_ ? TooltipTextAt(help->pos()) : QString();
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, viewport());
    return true;
  }
  return QAbstractScrollArea::viewportEvent(e);
}

bool CItemsListBox::event(QEvent* e) {
  if (e->type() == MessageEvent::EventType()) {
    auto* m = static_cast<MessageEvent*>(e);
    LRESULT result = 0;
    // The outcome travels back inside the event, and the event counts as consumed even when the
    // message was not handled.
    m->handled = WindowProc(m->message, m->wParam, m->lParam, &result);
    m->result = result;
    return true;
  }
  return QAbstractScrollArea::event(e);
}

bool CItemsListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case UWM_ILB_CHANGED:
      changed_ = true;
      return true;
    case UWM_ILB_COMMAND:
      OnItemCommand(static_cast<int>(wParam));
      return true;
    case UWM_ILB_NOTIFY:
      OnItemNotify(static_cast<int>(wParam), static_cast<int>(lParam));
      return true;
    case WM_COMMAND:
      *result = OnMenuCommand(static_cast<int>(LoWord(wParam))) ? 1 : 0;
      return true;
    default:
      return false;
  }
}

void CItemsListBox::contextMenuEvent(QContextMenuEvent* e) {
  int row = -1;
  QPoint global = e->globalPos();
  if (e->reason() == QContextMenuEvent::Mouse) {
    // The event reaches the list or its viewport: the screen point serves both.
    row = RowAt(viewport()->mapFromGlobal(global).y());
  } else {
    // A menu opened from the keyboard belongs to the selected row and appears at its top edge, or
    // at the top of the view if the row is scrolled off above.
    row = cur_;
    if (row >= 0) global = viewport()->mapToGlobal(QPoint(0, std::max(0, RowTop(row))));
  }
  // A list whose row has no menu of its own leaves the event to its
  // parents, whose menu then opens.
  if (row < 0 || !ShowRowMenu(row, global)) e->ignore();
}

bool CItemsListBox::ShowRowMenu(int row, QPoint global) {
  const ItemsListRow* r = Row(row);
  if (!r || r->menuId == -1) return false;
  CNewMenu menu;
  if (!menu.LoadMenuById(static_cast<UINT>(r->menuId))) return false;
  auto* sub = dynamic_cast<CNewMenu*>(menu.GetSubMenu(std::max(0, r->subMenu)));
  if (!sub) return false;
  // Check marks are read from the row's check boxes each time the menu opens. A column without a
  // check box shows as unchecked.
  for (const auto& [cmd, column] : r->checkMap) {
    const auto* box = dynamic_cast<const CILB_CheckBox*>(GetItem(row, column));
    CheckMenuItem(sub->m_hMenu, static_cast<UINT>(cmd), (box && box->m_nCheck) ? MF_CHECKED : MF_UNCHECKED);
  }
  for (const auto& [cmd, flags] : r->flagMap) sub->ModifyMenuKeepData(static_cast<UINT>(cmd), flags);
  for (const auto& [cmd, text] : r->extraItems)
    sub->AppendMenuItem(MF_STRING, static_cast<UINT_PTR>(cmd), text.c_str());
  // OnMenuCommand finds its row through this field, so it must be set before the menu runs. A
  // command may change the rows, so r is not used after the menu closes.
  menuRow_ = row;
  TrackPopupMenu(sub, TPM_LEFTBUTTON, global.x(), global.y(), this);
  // A command chosen has been handled (and the row forgotten) by now.
  menuRow_ = -1;
  return true;
}

bool CItemsListBox::OnMenuCommand(int id) {
  if (menuRow_ < 0 || menuRow_ >= GetCount()) return false;
  const int row = menuRow_;
  // Cleared at once, so one opened menu can run at most one command.
  menuRow_ = -1;
  const ItemsListRow* r = rows_[static_cast<size_t>(row)];
  // Only the low 16 bits identify the command, so 0x10005 is looked up as 5. An unmapped command
  // does nothing.
  const auto found = r->commandMap.find(id & 0xFFFF);
  if (found == r->commandMap.end()) return false;
  const int column = found->second;
  if (r->selectOnCommand) {
    prev_ = cur_;
    next_ = row;
    OnSelChange(true, true);
  }
  // The box is switched before OnItemNotify runs, so that a handler reads the new state.
  if (r->checkMap.count(id & 0xFFFF))
    if (auto* box = dynamic_cast<CILB_CheckBox*>(GetItem(row, r->checkMap.at(id & 0xFFFF))))
      box->m_nCheck = box->m_nCheck ? 0 : 1;
  OnItemNotify(row, column);
  viewport()->update();
  return true;
}
