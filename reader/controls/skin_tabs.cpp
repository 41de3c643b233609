/*
 * Draws a strip of tabs over a page panel and scrolls it when the tabs need more room than the
 * control has. Relayout measures the titles into a TabStripLayout, which painting, clicks and
 * scrolling then share. The control composes itself into picture_ and reuses that until
 * DropPicture clears it. UpdateScroller keeps the arrow child's range, place and visibility in
 * step with the layout, and the arrows answer through onScroll to ScrollTo. A new selection sets
 * selChanged_, and the next paint brings the tab into view.
 */
#include "reader/controls/skin_tabs.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdlib>

#include "reader/controls/ctl_message.h"
#include "reader/controls/drawing.h"
#include "reader/controls/fonts.h"
#include "reader/controls/image_list.h"
#include "reader/controls/sys_colors.h"

using namespace ctl;

namespace ctl {

// Adds up widths from the first shown tab, starting 2 pixels in. With widths 60, 80, 70 and first
// 1, tab 2 starts at 2 + 80 = 82 and tab 0 at 2 - 60 = -58. The index must name an existing tab,
// as its width is read without a check.
Rect TabStripLayout::TabRect(int index) const {
  int x = 2;
  for (int i = first; i < index && i < static_cast<int>(widths.size()); ++i)
    x += widths[static_cast<size_t>(i)];
  if (index < first) {
    x = 2;
    for (int i = index; i < first; ++i) x -= widths[static_cast<size_t>(i)];
  }
  return Rect::Sized(x, top, widths[static_cast<size_t>(index)], height);
}

// Adds widths from the last tab backwards until they exceed the room. At width 250 the room is
// 200: widths 90, 80, 70, 60 add up to 60, 130, 210, so tab 1 is one too many and the result is 2.
// When the last tab alone is too wide, its own index is the result.
int TabStripLayout::MaxScroll() const {
  const int room = width - 50;
  int sum = 0;
  for (int i = static_cast<int>(widths.size()) - 1; i >= 0; --i) {
    sum += widths[static_cast<size_t>(i)];
    if (sum > room) return i + 1 < static_cast<int>(widths.size()) ? i + 1 : i;
  }
  return 0;
}

Rect TabStripLayout::ItemRect(int index) const {
  if (index < 0 || index >= static_cast<int>(widths.size())) return {};
  Rect r = TabRect(index);
  if (index < first) return {};
  if (ScrollerVisible()) {
    const Rect s = ScrollerRect();
    // At width 250 the scroller starts at 210. A tab from 180 to 260 would show 30 pixels and
    // counts as hidden; one from 150 to 230 is cut to end at 210.
    if (s.left <= r.left || s.left - r.left < 40) return {};
    r.right = std::min(r.right, s.left);
  }
  return r;
}

bool TabStripLayout::FullyVisible(int index) const {
  if (index < first) return false;
  const Rect r = TabRect(index);
  return r.left >= 0 && r.right <= width - 50;
}

}  // namespace ctl

namespace {
// Colours of the tabs (COLORREF): outline, gradient top, gradient bottom.
constexpr COLORREF kSelectedOutline = 0xBBBBBB, kSelectedTop = 0xD8D8D8, kSelectedBottom = 0xFFFFFF;
constexpr COLORREF kTabOutline = 0x8D8D8D, kTabTop = 0xADADAD, kTabBottom = 0xCCCCCC;
constexpr COLORREF kSelectedText = 0x000012, kTabText = 0x7E7E7E;
constexpr COLORREF kArrowFill = 0xE9FBFF;
// Pixels around a tab's content.
constexpr int kTextInset = 7, kTabPadding = 10;
}  // namespace

// ---- CTabSpinButtonCtrl -----------------------------------------------------

CTabSpinButtonCtrl::CTabSpinButtonCtrl(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt reports moves only while a button is held, and the half under the pointer
  // would not light up.
  setMouseTracking(true);
  SetCtlId(this, kTabScrollerId);
}

