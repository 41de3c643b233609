/*
 * Draws toolbar buttons from a stack of pictures made in advance. SizeToContent picks the size and
 * calls BuildStateImages, which paints the parent's background, the looks, the icon and the
 * caption into states_; paintEvent then asks CurrentRow for a row and copies it. Hover and check
 * changes just repaint, while a new size, place or parent background renders the stack again. A
 * click leaves as a WM_COMMAND message to the parent.
 */
#include "reader/controls/tool_button.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "reader/controls/ctl_message.h"
#include "reader/controls/drawing.h"
#include "reader/controls/sys_colors.h"

using namespace ctl;

namespace {
// The translucent looks (ARGB).
constexpr uint32_t kHotTop = 0xC3545454, kHotBottom = 0xC37C7C7C;
constexpr uint32_t kPressedTop = 0xB91C1C1C, kPressedBottom = 0xB9373737;
constexpr uint32_t kFrameStripTop = 0x3C161616, kFrameStripBottom = 0x3C2C2C2C;
constexpr uint32_t kFrameRight = 0x40000000, kFrameLines = 0x3C161616;

void Gradient(QPainter& p, const Rect& r, uint32_t top, uint32_t bottom) {
  QLinearGradient g(QPointF(r.left, r.top), QPointF(r.left, r.bottom));
  g.setColorAt(0, FromArgb(top));
  g.setColorAt(1, FromArgb(bottom));
  p.fillRect(QRectF(r.left, r.top, r.Width() - 1, r.Height()), g);
}
}  // namespace

CToolButton::CToolButton(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_Hover, true);
  setFocusPolicy(Qt::TabFocus);
  // The parent hears of a click as from a Win32 button: id and BN_CLICKED in wParam, the button in
  // lParam. parentWidget() is asked at the click, so a button given a new parent reports to that
  // one.
  connect(this, &QAbstractButton::clicked, this, [this] {
    SendCtlMessage(parentWidget(), WM_COMMAND, MakeWParam(static_cast<unsigned>(CtlId(this)), BN_CLICKED),
                   reinterpret_cast<LPARAM>(this));
  });
}

void CToolButton::SizeToContent() {
  const bool image = m_pImage && !m_pImage->isNull();
  int w = 0, h = 0;
  if (m_bShowCaption && !text().isEmpty()) {
    const Rect t = MeasureText(font(), text(), Rect(0, 0, std::max(width(), 200), 200), DT_SINGLELINE);
    if (image) {
      // The 8 leaves 4 pixels on both sides; the 9 adds one more between icon and caption. A 32 by
      // 32 icon with a caption of 40 by 14 makes a button of 48 by 55, in which BuildStateImages
      // puts the icon at y 4 and the caption at y 37, ending at 51.
      w = std::max(m_nIconWidth, t.Width()) + 8;
      h = m_nIconHeight + t.Height() + 9;
    } else {
      w = t.Width() + 8;
      h = t.Height() + 8;
    }
  } else if (image) {
    w = m_nIconWidth + 8;
    h = m_nIconHeight + 8;
  } else {
    ownerDrawn_ = false;
    update();
    return;
  }
  ownerDrawn_ = true;
  if (w > 0 && h > 0) resize(w, h);
  // A resize to the same size sends no resize event, so the rows are rendered here too; otherwise
  // a new icon or text of equal size would not show.
  BuildStateImages();
}

