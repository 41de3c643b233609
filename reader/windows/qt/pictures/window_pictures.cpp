// Draws the pictures of the reader's windows into a language-pack folder
// (the build writes them to lang/common, shared by every language): "png"
// for the skin pictures by number (the buttons bar, the bars' icons and
// sliders, the status bar's parts, the mark, the caption's icons, the start
// page's and the selection reader's pictures, the popup's close button, the
// splash and the credits), "icon" for the icons (the program, the tray's
// animation, the tab's document). Everything is drawn here with QPainter.
// The pictures a high-density screen shows most (the caption's mark, the
// buttons bar, the bars' icons, the sliders, the status bar's buttons and
// state square, the compact window's indicator and the tabs' document icon)
// are drawn a second time at twice the pixels, as "<id>@2x.png" beside
// "<id>.png", in the same logical size.
//
//   window_pictures OUTPUT_FOLDER
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include "platform/usage.h"

namespace {

using Draw = std::function<void(QPainter&, const QRectF&)>;

// Device pixels per logical pixel of the pictures being drawn (1, or 2
// for the "@2x" set): a painter on a blank picture works in logical pixels.
int g_scale = 1;

// Takes logical sizes and allocates them times g_scale, so Blank(20, 20) holds 20 x 20 pixels in
// the first pass and 40 x 40 in the second. The device pixel ratio lets a painter on the image
// keep using the logical numbers, while width() and height() still give device pixels. The fill is
// needed because a new QImage starts with undefined contents.
QImage Blank(int w, int h) {
  QImage img(w * g_scale, h * g_scale, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(g_scale);
  img.fill(Qt::transparent);
  return img;
}

// The hints belong to one painter, so each new painter needs its own call. Grip and StatusPattern
// leave it out and keep hard pixel edges.
void Smooth(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::TextAntialiasing);
}

// The round cap adds half the pen's width beyond both ends of a line, so glyphs drawn with strokes
// stop a little short of their square.
QPen Pen(const QColor& c, double w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

const QColor kWhite(240, 242, 246);
const QColor kGreen(96, 200, 104);
const QColor kAmber(246, 190, 70);
const QColor kRed(226, 82, 70);
const QColor kBlue(84, 150, 236);
const QColor kInk(52, 58, 70);
const QColor kPaper(252, 252, 248);

// ---- Glyphs, drawn into a square ---------------------------------------------------

void Play(QPainter& p, const QRectF& r, const QColor& c) {
  // The point lies on the right at half height and the base at 0.22 of the width. In a 12 x 12
  // square at (1, 1) the triangle runs from x 3.64 to 11.56 and from y 2.44 to 11.56.
  QPainterPath path;
  path.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.12);
  path.lineTo(r.right() - r.width() * 0.12, r.center().y());
  path.lineTo(r.left() + r.width() * 0.22, r.bottom() - r.height() * 0.12);
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(path);
}

void Stop(QPainter& p, const QRectF& r, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // The inset follows the square's size, but the corner radius stays 2 logical pixels at any size.
  p.drawRoundedRect(r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2), 2, 2);
}