// The position is pulled into the new range without calling onScroll. lower must not exceed upper,
// as std::clamp requires.
void CTabSpinButtonCtrl::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  pos_ = std::clamp(pos_, lower_, upper_);
  update();
}

// Does not call onScroll, so ScrollTo can set the position while it is answering onScroll without
// starting a loop.
void CTabSpinButtonCtrl::SetPos(int pos) {
  pos_ = std::clamp(pos, lower_, upper_);
  update();
}

Rect CTabSpinButtonCtrl::LeftArrowRect() const { return Rect(0, 0, (width() - 1) / 2, height() - 1); }
Rect CTabSpinButtonCtrl::RightArrowRect() const {
  return Rect((width() - 1) / 2 + 1, 0, width() - 1, height() - 1);
}

// On a control 20 pixels wide, x 0 to 9 is part 1 and x 11 to 19 is part 2; x 10 belongs to
// neither.
int CTabSpinButtonCtrl::PartAt(QPoint p) const {
  const Rect l = LeftArrowRect(), r = RightArrowRect();
  if (p.x() >= l.left && p.x() <= l.right && p.y() >= l.top && p.y() <= l.bottom) return 1;
  if (p.x() > r.left && p.x() <= r.right && p.y() >= r.top && p.y() <= r.bottom) return 2;
  return 0;
}

bool CTabSpinButtonCtrl::event(QEvent* e) {
  if (e->type() == MessageEvent::EventType()) {
    auto* m = static_cast<MessageEvent*>(e);
    // parent_ sees the message first; one it does not take may carry a new gradient pair. That is
    // how the colours sampled in CSkinTabCtrl::paintEvent arrive here.
    if (!parent_.OnMessage(*m)) TakeColourPair(*m, colours_);
    update();
    return true;
  }
  return QWidget::event(e);
}

void CTabSpinButtonCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Rect client(0, 0, width(), height());
  if (!parent_.Fill(p, client)) DrawGradient(p, client, colours_[0], colours_[1], true);
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  for (int part : {1, 2}) {
    const Rect half = part == 1 ? LeftArrowRect() : RightArrowRect();
    // An arrow turns grey at its end of the range. A press there is clamped back to the same
    // position, so mousePressEvent calls nothing.
    const bool disabled = part == 1 ? pos_ == lower_ : pos_ == upper_;
    if (hot_ == part) {
      const COLORREF tl = pressed_ ? 0 : grey, br = pressed_ ? grey : 0;
      Draw3dRect(p, Rect(half.left, half.top, half.right + 1, half.bottom + 1), tl, br);
    }
    // The triangle fills its half inset by 2 and 3 pixels. It is laid out
    // row by row on whole pixels, the same on both sides: drawn as a smoothed
    // path, its outline and flat side smear over two pixel columns into a
    // faint grey and the small arrow all but vanishes.
    const Rect arrow = half.Deflate(2, 3);
    const int h = arrow.Height() / 2;
    const int cy = arrow.top + h + ((hot_ == part && pressed_) ? 1 : 0);
    const int cx = arrow.left + arrow.Width() / 2;
    const int tip = part == 1 ? cx - h / 2 : cx + h / 2, base = part == 1 ? cx + h / 2 : cx - h / 2;
    const int length = std::abs(base - tip);
    const QColor outline = ToQColor(grey), fill = ToQColor(disabled ? grey : kArrowFill);
    for (int dy = -h; dy <= h; ++dy) {
      // The inset grows from 0 in the middle row to the full length in the outer rows, rounded to
      // whole pixels. For a left arrow with h 4 and cx 4, tip is 2 and base 6: the middle row
      // spans 2 to 6, the next ones 3 to 6, the outermost only pixel 6. The h test avoids dividing
      // by zero on a very low control.
      const int inset = h > 0 ? (std::abs(dy) * length + h / 2) / h : 0;
      const int from = part == 1 ? tip + inset : base, to = part == 1 ? base : tip - inset;
      p.fillRect(QRect(from, cy + dy, to - from + 1, 1), fill);
      p.fillRect(QRect(from, cy + dy, 1, 1), outline);
      p.fillRect(QRect(to, cy + dy, 1, 1), outline);
      if (std::abs(dy) == h) p.fillRect(QRect(from, cy + dy, to - from + 1, 1), outline);
    }
  }
}

