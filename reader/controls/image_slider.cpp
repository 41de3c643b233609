/*
 * Keeps one control position and turns mouse, key and wheel input into changes of it, painting the
 * slider from an image strip or through the application's style. Input handlers clamp the position
 * through SetPos and then call Notify, which tells the parent. With the detent on, the control
 * range and the logical range are separate: SliderDetent translates between them, leaving a dead
 * zone around the middle. The owner therefore sets m_bDetent before SetRange, then calls
 * UpdateDetent, and sets the value last, because UpdateDetent resets the position.
 */
#include "reader/controls/image_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

#include "reader/controls/ctl_message.h"
#include "reader/controls/drawing.h"

using namespace ctl;

namespace ctl {

namespace {
// Rounding half away from zero.
int Round(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }
}  // namespace

// The dead zone is about 6% of the channel width, converted from pixels to control units. For a
// 200 pixel channel and a control range of 0..100, c is 12, so low is Round(100 * 94 / 200) = 47
// and high is Round(100 * 106 / 200) = 53.
void SliderDetent::Update(int a) {
  // Without a channel there is nothing to divide by; both bounds collapse to the middle and the
  // dead zone is empty.
  if (a <= 0) {
    low = high = controlMin + (controlMax - controlMin) / 2;
    return;
  }
  const int c = Round(a * 0.06);
  const double range = controlMax - controlMin;
  low = Round(range * ((a - c) / 2) / a);
  high = Round(range * ((a + c) / 2) / a);
}

// Spreads the logical range over the positions outside the dead zone. With control 0..100, bounds
// 47 and 53 and logical -10..10, e is 94: position 47 gives -10 + Round(20 * 47 / 94) = 0,
// anything up to 53 gives 0 too, and 100 gives 10.
int SliderDetent::ValueOf(int p) const {
  const int lr = logicalMax - logicalMin;
  const int e = (controlMax - controlMin) - (high - low);
  if (e <= 0) return logicalMin;
  if (p <= low) return logicalMin + Round(static_cast<double>(lr) * p / e);
  if (p <= high) return logicalMin + lr / 2;
  return logicalMin + Round(static_cast<double>(lr) * (p - (high - low)) / e);
}

// Expects a logical range centred on zero, since the sign of v picks the side of the dead zone.
// With the same numbers, 5 becomes Round(94 * 15 / 20 + 6) = 77, which ValueOf turns back into 5.
int SliderDetent::PositionOf(int v) const {
  const int lr = logicalMax - logicalMin;
  const int e = (controlMax - controlMin) - (high - low);
  const int h = lr / 2;
  if (lr == 0) return controlMin;
  if (v < 0) return Round(static_cast<double>(e) * (v + h) / lr);
  if (v > 0) return Round(static_cast<double>(e) * (v + h) / lr + (high - low));
  return controlMin + (controlMax - controlMin) / 2;
}

// A divisor of 10 shows 15 as "1.5"; a divisor of 1 keeps the plain integer.
QString SliderTooltipText(int value, int divisor) {
  if (divisor == 1) return QString::number(value);
  return QString::asprintf("%.1f",
                           static_cast<double>(static_cast<float>(value) / static_cast<float>(divisor)));
}

}  // namespace ctl

namespace {
// The trackbar's own geometry: the channel keeps 8 pixels from each end,
// the default thumb is 11 pixels wide.
constexpr int kChannelInset = 8;
constexpr int kDefaultThumb = 11;
}  // namespace

