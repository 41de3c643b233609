/*
 * Carries out drawing calls on handles that are plain pointers in disguise: an image handle is a
 * heap QImage, a graphics handle a heap Graphics whose painter is open on such an image. The g*
 * setters only record colours, width, cap, font and alignment in the current Style, and the
 * drawing calls turn that Style into a pen and brush just before they paint. Close a graphics
 * before releasing its image, because the painter keeps drawing into it. The dc* calls and
 * imagePaint instead borrow a QPainter from the caller and put back the state they change.
 */
#include "platform/htmlayout/qt/qt_graphics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Red is the lowest byte, then green, then blue. The top byte counts transparency, so it is
// inverted for Qt: 0x00FF0000 is opaque blue, and 0x80000000 is black with alpha 255 - 128 = 127.
QColor to_qcolor(HL_COLOR c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255 - ((c >> 24) & 0xFF));
}

// What graphics draw with besides the painter's own state.
struct Style {
  QColor line{Qt::black};
  QBrush fill{Qt::black};
  double width = 1;
  Qt::PenCapStyle cap = Qt::FlatCap;
  QFont font;
  unsigned align_h = TEXT_ALIGN_START, align_v = TEXT_ALIGN_START;
};

// QPainter's own save does not cover Style, so `saved` runs in step with the painter's stack: each
// push or pop here goes with one painter save or restore.
struct Graphics {
  QPainter painter;
  Style style;
  std::vector<Style> saved;

  void apply_pen() {
    // Qt draws a pen of width 0 as a one-pixel line, so no line at all has to be asked for with
    // NoPen.
    if (style.width <= 0) {
      painter.setPen(Qt::NoPen);
      return;
    }
    QPen pen(style.line, style.width);
    pen.setCapStyle(style.cap);
    painter.setPen(pen);
  }
};

QImage* image_of(HIMG h) { return reinterpret_cast<QImage*>(h); }
Graphics* gfx_of(HGFX h) { return reinterpret_cast<Graphics*>(h); }
QPainter* dc_of(void* p) { return static_cast<QPainter*>(p); }

// A rectangle of a draw event, its width and height taken in double: an element's corners may lie
// far apart.
QRectF rect_of(const HL_RECT& box) {
  // A box whose right is left of its left, or bottom above its top, gets size 0 rather than a
  // negative one.
  return QRectF(box.left, box.top, std::max(0.0, double(box.right) - box.left),
                std::max(0.0, double(box.bottom) - box.top));
}

}  // namespace

HIMG HTMLayoutQtGraphics::imageCreate(unsigned width, unsigned height) {
  // The caller owns the image and frees it with imageRelease.
  auto* image =
      new QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels.
  image->fill(Qt::transparent);
  return reinterpret_cast<HIMG>(image);
}

void HTMLayoutQtGraphics::imageRelease(HIMG image) { delete image_of(image); }

void HTMLayoutQtGraphics::imageClear(HIMG image, HL_COLOR color) {
  // The fill replaces the pixels, alpha included; a translucent colour is not blended over what
  // was there.
  if (image) image_of(image)->fill(to_qcolor(color));
}