// Arrows: a bar and a triangle ("previous paragraph"), two triangles
// ("previous sentence"); `forward` mirrors them.
void Skip(QPainter& p, const QRectF& r, const QColor& c, bool paragraph, bool forward) {
  // The mirroring changes the painter's transform, so it is saved here and restored at the end;
  // without that, glyphs drawn later in the same strip would land mirrored.
  p.save();
  if (forward) {
    // Scaling takes effect on a point before the translation, which together map x to 2 * centre -
    // x. For the cell at 344 the centre is 365.5, so the left edge 354.5 lands on 376.5, the right
    // edge, and the glyph stays in its cell.
    p.translate(r.center().x() * 2, 0);
    p.scale(-1, 1);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  const double w = r.width(), h = r.height();
  // Points left: the tip is at `left` and the upright base at `left + width`. The shape for the
  // other direction comes from the mirrored transform alone.
  auto triangle = [&](double left, double width) {
    QPainterPath path;
    path.moveTo(left + width, r.top() + h * 0.18);
    path.lineTo(left, r.center().y());
    path.lineTo(left + width, r.bottom() - h * 0.18);
    path.closeSubpath();
    p.drawPath(path);
  };
  // In fractions of the width, the bar covers 0.16 to 0.28 and its triangle 0.3 to 0.8. The two
  // triangles cover 0.1 to 0.5 and 0.45 to 0.85, so the tip of the second overlaps the base of the
  // first.
  if (paragraph) {
    p.drawRect(QRectF(r.left() + w * 0.16, r.top() + h * 0.18, w * 0.12, h * 0.64));
    triangle(r.left() + w * 0.3, w * 0.5);
  } else {
    triangle(r.left() + w * 0.1, w * 0.4);
    triangle(r.left() + w * 0.45, w * 0.4);
  }
  p.restore();
}

// Both axes are measured in fractions of the width, and the height of `r` is not read. A caller
// shrinks the page by narrowing the rectangle: 21.7 wide gives a page ending 20.4 below the top.
void Document(QPainter& p, const QRectF& r, const QColor& fill = kPaper) {
  const double s = r.width();
  QPainterPath path;
  path.moveTo(r.left() + 0.2 * s, r.top() + 0.06 * s);
  path.lineTo(r.left() + 0.62 * s, r.top() + 0.06 * s);
  // The cut from (0.62, 0.06) to (0.82, 0.26) is the page's missing upper right corner.
  path.lineTo(r.left() + 0.82 * s, r.top() + 0.26 * s);
  path.lineTo(r.left() + 0.82 * s, r.top() + 0.94 * s);
  path.lineTo(r.left() + 0.2 * s, r.top() + 0.94 * s);
  path.closeSubpath();
  // Outlines grow with the glyph but never fall below one logical pixel: at a width of 15 the
  // quotient is 0.94 and 1 is used, at 31 it is about 1.94. The other glyphs use the same pattern
  // with their own minimum.
  p.setPen(Pen(kInk, std::max(1.0, s / 16)));
  p.setBrush(fill);
  p.drawPath(path);
  p.setPen(Pen(QColor(150, 156, 166), std::max(1.0, s / 18)));
  for (double y : {0.42, 0.56, 0.7, 0.84})
    p.drawLine(QPointF(r.left() + 0.3 * s, r.top() + y * s), QPointF(r.left() + 0.72 * s, r.top() + y * s));
}

// A clipboard: a board with its clip and lines of copied text.
void Clipboard(QPainter& p, const QRectF& r) {
  const double s = r.width();
  p.setPen(Pen(QColor(120, 84, 40), std::max(1.0, s / 16)));
  p.setBrush(QColor(196, 146, 84));
  p.drawRoundedRect(QRectF(r.left() + 0.16 * s, r.top() + 0.1 * s, 0.68 * s, 0.84 * s), 0.06 * s, 0.06 * s);
  p.setPen(Pen(kInk, std::max(1.0, s / 20)));
  p.setBrush(kPaper);
  p.drawRect(QRectF(r.left() + 0.24 * s, r.top() + 0.22 * s, 0.52 * s, 0.64 * s));
  p.setBrush(QColor(150, 156, 166));
  // Drawn after the board and the sheet so that it lies on top: it spans 0.04 to 0.18 of the
  // height and so straddles the board's upper edge at 0.1, ending above the sheet at 0.22.
  p.drawRoundedRect(QRectF(r.left() + 0.36 * s, r.top() + 0.04 * s, 0.28 * s, 0.14 * s), 0.04 * s, 0.04 * s);
  p.setPen(Pen(QColor(84, 150, 236), std::max(1.0, s / 18)));
  for (double y : {0.38, 0.52, 0.66})
    p.drawLine(QPointF(r.left() + 0.32 * s, r.top() + y * s), QPointF(r.left() + 0.68 * s, r.top() + y * s));
}

void Folder(QPainter& p, const QRectF& r) {
  const double s = r.width();
  // The gradient takes its ends from `r`, in the painter's coordinates, so the shading covers the
  // same part of the folder at any size or position.
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(252, 214, 120));
  g.setColorAt(1, QColor(226, 168, 60));
  p.setPen(Pen(QColor(150, 104, 30), std::max(1.0, s / 18)));
  p.setBrush(g);
  QPainterPath path;
  path.moveTo(r.left() + 0.08 * s, r.top() + 0.24 * s);
  path.lineTo(r.left() + 0.38 * s, r.top() + 0.24 * s);
  path.lineTo(r.left() + 0.46 * s, r.top() + 0.34 * s);
  path.lineTo(r.left() + 0.92 * s, r.top() + 0.34 * s);
  path.lineTo(r.left() + 0.92 * s, r.top() + 0.84 * s);
  path.lineTo(r.left() + 0.08 * s, r.top() + 0.84 * s);
  path.closeSubpath();
  p.drawPath(path);
}

// `waves` is the number of arcs beside the cone; with 0 the loop does not run and the bare speaker
// remains. The tray's frames differ in this number alone.
void Speaker(QPainter& p, const QRectF& r, const QColor& c, int waves) {
  const double s = r.width();
  QPainterPath path;
  path.moveTo(r.left() + 0.08 * s, r.top() + 0.36 * s);
  path.lineTo(r.left() + 0.28 * s, r.top() + 0.36 * s);
  path.lineTo(r.left() + 0.52 * s, r.top() + 0.14 * s);
  path.lineTo(r.left() + 0.52 * s, r.top() + 0.86 * s);
  path.lineTo(r.left() + 0.28 * s, r.top() + 0.64 * s);
  path.lineTo(r.left() + 0.08 * s, r.top() + 0.64 * s);
  path.closeSubpath();
  p.setPen(Pen(c.darker(140), std::max(1.0, s / 22)));
  p.setBrush(c);
  p.drawPath(path);
  p.setBrush(Qt::NoBrush);
  p.setPen(Pen(c, std::max(1.2, s / 12)));
  for (int i = 0; i < waves; ++i) {
    // `d` is the arc's radius as a fraction of the width: 0.16, 0.30, 0.44. The rectangle's left
    // edge is chosen so that the centre stays at 0.58 for each arc. The third one reaches 0.58 +
    // 0.44 = 1.02, just past the square, so a caller asking for three waves has to leave a margin.
    const double d = 0.16 + i * 0.14;
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock;
    // starting at -50 with a span of 100 centres the arc on the right.
    p.drawArc(QRectF(r.left() + (0.5 - d) * s + 0.08 * s, r.center().y() - d * s, 2 * d * s, 2 * d * s),
              -50 * 16, 100 * 16);
  }
}

void Gauge(QPainter& p, const QRectF& r, const QColor& c) {
  const double s = r.width();
  p.setPen(Pen(c, std::max(1.2, s / 9)));
  p.setBrush(Qt::NoBrush);
  // The rectangle reaches 0.1 below the square on purpose: only the upper half of the ellipse is
  // drawn, from 0.2 down to its middle at 0.65, so the dial stays inside and ends near the
  // needle's hub at 0.68.
  p.drawArc(r.adjusted(s * 0.1, s * 0.2, -s * 0.1, s * 0.1), 0, 180 * 16);
  p.drawLine(QPointF(r.center().x(), r.top() + s * 0.68), QPointF(r.right() - s * 0.24, r.top() + s * 0.3));
  p.setBrush(c);
  p.drawEllipse(QPointF(r.center().x(), r.top() + s * 0.68), s * 0.08, s * 0.08);
}

