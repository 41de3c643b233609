#include "reader/controls/image_buttons.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QtMath>

#include "reader/controls/ctl_message.h"
#include "reader/controls/drawing.h"
#include "reader/controls/sys_colors.h"

using namespace ctl;

CBmpButton::CBmpButton(QWidget* parent) : QAbstractButton(parent) {
  setMouseTracking(true);
  m_solidBrush = QBrush(ToQColor(GetSysColor(COLOR_BTNFACE)));
  connect(this, &QAbstractButton::clicked, this, [this] {
    SendCtlMessage(parentWidget(), WM_COMMAND, MakeWParam(static_cast<unsigned>(CtlId(this)), BN_CLICKED),
                   reinterpret_cast<LPARAM>(this));
  });
}

int CBmpButton::SetFrameLayout(int columnWidth, int rowPitch, int cellWidth, int cellHeight, int stateMode) {
  if (columnWidth < cellWidth || rowPitch < cellHeight) return -1;
  m_nColumnWidth = columnWidth;
  m_nRowPitch = rowPitch;
  m_nCellWidth = cellWidth;
  m_nCellHeight = cellHeight;
  m_nStateMode = stateMode;
  return 0;
}

int CBmpButton::SetColumn(int xOffset) {
  if (IsImageEmpty() || m_nColumnWidth == -1 || m_nRowPitch == -1 || m_nCellWidth == -1 ||
      m_nCellHeight == -1)
    return -1;
  if (xOffset + m_nColumnWidth > GetImageWidth()) return -1;
  m_nColumnX = xOffset;
  update();
  return 0;
}

void CBmpButton::SizeToCell(bool on) {
  if (on && m_nCellWidth > 0 && m_nCellHeight > 0) resize(m_nCellWidth, m_nCellHeight);
}

void CBmpButton::SetTooltip(const char16_t* text) {
  if (text) setToolTip(QString::fromUtf16(text));
}

void CBmpButton::SetGradientColors(COLORREF left, COLORREF right) {
  left_ = left;
  right_ = right;
  update();
}

bool CBmpButton::IsImageEmpty() const { return !m_pImage || m_pImage->isNull(); }
int CBmpButton::GetImageHeight() const { return IsImageEmpty() ? 0 : m_pImage->height(); }
int CBmpButton::GetImageWidth() const { return IsImageEmpty() ? 0 : m_pImage->width(); }

bool CBmpButton::DrawImagePart(QPainter& p, int dx, int dy, int w, int h, int sx, int sy, int sw,
                               int sh) const {
  if (IsImageEmpty()) return false;
  // Magenta is transparent: a keyed copy of the strip is kept.
  return DrawImageStretched(p, keyed_.Of(m_pImage), Rect::Sized(dx, dy, w, h), Rect::Sized(sx, sy, sw, sh));
}

COLORREF CBmpButton::GetImagePixel(int x, int y) const {
  // The colour-keyed strip's own pixel: a PNG button has none and reads 0.
  if (!m_pImage || m_pImage->isNull() || x < 0 || y < 0 || x >= m_pImage->width() || y >= m_pImage->height())
    return 0;
  return FromQColor(m_pImage->pixelColor(x, y));
}

bool CPngButton::IsImageEmpty() const { return !m_pPng || m_pPng->isNull(); }
int CPngButton::GetImageHeight() const { return IsImageEmpty() ? 0 : m_pPng->height(); }
int CPngButton::GetImageWidth() const { return IsImageEmpty() ? 0 : m_pPng->width(); }

bool CPngButton::DrawImagePart(QPainter& p, int dx, int dy, int, int, int sx, int sy, int sw, int sh) const {
  if (IsImageEmpty()) return false;
  // The sharp drawing where the surface has the pixels for it.
  const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1;
  return DrawImageCell(p, *PictureForDensity(ratio, m_pPng, m_pSharpPng), {dx, dy},
                       Rect::Sized(sx, sy, sw, sh));
}