void HTMLayoutQtGraphics::imagePaint(void* painter, HIMG image, int x, int y, bool blend) {
  if (!painter || !image) return;
  QPainter* p = dc_of(painter);
  p->save();
  // Without blending, the source's transparent pixels overwrite the target too, instead of letting
  // it show through.
  p->setCompositionMode(blend ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
  p->drawImage(x, y, *image_of(image));
  p->restore();
}

// A null image gives a null handle, which gClose accepts but the other g* calls dereference.
HGFX HTMLayoutQtGraphics::gOpen(HIMG image) {
  if (!image) return nullptr;
  auto* g = new Graphics;
  g->painter.begin(image_of(image));
  g->painter.setRenderHint(QPainter::Antialiasing);
  return reinterpret_cast<HGFX>(g);
}

void HTMLayoutQtGraphics::gClose(HGFX gfx) {
  Graphics* g = gfx_of(gfx);
  if (!g) return;
  g->painter.end();
  delete g;
}

void HTMLayoutQtGraphics::gStateSave(HGFX gfx) {
  gfx_of(gfx)->painter.save();
  gfx_of(gfx)->saved.push_back(gfx_of(gfx)->style);
}

void HTMLayoutQtGraphics::gStateRestore(HGFX gfx) {
  Graphics* g = gfx_of(gfx);
  // An unmatched restore is ignored; since both stacks have equal depth, this one test covers the
  // painter's as well.
  if (g->saved.empty()) return;
  g->painter.restore();
  g->style = g->saved.back();
  g->saved.pop_back();
}

void HTMLayoutQtGraphics::gLineColor(HGFX gfx, HL_COLOR color) { gfx_of(gfx)->style.line = to_qcolor(color); }
// The fill is a single brush, so a plain colour also ends an earlier gradient.
void HTMLayoutQtGraphics::gFillColor(HGFX gfx, HL_COLOR color) { gfx_of(gfx)->style.fill = to_qcolor(color); }
void HTMLayoutQtGraphics::gLineWidth(HGFX gfx, double width) { gfx_of(gfx)->style.width = width; }

void HTMLayoutQtGraphics::gLineCap(HGFX gfx, unsigned cap) {
  gfx_of(gfx)->style.cap = cap == LINE_CAP_ROUND    ? Qt::RoundCap
                           : cap == LINE_CAP_SQUARE ? Qt::SquareCap
                                                    : Qt::FlatCap;
}

void HTMLayoutQtGraphics::gLine(HGFX gfx, double x1, double y1, double x2, double y2) {
  Graphics* g = gfx_of(gfx);
  g->apply_pen();
  g->painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void HTMLayoutQtGraphics::gRectangle(HGFX gfx, double x1, double y1, double x2, double y2, double r_tl,
                                     double r_tr, double r_br, double r_bl) {
  Graphics* g = gfx_of(gfx);
  // The two corners may come in either order; the path below relies on left <= right and top <=
  // bottom.
  QRectF r = QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
  // The outline with each corner rounded by its own radius.
  QPainterPath path;
  path.moveTo(r.left() + r_tl, r.top());
  path.lineTo(r.right() - r_tr, r.top());
  // Qt's angles start at three o'clock and grow anticlockwise, so -90 sweeps clockwise. For a box
  // from (0, 0) to (100, 50) with r_tr 10, the line stops at (90, 0) and the arc, in the square
  // from (80, 0) to (100, 20), ends at (100, 10). With radius 0 the line has already reached the
  // corner.
  if (r_tr > 0) path.arcTo(QRectF(r.right() - 2 * r_tr, r.top(), 2 * r_tr, 2 * r_tr), 90, -90);
  path.lineTo(r.right(), r.bottom() - r_br);
  if (r_br > 0) path.arcTo(QRectF(r.right() - 2 * r_br, r.bottom() - 2 * r_br, 2 * r_br, 2 * r_br), 0, -90);
  path.lineTo(r.left() + r_bl, r.bottom());
  if (r_bl > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * r_bl, 2 * r_bl, 2 * r_bl), 270, -90);
  path.lineTo(r.left(), r.top() + r_tl);
  if (r_tl > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * r_tl, 2 * r_tl), 180, -90);
  path.closeSubpath();
  g->apply_pen();
  g->painter.setBrush(g->style.fill);
  g->painter.drawPath(path);
}

void HTMLayoutQtGraphics::gCircle(HGFX gfx, double x, double y, double radius) {
  Graphics* g = gfx_of(gfx);
  g->apply_pen();
  g->painter.setBrush(g->style.fill);
  g->painter.drawEllipse(QPointF(x, y), radius, radius);
}

void HTMLayoutQtGraphics::gFillGradientLinear(HGFX gfx, double x1, double y1, double x2, double y2,
                                              const HL_COLOR_STOP* stops, unsigned count) {
  // The end points are in the painter's coordinates, not relative to the shape filled later.
  QLinearGradient gradient(QPointF(x1, y1), QPointF(x2, y2));
  for (unsigned i = 0; i < count; ++i) gradient.setColorAt(stops[i].offset, to_qcolor(stops[i].color));
  gfx_of(gfx)->style.fill = QBrush(gradient);
}

void HTMLayoutQtGraphics::gFont(HGFX gfx, const char* name, double size) {
  QFont font(QString::fromUtf8(name));
  // The fraction is dropped: 12.7 becomes 12.
  font.setPixelSize(static_cast<int>(size));
  gfx_of(gfx)->style.font = font;
}

void HTMLayoutQtGraphics::gTextAlignment(HGFX gfx, unsigned horizontal, unsigned vertical) {
  gfx_of(gfx)->style.align_h = horizontal;
  gfx_of(gfx)->style.align_v = vertical;
}