CClodSliderCtrl::CClodSliderCtrl(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

// With the detent on, the control range and pos_ stay as they are. Otherwise pos_ is clamped at
// once, which requires minimum <= maximum.
void CClodSliderCtrl::SetRange(int minimum, int maximum, bool redraw) {
  if (!m_bDetent) {
    detent_.controlMin = minimum;
    detent_.controlMax = maximum;
    pos_ = std::clamp(pos_, minimum, maximum);
  }
  detent_.logicalMin = minimum;
  detent_.logicalMax = maximum;
  if (redraw) update();
}

void CClodSliderCtrl::GetRange(int& minimum, int& maximum) const {
  minimum = detent_.logicalMin;
  maximum = detent_.logicalMax;
}

// The strip holds left cap, middle and right cap side by side from x. One bad number rejects the
// whole call and leaves the earlier source in force.
void CClodSliderCtrl::SetChannelSource(int x, int leftCap, int middle, int rightCap, int y, int height) {
  if (x < 0 || y < 0 || leftCap <= 0 || middle <= 0 || rightCap <= 0 || height <= 0) return;
  chX_ = x;
  chLeft_ = leftCap;
  chMiddle_ = middle;
  chRight_ = rightCap;
  chY_ = y;
  chHeight_ = height;
}

void CClodSliderCtrl::SetThumbSource(int x, int y, int width, int height) {
  if (x < 0 || y < 0 || width <= 0 || height <= 0) return;
  thX_ = x;
  thY_ = y;
  thW_ = width;
  thH_ = height;
}

// The source fields start at -1, so the picture is not used until both SetChannelSource and
// SetThumbSource have accepted values.
bool CClodSliderCtrl::SourcesValid() const {
  return chX_ >= 0 && chLeft_ > 0 && chMiddle_ > 0 && chRight_ > 0 && chHeight_ > 0 && chY_ >= 0 &&
         thX_ >= 0 && thY_ >= 0 && thW_ > 0 && thH_ > 0;
}

int CClodSliderCtrl::ThumbWidth() const { return UsesPicture() ? thW_ : kDefaultThumb; }

// The right edge is kept at least one pixel past the left one, so the width can be divided by even
// in a tiny widget.
Rect CClodSliderCtrl::ChannelRect() const {
  const int cy = height() / 2;
  return Rect(kChannelInset, cy - 2, std::max(kChannelInset + 1, width() - kChannelInset), cy + 2);
}

Rect CClodSliderCtrl::ThumbRect() const {
  const Rect ch = ChannelRect();
  const int tw = ThumbWidth();
  const int range = std::max(1, detent_.controlMax - detent_.controlMin);
  // Multiplies before dividing to keep integer precision. In a 200 pixel widget with range 0..100,
  // position 50 and the default thumb, left is 8 - 5 + 50 * 184 / 100 = 95.
  const int left = ch.left - tw / 2 + (pos_ - detent_.controlMin) * ch.Width() / range;
  const int th = UsesPicture() ? thH_ : std::min(height() - 4, 20);
  const int top = height() / 2 - th / 2;
  return Rect::Sized(left, top, tw, th);
}

// The bounds are a snapshot of the present channel width and control range, so a change of either
// needs another call. With the detent on this also discards the current position.
void CClodSliderCtrl::UpdateDetent() {
  detent_.Update(ChannelRect().Width());
  if (m_bDetent) {
    // The control keeps its own range; the logical range is mapped on it.
    pos_ = 0;
    SetPos(0, true);
  }
}

int CClodSliderCtrl::GetValue() const { return m_bDetent ? detent_.ValueOf(pos_) : pos_; }

void CClodSliderCtrl::SetValue(int value) {
  // While the user drags, values set by the owner are ignored, so they can't pull the thumb away
  // from the mouse.
  if (dragging_) return;
  if (!m_bDetent)
    SetPos(value, true);
  else
    SetPos(detent_.PositionOf(value), true);
}

// Sends nothing to the parent, so a position set by the program raises no WM_HSCROLL.
void CClodSliderCtrl::SetPos(int pos, bool redraw) {
  pos_ = std::clamp(pos, detent_.controlMin, detent_.controlMax);
  if (redraw) update();
}

void CClodSliderCtrl::SetTooltipText(const char16_t* text) {
  setToolTip(text ? QString::fromUtf16(text) : QString());
}

QString CClodSliderCtrl::OnToolTipNeedText() const { return SliderTooltipText(GetValue(), m_nDivisor); }

bool CClodSliderCtrl::DrawImagePart(QPainter& p, const Rect& dest, const Rect& source) const {
  if (IsImageEmpty()) return false;
  return DrawImageStretched(p, keyed_.Of(m_pImage), dest, source);
}

bool CPngClodSliderCtrl::DrawImagePart(QPainter& p, const Rect& dest, const Rect& source) const {
  if (IsImageEmpty()) return false;
  return DrawImageStretched(p, *PictureForDensity(devicePixelRatioF(), m_pPng, m_pSharpPng), dest, source);
}

bool CClodSliderCtrl::event(QEvent* e) {
  if (e->type() == MessageEvent::EventType()) {
    // Setting the same position again just forces a repaint once parent_ has taken the message.
    if (parent_.OnMessage(*static_cast<MessageEvent*>(e))) SetPos(pos_, true);
    return true;
  }
  return QWidget::event(e);
}

void CClodSliderCtrl::DrawChannel(QPainter& p, const Rect& thumb) {
  const int W = width(), m = m_nMargin, L = chLeft_, M = chMiddle_, R = chRight_;
  const int cx = thumb.left + thumb.Width() / 2, cy = thumb.top + thumb.Height() / 2;
  const int y0 = cy - chHeight_ / 2;
  const int h = chHeight_;
  // A negative m_nFilledY means one look for the whole channel. Otherwise it is the strip row from
  // which the left cap and the stretch up to the thumb's centre are cut.
  if (m_nFilledY < 0) {
    DrawImagePart(p, Rect::Sized(m, y0, L, h), Rect::Sized(chX_, chY_, L, h));
    DrawImagePart(p, Rect::Sized(m + L, y0, W - 2 * m - L - R, h), Rect::Sized(chX_ + L, chY_, M, h));
  } else {
    DrawImagePart(p, Rect::Sized(m, y0, L, h), Rect::Sized(chX_, m_nFilledY, L, h));
    DrawImagePart(p, Rect::Sized(m + L, y0, cx - m - R, h), Rect::Sized(chX_ + L, m_nFilledY, M, h));
    DrawImagePart(p, Rect::Sized(cx, y0, W - m - cx - R, h), Rect::Sized(chX_ + L + M, chY_, M, h));
  }
  DrawImagePart(p, Rect::Sized(W - m - R, y0, R, h), Rect::Sized(chX_ + L + M, chY_, R, h));
}

void CClodSliderCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Rect thumb = ThumbRect();
  const bool picture = UsesPicture();
  // The strip's channel needs the parent's background under it. Without that the style draws the
  // groove, while the thumb can still come from the picture.
  if (picture && parent_.IsSet()) {
    parent_.Fill(p, Rect(0, 0, width(), height()));
    DrawChannel(p, thumb);
  } else {
    // The system's channel (and thumb when there is no picture).
    QStyleOptionSlider opt;
    opt.initFrom(this);
    opt.orientation = Qt::Horizontal;
    opt.minimum = detent_.controlMin;
    opt.maximum = detent_.controlMax;
    opt.sliderPosition = opt.sliderValue = pos_;
    // The style's handle is left out when a picture thumb follows, or both would show.
    opt.subControls = picture ? QStyle::SC_SliderGroove : (QStyle::SC_SliderGroove | QStyle::SC_SliderHandle);
    if (thumbDrag_) opt.state |= QStyle::State_Sunken;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
  }
  if (picture) {
    const int cx = thumb.left + thumb.Width() / 2, cy = thumb.top + thumb.Height() / 2;
    DrawImagePart(p, Rect::Sized(cx - thW_ / 2, cy - thH_ / 2, thW_, thH_),
                  Rect::Sized(thX_, thY_, thW_, thH_));
  }
  if (hasFocus()) DrawFocusRect(p, Rect(0, 0, width(), height()));
}