void Head(QPainter& p, const QRectF& r, const QColor& c) {
  const double s = r.width();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(r.left() + 0.3 * s, r.top() + 0.08 * s, 0.4 * s, 0.42 * s));
  // The shoulders run from 0.56 to 1.0, down to the square's lower edge, and leave a gap under the
  // head, which ends at 0.5.
  p.drawRoundedRect(QRectF(r.left() + 0.14 * s, r.top() + 0.56 * s, 0.72 * s, 0.44 * s), 0.2 * s, 0.2 * s);
}

void Globe(QPainter& p, const QRectF& r) {
  const QRectF c = r.adjusted(r.width() * 0.08, r.height() * 0.08, -r.width() * 0.08, -r.height() * 0.08);
  // The gradient's centre is moved up and left by a fifth of the disc, which puts the light spot
  // there and lets the colour darken towards the lower right.
  QRadialGradient g(c.center() - QPointF(c.width() * 0.2, c.height() * 0.2), c.width());
  g.setColorAt(0, QColor(150, 196, 255));
  g.setColorAt(1, QColor(44, 104, 200));
  p.setPen(Pen(QColor(24, 60, 130), std::max(1.0, r.width() / 16)));
  p.setBrush(g);
  p.drawEllipse(c);
  p.setBrush(Qt::NoBrush);
  p.setPen(Pen(QColor(255, 255, 255, 190), std::max(1.0, r.width() / 18)));
  // A narrow ellipse of full height stands for the meridians and the line below for the equator;
  // both are slightly transparent, so the shading shows through.
  p.drawEllipse(QRectF(c.center().x() - c.width() * 0.22, c.top(), c.width() * 0.44, c.height()));
  p.drawLine(QPointF(c.left(), c.center().y()), QPointF(c.right(), c.center().y()));
}

// When `on` is false the colour `c` is ignored: the bubble turns grey and gets a red slash across
// it.
void Bubble(QPainter& p, const QRectF& r, const QColor& c, bool on) {
  const double s = r.width();
  QPainterPath path;
  path.addRoundedRect(QRectF(r.left() + 0.08 * s, r.top() + 0.14 * s, 0.84 * s, 0.56 * s), 0.16 * s,
                      0.16 * s);
  QPainterPath tail;
  tail.moveTo(r.left() + 0.3 * s, r.top() + 0.66 * s);
  tail.lineTo(r.left() + 0.22 * s, r.top() + 0.92 * s);
  tail.lineTo(r.left() + 0.5 * s, r.top() + 0.66 * s);
  // United into one outline, so no line is drawn where the tail meets the bubble. This needs the
  // two to overlap: the tail starts at 0.66 and the bubble ends at 0.70.
  path = path.united(tail);
  p.setPen(Pen(on ? c.darker(150) : QColor(120, 120, 120), std::max(1.0, s / 16)));
  p.setBrush(on ? c : QColor(110, 110, 110));
  p.drawPath(path);
  if (!on) {
    p.setPen(Pen(kRed, std::max(1.4, s / 9)));
    p.drawLine(QPointF(r.left() + 0.16 * s, r.top() + 0.16 * s),
               QPointF(r.right() - 0.16 * s, r.bottom() - 0.2 * s));
  }
}