void HTMLayoutQtGraphics::gText(HGFX gfx, double x, double y, const char16_t* text, unsigned length) {
  Graphics* g = gfx_of(gfx);
  QString s = QString::fromUtf16(text, static_cast<qsizetype>(length));
  QFontMetricsF metrics(g->style.font);
  double w = metrics.horizontalAdvance(s);
  // (x, y) is the start, the end or the middle of the line, and its top, bottom or middle.
  double left = g->style.align_h == TEXT_ALIGN_CENTER ? x - w / 2
                : g->style.align_h == TEXT_ALIGN_END  ? x - w
                                                      : x;
  // With y = 100, a height of 20 and an ascent of 16, centring puts the top at 90 and the
  // baseline, which addText expects, at 106.
  double top = g->style.align_v == TEXT_ALIGN_CENTER ? y - metrics.height() / 2
               : g->style.align_v == TEXT_ALIGN_END  ? y - metrics.height()
                                                     : y;
  // As a path, the glyphs take the fill brush, gradients included, and are outlined with the
  // current line pen.
  QPainterPath path;
  path.addText(QPointF(left, top + metrics.ascent()), g->style.font, s);
  g->apply_pen();
  g->painter.setBrush(g->style.fill);
  g->painter.drawPath(path);
}

void HTMLayoutQtGraphics::dcLine(void* painter, int x1, int y1, int x2, int y2, int width, HL_COLOR color) {
  if (!painter) return;
  QPainter* p = dc_of(painter);
  p->save();
  // Unlike in apply_pen, a width of 0 still draws Qt's one-pixel line.
  p->setPen(QPen(to_qcolor(color), width, Qt::SolidLine, Qt::RoundCap));
  p->drawLine(x1, y1, x2, y2);
  p->restore();
}

void HTMLayoutQtGraphics::dcEllipse(void* painter, const HL_RECT& box, HL_COLOR color) {
  if (!painter) return;
  QPainter* p = dc_of(painter);
  p->save();
  p->setPen(QPen(to_qcolor(color), 1));
  // Only the outline is drawn, whatever brush the caller's painter had set.
  p->setBrush(Qt::NoBrush);
  p->drawEllipse(rect_of(box));
  p->restore();
}

void HTMLayoutQtGraphics::dcPathText(void* painter, const HL_RECT& box, const char16_t* text, unsigned length,
                                     HL_COLOR color) {
  if (!painter) return;
  QPainter* p = dc_of(painter);
  const QRectF r = rect_of(box);
  // Cutting in the middle keeps both ends of the path readable. The width is capped at 1e9 so that
  // it fits an int, and the text is measured in the painter's current font, the one it is drawn
  // in.
  QString s = p->fontMetrics().elidedText(QString::fromUtf16(text, static_cast<qsizetype>(length)),
                                          Qt::ElideMiddle, int(std::min(r.width(), 1e9)));
  p->save();
  p->setPen(to_qcolor(color));
  p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
  p->restore();
}

namespace {

// A desktop that names no icon theme (a bare X server, the offscreen platform) still shows
// file-type icons: the system's icon folder and the Adwaita theme installed there stand in for
// what it does not name. A named theme stays first.
void FallBackToInstalledIconTheme() {
  // The static's initialiser runs once per process, so later icons skip the theme setup.
  static const bool done = [] {
    const QString system = QStringLiteral("/usr/share/icons");
    if (!QIcon::themeSearchPaths().contains(system))
      QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << system);
    const QString installed = QStringLiteral("Adwaita");
    // No theme, or only the base theme every theme falls back to, which holds no file-type icons.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor"))
      QIcon::setThemeName(installed);
    // Set apart from the theme itself, so that a named theme lacking an icon can still find it in
    // the fallback.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QStringLiteral("hicolor"))
      QIcon::setFallbackThemeName(installed);
    return true;
  }();
  (void)done;
}

}  // namespace

bool HTMLayoutQtGraphics::dcFileIcon(void* painter, const HL_RECT& box, const char16_t* file_name) {
  // No length is passed, so the name must end in a zero.
  if (!painter || !file_name) return false;
  FallBackToInstalledIconTheme();
  // By the name alone: the file need not exist.
  QMimeType type =
      QMimeDatabase().mimeTypeForFile(QString::fromUtf16(file_name), QMimeDatabase::MatchExtension);
  // The type's own icon comes first, then the one for its broader kind.
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull()) return false;
  const int size = 16;
  // Centres the icon: from 10 to 50, (10 + 50 - 16) / 2 = 22, so it spans 22 to 38. The sum is
  // taken in 64 bits because two far coordinates can overflow an int. In a box under 16 pixels the
  // icon sticks out on both sides.
  const int x = int((int64_t{box.left} + box.right - size) / 2),
            y = int((int64_t{box.top} + box.bottom - size) / 2);
  icon.paint(dc_of(painter), QRect(x, y, size, size));
  return true;
}