std::vector<int> CBmpButton::RowsToDraw() const {
  if (!isEnabled()) return {3};
  const bool pressed = isDown(), hover = m_bHover;
  switch (m_nStateMode) {
    case 1:
      return {0};
    case 2:
      if (m_bToggle) return {m_bChecked ? 1 : 0};
      if (pressed && hover) return {1};
      if (pressed) return {};
      return {0};
    case 3:
      if (m_bToggle) {
        if (pressed && hover) return {1};
        if (hover) return {m_bChecked ? 4 : 2};
        return {m_bChecked ? 3 : 0};
      }
      if (pressed && hover) return {2, 1};
      if (pressed) return {};
      if (hover) return {0, 2};
      return {0};
    default:
      return {};
  }
}

bool CBmpButton::event(QEvent* e) {
  if (e->type() == MessageEvent::EventType()) {
    auto* m = static_cast<MessageEvent*>(e);
    if (parent_.OnMessage(*m)) {
      update();
      return true;
    }
    COLORREF pair[2];
    if (TakeColourPair(*m, pair)) {
      gradient_ = true;
      SetGradientColors(pair[0], pair[1]);
    } else if (m->message == UWM_BKGND_SNAPSHOT && m->wParam) {
      // The parent's painted client area: the part under this button, from
      // its left edge to the parent's right edge (the button's place is in
      // logical pixels, the picture may hold more of them).
      const auto* painted = reinterpret_cast<const QImage*>(m->wParam);
      const qreal ratio = painted->devicePixelRatio();
      const QPoint at = pos() * ratio;
      snapshot_ =
          painted->copy(at.x(), at.y(), std::max(0, painted->width() - at.x()), qCeil(height() * ratio));
      snapshot_.setDevicePixelRatio(ratio);
      update();
    }
    return true;
  }
  return QAbstractButton::event(e);
}

void CBmpButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!IsOwnerDrawn()) {
    // Without a picture the button is an ordinary push button.
    DrawPlainPushButton(p, *this);
    return;
  }
  // Composed at the screen's pixel density, so that a high-density screen
  // shows the cell's sharp drawing rather than the plain one blown up.
  const qreal ratio = std::max<qreal>(1, devicePixelRatioF());
  QImage image(qCeil(width() * ratio), qCeil(height() * ratio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter q(&image);
  const Rect client(0, 0, width(), height());
  if (m_bSolidFill) {
    q.fillRect(client.ToQRect(), m_solidBrush);
  } else if (gradient_) {
    DrawGradient(q, client, left_, right_, true);
  } else if (!parent_.Fill(q, client) && !snapshot_.isNull()) {
    q.drawImage(0, 0, snapshot_);
  }
  // Without any of these the parent's own painting shows through.
  for (int row : RowsToDraw())
    DrawImagePart(q, 0, 0, m_nCellWidth, m_nCellHeight, m_nColumnX, row * m_nRowPitch, m_nCellWidth,
                  m_nCellHeight);
  q.end();
  p.drawImage(0, 0, image);
}

void CBmpButton::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (at.x() >= 0 && at.x() < m_nCellWidth && at.y() >= 0 && at.y() < m_nCellHeight) {
    // A transparent pixel of the cell (row 0) is not part of the button.
    const bool hover = GetImagePixel(m_nColumnX + at.x(), at.y()) != kColourKey;
    if (hover != m_bHover) {
      m_bHover = hover;
      update();
    }
  }
  QAbstractButton::mouseMoveEvent(e);
}

void CBmpButton::leaveEvent(QEvent* e) {
  m_bHover = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void CBmpButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    if (!m_bAutoToggleOff) m_bChecked = !m_bChecked;
    QToolTip::hideText();
  }
  QAbstractButton::mousePressEvent(e);
}

void CBmpButton::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!m_bHover) return;
  SendCtlMessage(parentWidget(), WM_COMMAND, MakeWParam(static_cast<unsigned>(CtlId(this)), BN_DOUBLECLICKED),
                 reinterpret_cast<LPARAM>(this));
  // A double click counts as a second press.
  mousePressEvent(e);
}