void CTabSpinButtonCtrl::mouseMoveEvent(QMouseEvent* e) {
  const int part = PartAt(e->position().toPoint());
  if (part != hot_) {
    hot_ = part;
    update();
  }
}

void CTabSpinButtonCtrl::leaveEvent(QEvent*) {
  hot_ = 0;
  update();
}

void CTabSpinButtonCtrl::mousePressEvent(QMouseEvent* e) {
  pressed_ = true;
  const int part = PartAt(e->position().toPoint());
  const int before = pos_;
  if (part == 1) SetPos(pos_ - 1);
  if (part == 2) SetPos(pos_ + 1);
  if (pos_ != before && onScroll) onScroll(pos_);
  update();
}

void CTabSpinButtonCtrl::mouseReleaseEvent(QMouseEvent*) {
  pressed_ = false;
  update();
}

// ---- CSkinTabCtrl -----------------------------------------------------------

CSkinTabCtrl::CSkinTabCtrl(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  tabFont_ = MenuFont();
  selectedFont_ = MessageFont();
  selectedFont_.setBold(true);
}

void CSkinTabCtrl::InitFonts() {
  tabFont_ = MenuFont();
  selectedFont_ = MessageFont();
  selectedFont_.setBold(true);
  setFont(tabFont_);
  // The scroller is made once; later calls only refresh the fonts and the widths measured with
  // them. Before the first call scroller_ is null, which is why its users test it.
  if (!scroller_) {
    scroller_ = new CTabSpinButtonCtrl(this);
    scroller_->setGeometry(0, 0, 20, 15);
    scroller_->hide();
    scroller_->onScroll = [this](int pos) { ScrollTo(pos); };
  }
  Relayout();
}

// Every title is measured in the bold font, so a tab keeps its width when the selection changes.
// With 16 pixel images and a title 50 wide, a tab takes 16 + 7 + 50 + 10 = 83. The scroll position
// is clamped last because MaxScroll needs the new widths.
void CSkinTabCtrl::Relayout() {
  layout_.width = width();
  layout_.widths.clear();
  const int imageWidth = images_ ? images_->Width() : 0;
  for (const Tab& t : tabs_) {
    const int text =
        MeasureText(selectedFont_, t.text.left(99), Rect(0, 0, 10000, 100), DT_SINGLELINE | DT_NOPREFIX)
            .Width();
    layout_.widths.push_back(imageWidth + kTextInset + text + kTabPadding);
  }
  layout_.first = std::clamp(layout_.first, 0, std::max(0, layout_.MaxScroll()));
}

// An index out of range appends. Inserting at or before the selected tab moves cur_ along with it:
// with cur_ 1, an insertion at 0 makes it 2. The first tab added becomes the selected one, with no
// message to the parent.
int CSkinTabCtrl::InsertItem(int index, const QString& text, int image) {
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  DropPicture();
  tabs_.insert(tabs_.begin() + index, Tab{text, image});
  if (cur_ >= index) ++cur_;
  if (cur_ < 0) cur_ = 0;
  Relayout();
  UpdateScroller();
  selChanged_ = true;
  update();
  return index;
}

bool CSkinTabCtrl::SetItem(int index, const QString& text, int image) {
  if (index < 0 || index >= GetItemCount()) return false;
  tabs_[static_cast<size_t>(index)] = Tab{text, image};
  Relayout();
  UpdateScroller();
  return true;
}