void Arrows(QPainter& p, const QRectF& r, const QColor& c) {
  const double s = r.width();
  p.setPen(Pen(c, std::max(1.4, s / 8)));
  p.setBrush(Qt::NoBrush);
  // The arc goes counterclockwise from 30 to 310 degrees and leaves a gap of 80 degrees on the
  // right. The arrowhead below is placed by hand over the arc's start, so a change to the start
  // angle or the inset means moving `tip` as well.
  p.drawArc(r.adjusted(s * 0.16, s * 0.16, -s * 0.16, -s * 0.16), 30 * 16, 280 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  QPainterPath head;
  const QPointF tip(r.right() - s * 0.14, r.top() + s * 0.22);
  head.moveTo(tip);
  head.lineTo(tip + QPointF(-s * 0.3, -s * 0.02));
  head.lineTo(tip + QPointF(-s * 0.06, s * 0.28));
  head.closeSubpath();
  p.drawPath(head);
}

void Waves(QPainter& p, const QRectF& r, const QColor& c) {
  const double s = r.width();
  p.setPen(Pen(c, std::max(1.3, s / 11)));
  // Full heights of the bars as fractions of the width, each bar centred on the middle line. The
  // loop's count has to match the number of entries; the bars stand at 0.14 to 0.865 of the width.
  const double hs[] = {0.2, 0.5, 0.8, 0.4, 0.6, 0.3};
  for (int i = 0; i < 6; ++i) {
    const double x = r.left() + (0.14 + i * 0.145) * s;
    p.drawLine(QPointF(x, r.center().y() - hs[i] * s / 2), QPointF(x, r.center().y() + hs[i] * s / 2));
  }
}

void Mark(QPainter& p, const QRectF& r, const QColor& c) {
  // A bookmark: a ribbon with a notch.
  const double s = r.width();
  QPainterPath path;
  path.moveTo(r.left() + 0.24 * s, r.top() + 0.08 * s);
  path.lineTo(r.right() - 0.24 * s, r.top() + 0.08 * s);
  path.lineTo(r.right() - 0.24 * s, r.bottom() - 0.06 * s);
  // The notch: the middle of the lower edge is pulled up to 0.3 from the bottom, while the two
  // tails reach down to 0.06.
  path.lineTo(r.center().x(), r.bottom() - 0.3 * s);
  path.lineTo(r.left() + 0.24 * s, r.bottom() - 0.06 * s);
  path.closeSubpath();
  p.setPen(Pen(c.darker(150), std::max(1.0, s / 16)));
  p.setBrush(c);
  p.drawPath(path);
}

void Square(QPainter& p, const QRectF& r, const QColor& c) {
  p.setPen(Pen(c.darker(160), 1));
  p.setBrush(c);
  // The inset is a fixed 1.5, so a one pixel outline falls on whole pixels when the rectangle has
  // whole coordinates: from x 1 with width 12 the outline's centre runs at 2.5 and 11.5.
  p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
}

// ---- The pictures --------------------------------------------------------------------

QImage ButtonsBar() {
  // Cells of 43 x 35; the glyph in the upper part (the caption goes below
  // it when shown).
  QImage strip = Blank(559, 35);
  QPainter p(&strip);
  Smooth(p);
  // A square of 22 centred across the cell, since 10.5 + 22 + 10.5 = 43; it ends at y 27.5 of 35.
  auto cell = [](int x) { return QRectF(x + 10.5, 5.5, 22, 22); };
  Skip(p, cell(0), kWhite, true, false);
  Skip(p, cell(43), kWhite, false, false);
  Play(p, cell(86), kGreen);
  Stop(p, cell(129), kRed);
  Document(p, cell(301));
  Skip(p, cell(344), kWhite, true, true);
  Skip(p, cell(387), kWhite, false, true);
  Mark(p, cell(430), kRed);
  Waves(p, cell(516), kAmber);
  return strip;
}

QImage Icon16(const Draw& draw) {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  Smooth(p);
  // The half pixel inset puts the square's edges on pixel centres, where a one pixel line is
  // sharp. The result is the same as Icon(16, draw).
  draw(p, QRectF(0.5, 0.5, 15, 15));
  return img;
}

QImage SliderSkin(int thumbX, int thumbY, int thumbSize) {
  // Channel: left cap 3, middle 1, right cap 4 at y 0, 6 high; the filled
  // row at y 8; the thumb at (thumbX, thumbY).
  QImage strip = Blank(thumbX + thumbSize + 1, std::max(16, thumbY + thumbSize + 1));
  QPainter p(&strip);
  Smooth(p);
  auto channel = [&](int y, const QColor& top, const QColor& bottom) {
    QLinearGradient g(0, y, 0, y + 6);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The 8 pixels are the caps and the middle together, 3 + 1 + 4. With a radius of 2.5 the
    // rounding ends inside the caps, so the middle column at x 3 is straight and can be repeated
    // to any length.
    p.drawRoundedRect(QRectF(0, y, 8, 6), 2.5, 2.5);
  };
  channel(0, QColor(30, 30, 32), QColor(96, 96, 100));
  channel(8, QColor(126, 186, 255), QColor(44, 112, 212));
  // The light centre sits above and left of the thumb's middle, which makes the disc look raised.
  QRadialGradient knob(QPointF(thumbX + thumbSize * 0.4, thumbY + thumbSize * 0.35), thumbSize * 0.6);
  knob.setColorAt(0, QColor(255, 255, 255));
  knob.setColorAt(1, QColor(160, 168, 180));
  p.setPen(QPen(QColor(30, 30, 34), 1));
  p.setBrush(knob);
  p.drawEllipse(QRectF(thumbX + 1.5, thumbY + 1.5, thumbSize - 3, thumbSize - 3));
  return strip;
}

QImage Grip() {
  QImage img = Blank(6, 22);
  QPainter p(&img);
  // Six dots, at y 3 to 18 in steps of 3. The dark strip of each is shifted one pixel right and
  // down and drawn second, so it darkens the dot's lower right pixel and shows as its shadow.
  for (int y = 3; y < 20; y += 3) {
    p.fillRect(QRect(1, y, 2, 2), QColor(255, 255, 255, 120));
    p.fillRect(QRect(2, y + 1, 2, 1), QColor(0, 0, 0, 150));
  }
  return img;
}

QImage StatusPattern() {
  // Opaque and made without Blank, so g_scale does not affect it and one logical pixel is one
  // pixel here. The gradient covers the whole image, which an RGB32 image needs because its
  // contents start undefined.
  QImage img(8, 26, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, 26);
  g.setColorAt(0, QColor(70, 70, 72));
  g.setColorAt(1, QColor(34, 34, 36));
  p.fillRect(img.rect(), g);
  p.setPen(QColor(0, 0, 0, 40));
  // A faint dark line on the last of the 26 rows.
  p.drawLine(0, 25, 8, 25);
  return img;
}

QImage StateIcons() {
  // Three cells of 14 x 14 from top to bottom: the triangle, the two bars of a pause sign and a
  // grey square. The cells start at y 0, 14 and 28, which the numbers below have built in.
  QImage img = Blank(14, 42);
  QPainter p(&img);
  Smooth(p);
  Play(p, QRectF(1, 1, 12, 12), kGreen);
  p.setPen(Qt::NoPen);
  p.setBrush(kAmber);
  p.drawRect(QRectF(3, 17, 3, 9));
  p.drawRect(QRectF(8, 17, 3, 9));
  Square(p, QRectF(1, 29, 12, 12), QColor(150, 154, 160));
  return img;
}

// The compact window's speaking indicator: 12 x 12 cells, reading above,
// idle below.
QImage IndicatorIcons() {
  QImage img = Blank(12, 24);
  QPainter p(&img);
  Smooth(p);
  Play(p, QRectF(0.5, 0.5, 11, 11), kGreen);
  Square(p, QRectF(0, 12, 12, 12), QColor(150, 154, 160));
  return img;
}

QImage TwoCells(int cellW, int cellH, const Draw& off, const Draw& on) {
  QImage img = Blank(cellW * 2, cellH);
  QPainter p(&img);
  Smooth(p);
  // The glyph's square is the cell's shorter side less 2, centred in the cell. For 18 x 16 the
  // side is 14, with the `off` glyph at (2, 1) and the `on` glyph at (20, 1); for 17 x 16 the
  // margins are 1.5, which is why the side is a double.
  const double side = std::min(cellW, cellH) - 2;
  off(p, QRectF((cellW - side) / 2, (cellH - side) / 2, side, side));
  on(p, QRectF(cellW + (cellW - side) / 2, (cellH - side) / 2, side, side));
  return img;
}

QImage Busy() {
  // Eight frames of a turning ring of dots.
  QImage img = Blank(16 * 8, 16);
  QPainter p(&img);
  Smooth(p);
  for (int f = 0; f < 8; ++f)
    for (int i = 0; i < 8; ++i) {
      const double a = (i * 45) * M_PI / 180;
      // Adding 8 keeps the remainder from going negative, as i - f can be as low as -7. Opacity
      // runs from 40 to 40 + 7 * 26 = 222. The brightest dot is the one just before index f: dot 7
      // in frame 0, dot 0 in frame 1. Since y grows downwards the ring turns clockwise, and frame
      // 7 leads smoothly back to frame 0.
      const int alpha = 40 + ((i - f + 8) % 8) * 26;
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 210, 90, std::min(alpha, 255)));
      // A dot reaches at most 5.2 + 1.6 = 6.8 from the frame's centre, less than the 8 available,
      // so no frame spills into its neighbour.
      p.drawEllipse(QPointF(f * 16 + 8 + 5.2 * std::cos(a), 8 + 5.2 * std::sin(a)), 1.6, 1.6);
    }
  return img;
}

