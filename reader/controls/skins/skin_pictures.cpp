// Draws the toolkit's skin pictures into a language-pack "png" folder (the
// build writes them to lang/common/png, shared by every language): caption
// buttons, the menu icons, the compact window's small buttons, slider parts
// and tool icons, the tab-close button, the options tree's icons, the frame
// texture and the loading animation, and the menu icons, the caption
// buttons, the compact window's pictures and the tab-close button again at
// twice the size for high-density screens (248@2x.png, 512@2x.png,
// 514@2x.png, 212@2x.png, 213@2x.png, 214@2x.png, 511@2x.png, 510@2x.png).
// Every picture is drawn here with QPainter; none is taken from anywhere else.
//
//   skin_pictures OUTPUT_FOLDER
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "platform/usage.h"

namespace {

using IconFn = std::function<void(QPainter&, const QRectF&)>;

// A transparent picture of w x h logical pixels, `scale` device pixels to
// each: a painter on it works in logical pixels at any scale.
QImage Blank(int w, int h, int scale = 1) {
  // The image holds w * scale by h * scale pixels, and the ratio makes painters count in logical
  // ones: Blank(162, 51, 2) has 324 x 102 pixels and is drawn on as 162 x 51.
  QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(scale);
  // A new QImage starts with undefined contents, so the cells nobody draws into depend on this
  // fill.
  img.fill(Qt::transparent);
  return img;
}

// Render hints belong to the painter and not to the image, so a new painter has to pass through
// here before it draws shapes.
void Smooth(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// A round cap reaches half the pen's width past each end of a line and turns a single point into a
// round dot, which the "report" icon uses for its exclamation mark.
QPen Pen(const QColor& c, double w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A copy in grey, faded: the look of a disabled picture.
QImage Disabled(const QImage& src, double fade = 0.55) {
  // The loop needs straight alpha. In the premultiplied format the colours are already scaled by
  // alpha, so soft edges would be read as too dark, and alpha could not be changed alone.
  QImage out = src.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb px = line[x];
      // Weighs the channels into a brightness and squeezes it into greys from 110 to 210. Pure red
      // gives 255 * 30 / 100 = 76 and then 110 + 29 = 139; its alpha of 255 becomes 140.
      // Transparent pixels keep alpha 0.
      const int g = (qRed(px) * 30 + qGreen(px) * 59 + qBlue(px) * 11) / 100;
      const int grey = 110 + g * 100 / 255;
      line[x] = qRgba(grey, grey, grey, static_cast<int>(qAlpha(px) * fade));
    }
  }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// ---- Icon shapes (drawn into a square) --------------------------------------

// Palette of the icons.
const QColor kInk(52, 58, 70);
const QColor kBlue(49, 110, 196);
const QColor kBlueLight(120, 170, 235);
const QColor kGreen(56, 150, 72);
const QColor kRed(200, 56, 48);
const QColor kOrange(230, 140, 40);
const QColor kYellow(240, 196, 64);
const QColor kPaper(252, 252, 248);
const QColor kGrey(150, 156, 166);

// Like most shapes below, it takes its size from the rectangle's width alone and measures
// everything in fractions of it, so the same code serves each icon size. The pen follows with a
// floor of 1: a 15 pixel square gives 15 / 16 and is raised to 1, a 31 pixel one gives about 1.9.
void Doc(QPainter& p, const QRectF& r, const QColor& fill = kPaper) {
  const double s = r.width();
  QPainterPath path;
  path.moveTo(r.left() + 0.2 * s, r.top() + 0.08 * s);
  path.lineTo(r.left() + 0.62 * s, r.top() + 0.08 * s);
  path.lineTo(r.left() + 0.82 * s, r.top() + 0.28 * s);
  path.lineTo(r.left() + 0.82 * s, r.top() + 0.92 * s);
  path.lineTo(r.left() + 0.2 * s, r.top() + 0.92 * s);
  path.closeSubpath();
  p.setPen(Pen(kInk, std::max(1.0, s / 16)));
  p.setBrush(fill);
  p.drawPath(path);
  // The two fold lines come after the filled path, which would otherwise cover them.
  p.drawLine(QPointF(r.left() + 0.62 * s, r.top() + 0.08 * s),
             QPointF(r.left() + 0.62 * s, r.top() + 0.28 * s));
  p.drawLine(QPointF(r.left() + 0.62 * s, r.top() + 0.28 * s),
             QPointF(r.left() + 0.82 * s, r.top() + 0.28 * s));
}

// Draws only the lines of text, so it has to follow Doc, whose fill would hide them. They run from
// 0.32 to 0.7 of the width, inside the sheet's edges at 0.2 and 0.82.
void DocLines(QPainter& p, const QRectF& r) {
  const double s = r.width();
  p.setPen(Pen(kGrey, std::max(1.0, s / 18)));
  for (double y : {0.45, 0.6, 0.75})
    p.drawLine(QPointF(r.left() + 0.32 * s, r.top() + y * s), QPointF(r.left() + 0.7 * s, r.top() + y * s));
}

// Fills the rectangle from side to side, with the point halfway up the right or left edge. There
// is no outline, so it does not grow beyond r. The painter is left without a pen and with c as its
// brush, so a caller that draws on must set its own.
void Triangle(QPainter& p, const QRectF& r, const QColor& c, bool right = true) {
  QPainterPath path;
  if (right) {
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right(), r.center().y());
    path.lineTo(r.left(), r.bottom());
  } else {
    path.moveTo(r.right(), r.top());
    path.lineTo(r.left(), r.center().y());
    path.lineTo(r.right(), r.bottom());
  }
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(path);
}

// All four factors multiply the width, even those for y and height. For a 15 pixel square at 0.5,
// Inset(r, 0.1, 0.24, 0.8, 0.54) gives x 2, y 4.1, width 12 and height 8.1. Negative offsets reach
// outside r, and with a size of 0 the result's topLeft() serves as a plain point.
QRectF Inset(const QRectF& r, double fx, double fy, double fw, double fh) {
  const double s = r.width();
  return QRectF(r.left() + fx * s, r.top() + fy * s, fw * s, fh * s);
}

void Gear(QPainter& p, const QRectF& r, const QColor& c) {
  const QPointF ctr = r.center();
  const double s = r.width(), outer = 0.44 * s, inner = 0.32 * s;
  QPainterPath path;
  // Sixteen steps of 22.5 degrees alternate between the outer and inner radius, which makes eight
  // teeth. Each step draws one edge from 11.25 degrees before its angle to 11.25 after it; the
  // next begins at that same angle on the other radius, so the sides of the teeth run straight
  // towards the centre.
  for (int i = 0; i < 16; ++i) {
    const double a = i * M_PI / 8;
    const double rad = (i % 2 == 0) ? outer : inner;
    const double a1 = a - M_PI / 16, a2 = a + M_PI / 16;
    QPointF p1(ctr.x() + rad * std::cos(a1), ctr.y() + rad * std::sin(a1));
    QPointF p2(ctr.x() + rad * std::cos(a2), ctr.y() + rad * std::sin(a2));
    if (i == 0)
      path.moveTo(p1);
    else
      path.lineTo(p1);
    path.lineTo(p2);
  }
  path.closeSubpath();
  path.addEllipse(ctr, 0.14 * s, 0.14 * s);
  // Under the odd-even rule the ellipse inside the outline counts as outside, which leaves the
  // hole in the middle open.
  path.setFillRule(Qt::OddEvenFill);
  p.setPen(Pen(c.darker(140), std::max(1.0, s / 22)));
  p.setBrush(c);
  p.drawPath(path);
}

void Speaker(QPainter& p, const QRectF& r, const QColor& c, bool waves) {
  const double s = r.width();
  QPainterPath path;
  path.moveTo(r.left() + 0.1 * s, r.top() + 0.38 * s);
  path.lineTo(r.left() + 0.3 * s, r.top() + 0.38 * s);
  path.lineTo(r.left() + 0.52 * s, r.top() + 0.16 * s);
  path.lineTo(r.left() + 0.52 * s, r.top() + 0.84 * s);
  path.lineTo(r.left() + 0.3 * s, r.top() + 0.62 * s);
  path.lineTo(r.left() + 0.1 * s, r.top() + 0.62 * s);
  path.closeSubpath();
  p.setPen(Pen(c.darker(150), std::max(1.0, s / 20)));
  p.setBrush(c);
  p.drawPath(path);
  if (waves) {
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(c, std::max(1.2, s / 12)));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at -60 and spanning 120 gives the part of each ellipse that faces right, away from the
    // speaker.
    p.drawArc(QRectF(r.left() + 0.42 * s, r.top() + 0.3 * s, 0.3 * s, 0.4 * s), -60 * 16, 120 * 16);
    p.drawArc(QRectF(r.left() + 0.4 * s, r.top() + 0.14 * s, 0.5 * s, 0.72 * s), -60 * 16, 120 * 16);
  }
}