// Two of the translucent lines lie at r.right and r.bottom, just outside r. BuildStateImages
// therefore passes the row deflated by one; with the full row the bottom line would fall into the
// next row of the stack.
void CToolButton::DrawFrame(QPainter& p, const Rect& r) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor black(0, 0, 0);
  // Black sides that leave the corner pixels out.
  p.fillRect(QRect(r.left + 1, r.top, r.Width() - 3, 1), black);
  p.fillRect(QRect(r.left + 1, r.bottom - 1, r.Width() - 3, 1), black);
  p.fillRect(QRect(r.left, r.top + 1, 1, r.Height() - 3), black);
  p.fillRect(QRect(r.right - 1, r.top + 1, 1, r.Height() - 3), black);
  p.setRenderHint(QPainter::Antialiasing, false);
  QLinearGradient strip(QPointF(0, r.top + 1), QPointF(0, r.bottom - 1));
  strip.setColorAt(0, FromArgb(kFrameStripTop));
  strip.setColorAt(1, FromArgb(kFrameStripBottom));
  p.fillRect(QRect(r.left + 1, r.top + 1, 1, r.Height() - 2), strip);
  p.fillRect(QRect(r.right, r.top + 1, 1, r.Height() - 3), FromArgb(kFrameRight));
  p.fillRect(QRect(r.left + 1, r.top + 1, r.Width() - 3, 1), FromArgb(kFrameLines));
  p.fillRect(QRect(r.left + 1, r.bottom, r.Width() - 2, 1), FromArgb(kFrameLines));
  p.restore();
}

void CToolButton::BuildStateImages() {
  const int w = width(), h = height(), rows = RowCount();
  if (w <= 0 || h <= 0) return;
  // Drawn at the screen's density, so that a high-density screen shows the
  // caption and the icon sharp.
  const qreal ratio = std::max<qreal>(1, devicePixelRatioF());
  states_ = QImage(int(std::ceil(w * ratio)), int(std::ceil(h * rows * ratio)),
                   QImage::Format_ARGB32_Premultiplied);
  states_.setDevicePixelRatio(ratio);
  states_.fill(Qt::transparent);
  QPainter p(&states_);
  // Row 0 takes the parent's background; the others copy it.
  parent_.Fill(p, Rect(0, 0, w, h));
  // The copy has to be taken before the loop below draws into row 0, or its icon and caption would
  // show through in the other rows.
  const QImage row0 = states_.copy(0, 0, int(std::ceil(w * ratio)), int(std::ceil(h * ratio)));
  for (int i = 1; i < rows; ++i) p.drawImage(0, i * h, row0);
  const QImage* icon = PictureForDensity(ratio, m_pImage, m_pSharpImage);
  const QFont f = parentWidget() ? parentWidget()->font() : font();
  COLORREF colour = m_clrText;
  for (int i = 0; i < rows; ++i) {
    const Rect row(0, i * h, w, (i + 1) * h);
    const int column = i >= 3 ? m_nCheckedIconX : m_nIconX;
    const bool pressed = i == 1 || i == 4, hot = i == 2 || i == 5;
    if (pressed || hot) colour = m_clrHighlightText;
    int shift = 0;
    if (pressed || hot) {
      Gradient(p, Rect(row.left + 2, row.top + 2, row.right - 1, row.bottom - 1),
               pressed ? kPressedTop : kHotTop, pressed ? kPressedBottom : kHotBottom);
      DrawFrame(p, row.Deflate(1, 1));
      if (pressed) shift = 1;
    }
    Rect caption;
    if (m_bShowCaption && !text().isEmpty()) {
      const Rect m = MeasureText(f, text(), row, DT_SINGLELINE);
      caption = Rect::Sized(((row.right - m.Width()) - row.left) / 2 + 1 + shift, row.top + shift, m.Width(),
                            m.Height());
    }
    if (m_pImage && !m_pImage->isNull()) {
      const int x = shift + (row.Width() - m_nIconWidth) / 2;
      int y = 0;
      if (m_bShowCaption && !text().isEmpty()) {
        y = row.top + (pressed ? 1 : 0) + 4;
        caption = caption.Offset(0, y + m_nIconHeight + 1 - caption.top);
      } else {
        y = row.top + (pressed ? 1 : 0) + (row.Height() - m_nIconHeight) / 2;
      }
      DrawImageCell(p, *icon, {x, y}, Rect::Sized(column, 0, m_nIconWidth, m_nIconHeight));
    }
    if (!caption.IsEmpty()) DrawTextW(&p, f, text(), caption, DT_SINGLELINE, colour);
  }
}