QImage CaptionLogo() {
  // The product's mark: a speech bubble with sound waves.
  QImage img = Blank(20, 20);
  QPainter p(&img);
  Smooth(p);
  QLinearGradient g(0, 0, 0, 20);
  g.setColorAt(0, QColor(120, 180, 255));
  g.setColorAt(1, QColor(40, 100, 200));
  p.setPen(Pen(QColor(20, 50, 110), 1));
  p.setBrush(g);
  QPainterPath path;
  path.addRoundedRect(QRectF(1.5, 1.5, 17, 13), 4, 4);
  QPainterPath tail;
  tail.moveTo(5, 13);
  tail.lineTo(4, 18.5);
  tail.lineTo(10, 13);
  // As in Bubble, the tail starts inside the bubble, at y 13 against 14.5, so that the union has
  // no seam.
  p.drawPath(path.united(tail));
  p.setPen(Pen(Qt::white, 1.4));
  for (int i = 0; i < 3; ++i) {
    // Three bars at x 6, 10 and 14, the middle one taller. They are centred on y 8, the middle of
    // the bubble without its tail.
    const double x = 6 + i * 4, h = i == 1 ? 7 : 4;
    p.drawLine(QPointF(x, 8 - h / 2), QPointF(x, 8 + h / 2));
  }
  return img;
}

QImage WordMark() {
  QImage img = Blank(64, 18);
  QPainter p(&img);
  Smooth(p);
  QFont f(QStringLiteral("DejaVu Sans"));
  // The size is set in pixels, not points, so the text does not change with the screen's
  // resolution setting. If the font is not installed Qt picks another, and the width of the word
  // changes with it.
  f.setPixelSize(13);
  f.setBold(true);
  f.setItalic(true);
  p.setFont(f);
  p.setPen(QColor(255, 214, 110));
  p.drawText(QRect(0, 0, 64, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lectavo"));
  return img;
}

// Draws a square icon through `draw`, which gets a rectangle inset by half a pixel: for size 11 it
// runs from 0.5 to 10.5. Glyphs take their proportions from its width, so one glyph serves several
// sizes.
QImage Icon(int size, const Draw& draw) {
  QImage img = Blank(size, size);
  QPainter p(&img);
  Smooth(p);
  draw(p, QRectF(0.5, 0.5, size - 1, size - 1));
  return img;
}

QImage ProgramIcon(int size) {
  return Icon(size, [](QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(120, 180, 255));
    g.setColorAt(1, QColor(36, 92, 190));
    p.setPen(Pen(QColor(20, 50, 110), std::max(1.0, r.width() / 20)));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(r.width() * 0.04, r.height() * 0.04, -r.width() * 0.04, -r.height() * 0.04),
                      r.width() * 0.2, r.width() * 0.2);
    // The speaker gets the middle 68 percent of the tile; its second arc ends at 0.88 of that, so
    // it stays clear of the tile's edge.
    Speaker(p, r.adjusted(r.width() * 0.16, r.height() * 0.16, -r.width() * 0.16, -r.height() * 0.16), kWhite,
            2);
  });
}

QImage TrayFrame(int waves) {
  return Icon(22, [waves](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(36, 92, 190));
    p.drawRoundedRect(r, 5, 5);
    // The inset of 2 leaves a square 17 wide, in which the third wave's line reaches x 2.5 + 1.02
    // * 17 = 19.8, still within the tile that ends at 21.5.
    Speaker(p, r.adjusted(2, 2, -2, -2), kWhite, waves);
  });
}