bool CSkinTabCtrl::DeleteItem(int index) {
  if (index < 0 || index >= GetItemCount()) return false;
  DropPicture();
  tabs_.erase(tabs_.begin() + index);
  // Keeps the same tab selected where it still exists: with cur_ 3 of four tabs, deleting tab 1
  // makes it 2. Deleting the selected tab selects the one that takes its place, or the new last
  // one; with no tabs left cur_ is -1.
  if (cur_ >= GetItemCount())
    cur_ = GetItemCount() - 1;
  else if (cur_ > index)
    --cur_;
  Relayout();
  UpdateScroller();
  update();
  return true;
}

void CSkinTabCtrl::DeleteAllItems() {
  while (GetItemCount() > 0) DeleteItem(GetItemCount() - 1);
}

QString CSkinTabCtrl::ItemText(int index) const {
  return index >= 0 && index < GetItemCount() ? tabs_[static_cast<size_t>(index)].text : QString();
}

// Selects without OnSelChange and without messages to the parent, unlike Select. Returns the
// former index, or -1 when the index is out of range.
int CSkinTabCtrl::SetCurSel(int index) {
  if (index < 0 || index >= GetItemCount()) return -1;
  const int before = cur_;
  DropPicture();
  cur_ = index;
  selChanged_ = true;
  update();
  return before;
}

void CSkinTabCtrl::Select(int index, bool notify) {
  if (index == cur_ || index < 0 || index >= GetItemCount()) return;
  // TCN_SELCHANGING goes out while cur_ still names the old tab, and its result is not used, so
  // the parent cannot refuse the change. OnSelChange runs between the change and TCN_SELCHANGE.
  if (notify) SendCtlMessage(parentWidget(), WM_NOTIFY, static_cast<WPARAM>(CtlId(this)), TCN_SELCHANGING);
  cur_ = index;
  DropPicture();
  selChanged_ = true;
  update();
  OnSelChange();
  if (notify) SendCtlMessage(parentWidget(), WM_NOTIFY, static_cast<WPARAM>(CtlId(this)), TCN_SELCHANGE);
}

Rect CSkinTabCtrl::GetItemRect(int index) const { return layout_.ItemRect(index); }

Rect CSkinTabCtrl::DisplayRect() const {
  return Rect(4, layout_.top + layout_.height, width() - 4, height() - 4);
}

void CSkinTabCtrl::UpdateScroller() {
  if (!scroller_) return;
  if (tabs_.empty()) {
    scroller_->hide();
    layout_.first = 0;
    return;
  }
  const int maxScroll = layout_.MaxScroll();
  if (maxScroll > 0) {
    // The range has to be set before the position, which SetPos clamps to it.
    scroller_->SetRange(0, maxScroll);
    layout_.first = std::min(layout_.first, maxScroll);
    scroller_->SetPos(layout_.first);
    const Rect r = layout_.ScrollerRect();
    scroller_->setGeometry(r.ToQRect());
    scroller_->show();
    scroller_->update();
  } else {
    scroller_->hide();
    layout_.first = 0;
  }
}

void CSkinTabCtrl::ScrollTo(int first) {
  layout_.first = std::clamp(first, 0, std::max(0, layout_.MaxScroll()));
  if (scroller_) scroller_->SetPos(layout_.first);
  DropPicture();
  update();
}

bool CSkinTabCtrl::event(QEvent* e) {
  if (e->type() == MessageEvent::EventType()) {
    auto* m = static_cast<MessageEvent*>(e);
    if (!parent_.OnMessage(*m)) TakeColourPair(*m, colours_);
    // The parent's background and the gradient colours are part of the picture, so a message that
    // may change them discards it.
    DropPicture();
    update();
    return true;
  }
  return QWidget::event(e);
}

