/*
 * Paints a label in layers, the parent's background first, then the image cell, then the text,
 * with no cached picture. Image and font are borrowed pointers read at paint time, so they have to
 * outlive the label. CStripeBrush stands apart and turns the stripe picture into a repeating
 * brush.
 */
#include "reader/controls/transp_text.h"

#include <QPainter>

#include "reader/controls/ctl_message.h"
#include "reader/controls/drawing.h"
#include "reader/controls/fonts.h"
#include "reader/controls/sys_colors.h"

using namespace ctl;

namespace {
constexpr int kPngStripe = 496;
// The label's own font: 11 pixels (the size the compact window was drawn
// with).
constexpr int kOwnFontPixels = 11;
}  // namespace

CTranspStaticText::CTranspStaticText(QWidget* parent) : QWidget(parent), own_(PixelFont(kOwnFontPixels)) {}

void CTranspStaticText::PrepareGraphics() {
  if (m_pImage && !m_pImage->isNull() && m_cellWidth == -1 && m_cellHeight == -1) {
    m_cellWidth = m_pImage->width();
    m_cellHeight = m_pImage->height();
  }
  // Alpha 0 keeps the text unseen until SetTextColor gives it an opaque colour. Colour and
  // alignment set earlier are overwritten here, so those calls belong after this one.
  brush_ = QColor(0, 0, 255, 0);
  align_ = 1;
  antialiasGridFit_ = true;
}

void CTranspStaticText::SetTextColor(COLORREF colour) {
  brush_ = ToQColor(colour, 255);
  update();
}

void CTranspStaticText::SetAlignment(int alignment) {
  if (alignment < 0 || alignment > 2) return;
  align_ = alignment;
  update();
}

void CTranspStaticText::SizeToCell(bool on) {
  // Needs a known cell size, so PrepareGraphics comes first when the owner gave none. False does
  // not bring back an earlier size.
  if (on && m_cellWidth > 0 && m_cellHeight > 0) resize(m_cellWidth, m_cellHeight);
}

bool CTranspStaticText::event(QEvent* e) {
  if (e->type() == MessageEvent::EventType()) {
    if (parent_.OnMessage(*static_cast<MessageEvent*>(e))) update();
    return true;
  }
  return QWidget::event(e);
}

void CTranspStaticText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Rect client(0, 0, width(), height());
  parent_.Fill(p, client);
  if (m_pImage && m_cellWidth >= 1 && m_cellHeight >= 1)
    DrawImageCell(p, *PictureForDensity(devicePixelRatioF(), m_pImage, m_pSharpImage), {0, 0},
                  Rect::Sized(m_cellX, m_cellY, m_cellWidth, m_cellHeight));
  if (!text_.isEmpty()) {
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(m_pFont ? *m_pFont : own_);
    p.setPen(brush_);
    const int h = align_ == 1 ? Qt::AlignHCenter : (align_ == 2 ? Qt::AlignRight : Qt::AlignLeft);
    p.drawText(rect(), h | Qt::AlignTop | Qt::TextWordWrap, text_);
  }
}

CStripeBrush::CStripeBrush() { png_.Load(kPngStripe, "PNG"); }

void CStripeBrush::SetRect(const Rect& r) {
  if (r == rect_ || r.IsEmpty()) return;
  rect_ = r;
  const QImage& stripe = png_.image();
  if (stripe.isNull()) return;
  // The tile takes the stripe's size, not r's, and the brush repeats it over whatever is filled.
  QImage pattern(stripe.size(), QImage::Format_RGB32);
  pattern.fill(Qt::black);  // a new bitmap of the screen starts black
  QPainter p(&pattern);
  p.fillRect(QRect(0, 0, std::min(r.Width(), stripe.width()), std::min(r.Height(), stripe.height())),
             Qt::black);
  DrawImageCell(p, stripe, {0, 0}, Rect(0, 0, stripe.width(), stripe.height()));
  p.end();
  brush_ = QBrush(pattern);
  ++builds_;
}