QImage Splash(bool credits) {
  // The splash and the credits: a dark rounded card with the mark, the
  // product's name and soft waves.
  QImage img(credits ? 408 : 406, credits ? 378 : 376, QImage::Format_RGB32);
  QPainter p(&img);
  Smooth(p);
  QLinearGradient g(0, 0, 0, img.height());
  g.setColorAt(0, QColor(34, 52, 86));
  g.setColorAt(0.55, QColor(18, 26, 44));
  g.setColorAt(1, QColor(8, 10, 18));
  p.fillRect(img.rect(), g);
  p.setPen(Pen(QColor(120, 170, 255, 70), 2));
  for (int k = 0; k < 5; ++k) {
    QPainterPath wave;
    const double y0 = 210 + k * 12;
    wave.moveTo(0, y0);
    // Each curve is a polyline with a point every 6 pixels. The first sine makes the ripples, the
    // second swells and fades them along the width; as `k` shifts both, the five lines do not run
    // parallel. The swing is at most 10 around y0.
    for (int x = 0; x <= img.width(); x += 6)
      wave.lineTo(x, y0 + 10 * std::sin((x + k * 40) / 38.0) * std::sin(x / 140.0 + k));
    p.drawPath(wave);
  }
  if (!credits) {
    const QImage logo = ProgramIcon(84);
    // With a width of 406 the mark starts at x 161. It ends at y 130, above the name's box at 140
    // to 190, which in turn ends above the highest wave at 200.
    p.drawImage(QPointF((img.width() - 84) / 2.0, 46), logo);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 222, 130));
    p.drawText(QRect(0, 140, img.width(), 50), Qt::AlignCenter, QStringLiteral("Lectavo"));
    // The tagline under the name is the window's, in the interface's language.
  }
  return img;
}

// ---- The clipboard monitor, the selection reader and the update dialog -------------

// A bold arrow pointing down (into a box) or right (into a document).
void Arrow(QPainter& p, const QRectF& r, const QColor& c, bool down) {
  // As in Document, both axes are fractions of the width. The two outlines are the same shape with
  // x and y swapped, so a change to one needs the same change in the other. The tip lies at 0.8,
  // not at the rectangle's edge.
  const double s = r.width();
  QPainterPath path;
  if (down) {
    path.moveTo(r.left() + 0.38 * s, r.top() + 0.05 * s);
    path.lineTo(r.left() + 0.62 * s, r.top() + 0.05 * s);
    path.lineTo(r.left() + 0.62 * s, r.top() + 0.45 * s);
    path.lineTo(r.left() + 0.82 * s, r.top() + 0.45 * s);
    path.lineTo(r.left() + 0.5 * s, r.top() + 0.8 * s);
    path.lineTo(r.left() + 0.18 * s, r.top() + 0.45 * s);
    path.lineTo(r.left() + 0.38 * s, r.top() + 0.45 * s);
  } else {
    path.moveTo(r.left() + 0.05 * s, r.top() + 0.38 * s);
    path.lineTo(r.left() + 0.45 * s, r.top() + 0.38 * s);
    path.lineTo(r.left() + 0.45 * s, r.top() + 0.18 * s);
    path.lineTo(r.left() + 0.8 * s, r.top() + 0.5 * s);
    path.lineTo(r.left() + 0.45 * s, r.top() + 0.82 * s);
    path.lineTo(r.left() + 0.45 * s, r.top() + 0.62 * s);
    path.lineTo(r.left() + 0.05 * s, r.top() + 0.62 * s);
  }
  path.closeSubpath();
  p.setPen(Pen(c.darker(150), std::max(1.0, s / 24)));
  p.setBrush(c);
  p.drawPath(path);
}

// A plus sign in a green disc.
void PlusBadge(QPainter& p, const QRectF& r) {
  p.setPen(Pen(QColor(40, 120, 50), 1));
  p.setBrush(kGreen);
  p.drawEllipse(r);
  p.setPen(Pen(Qt::white, std::max(1.5, r.width() / 5)));
  const QPointF m = r.center();
  // Half the length of an arm; the round caps lengthen it a little but it stays within the disc.
  const double a = r.width() * 0.27;
  p.drawLine(m + QPointF(-a, 0), m + QPointF(a, 0));
  p.drawLine(m + QPointF(0, -a), m + QPointF(0, a));
}

// A "nothing" sign: a circle with a slash.
void Nothing(QPainter& p, const QRectF& r, const QColor& c) {
  const QRectF ring = r.adjusted(r.width() * 0.14, r.width() * 0.14, -r.width() * 0.14, -r.width() * 0.14);
  p.setPen(Pen(c, r.width() / 9));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(ring);
  // The slash ends 0.16 in from the corners of the ring's box. A circle crosses the diagonal at
  // about 0.146, so the ends meet the ring's stroke and do not stick out of it.
  p.drawLine(QPointF(ring.left() + ring.width() * 0.16, ring.top() + ring.height() * 0.16),
             QPointF(ring.right() - ring.width() * 0.16, ring.bottom() - ring.height() * 0.16));
}

// The action buttons' icons: 24 x 24 at x 0, and at x 24 the same greyed
// (the look while monitoring is off).
QImage ActionIcon(const Draw& draw) {
  QImage icon = Icon(24, draw);
  QImage img = Blank(48, 24);
  QPainter p(&img);
  p.drawImage(0, 0, icon);
  // The format without premultiplied alpha is needed for the loop below: it writes a grey of at
  // least 96 even where alpha is 0, which is not a valid premultiplied pixel, and it reads the
  // colours unscaled by alpha.
  QImage grey = icon.convertToFormat(QImage::Format_ARGB32);
  // Works on device pixels, taking its bounds from the image itself, so it does not depend on
  // g_scale.
  for (int y = 0; y < grey.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      // Halves the contrast and lifts it, giving 96 for black and 223 for white; the opacity falls
      // to two thirds, from 255 to 170.
      const int v = qGray(line[x]) / 2 + 96;
      line[x] = qRgba(v, v, v, qAlpha(line[x]) * 2 / 3);
    }
  }
  p.drawImage(24, 0, grey);
  return img;
}