void CSkinTabCtrl::resizeEvent(QResizeEvent* e) {
  DropPicture();
  QWidget::resizeEvent(e);
  Relayout();
  UpdateScroller();
}

void CSkinTabCtrl::DrawTab(QPainter& p, int index, const Rect& rect, bool selected) {
  Rect r = rect;
  // Leaves a gap of 2 pixels to the neighbour on the left. The selected tab comes in with a
  // rectangle 2 pixels wider on each side, so its outline begins at the tab's true left edge.
  r.left += 2;
  const COLORREF outline = selected ? kSelectedOutline : kTabOutline;
  // A rounded outline, anti-aliased: the corners outside it keep the panel.
  p.save();
  QPainterPath shape;
  // The half pixels centre the 1 pixel pen on whole pixels. The path stays open at the bottom, so
  // no line is stroked there although the fill reaches it.
  shape.moveTo(r.left + 0.5, r.bottom);
  shape.lineTo(r.left + 0.5, r.top + 5);
  shape.arcTo(QRectF(r.left + 0.5, r.top + 0.5, 10, 10), 180, -90);
  shape.lineTo(r.right - 5.5, r.top + 0.5);
  shape.arcTo(QRectF(r.right - 10.5, r.top + 0.5, 10, 10), 90, -90);
  shape.lineTo(r.right - 0.5, r.bottom);
  QLinearGradient g(QPointF(0, r.top + 1), QPointF(0, r.bottom));
  g.setColorAt(0, ToQColor(selected ? kSelectedTop : kTabTop));
  g.setColorAt(1, ToQColor(selected ? kSelectedBottom : kTabBottom));
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillPath(shape, g);
  p.setPen(QPen(ToQColor(outline), 1));
  p.drawPath(shape);
  // Other tabs get their bottom line here; the selected one goes without and runs into the panel.
  if (!selected) p.drawLine(QPointF(r.left, r.bottom - 0.5), QPointF(r.right, r.bottom - 0.5));
  p.restore();
  // Content: image, then one line of text ending in an ellipsis.
  const Tab& tab = tabs_[static_cast<size_t>(index)];
  // With an image list the text moves over even for a tab without a valid image, because Relayout
  // has counted the image width for it as well.
  int textLeft = r.left + kTextInset;
  if (images_) {
    if (tab.image >= 0 && tab.image < images_->GetImageCount())
      images_->Draw(p, tab.image, {r.left + 5, r.top + 3});
    textLeft = r.left + images_->Width() + kTextInset;
  }
  Rect text(textLeft, r.top + 3, r.right - 2, r.bottom);
  DrawTextW(&p, selected ? selectedFont_ : tabFont_, tab.text.left(99), text,
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX, selected ? kSelectedText : kTabText);
}