void Wave(QPainter& p, const QRectF& r, const QColor& c) {
  const double s = r.width();
  p.setPen(Pen(c, std::max(1.2, s / 12)));
  // Full stroke heights as fractions of the width, halved above and below the middle: 0.7 reaches
  // 0.35 each way. The six strokes stand 0.13 apart, from 0.18 to 0.83 of the width.
  const double hs[] = {0.2, 0.45, 0.7, 0.35, 0.55, 0.25};
  for (int i = 0; i < 6; ++i) {
    const double x = r.left() + (0.18 + i * 0.13) * s;
    p.drawLine(QPointF(x, r.center().y() - hs[i] * s / 2), QPointF(x, r.center().y() + hs[i] * s / 2));
  }
}

void Envelope(QPainter& p, const QRectF& r) {
  const QRectF e = Inset(r, 0.1, 0.24, 0.8, 0.54);
  p.setPen(Pen(kInk, std::max(1.0, r.width() / 16)));
  p.setBrush(kPaper);
  p.drawRect(e);
  // Both flap lines end at one point, a tenth of the envelope's height below its centre, so they
  // meet in a V.
  p.drawLine(e.topLeft(), QPointF(e.center().x(), e.center().y() + e.height() * 0.1));
  p.drawLine(e.topRight(), QPointF(e.center().x(), e.center().y() + e.height() * 0.1));
}

void ClockFace(QPainter& p, const QRectF& r) {
  const QRectF c = Inset(r, 0.1, 0.1, 0.8, 0.8);
  p.setPen(Pen(kInk, std::max(1.0, r.width() / 14)));
  p.setBrush(kPaper);
  p.drawEllipse(c);
  p.setPen(Pen(kBlue, std::max(1.2, r.width() / 11)));
  // The hands show three o'clock: the upright one is 0.3 of the face long, the level one 0.25.
  p.drawLine(c.center(), QPointF(c.center().x(), c.top() + c.height() * 0.2));
  p.drawLine(c.center(), QPointF(c.right() - c.width() * 0.25, c.center().y()));
}

void Globe(QPainter& p, const QRectF& r) {
  const QRectF c = Inset(r, 0.1, 0.1, 0.8, 0.8);
  // The light spot sits up and to the left of the centre. The gradient's radius is the full width
  // of the globe, while the farthest edge is only about 0.78 of it away, so even there the colour
  // stops short of full kBlue.
  QRadialGradient g(c.center() - QPointF(c.width() * 0.2, c.height() * 0.2), c.width());
  g.setColorAt(0, kBlueLight);
  g.setColorAt(1, kBlue);
  p.setPen(Pen(kBlue.darker(150), std::max(1.0, r.width() / 16)));
  p.setBrush(g);
  p.drawEllipse(c);
  p.setBrush(Qt::NoBrush);
  p.setPen(Pen(QColor(255, 255, 255, 170), std::max(1.0, r.width() / 20)));
  p.drawEllipse(QRectF(c.center().x() - c.width() * 0.2, c.top(), c.width() * 0.4, c.height()));
  p.drawLine(QPointF(c.left(), c.center().y()), QPointF(c.right(), c.center().y()));
}

void Head(QPainter& p, const QRectF& r, const QColor& c) {
  const double s = r.width();
  p.setPen(Pen(c.darker(150), std::max(1.0, s / 18)));
  p.setBrush(c);
  p.drawEllipse(Inset(r, 0.3, 0.08, 0.4, 0.4));
  QPainterPath body;
  body.moveTo(r.left() + 0.12 * s, r.top() + 0.94 * s);
  // A cubic curve does not reach its control points: with ends at 0.94 and controls at 0.5 the
  // shoulders peak at (2 * 0.94 + 6 * 0.5) / 8 = 0.61 of the width. The head ends at 0.48, which
  // leaves a neck of clear space between them.
  body.cubicTo(r.left() + 0.12 * s, r.top() + 0.5 * s, r.left() + 0.88 * s, r.top() + 0.5 * s,
               r.left() + 0.88 * s, r.top() + 0.94 * s);
  body.closeSubpath();
  p.drawPath(body);
}

void Book(QPainter& p, const QRectF& r, const QColor& c) {
  const QRectF b = Inset(r, 0.16, 0.1, 0.68, 0.8);
  p.setPen(Pen(c.darker(160), std::max(1.0, r.width() / 16)));
  p.setBrush(c);
  p.drawRoundedRect(b, r.width() * 0.05, r.width() * 0.05);
  p.setBrush(kPaper);
  // The pages show as a pale band along the lower edge, from a fifth of the cover's width to its
  // right side.
  p.drawRect(
      QRectF(b.left() + b.width() * 0.2, b.bottom() - b.height() * 0.18, b.width() * 0.8, b.height() * 0.12));
}

void Magnifier(QPainter& p, const QRectF& r) {
  const double s = r.width();
  p.setPen(Pen(kInk, std::max(1.4, s / 9)));
  // The handle goes first, so the lens drawn after it covers the round cap. The rim crosses the
  // diagonal at about 0.56 of the width and the handle starts at 0.58.
  p.drawLine(QPointF(r.left() + 0.58 * s, r.top() + 0.58 * s),
             QPointF(r.left() + 0.88 * s, r.top() + 0.88 * s));
  p.setPen(Pen(kInk, std::max(1.0, s / 14)));
  p.setBrush(QColor(200, 225, 250));
  p.drawEllipse(Inset(r, 0.1, 0.1, 0.54, 0.54));
}

void Clipboard(QPainter& p, const QRectF& r) {
  const double s = r.width();
  p.setPen(Pen(kInk, std::max(1.0, s / 16)));
  p.setBrush(QColor(190, 140, 90));
  // Board, sheet and clip are painted from back to front, each over part of the one before.
  p.drawRoundedRect(Inset(r, 0.14, 0.12, 0.72, 0.82), s * 0.06, s * 0.06);
  p.setBrush(kPaper);
  p.drawRect(Inset(r, 0.24, 0.26, 0.52, 0.6));
  p.setBrush(kGrey);
  p.drawRoundedRect(Inset(r, 0.34, 0.06, 0.32, 0.14), s * 0.04, s * 0.04);
}

void Bookmark(QPainter& p, const QRectF& r, const QColor& c) {
  const double s = r.width();
  QPainterPath path;
  path.moveTo(r.left() + 0.26 * s, r.top() + 0.08 * s);
  path.lineTo(r.left() + 0.74 * s, r.top() + 0.08 * s);
  path.lineTo(r.left() + 0.74 * s, r.top() + 0.92 * s);
  path.lineTo(r.left() + 0.5 * s, r.top() + 0.7 * s);
  path.lineTo(r.left() + 0.26 * s, r.top() + 0.92 * s);
  path.closeSubpath();
  p.setPen(Pen(c.darker(150), std::max(1.0, s / 16)));
  p.setBrush(c);
  p.drawPath(path);
}

void Question(QPainter& p, const QRectF& r) {
  const QRectF c = Inset(r, 0.08, 0.08, 0.84, 0.84);
  p.setPen(Pen(kBlue.darker(140), std::max(1.0, r.width() / 16)));
  p.setBrush(kBlue);
  p.drawEllipse(c);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setBold(true);
  // The pixel size is cut to a whole number: a 15 pixel square gives 9.9 and so 9, a 31 pixel one
  // gives 20.
  f.setPixelSize(static_cast<int>(r.width() * 0.66));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(c, Qt::AlignCenter, QStringLiteral("?"));
}

void Letter(QPainter& p, const QRectF& r, const QString& text, const QColor& c, double size = 0.8) {
  QFont f(QStringLiteral("DejaVu Serif"));
  f.setBold(true);
  // Qt wants a pixel size above 0, and the floor of 6 ensures it for very small squares. A 15
  // pixel square at the default 0.8 gets 12.
  f.setPixelSize(std::max(6, static_cast<int>(r.width() * size)));
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, text);
}