// The history rows' buttons: 20 x 21 cells at x 0 (add and read), 20 (read)
// and 40 (insert into the tab); rows normal, pressed and hot.
QImage RowButtons() {
  QImage img = Blank(60, 63);
  QPainter p(&img);
  Smooth(p);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const QRectF cell(column * 20 + 0.5, row * 21 + 0.5, 19, 20);
      // The normal row has no ground, so the row behind the button shows through; pressed gets a
      // dark one and hot a light one.
      if (row > 0) {
        p.setPen(QPen(QColor(90, 90, 90, 120), 1));
        p.setBrush(row == 1 ? QColor(120, 116, 112, 110) : QColor(255, 255, 255, 150));
        p.drawRoundedRect(cell, 3, 3);
      }
      // The pressed glyph moves half a pixel right and down. In column 2 of that row it starts at
      // (43, 24.5) instead of (42.5, 24).
      const QRectF glyph(column * 20 + 2.5 + (row == 1 ? 0.5 : 0), row * 21 + 3 + (row == 1 ? 0.5 : 0), 15,
                         15);
      if (column == 0) {
        Document(p, QRectF(glyph.left() - 1, glyph.top(), 14, 14));
        Play(p, QRectF(glyph.left() + 6, glyph.top() + 6, 10, 10), QColor(50, 150, 60));
      } else if (column == 1) {
        Play(p, glyph, QColor(50, 150, 60));
      } else {
        Document(p, QRectF(glyph.left() + 2, glyph.top(), 14, 14));
        Arrow(p, QRectF(glyph.left() - 2, glyph.top() + 4, 11, 11), kBlue, false);
      }
    }
  }
  return img;
}

// The update dialog's picture: a box with the new version going into it.
QImage UpdatePicture() {
  QImage img = Blank(64, 64);
  QPainter p(&img);
  Smooth(p);
  QLinearGradient g(QPointF(0, 30), QPointF(0, 62));
  g.setColorAt(0, QColor(214, 170, 110));
  g.setColorAt(1, QColor(170, 120, 64));
  p.setPen(Pen(QColor(110, 74, 36), 1.5));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(8, 30, 48, 30), 3, 3);
  p.setBrush(QColor(236, 200, 150));
  QPainterPath lid;
  // Two flaps in one path, each left open along the box's upper edge: filling closes them, but the
  // pen does not, and the box's own outline is already there.
  lid.moveTo(8, 30);
  lid.lineTo(2, 22);
  lid.lineTo(26, 22);
  lid.lineTo(32, 30);
  lid.moveTo(56, 30);
  lid.lineTo(62, 22);
  lid.lineTo(38, 22);
  lid.lineTo(32, 30);
  p.drawPath(lid);
  p.setPen(Pen(QColor(110, 74, 36), 1));
  p.drawLine(QPointF(32, 30), QPointF(32, 60));
  // Drawn last so that it lies over the flaps. Its tip is at x 14 + 18 = 32 and y 0.8 * 36 = 28.8,
  // just above the box's edge at 30.
  Arrow(p, QRectF(14, 0, 36, 36), kGreen, true);
  return img;
}

// The pictures drawn at twice the pixels too: the bars' icons, the buttons
// bar, the sliders, the status bar's buttons and state square, the compact
// window's speaking indicator and the caption's mark.
std::map<int, QImage> ScreenPictures() {
  // Everything is drawn during the call, at the g_scale of that moment, and main calls this once
  // for each scale. A picture added here gets its "@2x" copy without further work, provided its
  // size comes from Blank.
  return {
      {218, Icon16([](QPainter& p, const QRectF& r) { Speaker(p, r, kWhite, 2); })},
      {219, Icon16([](QPainter& p, const QRectF& r) { Gauge(p, r, kWhite); })},
      {220, Icon16([](QPainter& p, const QRectF& r) { Head(p, r, kWhite); })},
      {571, Icon16([](QPainter& p, const QRectF& r) { Globe(p, r); })},
      {246, ButtonsBar()},
      {223, SliderSkin(15, 4, 12)},
      {224, SliderSkin(13, 2, 16)},
      {228, Icon16([](QPainter& p, const QRectF& r) { Arrows(p, r, kAmber); })},
      {247, TwoCells(
                18, 16, [](QPainter& p, const QRectF& r) { Mark(p, r, QColor(140, 140, 140)); },
                [](QPainter& p, const QRectF& r) { Mark(p, r, kAmber); })},
      {486, TwoCells(
                17, 16, [](QPainter& p, const QRectF& r) { Bubble(p, r, kWhite, false); },
                [](QPainter& p, const QRectF& r) { Bubble(p, r, kWhite, true); })},
      {229, StateIcons()},
      {386, IndicatorIcons()},
      {503, CaptionLogo()},
      {505, WordMark()},
  };
}

// The icons drawn at twice the pixels too: the document's, on the reading
// tabs.
std::map<int, QImage> ScreenIcons() {
  return {{547, Icon(16, [](QPainter& p, const QRectF& r) { Document(p, r); })}};
}