void CSkinTabCtrl::paintEvent(QPaintEvent*) {
  QPainter out(this);
  // Composed at the screen's pixel density: on a high-density screen the
  // outlines, the titles and the icons' sharp drawings stay sharp.
  const qreal ratio = std::max<qreal>(1, devicePixelRatioF());
  const QSize pixels(qCeil(width() * ratio), qCeil(height() * ratio));
  // The picture is kept while its pixel size and ratio match. At ratio 1.5 a control of 301 x 200
  // needs 452 x 300 pixels, rounded up so the last column is covered.
  if (picture_.isNull() || picture_.size() != pixels || picture_.devicePixelRatio() != ratio) {
    picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    QPainter p(&picture_);
    parent_.Fill(p, Rect(0, 0, width(), height()).Inflate(2, 0));
    if (!tabs_.empty()) {
      const Rect d = DisplayRect();
      // The second colour at the left edge, the first at the right.
      DrawGradient(p, Rect(d.left - 4, d.top, d.right + 4, d.bottom + 4), colours_[1], colours_[0], true);
    }
    if (scroller_ && scroller_->isVisible()) {
      const Rect s = layout_.ScrollerRect();
      // The picture's pixels, at the logical corners of the scroller.
      auto at = [&](int x, int y) {
        return FromQColor(picture_.pixelColor(std::min(qFloor(x * ratio), picture_.width() - 1),
                                              std::min(qFloor(y * ratio), picture_.height() - 1)));
      };
      // Taken after the panel and before the tabs are drawn, so the arrows receive the
      // background's colours and not those of a tab beneath them.
      const COLORREF pair[2] = {at(s.left, s.top), at(std::min(s.right, width() - 1), s.bottom)};
      // The pair lives on this stack frame, so the receiver has to copy both colours before the
      // call returns.
      SendCtlMessage(scroller_, UWM_SETCOLORS, reinterpret_cast<WPARAM>(pair), 0);
    }
    if (!tabs_.empty()) {
      ClipChildren(p);
      if (scroller_ && scroller_->isVisible()) {
        const Rect s = layout_.ScrollerRect();
        p.setClipRegion(QRegion(rect()).subtracted(QRegion(s.ToQRect())));
      }
      // Others from the last to the first, the selected one last.
      for (int i = GetItemCount() - 1; i >= 0; --i) {
        if (i == cur_) continue;
        Rect r = GetItemRect(i);
        if (r.IsEmpty()) continue;
        r.bottom += 2;
        DrawTab(p, i, r, false);
      }
      // The selected tab grows by 2 pixels on each side: from 2 to 24 it becomes 0 to 26, taller
      // than its neighbours and over their edges. With no selection the rectangle is empty and
      // nothing is drawn.
      Rect sel = GetItemRect(cur_);
      if (!sel.IsEmpty()) {
        sel = Rect(sel.left - 2, sel.top - 2, sel.right + 2, sel.bottom + 2);
        DrawTab(p, cur_, sel, true);
      }
    }
  } else {
    ClipChildren(out);
  }
  out.drawImage(0, 0, picture_);
  UpdateScroller();
  // The flag is cleared before ScrollTo asks for another paint. That paint then leaves the
  // position alone, and the user can scroll the selected tab out of sight.
  if (selChanged_) {
    selChanged_ = false;
    if (cur_ >= 0 && cur_ < layout_.first) {
      ScrollTo(cur_);
    } else if (cur_ >= 0 && !layout_.FullyVisible(cur_) && layout_.first < layout_.MaxScroll()) {
      // Scrolled right until the selected tab shows whole (or the end is
      // reached), so a tab selected far to the right comes into view.
      int first = layout_.first;
      // Tries positions on a copy, so the real layout changes once, in ScrollTo. With four tabs of
      // 80 at width 250 and the last one selected, position 1 puts its right edge at 242, past
      // 200; position 2 puts it at 162 and is taken.
      ctl::TabStripLayout probe = layout_;
      while (first < probe.MaxScroll()) {
        probe.first = ++first;
        if (probe.FullyVisible(cur_)) break;
      }
      ScrollTo(first);
    }
  }
}

void CSkinTabCtrl::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  for (int i = 0; i < GetItemCount(); ++i) {
    // TabRect knows nothing of the scroller, while GetItemRect stops at it. With the scroller at
    // 210, a tab from 150 to 230 takes a click at 200 but not at 220.
    const Rect r = layout_.TabRect(i);
    if (i < layout_.first || !r.Contains(at.x(), at.y())) continue;
    // A tab hidden behind the scroller ignores clicks.
    if (GetItemRect(i).IsEmpty() || !GetItemRect(i).Contains(at.x(), at.y())) return;
    Select(i, true);
    setFocus(Qt::MouseFocusReason);
    return;
  }
}

void CSkinTabCtrl::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Left && cur_ > 0)
    Select(cur_ - 1, true);
  else if (e->key() == Qt::Key_Right && cur_ + 1 < GetItemCount())
    Select(cur_ + 1, true);
  else
    QWidget::keyPressEvent(e);
}