void Arrow(QPainter& p, const QRectF& r, const QColor& c, bool redo) {
  const double s = r.width();
  p.setPen(Pen(c, std::max(1.4, s / 9)));
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  if (!redo) {
    path.moveTo(r.left() + 0.8 * s, r.top() + 0.8 * s);
    path.cubicTo(r.left() + 0.9 * s, r.top() + 0.3 * s, r.left() + 0.45 * s, r.top() + 0.25 * s,
                 r.left() + 0.25 * s, r.top() + 0.42 * s);
  } else {
    path.moveTo(r.left() + 0.2 * s, r.top() + 0.8 * s);
    path.cubicTo(r.left() + 0.1 * s, r.top() + 0.3 * s, r.left() + 0.55 * s, r.top() + 0.25 * s,
                 r.left() + 0.75 * s, r.top() + 0.42 * s);
  }
  p.drawPath(path);
  const QPointF tip = redo ? QPointF(r.left() + 0.82 * s, r.top() + 0.5 * s)
                           : QPointF(r.left() + 0.18 * s, r.top() + 0.5 * s);
  QPainterPath head;
  head.moveTo(tip);
  head.lineTo(tip + QPointF(redo ? -0.3 * s : 0.3 * s, -0.05 * s));
  head.lineTo(tip + QPointF(redo ? -0.12 * s : 0.12 * s, -0.3 * s));
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(head);
}

void Scissors(QPainter& p, const QRectF& r) {
  const double s = r.width();
  p.setPen(Pen(kInk, std::max(1.2, s / 12)));
  // The blades mirror each other about the middle and cross about 0.44 of the width down.
  p.drawLine(QPointF(r.left() + 0.25 * s, r.top() + 0.1 * s),
             QPointF(r.left() + 0.66 * s, r.top() + 0.66 * s));
  p.drawLine(QPointF(r.left() + 0.75 * s, r.top() + 0.1 * s),
             QPointF(r.left() + 0.34 * s, r.top() + 0.66 * s));
  // The brush may still be filled from an earlier shape, and the handles have to stay open rings.
  p.setBrush(Qt::NoBrush);
  p.setPen(Pen(kRed, std::max(1.2, s / 12)));
  p.drawEllipse(Inset(r, 0.1, 0.62, 0.3, 0.3));
  p.drawEllipse(Inset(r, 0.6, 0.62, 0.3, 0.3));
}

void Puzzle(QPainter& p, const QRectF& r, const QColor& c) {
  const double s = r.width();
  QPainterPath path;
  path.addRoundedRect(Inset(r, 0.14, 0.26, 0.6, 0.6), s * 0.06, s * 0.06);
  path.addEllipse(QPointF(r.left() + 0.44 * s, r.top() + 0.22 * s), 0.12 * s, 0.12 * s);
  path.addEllipse(QPointF(r.left() + 0.78 * s, r.top() + 0.56 * s), 0.12 * s, 0.12 * s);
  path.setFillRule(Qt::WindingFill);
  p.setPen(Pen(c.darker(150), std::max(1.0, s / 18)));
  p.setBrush(c);
  // Both knobs overlap the body. simplified() joins the three outlines into one, so the pen
  // follows the outer edge and draws no seams where they meet.
  p.drawPath(path.simplified());
}

void Note(QPainter& p, const QRectF& r, const QColor& c) {
  const double s = r.width();
  p.setPen(Pen(c, std::max(1.2, s / 11)));
  p.drawLine(QPointF(r.left() + 0.42 * s, r.top() + 0.74 * s),
             QPointF(r.left() + 0.42 * s, r.top() + 0.14 * s));
  p.drawLine(QPointF(r.left() + 0.42 * s, r.top() + 0.14 * s),
             QPointF(r.left() + 0.78 * s, r.top() + 0.26 * s));
  p.drawLine(QPointF(r.left() + 0.78 * s, r.top() + 0.26 * s),
             QPointF(r.left() + 0.78 * s, r.top() + 0.64 * s));
  // The heads are filled ovals whose right parts enclose the stems' lower ends: the stems stand at
  // 0.42 and 0.78 of the width, the ovals end at 0.46 and 0.82.
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(Inset(r, 0.16, 0.64, 0.3, 0.24));
  p.drawEllipse(Inset(r, 0.52, 0.54, 0.3, 0.24));
}

void Keyboard(QPainter& p, const QRectF& r) {
  const double s = r.width();
  const QRectF k = Inset(r, 0.06, 0.26, 0.88, 0.5);
  p.setPen(Pen(kInk, std::max(1.0, s / 18)));
  p.setBrush(QColor(235, 237, 242));
  p.drawRoundedRect(k, s * 0.06, s * 0.06);
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  // Keys repeat every 0.17 of the keyboard's width from 0.1 on, so the fifth ends at 0.88. The
  // second row ends at 0.64 of the height, clear of the long bar at 0.74.
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 5; ++col)
      p.drawRect(QRectF(k.left() + k.width() * (0.1 + col * 0.17), k.top() + k.height() * (0.18 + row * 0.3),
                        k.width() * 0.1, k.height() * 0.16));
  p.drawRect(
      QRectF(k.left() + k.width() * 0.25, k.top() + k.height() * 0.74, k.width() * 0.5, k.height() * 0.12));
}

void Chain(QPainter& p, const QRectF& r, const QColor& c) {
  const double s = r.width();
  p.setPen(Pen(c, std::max(1.4, s / 9)));
  p.setBrush(Qt::NoBrush);
  // The painter may go on to other cells, as in TreeIcons, so the shift and the turn have to be
  // undone. Around the centre the two links reach from -0.42 to 0.06 and from -0.06 to 0.42 and so
  // overlap by 0.12; the turn of -45 degrees makes the chain rise to the right.
  p.save();
  p.translate(r.center());
  p.rotate(-45);
  p.drawRoundedRect(QRectF(-0.42 * s, -0.14 * s, 0.48 * s, 0.28 * s), 0.14 * s, 0.14 * s);
  p.drawRoundedRect(QRectF(-0.06 * s, -0.14 * s, 0.48 * s, 0.28 * s), 0.14 * s, 0.14 * s);
  p.restore();
}

void Monitor(QPainter& p, const QRectF& r) {
  const double s = r.width();
  p.setPen(Pen(kInk, std::max(1.0, s / 16)));
  p.setBrush(kBlueLight);
  p.drawRoundedRect(Inset(r, 0.08, 0.12, 0.84, 0.56), s * 0.05, s * 0.05);
  p.drawLine(QPointF(r.center().x(), r.top() + 0.68 * s), QPointF(r.center().x(), r.top() + 0.84 * s));
  p.drawLine(QPointF(r.left() + 0.3 * s, r.top() + 0.86 * s),
             QPointF(r.left() + 0.7 * s, r.top() + 0.86 * s));
}

void Sliders(QPainter& p, const QRectF& r) {
  const double s = r.width();
  for (int i = 0; i < 3; ++i) {
    const double x = r.left() + (0.24 + i * 0.26) * s;
    p.setPen(Pen(kInk, std::max(1.0, s / 16)));
    p.drawLine(QPointF(x, r.top() + 0.12 * s), QPointF(x, r.top() + 0.88 * s));
    // The knobs stand at different heights, 0.62, 0.3 and 0.48 from left to right, each drawn over
    // its own rail.
    const double y = r.top() + (i == 1 ? 0.3 : (i == 0 ? 0.62 : 0.48)) * s;
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(x - 0.1 * s, y - 0.07 * s, 0.2 * s, 0.14 * s), s * 0.03, s * 0.03);
  }
}

void Rss(QPainter& p, const QRectF& r) {
  const double s = r.width();
  p.setPen(Qt::NoPen);
  p.setBrush(kOrange);
  p.drawRoundedRect(Inset(r, 0.08, 0.08, 0.84, 0.84), s * 0.16, s * 0.16);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(r.left() + 0.32 * s, r.top() + 0.68 * s), 0.08 * s, 0.08 * s);
  p.setBrush(Qt::NoBrush);
  p.setPen(Pen(Qt::white, std::max(1.2, s / 10)));
  // Both arcs are centred on the dot at (0.32, 0.68): 0.04 + 0.56 / 2 and -0.16 + 0.96 / 2 are
  // both 0.32. From 0 degrees over 90 they cover the upper right quarter, with radii 0.28 and
  // 0.48. The outer rectangle leaves r, but the quarter that is drawn stays inside.
  p.drawArc(QRectF(r.left() + 0.04 * s, r.top() + 0.4 * s, 0.56 * s, 0.56 * s), 0, 90 * 16);
  p.drawArc(QRectF(r.left() - 0.16 * s, r.top() + 0.2 * s, 0.96 * s, 0.96 * s), 0, 90 * 16);
}