bool Save(const QImage& img, const QString& dir, int id, const QString& suffix = QString()) {
  const QString path = dir + QStringLiteral("/%1%2.png").arg(id).arg(suffix);
  if (img.save(path)) return true;
  std::fprintf(stderr, "window_pictures: cannot write %s\n", path.toUtf8().constData());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr char kUsage[] = "usage: window_pictures OUTPUT_FOLDER\n";
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  // The pictures are drawn on Qt's off-screen platform wherever the tool
  // runs: they never depend on a display, and none is needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  // Checked after the application is built, because QGuiApplication takes argc by reference and
  // removes the Qt options it knows.
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString png = root + QStringLiteral("/png"), icon = root + QStringLiteral("/icon");
  // mkpath also makes missing parent folders and accepts one that exists. Its result is not read;
  // a folder that could not be made shows up as failing Save calls.
  QDir().mkpath(png);
  QDir().mkpath(icon);
  std::map<int, QImage> pngs = ScreenPictures();
  // insert keeps the entry already present when an id occurs twice, so an id in both lists would
  // keep the ScreenPictures drawing without a message.
  pngs.insert({
      {216, Grip()},
      {255, Icon(11, [](QPainter& p, const QRectF& r) { Mark(p, r, kRed); })},
      {497, StatusPattern()},
      {541, Busy()},
      {559, Icon(32, [](QPainter& p, const QRectF& r) { Globe(p, r); })},
      {560, Icon(32,
                 [](QPainter& p, const QRectF& r) {
                   // The speak-to-file tasks: a document turned into sound.
                   Document(p, r.adjusted(0, 0, -r.width() * 0.3, -r.height() * 0.1));
                   p.setPen(Qt::NoPen);
                   p.setBrush(QColor(255, 244, 220));
                   // A light disc from 0.44 to the corner separates the waves from the page's
                   // lines; the waves' square, 0.5 to 0.94, has the same centre at 0.72.
                   p.drawEllipse(QRectF(r.left() + r.width() * 0.44, r.top() + r.height() * 0.44,
                                        r.width() * 0.56, r.height() * 0.56));
                   Waves(p,
                         QRectF(r.left() + r.width() * 0.5, r.top() + r.height() * 0.5, r.width() * 0.44,
                                r.height() * 0.44),
                         QColor(200, 130, 30));
                 })},
      {561, Icon(32, [](QPainter& p, const QRectF& r) { Clipboard(p, r); })},
      {562, Icon(32, [](QPainter& p, const QRectF& r) { Document(p, r); })},
      {563, Icon(32, [](QPainter& p, const QRectF& r) { Speaker(p, r, kBlue, 2); })},
      {564, Icon(32, [](QPainter& p, const QRectF& r) { Speaker(p, r, QColor(150, 150, 150), 0); })},
      {566, Icon(32, [](QPainter& p, const QRectF& r) { Bubble(p, r, kBlue, true); })},
      {567, Icon(32, [](QPainter& p, const QRectF& r) { Arrows(p, r, QColor(60, 150, 70)); })},
      {568, Icon(32, [](QPainter& p, const QRectF& r) { Bubble(p, r, kBlue, false); })},
      {570, Icon(32, [](QPainter& p, const QRectF& r) { Folder(p, r); })},
      {578, Icon(24, [](QPainter& p, const QRectF& r) { Document(p, r); })},
      {579, Icon(24, [](QPainter& p, const QRectF& r) { Play(p, r, QColor(60, 160, 70)); })},
      {580, Icon(24,
                 [](QPainter& p, const QRectF& r) {
                   // "Read panel": the panel's page with the read button's
                   // triangle over its lower right corner.
                   Document(p, r.adjusted(-r.width() * 0.08, 0, -r.width() * 0.2, 0));
                   Play(p,
                        QRectF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.42, r.width() * 0.58,
                               r.height() * 0.58),
                        QColor(60, 160, 70));
                 })},
      {581, Icon(24, [](QPainter& p, const QRectF& r) { Stop(p, r, kRed); })},
      {582,
       [] {
         // The popup's close button: 15 x 15 cells, rows normal, pressed, hot.
         QImage img = Blank(15, 45);
         QPainter p(&img);
         Smooth(p);
         // The row decides the ground alone: faint white, dark red, bright red. The cross is
         // measured from the cell's centre, (7.5, 7.5) in row 0 and (7.5, 22.5) in row 1.
         for (int row = 0; row < 3; ++row) {
           const QRectF cell(0.5, row * 15 + 0.5, 14, 14);
           p.setPen(QPen(QColor(255, 255, 255, 80), 1));
           p.setBrush(row == 2 ? QColor(206, 60, 46)
                               : (row == 1 ? QColor(130, 26, 18) : QColor(255, 255, 255, 30)));
           p.drawRoundedRect(cell, 2.5, 2.5);
           p.setPen(Pen(Qt::white, 1.4));
           const QPointF m = cell.center();
           p.drawLine(m + QPointF(-3, -3), m + QPointF(3, 3));
           p.drawLine(m + QPointF(3, -3), m + QPointF(-3, 3));
         }
         return img;
       }()},
      {428, ActionIcon([](QPainter& p, const QRectF& r) { Nothing(p, r, QColor(170, 60, 50)); })},
      {429, ActionIcon([](QPainter& p, const QRectF& r) { Speaker(p, r, kBlue, 2); })},
      {431, ActionIcon([](QPainter& p, const QRectF& r) {
         Document(p, r);
         PlusBadge(p, QRectF(r.left() + r.width() * 0.48, r.top() + r.height() * 0.48, r.width() * 0.5,
                             r.height() * 0.5));
       })},
      {436, UpdatePicture()},
      {477, RowButtons()},
      {435, Splash(true)},
      {502, Splash(false)},
  });
  bool ok = true;
  // Save stands before `&& ok` so that it still runs after an earlier failure: the remaining
  // pictures are written and each failure is reported.
  for (const auto& [id, img] : pngs) ok = Save(img, png, id) && ok;
  std::map<int, QImage> icons = ScreenIcons();
  // Icons go to their own folder, so their ids need to be unique among the icons only.
  icons.insert({
      {101, ProgramIcon(32)},
      {508, TrayFrame(1)},
      {537, TrayFrame(2)},
      {513, TrayFrame(3)},
      {516, TrayFrame(0)},
  });
  for (const auto& [id, img] : icons) ok = Save(img, icon, id) && ok;
  // The same drawings at twice the pixels.
  g_scale = 2;
  // The lists are built anew because the images in `pngs` and `icons` were drawn at the first
  // scale.
  for (const auto& [id, img] : ScreenPictures()) ok = Save(img, png, id, QStringLiteral("@2x")) && ok;
  for (const auto& [id, img] : ScreenIcons()) ok = Save(img, icon, id, QStringLiteral("@2x")) && ok;
  // 1 means at least one picture could not be written; a wrong number of arguments ends with 2
  // before anything is drawn.
  return ok ? 0 : 1;
}