int CToolButton::CurrentRow() const {
  const bool pressed = isDown();
  const bool checkedIcon = m_nCheckedIconX > 0;
  // Disabled wins over the other states and gives row 3 even when the stack has three rows;
  // paintEvent catches that case. Further down, a checked button without a checked icon borrows
  // the pressed look, row 1, and with one it rests in row 3.
  if (!isEnabled()) return 3;
  if (!m_bCheckable) return pressed ? 1 : (m_bHot ? 2 : 0);
  if (m_bHot && pressed) return (m_bChecked && checkedIcon) ? 4 : 1;
  if (m_bHot) return (m_bChecked && checkedIcon) ? 5 : 2;
  if (m_bChecked) return checkedIcon ? 3 : 1;
  return 0;
}

// Switching checkable off also clears the check, and SetCheck and the mouse press change it only
// on a checkable button, so m_bChecked is never true on one that is not.
void CToolButton::SetCheckable(bool checkable, bool repaint, int value) {
  m_nValue = value;
  m_bCheckable = checkable;
  if (!checkable) m_bChecked = false;
  if (repaint) update();
}

int CToolButton::SetCheck(bool checked, bool repaint) {
  if (!m_bCheckable) return 0;
  m_bChecked = checked;
  if (repaint) update();
  return 1;
}

int CToolButton::GetCheck() const { return m_bCheckable ? (m_bChecked ? 1 : 0) : -1; }

void CToolButton::SetTooltip(const char16_t* text) {
  if (text) setToolTip(QString::fromUtf16(text));
}

bool CToolButton::event(QEvent* e) {
  if (e->type() == MessageEvent::EventType()) {
    auto* m = static_cast<MessageEvent*>(e);
    // The parent's background is baked into the rows, so a change of it needs a new rendering
    // before the repaint.
    if (parent_.OnMessage(*m)) {
      BuildStateImages();
      update();
    }
    return true;
  }
  return QAbstractButton::event(e);
}

void CToolButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!ownerDrawn_ || states_.isNull()) {
    DrawPlainPushButton(p, *this);
    return;
  }
  const int h = height();
  const int row = CurrentRow();
  // The rows are in the pictures' device pixels.
  const qreal ratio = states_.devicePixelRatio();
  // At ratio 2, row 2 of a button 48 by 55 starts at y 220 and is cut out as 96 by 110 pixels.
  const auto rowRect = [&](int r) { return QRectF(0, r * h * ratio, width() * ratio, h * ratio); };
  if (row >= RowCount()) {
    // Disabled without a checked icon: there is no row 3 to copy, so the
    // normal row is shown faded.
    p.setOpacity(0.4);
    p.drawImage(QPointF(0, 0), states_, rowRect(0));
  } else {
    p.drawImage(QPointF(0, 0), states_, rowRect(row));
  }
  p.setOpacity(1);
  if (m_bShowFocus && hasFocus()) DrawFocusRect(p, Rect(0, 0, width(), h).Deflate(3, 3));
}

void CToolButton::resizeEvent(QResizeEvent* e) {
  QAbstractButton::resizeEvent(e);
  BuildStateImages();
}

void CToolButton::moveEvent(QMoveEvent* e) {
  QAbstractButton::moveEvent(e);
  BuildStateImages();
}

void CToolButton::enterEvent(QEnterEvent* e) {
  m_bHot = true;
  update();
  QAbstractButton::enterEvent(e);
}

void CToolButton::leaveEvent(QEvent* e) {
  m_bHot = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void CToolButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    // The check flips at the press, before the base class handles it, so CurrentRow shows the new
    // state while the button is still down. With m_bAutoToggleOff set, the press leaves the check
    // to SetCheck.
    if (m_bCheckable && !m_bAutoToggleOff) m_bChecked = !m_bChecked;
    QToolTip::hideText();
  }
  QAbstractButton::mousePressEvent(e);
}

void CToolButton::mouseDoubleClickEvent(QMouseEvent* e) {
  QAbstractButton::mouseDoubleClickEvent(e);
  // A double click is a second press.
  mousePressEvent(e);
}