void Refresh(QPainter& p, const QRectF& r) {
  const double s = r.width();
  p.setPen(Pen(kGreen, std::max(1.4, s / 9)));
  p.setBrush(Qt::NoBrush);
  // The arc runs anticlockwise from 40 to 320 degrees and leaves a gap of 80 on the right. The
  // arrowhead below sits at its start, near (0.75, 0.29) of the square.
  p.drawArc(Inset(r, 0.18, 0.18, 0.64, 0.64), 40 * 16, 280 * 16);
  QPainterPath head;
  const QPointF tip(r.left() + 0.78 * s, r.top() + 0.16 * s);
  head.moveTo(tip);
  head.lineTo(tip + QPointF(0.06 * s, 0.3 * s));
  head.lineTo(tip + QPointF(-0.24 * s, 0.18 * s));
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  p.drawPath(head);
}

// The line width is given in pixels and not derived from r, because callers draw the cross into
// small squares within an icon and size the stroke by the whole icon.
void CloseX(QPainter& p, const QRectF& r, const QColor& c, double width) {
  const double s = r.width();
  p.setPen(Pen(c, width));
  p.drawLine(QPointF(r.left() + 0.28 * s, r.top() + 0.28 * s),
             QPointF(r.left() + 0.72 * s, r.top() + 0.72 * s));
  p.drawLine(QPointF(r.left() + 0.72 * s, r.top() + 0.28 * s),
             QPointF(r.left() + 0.28 * s, r.top() + 0.72 * s));
}

// The catalogue of menu and toolbar icons, in strip order.
const std::vector<std::pair<const char*, IconFn>>& Catalogue() {
  // The position in this list is the column in the menu strip: "find" is entry 12 and lands at x
  // 192 in 16 pixel cells. A new icon belongs at the end, as one put in between would shift the
  // later columns. Names have to be unique, because IconStrip looks them up in a map where a later
  // entry replaces an earlier one.
  static const std::vector<std::pair<const char*, IconFn>> icons = {
      {"new", [](QPainter& p, const QRectF& r) { Doc(p, r); }},
      {"open",
       [](QPainter& p, const QRectF& r) {
         const double s = r.width();
         p.setPen(Pen(kOrange.darker(150), std::max(1.0, s / 16)));
         p.setBrush(kYellow);
         QPainterPath back;
         back.moveTo(r.left() + 0.08 * s, r.top() + 0.84 * s);
         back.lineTo(r.left() + 0.08 * s, r.top() + 0.2 * s);
         back.lineTo(r.left() + 0.36 * s, r.top() + 0.2 * s);
         back.lineTo(r.left() + 0.44 * s, r.top() + 0.3 * s);
         back.lineTo(r.left() + 0.84 * s, r.top() + 0.3 * s);
         back.lineTo(r.left() + 0.84 * s, r.top() + 0.84 * s);
         back.closeSubpath();
         p.drawPath(back);
         QPainterPath front;
         front.moveTo(r.left() + 0.08 * s, r.top() + 0.84 * s);
         front.lineTo(r.left() + 0.22 * s, r.top() + 0.46 * s);
         front.lineTo(r.left() + 0.96 * s, r.top() + 0.46 * s);
         front.lineTo(r.left() + 0.84 * s, r.top() + 0.84 * s);
         front.closeSubpath();
         // The front of the folder is lighter and covers the lower part of the back.
         p.setBrush(kYellow.lighter(115));
         p.drawPath(front);
       }},
      {"save",
       [](QPainter& p, const QRectF& r) {
         const double s = r.width();
         p.setPen(Pen(kBlue.darker(160), std::max(1.0, s / 16)));
         p.setBrush(kBlue);
         p.drawRoundedRect(Inset(r, 0.1, 0.1, 0.8, 0.8), s * 0.06, s * 0.06);
         p.setBrush(kPaper);
         p.drawRect(Inset(r, 0.24, 0.1, 0.52, 0.32));
         p.setBrush(QColor(220, 226, 236));
         p.drawRect(Inset(r, 0.28, 0.6, 0.44, 0.3));
       }},
      {"save-audio",
       [](QPainter& p, const QRectF& r) {
         Doc(p, r);
         Wave(p, Inset(r, 0.18, 0.3, 0.66, 0.6), kBlue);
       }},
      {"print",
       [](QPainter& p, const QRectF& r) {
         const double s = r.width();
         p.setPen(Pen(kInk, std::max(1.0, s / 16)));
         p.setBrush(kPaper);
         p.drawRect(Inset(r, 0.26, 0.08, 0.48, 0.3));
         p.setBrush(kGrey);
         p.drawRoundedRect(Inset(r, 0.08, 0.36, 0.84, 0.36), s * 0.06, s * 0.06);
         p.setBrush(kPaper);
         p.drawRect(Inset(r, 0.26, 0.62, 0.48, 0.3));
       }},
      {"close-doc",
       [](QPainter& p, const QRectF& r) {
         Doc(p, r);
         // The cross takes a square half as wide as the icon, but its stroke is a ninth of the
         // whole icon's width, like the other bold lines.
         CloseX(p, Inset(r, 0.3, 0.34, 0.5, 0.5), kRed, std::max(1.4, r.width() / 9));
       }},
      {"exit",
       [](QPainter& p, const QRectF& r) {
         const double s = r.width();
         p.setPen(Pen(kInk, std::max(1.0, s / 16)));
         p.setBrush(QColor(170, 120, 80));
         p.drawRect(Inset(r, 0.12, 0.08, 0.46, 0.84));
         p.setPen(Pen(kRed, std::max(1.4, s / 9)));
         p.drawLine(QPointF(r.left() + 0.5 * s, r.center().y()), QPointF(r.left() + 0.9 * s, r.center().y()));
         Triangle(p, Inset(r, 0.72, 0.36, 0.24, 0.28), kRed);
       }},
      {"undo", [](QPainter& p, const QRectF& r) { Arrow(p, r, kBlue, false); }},
      {"redo", [](QPainter& p, const QRectF& r) { Arrow(p, r, kBlue, true); }},
      {"cut", [](QPainter& p, const QRectF& r) { Scissors(p, r); }},
      {"copy",
       [](QPainter& p, const QRectF& r) {
         // Doc leaves a fifth of its square free on the left, so the negative offset still stays
         // inside the icon: -0.08 + 0.2 * 0.8 = 0.08. The second sheet starts at 0.26 + 0.16 =
         // 0.42 and covers part of the first.
         Doc(p, Inset(r, -0.08, -0.06, 0.8, 0.8));
         Doc(p, Inset(r, 0.26, 0.24, 0.8, 0.8));
       }},
      {"paste",
       [](QPainter& p, const QRectF& r) {
         Clipboard(p, r);
         // The sheet comes after the clipboard and hides its lower right corner.
         Doc(p, Inset(r, 0.34, 0.36, 0.66, 0.66));
       }},
      {"find", [](QPainter& p, const QRectF& r) { Magnifier(p, r); }},
      {"select-all",
       [](QPainter& p, const QRectF& r) {
         Doc(p, r, QColor(200, 220, 250));
         DocLines(p, r);
       }},
      {"read", [](QPainter& p, const QRectF& r) { Triangle(p, Inset(r, 0.24, 0.14, 0.6, 0.72), kGreen); }},
      {"pause",
       [](QPainter& p, const QRectF& r) {
         p.setPen(Qt::NoPen);
         p.setBrush(kBlue);
         p.drawRoundedRect(Inset(r, 0.2, 0.16, 0.22, 0.68), 1, 1);
         p.drawRoundedRect(Inset(r, 0.58, 0.16, 0.22, 0.68), 1, 1);
       }},
      {"stop",
       [](QPainter& p, const QRectF& r) {
         p.setPen(Qt::NoPen);
         p.setBrush(kRed);
         p.drawRoundedRect(Inset(r, 0.2, 0.2, 0.6, 0.6), 1.5, 1.5);
       }},
      {"previous",
       [](QPainter& p, const QRectF& r) {
         Triangle(p, Inset(r, 0.4, 0.2, 0.44, 0.6), kBlue, false);
         p.fillRect(Inset(r, 0.18, 0.2, 0.14, 0.6), kBlue);
       }},
      {"next",
       [](QPainter& p, const QRectF& r) {
         Triangle(p, Inset(r, 0.16, 0.2, 0.44, 0.6), kBlue);
         p.fillRect(Inset(r, 0.68, 0.2, 0.14, 0.6), kBlue);
       }},
      {"read-selection",
       [](QPainter& p, const QRectF& r) {
         Doc(p, r, QColor(255, 246, 200));
         Triangle(p, Inset(r, 0.36, 0.4, 0.34, 0.4), kGreen);
       }},
      {"bookmark-add",
       [](QPainter& p, const QRectF& r) {
         Bookmark(p, r, kRed);
         p.setPen(Pen(Qt::white, std::max(1.2, r.width() / 12)));
         // Two strokes crossing at (0.5, 0.36) make the plus sign, kept in the upper part above
         // the ribbon's notch.
         p.drawLine(Inset(r, 0.5, 0.2, 0, 0).topLeft(), Inset(r, 0.5, 0.52, 0, 0).topLeft());
         p.drawLine(Inset(r, 0.36, 0.36, 0, 0).topLeft(), Inset(r, 0.64, 0.36, 0, 0).topLeft());
       }},
      {"bookmarks", [](QPainter& p, const QRectF& r) { Bookmark(p, r, kBlue); }},
      {"options", [](QPainter& p, const QRectF& r) { Gear(p, r, kGrey); }},
      {"voices", [](QPainter& p, const QRectF& r) { Head(p, r, kBlue); }},
      {"dictionary", [](QPainter& p, const QRectF& r) { Book(p, r, kGreen); }},
      {"clipboard", [](QPainter& p, const QRectF& r) { Clipboard(p, r); }},
      {"compact",
       [](QPainter& p, const QRectF& r) {
         const double s = r.width();
         p.setPen(Pen(kInk, std::max(1.0, s / 16)));
         p.setBrush(QColor(70, 70, 74));
         p.drawRoundedRect(Inset(r, 0.06, 0.34, 0.88, 0.32), s * 0.06, s * 0.06);
         Triangle(p, Inset(r, 0.16, 0.42, 0.14, 0.16), Qt::white);
       }},
      {"help", [](QPainter& p, const QRectF& r) { Question(p, r); }},
      {"web", [](QPainter& p, const QRectF& r) { Globe(p, r); }},
      {"update", [](QPainter& p, const QRectF& r) { Refresh(p, r); }},
      {"mail", [](QPainter& p, const QRectF& r) { Envelope(p, r); }},
      {"clock", [](QPainter& p, const QRectF& r) { ClockFace(p, r); }},
      {"news", [](QPainter& p, const QRectF& r) { Rss(p, r); }},
      {"plug-in", [](QPainter& p, const QRectF& r) { Puzzle(p, r, kGreen); }},
      {"font", [](QPainter& p, const QRectF& r) { Letter(p, r, QStringLiteral("A"), kInk); }},
      {"about",
       [](QPainter& p, const QRectF& r) {
         const QRectF c = Inset(r, 0.08, 0.08, 0.84, 0.84);
         p.setPen(Pen(kBlue.darker(140), std::max(1.0, r.width() / 16)));
         p.setBrush(kBlue);
         p.drawEllipse(c);
         Letter(p, c, QStringLiteral("i"), Qt::white, 0.7);
       }},
      {"report",
       [](QPainter& p, const QRectF& r) {
         Doc(p, r);
         p.setPen(Pen(kRed, std::max(1.4, r.width() / 9)));
         p.drawLine(Inset(r, 0.5, 0.36, 0, 0).topLeft(), Inset(r, 0.5, 0.6, 0, 0).topLeft());
         p.drawPoint(Inset(r, 0.5, 0.74, 0, 0).topLeft());
       }},
      {"convert",
       [](QPainter& p, const QRectF& r) {
         Doc(p, Inset(r, -0.08, 0.0, 0.7, 0.7));
         Triangle(p, Inset(r, 0.56, 0.5, 0.36, 0.4), kGreen);
       }},
      {"speak-to-file", [](QPainter& p, const QRectF& r) { Wave(p, r, kBlue); }},
      {"volume", [](QPainter& p, const QRectF& r) { Speaker(p, r, kInk, true); }},
  };
  return icons;
}