// The inverse of the mapping in ThumbRect: x = 100 on a 184 pixel channel starting at 8 gives 92 *
// 100 / 184 = 50. An x outside the channel gives a position out of range, which SetPos clamps.
int CClodSliderCtrl::PosFromX(int x) const {
  const Rect ch = ChannelRect();
  const int range = detent_.controlMax - detent_.controlMin;
  if (ch.Width() <= 0) return pos_;
  return detent_.controlMin +
         static_cast<int>(std::lround(static_cast<double>(x - ch.left) * range / ch.Width()));
}

void CClodSliderCtrl::Notify(UINT code) {
  SendCtlMessage(parentWidget(), WM_HSCROLL, MakeWParam(code, static_cast<unsigned>(pos_)),
                 reinterpret_cast<LPARAM>(this));
}

void CClodSliderCtrl::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  QToolTip::hideText();
  relay_ = false;
  const int x = e->position().toPoint().x();
  // Jump to the clicked point (the value can fall below the minimum; the
  // position is clamped).
  const Rect ch = ChannelRect();
  const float f =
      std::min(1.0f, static_cast<float>(x - ch.left) / static_cast<float>(ch.Width() - ThumbWidth()));
  const int lr = detent_.logicalMax - detent_.logicalMin;
  // Must come before dragging_ is set, because SetValue does nothing during a drag.
  SetValue(static_cast<int>(static_cast<float>(lr) * f + static_cast<float>(detent_.logicalMin)));
  dragging_ = true;
  thumbDrag_ = true;
  Notify(TB_THUMBTRACK);
  setFocus(Qt::MouseFocusReason);
}