// A strip of cells, one column per icon, with rows idle, disabled and
// selected (the look a skinned menu picks by the item's state).
QImage IconStrip(int cell, int columns, const std::vector<std::string>& names) {
  QImage strip = Blank(cell * columns, cell * 3);
  QPainter p(&strip);
  std::map<std::string, IconFn> byName;
  for (const auto& [n, fn] : Catalogue()) byName[n] = fn;
  // Names beyond the last column are dropped, and an unknown name leaves its column empty, so the
  // icons after it keep their places. The 40 names of the catalogue fill part of the 51 columns
  // main asks for; the others stay transparent.
  for (size_t i = 0; i < names.size() && static_cast<int>(i) < columns; ++i) {
    auto it = byName.find(names[i]);
    if (it == byName.end()) continue;
    // Each icon gets an image of its own, which cuts off shapes that reach past the cell and gives
    // Disabled something to work on.
    QImage icon = Blank(cell, cell);
    {
      QPainter ip(&icon);
      Smooth(ip);
      // The square is one pixel smaller than the cell and starts at half a pixel, which leaves
      // room for half a pen's width around it. A cell of 32 gives a square of 31, and the shapes
      // grow with it, so the larger strip needs no scale factor.
      it->second(ip, QRectF(0.5, 0.5, cell - 1, cell - 1));
    }
    const int x = static_cast<int>(i) * cell;
    p.drawImage(x, 0, icon);
    p.drawImage(x, cell, Disabled(icon));
    // The selected row repeats the idle picture; only the disabled row in the middle looks
    // different.
    p.drawImage(x, 2 * cell, icon);
  }
  return strip;
}

// ---- Caption buttons --------------------------------------------------------

enum class CapGlyph { kMinimize, kRestore, kClose, kMaximize };

void CaptionGlyph(QPainter& p, const QRectF& r, CapGlyph g, const QColor& c) {
  // The glyphs use fixed distances from the centre of r and do not grow with it. They become
  // larger through the device pixel ratio of the image underneath.
  p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  const QPointF m = r.center();
  switch (g) {
    case CapGlyph::kMinimize:
      p.drawLine(QPointF(m.x() - 4, m.y() + 3.5), QPointF(m.x() + 4, m.y() + 3.5));
      break;
    case CapGlyph::kMaximize:
      p.drawRect(QRectF(m.x() - 4, m.y() - 3.5, 8, 7));
      p.drawLine(QPointF(m.x() - 4, m.y() - 2.5), QPointF(m.x() + 4, m.y() - 2.5));
      break;
    case CapGlyph::kRestore:
      // The front window is a whole rectangle of 6.5 x 5.5. The one behind has the same size,
      // moved 2.5 right and 2.5 up, and is drawn as four lines that stop at the front window's
      // edges: nothing is filled here, so hidden parts have to be left out by hand.
      p.drawRect(QRectF(m.x() - 4.5, m.y() - 1.5, 6.5, 5.5));
      p.drawLine(QPointF(m.x() - 2, m.y() - 1.5), QPointF(m.x() - 2, m.y() - 4));
      p.drawLine(QPointF(m.x() - 2, m.y() - 4), QPointF(m.x() + 4.5, m.y() - 4));
      p.drawLine(QPointF(m.x() + 4.5, m.y() - 4), QPointF(m.x() + 4.5, m.y() + 1.5));
      p.drawLine(QPointF(m.x() + 4.5, m.y() + 1.5), QPointF(m.x() + 2, m.y() + 1.5));
      break;
    case CapGlyph::kClose:
      p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(m.x() - 3.5, m.y() - 3.5), QPointF(m.x() + 3.5, m.y() + 3.5));
      p.drawLine(QPointF(m.x() + 3.5, m.y() - 3.5), QPointF(m.x() - 3.5, m.y() + 3.5));
      break;
  }
}

// One caption button cell: state 0 normal, 1 pressed, 2 hot.
void CaptionCell(QPainter& p, const QRectF& cell, CapGlyph g, int state, bool disabled, bool close) {
  const QRectF body = cell.adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient grad(body.topLeft(), body.bottomLeft());
  // The close button's red looks are tested first, since its state would also match the plain hot
  // and pressed branches. In the normal state it shares the last branch with the others. Those
  // other gradients are translucent and let the title bar show through.
  if (close && state == 2) {
    grad.setColorAt(0, QColor(232, 96, 80));
    grad.setColorAt(1, QColor(176, 34, 24));
  } else if (close && state == 1) {
    grad.setColorAt(0, QColor(150, 30, 22));
    grad.setColorAt(1, QColor(110, 20, 14));
  } else if (state == 2) {
    grad.setColorAt(0, QColor(255, 255, 255, 96));
    grad.setColorAt(1, QColor(255, 255, 255, 40));
  } else if (state == 1) {
    grad.setColorAt(0, QColor(0, 0, 0, 120));
    grad.setColorAt(1, QColor(0, 0, 0, 70));
  } else {
    grad.setColorAt(0, QColor(255, 255, 255, 44));
    grad.setColorAt(1, QColor(255, 255, 255, 10));
  }
  p.setPen(QPen(QColor(255, 255, 255, disabled ? 40 : 90), 1));
  p.setBrush(grad);
  p.drawRoundedRect(body, 3, 3);
  const QColor glyph = disabled ? QColor(255, 255, 255, 90) : QColor(255, 255, 255);
  // A pressed glyph moves by half a pixel down and right, which makes the button seem to sink in.
  CaptionGlyph(p, state == 1 ? body.translated(0.5, 0.5) : body, g, glyph);
}

QImage CaptionStrip(int scale = 1) {
  // Columns of 27 pixels: minimize 0, restore 27, close 54, maximize 81,
  // disabled restore 108, disabled maximize 135; rows 17 pixels apart.
  QImage strip = Blank(162, 51, scale);
  QPainter p(&strip);
  Smooth(p);
  const struct {
    int x;
    CapGlyph g;
    bool disabled;
  } cols[] = {{0, CapGlyph::kMinimize, false}, {27, CapGlyph::kRestore, false},
              {54, CapGlyph::kClose, false},   {81, CapGlyph::kMaximize, false},
              {108, CapGlyph::kRestore, true}, {135, CapGlyph::kMaximize, true}};
  // The strip's 162 x 51 pixels are six columns of 27 by three rows of 17; the 26 x 16 cells leave
  // one pixel free between buttons. Disabled columns draw state 0 in all three rows, so they look
  // the same whichever row is picked.
  for (const auto& c : cols)
    for (int row = 0; row < 3; ++row)
      CaptionCell(p, QRectF(c.x, row * 17, 26, 16), c.g, c.disabled ? 0 : row, c.disabled,
                  c.g == CapGlyph::kClose);
  return strip;
}

QImage ToolCaptionStrip(int scale = 1) {
  // A tool window's caption buttons, 14 x 14 cells, rows 14 apart (normal,
  // pressed, hot): column 0 folds the window up, column 14 unfolds it,
  // column 28 closes it.
  QImage strip = Blank(42, 42, scale);
  QPainter p(&strip);
  Smooth(p);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 2; ++column) {
      const QRectF body = QRectF(column * 14, row * 14, 14, 14).adjusted(0.5, 0.5, -0.5, -0.5);
      p.setPen(QPen(QColor(255, 255, 255, 80), 1));
      p.setBrush(row == 2 ? QColor(70, 120, 190)
                          : (row == 1 ? QColor(30, 60, 110) : QColor(255, 255, 255, 36)));
      p.drawRoundedRect(body, 2.5, 2.5);
      p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const QPointF m = body.center() + (row == 1 ? QPointF(0.5, 0.5) : QPointF());
      const double d = column == 0 ? -1.6 : 1.6;  // up, or down
      // y grows downwards: with d at -1.6 the ends lie 1.6 below the centre and the middle point
      // 1.6 above it, so the chevron points up.
      const QPointF chevron[] = {m + QPointF(-3.2, -d), m + QPointF(0, d), m + QPointF(3.2, -d)};
      p.drawPolyline(chevron, 3);
    }
  }
  // The close column has its own loop because it turns red and carries a cross, while both folding
  // columns share the blue fill and the chevron.
  for (int row = 0; row < 3; ++row) {
    const QRectF cell(28, row * 14, 14, 14);
    const QRectF body = cell.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill =
        row == 2 ? QColor(206, 60, 46) : (row == 1 ? QColor(130, 26, 18) : QColor(255, 255, 255, 36));
    p.setPen(QPen(QColor(255, 255, 255, 80), 1));
    p.setBrush(fill);
    p.drawRoundedRect(body, 2.5, 2.5);
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    const QPointF m = body.center() + (row == 1 ? QPointF(0.5, 0.5) : QPointF());
    p.drawLine(m + QPointF(-2.8, -2.8), m + QPointF(2.8, 2.8));
    p.drawLine(m + QPointF(2.8, -2.8), m + QPointF(-2.8, 2.8));
  }
  return strip;
}

// ---- The compact window's pictures ------------------------------------------

// Small buttons of 15 x 14 cells, rows 22 apart: normal, pressed, hot,
// disabled, and (toggle buttons) checked and hot.
QImage SmallButtons(int scale = 1) {
  QImage strip = Blank(140, 110, scale);
  QPainter p(&strip);
  Smooth(p);
  enum Kind { kMin, kMain, kClose, kPinOff, kPinOn };
  const struct {
    int x;
    Kind kind;
  } cols[] = {{0, kMin}, {45, kMain}, {67, kClose}, {93, kPinOff}, {116, kPinOn}};
  // The columns are unevenly spaced, so each x comes from the table and not from a step. The cell
  // is 14 x 13 from half a pixel in, and its 1 pixel outline brings it to the full 15 x 14.
  for (const auto& c : cols) {
    for (int row = 0; row < 5; ++row) {
      const QRectF cell(c.x + 0.5, row * 22 + 0.5, 14, 13);
      // Row 4 is treated as hot, so it looks the same as row 2.
      const bool hot = row == 2 || row == 4, pressed = row == 1, disabled = row == 3;
      QColor fill(255, 255, 255, hot ? 70 : (pressed ? 20 : 34));
      if (c.kind == kClose && hot) fill = QColor(210, 64, 50);
      if (pressed) fill = c.kind == kClose ? QColor(140, 30, 20) : QColor(0, 0, 0, 110);
      p.setPen(QPen(QColor(255, 255, 255, disabled ? 40 : 110), 1));
      p.setBrush(fill);
      p.drawRoundedRect(cell, 3, 3);
      const QColor ink = disabled ? QColor(255, 255, 255, 80) : QColor(255, 255, 255);
      const QPointF m = cell.center() + (pressed ? QPointF(0.5, 0.5) : QPointF());
      p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      switch (c.kind) {
        case kMin:
          p.drawLine(m + QPointF(-3.5, 2.5), m + QPointF(3.5, 2.5));
          break;
        case kMain:
          p.drawRect(QRectF(m.x() - 4, m.y() - 3.5, 8, 7));
          p.drawLine(m + QPointF(-4, -2), m + QPointF(4, -2));
          break;
        case kClose:
          p.drawLine(m + QPointF(-3, -3), m + QPointF(3, 3));
          p.drawLine(m + QPointF(3, -3), m + QPointF(-3, 3));
          break;
        case kPinOff:
        case kPinOn: {
          // Moving and turning the painter would otherwise carry over to the next button. The
          // loose pin is tilted by 45 degrees; the fixed one stands upright with a yellow head.
          p.save();
          p.translate(m);
          if (c.kind == kPinOff) p.rotate(45);
          p.setBrush(c.kind == kPinOn ? QColor(250, 200, 70) : ink);
          p.drawEllipse(QRectF(-2.5, -4.5, 5, 5));
          p.drawLine(QPointF(0, 0.5), QPointF(0, 4.5));
          p.restore();
          break;
        }
      }
    }
  }
  return strip;
}