void CClodSliderCtrl::mouseMoveEvent(QMouseEvent* e) {
  // Mouse tracking also delivers moves without a button, and these must not shift the thumb.
  if (!thumbDrag_ || !(e->buttons() & Qt::LeftButton)) return;
  // The raw position is stored first and then tested against the dead zone: with bounds 47 and 53,
  // a drag to 51 ends at 47 + 3 = 50. The tooltip and the notification come after the snap and so
  // report the final position.
  SetPos(PosFromX(e->position().toPoint().x()), true);
  // Dragging into the dead zone snaps to its middle.
  if (m_bDetent && pos_ > detent_.low && pos_ <= detent_.high)
    SetPos(detent_.low + (detent_.high - detent_.low) / 2, true);
  QToolTip::showText(e->globalPosition().toPoint(), OnToolTipNeedText(), this);
  Notify(TB_THUMBTRACK);
}

void CClodSliderCtrl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The drag flags are cleared before the parent is told, so its handler can call SetValue with
  // effect.
  dragging_ = false;
  thumbDrag_ = false;
  relay_ = true;
  QToolTip::hideText();
  Notify(TB_THUMBPOSITION);
  Notify(TB_ENDTRACK);
  update();
}

void CClodSliderCtrl::keyPressEvent(QKeyEvent* e) {
  // A page is a fifth of the control range but at least 1, so a range of 3 still moves. Keys step
  // in control units, not logical ones.
  const int page = std::max(1, (detent_.controlMax - detent_.controlMin) / 5);
  int pos = pos_;
  UINT code = TB_ENDTRACK;
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      pos -= 1;
      code = TB_LINEUP;
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      pos += 1;
      code = TB_LINEDOWN;
      break;
    case Qt::Key_PageUp:
      pos -= page;
      code = TB_PAGEUP;
      break;
    case Qt::Key_PageDown:
      pos += page;
      code = TB_PAGEDOWN;
      break;
    case Qt::Key_Home:
      pos = detent_.controlMin;
      code = TB_TOP;
      break;
    case Qt::Key_End:
      pos = detent_.controlMax;
      code = TB_BOTTOM;
      break;
    default:
      QWidget::keyPressEvent(e);
      return;
  }
  SetPos(pos, true);
  Notify(code);
  Notify(TB_ENDTRACK);
}

void CClodSliderCtrl::wheelEvent(QWheelEvent* e) {
  // A notch is 120 units and smaller deltas are dropped: 60 gives no step, 240 gives two. Several
  // steps still send a single line code.
  const int steps = e->angleDelta().y() / 120;
  if (steps == 0) return;
  SetPos(pos_ + steps, true);
  Notify(steps > 0 ? TB_LINEDOWN : TB_LINEUP);
  Notify(TB_ENDTRACK);
}