QImage SliderParts(int scale = 1) {
  // Channel source: x 2, caps 5 + middle 1 + 5, normal row at y 2, filled
  // row at y 8, both 5 high; thumb 9 x 9 at (17, 2).
  QImage strip = Blank(28, 14, scale);
  QPainter p(&strip);
  Smooth(p);
  auto channel = [&](int y, const QColor& top, const QColor& bottom) {
    QLinearGradient g(0, y, 0, y + 5);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.setBrush(g);
    // With its outline the channel covers x 2 to 12, which is 5 + 1 + 5 pixels. The corners have a
    // radius of 2 and stay within the outer fives, so the single column at x 7 has straight edges
    // and can be repeated to any length.
    p.drawRoundedRect(QRectF(2.5, y + 0.5, 10, 4), 2, 2);
  };
  channel(2, QColor(40, 40, 42), QColor(90, 90, 94));
  channel(8, QColor(120, 180, 255), QColor(40, 110, 210));
  // The bright spot lies 2 pixels up and left of the knob's centre at (21.5, 6.5), which makes it
  // look round. With its outline the knob fills the 9 x 9 cell at (17, 2).
  QRadialGradient knob(QPointF(19.5, 4.5), 5);
  knob.setColorAt(0, QColor(255, 255, 255));
  knob.setColorAt(1, QColor(170, 176, 186));
  p.setPen(QPen(QColor(40, 40, 44), 1));
  p.setBrush(knob);
  p.drawEllipse(QRectF(17.5, 2.5, 8, 8));
  return strip;
}

QImage ToolIcons(int scale = 1) {
  // 23 x 23 icons at x 0, 27, 54 ... for the dark tool buttons.
  QImage strip = Blank(216, 23, scale);
  QPainter p(&strip);
  Smooth(p);
  const QColor ink(236, 238, 242);
  // Gives an 18 x 18 square 2.5 pixels inside cell i: cell(3) runs from 3 * 27 + 2.5 = 83.5 to
  // 101.5, well short of the next cell at 108.
  auto cell = [](int i) { return QRectF(i * 27 + 2.5, 2.5, 18, 18); };
  // 0: menu
  p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
  for (double y : {6.0, 11.5, 17.0}) p.drawLine(QPointF(5, y), QPointF(18, y));
  // 1: previous paragraph, 2: previous sentence
  Triangle(p, QRectF(cell(1).left() + 5, 5, 8, 13), ink, false);
  // A bar beside one triangle marks the paragraph buttons, and two triangles mark the sentence
  // buttons. The bar stands on the side the triangle points to, here and in icon 6.
  p.fillRect(QRectF(cell(1).left() + 2, 5, 2.5, 13), ink);
  Triangle(p, QRectF(cell(2).left() + 1, 5, 8, 13), ink, false);
  Triangle(p, QRectF(cell(2).left() + 8, 5, 8, 13), ink, false);
  // 3: read, 4: pause (the read button's checked look)
  Triangle(p, QRectF(cell(3).left() + 4, 3.5, 12, 16), QColor(120, 220, 120));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 200, 80));
  p.drawRoundedRect(QRectF(cell(4).left() + 3, 4, 4.5, 15), 1, 1);
  p.drawRoundedRect(QRectF(cell(4).left() + 10.5, 4, 4.5, 15), 1, 1);
  // 5: next sentence, 6: next paragraph, 7: open a document (the compact
  // window's buttons 1016, 1020 and 1022 at x 135, 162 and 189)
  Triangle(p, QRectF(cell(5).left() + 2, 5, 8, 13), ink);
  Triangle(p, QRectF(cell(5).left() + 9, 5, 8, 13), ink);
  Triangle(p, QRectF(cell(6).left() + 4, 5, 8, 13), ink);
  p.fillRect(QRectF(cell(6).left() + 13.5, 5, 2.5, 13), ink);
  // Doc sizes itself by the width of 18, and with its top at 0.5 it sits a little higher than the
  // other icons.
  Doc(p, QRectF(cell(7).left(), 0.5, 18, 18));
  return strip;
}

QImage TabClose(int scale = 1) {
  // 14 x 14 cells in one column, rows: normal, pressed, hot, disabled,
  // checked hot.
  QImage strip = Blank(14, 70, scale);
  QPainter p(&strip);
  Smooth(p);
  for (int row = 0; row < 5; ++row) {
    const QRectF cell(1.5, row * 14 + 1.5, 11, 11);
    const bool hot = row == 2 || row == 4, pressed = row == 1, disabled = row == 3;
    // Only hot and pressed rows get the red disc; in the normal and disabled rows the cross stands
    // on a transparent ground.
    if (hot || pressed) {
      p.setPen(Qt::NoPen);
      p.setBrush(pressed ? QColor(150, 36, 28) : QColor(214, 70, 56));
      p.drawEllipse(cell);
    }
    // A light, thick cross over most of the cell: the button stands on the
    // window's dark stripes beside the tabs.
    const QColor ink =
        (hot || pressed) ? Qt::white : (disabled ? QColor(110, 110, 114) : QColor(230, 232, 236));
    p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap));
    const QPointF m = cell.center() + (pressed ? QPointF(0.5, 0.5) : QPointF());
    p.drawLine(m + QPointF(-3.2, -3.2), m + QPointF(3.2, 3.2));
    p.drawLine(m + QPointF(3.2, -3.2), m + QPointF(-3.2, 3.2));
  }
  return strip;
}

// The strip widens with the list: ten icons give 220 pixels, with icon n at x = n * 22.
// CPngTreeCtrl cuts it by those numbers, so the order here decides which picture an options page
// shows.
QImage TreeIcons() {
  // The options pages: 22 x 22 icons side by side.
  const std::vector<IconFn> icons = {
      [](QPainter& p, const QRectF& r) { Monitor(p, r); },
      [](QPainter& p, const QRectF& r) { Head(p, r, kBlue); },
      [](QPainter& p, const QRectF& r) { Sliders(p, r); },
      [](QPainter& p, const QRectF& r) { Puzzle(p, r, kGreen); },
      [](QPainter& p, const QRectF& r) { Note(p, r, kBlue); },
      [](QPainter& p, const QRectF& r) { Keyboard(p, r); },
      [](QPainter& p, const QRectF& r) {
        Doc(p, Inset(r, -0.08, 0.0, 0.72, 0.72));
        Triangle(p, Inset(r, 0.56, 0.52, 0.36, 0.4), kGreen);
      },
      [](QPainter& p, const QRectF& r) { Chain(p, r, kBlue); },
      [](QPainter& p, const QRectF& r) { Globe(p, r); },
      [](QPainter& p, const QRectF& r) { Book(p, r, kRed); },
  };
  QImage strip = Blank(22 * static_cast<int>(icons.size()), 22);
  QPainter p(&strip);
  Smooth(p);
  // One painter serves all the cells, so a shape that changes its transform has to restore it, as
  // Chain does. The 19 pixel squares keep 1.5 pixels free on each side of a cell.
  for (size_t i = 0; i < icons.size(); ++i) icons[i](p, QRectF(i * 22 + 1.5, 1.5, 19, 19));
  return strip;
}

QImage StripeTexture() {
  // A fine diagonal weave, translucent so it blends over black.
  QImage tex = Blank(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The grey level depends on x + y alone, so equal levels run along diagonals: 38 for
      // remainders 0 and 1, 22 for 2 and 3, 12 for the rest. The pattern repeats after 8 pixels,
      // the size of the tile, so copies laid side by side join without a seam.
      const int d = (x + y) % 8;
      const int a = d < 2 ? 38 : (d < 4 ? 22 : 12);
      // The pixels are opaque, and at alpha 255 straight and premultiplied values are the same, so
      // they can be written directly.
      tex.setPixel(x, y, qRgba(a, a, a, 255));
    }
  return tex;
}

QImage TopShine() {
  // The glossy band across the top of the compact window.
  QImage img = Blank(64, 16);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, 16);
  g.setColorAt(0, QColor(120, 122, 128));
  g.setColorAt(0.5, QColor(60, 62, 66));
  g.setColorAt(1, QColor(24, 24, 26));
  // rect() counts device pixels, which match the painter's logical ones because this picture is
  // made at scale 1.
  p.fillRect(img.rect(), g);
  return img;
}

QImage LoadingFrames() {
  // Twelve 32 x 32 frames of a spinner.
  const int frames = 12, size = 32;
  QImage strip = Blank(frames * size, size);
  QPainter p(&strip);
  Smooth(p);
  for (int f = 0; f < frames; ++f) {
    const QPointF c(f * size + size / 2.0, size / 2.0);
    for (int k = 0; k < 12; ++k) {
      // Stroke 0 points straight up, and since y grows downwards the following ones go round
      // clockwise in steps of 30 degrees.
      const double a = (k * 30.0 - 90.0) * M_PI / 180.0;
      // In frame f stroke f has age 0 and is opaque, and those behind it fade by 20 a step: 235,
      // 215 and so on, held at 40 for the oldest. Adding 12 keeps the remainder from going
      // negative: in frame 0 stroke 11 has age (0 - 11 + 12) % 12 = 1. So frame 0 follows smoothly
      // on frame 11.
      const int age = (f - k + 12) % 12;
      const int alpha = std::max(40, 255 - age * 20);
      p.setPen(QPen(QColor(70, 110, 170, alpha), 3.2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(c + QPointF(std::cos(a) * 7, std::sin(a) * 7),
                 c + QPointF(std::cos(a) * 13, std::sin(a) * 13));
    }
  }
  return strip;
}

// The picture speak-to-file puts into the ID3 tag of its MP3 files: a book
// that speaks, on the program's blue.
QImage CoverPicture() {
  QImage img = Blank(128, 128);
  QPainter p(&img);
  Smooth(p);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(38, 84, 150));
  p.drawRoundedRect(QRectF(2, 2, 124, 124), 18, 18);
  // Book reads the width of 64 and not the height of 80, so it reaches from y 24 + 6.4 = 30.4 to
  // 81.6. The speaker is drawn after it and overlaps its right edge.
  Book(p, QRectF(14, 24, 64, 80), QColor(250, 250, 246));
  Speaker(p, QRectF(66, 38, 52, 52), QColor(250, 250, 246), true);
  return img;
}

// The task monitor's buttons: 24 x 24 cells at x 0 (add files), 24 (start
// or stop) and 48 (its disabled look), 72 and 96 (remove), 120 and 144
// (remove finished jobs), 168 (default settings).
QImage TaskButtons() {
  constexpr int kCell = 24;
  QImage strip = Blank(kCell * 8, kCell);
  // Draws one button into its cell and, with disabledToo, its faded copy into the cell to the
  // right. The cell numbers below leave room for those copies: 1, 3 and 5 also fill 2, 4 and 6,
  // and together with 0 and 7 they make up the eight cells.
  auto draw = [&](int cell, const std::function<void(QPainter&, const QRectF&)>& fn, bool disabledToo) {
    QImage icon = Blank(kCell, kCell);
    {
      QPainter ip(&icon);
      Smooth(ip);
      fn(ip, QRectF(1.5, 1.5, kCell - 3, kCell - 3));
    }
    QPainter p(&strip);
    p.drawImage(cell * kCell, 0, icon);
    if (disabledToo) p.drawImage((cell + 1) * kCell, 0, Disabled(icon));
  };
  draw(
      0,
      [](QPainter& p, const QRectF& r) {
        // The width of 21 - 6 = 15 sets the size of the sheet in both directions; the taller
        // height has no effect. That leaves the lower right corner for the green plus.
        Doc(p, QRectF(r.left() + 2, r.top(), r.width() - 6, r.height()));
        p.setPen(Pen(kGreen, 3));
        p.drawLine(QPointF(r.right() - 5, r.bottom() - 9), QPointF(r.right() - 5, r.bottom() - 1));
        p.drawLine(QPointF(r.right() - 9, r.bottom() - 5), QPointF(r.right() - 1, r.bottom() - 5));
      },
      false);
  draw(
      1,
      [](QPainter& p, const QRectF& r) {
        // Start and stop share one picture: the green triangle on the left and the red square on
        // the right.
        Triangle(p, QRectF(r.left() + 1, r.top() + 2, 9, r.height() - 4), kGreen);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(r.left() + 12, r.top() + 5, 9, 11), 1.5, 1.5);
      },
      true);
  draw(
      3, [](QPainter& p, const QRectF& r) { CloseX(p, r.adjusted(3, 3, -3, -3), kRed, 3.2); }, true);
  draw(
      5,
      [](QPainter& p, const QRectF& r) {
        Doc(p, QRectF(r.left() + 1, r.top(), r.width() - 7, r.height()));
        p.setPen(Pen(kGreen, 2.4));
        p.drawLine(QPointF(r.left() + 4, r.top() + 10), QPointF(r.left() + 7, r.top() + 13));
        p.drawLine(QPointF(r.left() + 7, r.top() + 13), QPointF(r.left() + 12, r.top() + 6));
        // A small cross of its own 8 x 8 square goes into the corner, next to the tick on the
        // sheet.
        CloseX(p, QRectF(r.right() - 8, r.bottom() - 8, 8, 8), kRed, 2.4);
      },
      true);
  draw(
      7, [](QPainter& p, const QRectF& r) { Gear(p, r.adjusted(1, 1, -1, -1), kGrey); }, false);
  return strip;
}

// The task monitor's folder icon, 16 x 16.
QImage FolderIcon() {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  Smooth(p);
  p.setPen(Pen(QColor(160, 110, 20), 1));
  p.setBrush(kYellow);
  // The tab is left open along its bottom, where the folder's body, drawn next, begins at the same
  // y of 4.5.
  QPainterPath tab;
  tab.moveTo(1.5, 4.5);
  tab.lineTo(1.5, 2.5);
  tab.lineTo(6.5, 2.5);
  tab.lineTo(8, 4.5);
  p.drawPath(tab);
  p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9.5), 1, 1);
  return img;
}

QImage VolumeIcon(int scale = 1) {
  QImage img = Blank(16, 16, scale);
  QPainter p(&img);
  Smooth(p);
  Speaker(p, QRectF(0.5, 0.5, 15, 15), QColor(232, 234, 238), true);
  return img;
}

}  // namespace

// The order of the menu icon strip (PNG 248); the main menu's toolbar table
// names these cells by position.
const std::vector<std::string>& MenuIconNames() {
  static std::vector<std::string> names;
  // Filled on the first call from the catalogue itself, so names and icons cannot get out of step:
  // entry n names the cell at x = n * cell.
  if (names.empty())
    for (const auto& [n, fn] : Catalogue()) names.push_back(n);
  return names;
}

int main(int argc, char** argv) {
  constexpr char kUsage[] = "usage: skin_pictures OUTPUT_FOLDER\n";
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  // The exit code is 2 for wrong arguments, 1 when the folder or a picture cannot be written, and
  // 0 when everything was saved.
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The pictures are drawn on Qt's off-screen platform wherever the tool
  // runs: they never depend on a display, and none is needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Has to come after setenv, because Qt picks its platform when the application object is built,
  // and before the drawing, because the icons with letters need Qt's fonts.
  QGuiApplication app(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "skin_pictures: cannot make %s\n", argv[1]);
    return 1;
  }
  // The number becomes the file name under which the program asks for the picture, as CPngTreeCtrl
  // does with 485. All the pictures are complete in memory before the first one is written.
  const std::vector<std::pair<int, QImage>> pictures = {
      {212, SmallButtons()},
      {213, SliderParts()},
      {214, VolumeIcon()},
      {243, LoadingFrames()},
      {248, IconStrip(16, 51, MenuIconNames())},
      {432, CoverPicture()},
      {485, TreeIcons()},
      {496, StripeTexture()},
      {499, TopShine()},
      {510, TabClose()},
      {511, ToolIcons()},
      {512, CaptionStrip()},
      {514, ToolCaptionStrip()},
      {530, TaskButtons()},
      {544, FolderIcon()},
  };
  // Drawings at twice the size for high-density screens ("@2x", the same
  // cells in twice the pixels), drawn from the same shapes, not scaled.
  const std::vector<std::pair<int, QImage>> sharp = {
      {248, IconStrip(32, 51, MenuIconNames())},
      {212, SmallButtons(2)},
      {213, SliderParts(2)},
      {214, VolumeIcon(2)},
      {510, TabClose(2)},
      {511, ToolIcons(2)},
      {512, CaptionStrip(2)},
      {514, ToolCaptionStrip(2)},
  };
  // Reports the path that failed, and the loops below then stop at once; files written before it
  // stay in the folder.
  auto save = [&dir](const QString& name, const QImage& image) {
    const QString path = dir + QLatin1Char('/') + name;
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "skin_pictures: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  };
  for (const auto& [id, image] : pictures)
    if (!save(QStringLiteral("%1.png").arg(id), image)) return 1;
  // Each of these needs a plain picture with the same number and exactly half the size, or
  // CPngResource passes it over: 248 is 816 x 48 and its sharp drawing 1632 x 96.
  for (const auto& [id, image] : sharp)
    if (!save(QStringLiteral("%1@2x.png").arg(id), image)) return 1;
  return 0;
}
