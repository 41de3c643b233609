// Draws the pictures of the control center's resource libraries as PNG files
// into a folder: the status signs, the download and package symbols, the
// voice flags and the window icon. Every picture is drawn here with
// QPainter; none is taken from anywhere else.
//
//   center_pictures OUTPUT_FOLDER
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/usage.h"

namespace {

// The signs and symbols are drawn with fixed coordinates for a 32 by 32 area; another size here
// would crop or pad them, not scale them.
constexpr int kSign = 32;  // status signs and symbols, square
constexpr int kFlagW = 24;
constexpr int kFlagH = 16;

// The round caps also shape single points: drawPoint with this pen gives a round dot as wide as
// the pen.
QPen Pen(const QColor& c, double w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

QImage Paint(int w, int h, const std::function<void(QPainter&)>& draw) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is cleared before anything is drawn. Each picture
  // gets its own painter, and no pen or brush carries over from one to the next.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  draw(p);
  return img;
}

void Disc(QPainter& p, const QColor& light, const QColor& dark) {
  // The light centre (12, 10) lies up and to the left of the disc's centre (16, 16). The farthest
  // point of the rim is about 21.2 away, so with radius 22 the dark colour is almost reached at
  // the lower right.
  QRadialGradient g(QPointF(12, 10), 22);
  g.setColorAt(0, light);
  g.setColorAt(1, dark);
  p.setPen(Pen(dark.darker(130), 1.2));
  p.setBrush(g);
  p.drawEllipse(QRectF(2, 2, 28, 28));
}

void OkSign(QPainter& p) {
  Disc(p, QColor(140, 220, 120), QColor(40, 140, 50));
  p.setPen(Pen(Qt::white, 3.6));
  QPainterPath tick;
  tick.moveTo(9, 16.5);
  tick.lineTo(14, 21.5);
  tick.lineTo(23, 10.5);
  // drawPath also fills the open tick with the current brush. That is still the disc's gradient at
  // the same place, so the filling does not show.
  p.drawPath(tick);
}

void WarningSign(QPainter& p) {
  QPainterPath tri;
  tri.moveTo(16, 2.5);
  tri.lineTo(30, 28.5);
  tri.lineTo(2, 28.5);
  tri.closeSubpath();
  QLinearGradient g(0, 2, 0, 29);
  g.setColorAt(0, QColor(255, 226, 110));
  g.setColorAt(1, QColor(236, 168, 20));
  p.setPen(Pen(QColor(160, 110, 10), 1.4));
  p.setBrush(g);
  p.drawPath(tri);
  p.setPen(Pen(QColor(60, 40, 0), 3.2));
  // With its round caps the 3.2 wide stroke reaches from 9.4 to 21.1, and the dot below covers
  // 22.9 to 26.1, which leaves a clear gap between them.
  p.drawLine(QPointF(16, 11), QPointF(16, 19.5));
  p.drawPoint(QPointF(16, 24.5));
}

void AbortSign(QPainter& p) {
  Disc(p, QColor(250, 130, 120), QColor(180, 30, 30));
  p.setPen(Pen(Qt::white, 3.6));
  p.drawLine(QPointF(11, 11), QPointF(21, 21));
  p.drawLine(QPointF(21, 11), QPointF(11, 21));
}

void HourGlass(QPainter& p) {
  const QColor wood(120, 80, 40);
  p.setPen(Qt::NoPen);
  p.setBrush(wood);
  p.drawRoundedRect(QRectF(6, 2, 20, 3.5), 1.5, 1.5);
  p.drawRoundedRect(QRectF(6, 26.5, 20, 3.5), 1.5, 1.5);
  QPainterPath glass;
  glass.moveTo(9, 5.5);
  glass.lineTo(23, 5.5);
  // The two sides curve in to a neck 3 wide, from 14.5 to 17.5 at half height, and the last curve
  // ends on the starting point, so the outline closes itself.
  glass.cubicTo(23, 12, 17.5, 14, 17.5, 16);
  glass.cubicTo(17.5, 18, 23, 20, 23, 26.5);
  glass.lineTo(9, 26.5);
  glass.cubicTo(9, 20, 14.5, 18, 14.5, 16);
  glass.cubicTo(14.5, 14, 9, 12, 9, 5.5);
  p.setPen(Pen(QColor(90, 120, 160), 1.2));
  p.setBrush(QColor(220, 235, 250, 200));
  p.drawPath(glass);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(226, 186, 90));
  QPainterPath top;
  top.moveTo(11, 9);
  top.lineTo(21, 9);
  top.lineTo(16, 15);
  top.closeSubpath();
  p.drawPath(top);
  QPainterPath heap;
  heap.moveTo(10.5, 26);
  // The control point (16, 19) is not on the curve: the heap's top is halfway to it, at y = 22.5.
  heap.quadTo(16, 19, 21.5, 26);
  heap.closeSubpath();
  p.drawPath(heap);
}

void DownloadSymbol(QPainter& p) {
  // A globe with an arrow coming down out of it.
  p.setPen(Pen(QColor(40, 90, 160), 1.4));
  p.setBrush(QColor(150, 200, 245));
  p.drawEllipse(QRectF(3, 2, 20, 20));
  // Without a brush the inner ellipse and the line stay mere outlines on the globe.
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(9, 2, 8, 20));
  p.drawLine(QPointF(3, 12), QPointF(23, 12));
  QPainterPath arrow;
  arrow.moveTo(20, 13);
  arrow.lineTo(26, 13);
  arrow.lineTo(26, 21);
  arrow.lineTo(30, 21);
  arrow.lineTo(23, 30);
  arrow.lineTo(16, 21);
  arrow.lineTo(20, 21);
  arrow.closeSubpath();
  p.setPen(Pen(QColor(20, 100, 30), 1.2));
  p.setBrush(QColor(70, 180, 70));
  // Drawn last, because the arrow has to cover the globe's lower right part.
  p.drawPath(arrow);
}

void PackageSymbol(QPainter& p) {
  // A box seen from a corner, with a band across its lid.
  const QPointF top(16, 3), left(3, 9), right(29, 9), mid(16, 15);
  const QPointF bl(3, 23), br(29, 23), bottom(16, 29);
  p.setPen(Pen(QColor(110, 70, 30), 1.2));
  p.setBrush(QColor(230, 190, 130));
  p.drawPolygon(QPolygonF({top, right, mid, left}));
  p.setBrush(QColor(205, 160, 95));
  p.drawPolygon(QPolygonF({left, mid, bottom, bl}));
  p.setBrush(QColor(180, 135, 75));
  p.drawPolygon(QPolygonF({mid, right, br, bottom}));
  p.setPen(Pen(QColor(170, 40, 40), 2.4));
  // The band joins the middles of edges: (9.5, 6) halves top to left, (22.5, 12) halves mid to
  // right, and (22.5, 26) halves bottom to br. Moving a corner means moving these points too.
  p.drawLine(QPointF(9.5, 6), QPointF(22.5, 12));
  p.drawLine(QPointF(22.5, 12), QPointF(22.5, 26));
}

// The tick of a ticked check box: white on nothing, drawn over the box's own colour.
void CheckMark(QPainter& p) {
  p.setPen(Pen(Qt::white, 4.5));
  p.drawPolyline(QPolygonF({QPointF(7, 17), QPointF(13, 23), QPointF(25, 9)}));
}

// The check boxes of a list of check marks: an empty box, a ticked one and one whose items are
// partly ticked (a bar), told apart by their marks alone, not only by their colours.
void CheckBox(QPainter& p, const QColor& fill) {
  p.setPen(Pen(QColor(80, 96, 128), 2.5));
  p.setBrush(fill);
  // The 2.5 wide outline reaches 1.25 beyond the rectangle, from 1.25 to 30.75, and so still fits
  // the picture.
  p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 5, 5);
}

void CheckBoxOff(QPainter& p) { CheckBox(p, Qt::white); }

void CheckBoxOn(QPainter& p) {
  CheckBox(p, QColor(47, 111, 196));
  p.setPen(Pen(Qt::white, 4.5));
  p.drawPolyline(QPolygonF({QPointF(8, 16.5), QPointF(13.5, 22), QPointF(24, 10)}));
}

void CheckBoxMixed(QPainter& p) {
  CheckBox(p, Qt::white);
  p.setPen(Pen(QColor(47, 111, 196), 5));
  // The round caps add 2.5 at each end, so the bar reaches from 6.5 to 25.5.
  p.drawLine(QPointF(9, 16), QPointF(23, 16));
}

// Splits the flag's area into equal bands, from the left or from the top. Dividing as double lets
// bands of broken width meet without gaps: 13 stripes on a height of 16 are about 1.23 each.
// Leaves the painter without a pen.
void Stripes(QPainter& p, const std::vector<QColor>& colours, bool vertical) {
  const int n = static_cast<int>(colours.size());
  for (int i = 0; i < n; ++i) {
    p.setPen(Qt::NoPen);
    p.setBrush(colours[i]);
    if (vertical) {
      p.drawRect(QRectF(kFlagW * i / double(n), 0, kFlagW / double(n), kFlagH));
    } else {
      p.drawRect(QRectF(0, kFlagH * i / double(n), kFlagW, kFlagH / double(n)));
    }
  }
}

// Shifted by half a pixel, the 1 wide line covers exactly the outermost pixels. It is half
// transparent and darkens the colours below, so it has to be drawn after them.
void Frame(QPainter& p) {
  p.setPen(Pen(QColor(0, 0, 0, 90), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, kFlagW - 1, kFlagH - 1));
}

void FlagPl(QPainter& p) {
  Stripes(p, {Qt::white, QColor(220, 20, 60)}, false);
  Frame(p);
}

void FlagRo(QPainter& p) {
  Stripes(p, {QColor(0, 43, 127), QColor(252, 209, 22), QColor(206, 17, 38)}, true);
  Frame(p);
}

void FlagUs(QPainter& p) {
  const QColor red(178, 34, 52), blue(60, 59, 110);
  std::vector<QColor> stripes;
  // Even stripes are red, so the first and the last of the 13 both are.
  for (int i = 0; i < 13; ++i) stripes.push_back(i % 2 ? QColor(Qt::white) : red);
  Stripes(p, stripes, false);
  p.setBrush(blue);
  // Seven stripes high, about 8.6, so the field ends where a stripe does. No pen is set here, as
  // Stripes has cleared it.
  p.drawRect(QRectF(0, 0, 10, kFlagH * 7 / 13.0));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  for (int row = 0; row < 4; ++row) {
    // The last dot is centred at (8.4, 7.3) with radius 0.45, which keeps all 16 inside the 10 by
    // 8.6 field.
    for (int col = 0; col < 4; ++col) p.drawEllipse(QPointF(1.5 + col * 2.3, 1.3 + row * 2.0), 0.45, 0.45);
  }
  Frame(p);
}

void FlagUk(QPainter& p) {
  const QColor blue(1, 33, 105), red(200, 16, 46);
  p.fillRect(QRectF(0, 0, kFlagW, kFlagH), blue);
  p.setPen(Pen(Qt::white, 3.2));
  p.drawLine(QPointF(0, 0), QPointF(kFlagW, kFlagH));
  p.drawLine(QPointF(kFlagW, 0), QPointF(0, kFlagH));
  p.setPen(Pen(red, 1.1));
  p.drawLine(QPointF(0, 0), QPointF(kFlagW, kFlagH));
  p.drawLine(QPointF(kFlagW, 0), QPointF(0, kFlagH));
  p.setPen(QPen(Qt::white, 5));
  p.drawLine(QPointF(kFlagW / 2.0, 0), QPointF(kFlagW / 2.0, kFlagH));
  p.drawLine(QPointF(0, kFlagH / 2.0), QPointF(kFlagW, kFlagH / 2.0));
  p.setPen(QPen(red, 3));
  p.drawLine(QPointF(kFlagW / 2.0, 0), QPointF(kFlagW / 2.0, kFlagH));
  p.drawLine(QPointF(0, kFlagH / 2.0), QPointF(kFlagW, kFlagH / 2.0));
  Frame(p);
}

void FlagJp(QPainter& p) {
  p.fillRect(QRectF(0, 0, kFlagW, kFlagH), Qt::white);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(188, 0, 45));
  // The diameter of 9.6 is three fifths of the flag's height.
  p.drawEllipse(QPointF(kFlagW / 2.0, kFlagH / 2.0), 4.8, 4.8);
  Frame(p);
}

// The window icon: a speech balloon with sound waves, on a blue tile.
void KalemoIcon(QPainter& p) {
  QLinearGradient g(0, 0, 0, 32);
  g.setColorAt(0, QColor(80, 150, 230));
  g.setColorAt(1, QColor(30, 80, 170));
  p.setPen(Pen(QColor(20, 60, 130), 1));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  QPainterPath balloon;
  balloon.addRoundedRect(QRectF(5, 7, 15, 12), 4, 4);
  balloon.moveTo(8, 18);
  balloon.lineTo(7, 25);
  balloon.lineTo(13, 18.5);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(balloon.simplified());
  p.setPen(Pen(Qt::white, 1.8));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, hence the 16. From -50 degrees over 100
  // degrees the arcs open evenly about the right-hand direction, and both are centred at y = 13
  // like the balloon's body.
  p.drawArc(QRectF(17, 8, 8, 10), -50 * 16, 100 * 16);
  p.drawArc(QRectF(17, 5, 12, 16), -50 * 16, 100 * 16);
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt is started, so the help text needs no platform plugin.
  if (plat::AsksForHelp(argc, argv)) {
    std::printf(
        "usage: center_pictures OUTPUT_FOLDER\n"
        "Draws the control center's pictures (status signs, symbols, flags, icons) as PNG files into\n"
        "OUTPUT_FOLDER, from which the build makes the resource libraries.\n");
    return 0;
  }
  // The pictures are drawn on Qt's off-screen platform wherever the tool
  // runs: they never depend on a display, and none is needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  // Checked after the application is made, because Qt removes the options it knows from argc and
  // argv. A wrong call returns 2, a folder or file that cannot be written 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: center_pictures OUTPUT_FOLDER\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // Makes missing parent folders too, and succeeds when the folder is already there.
  if (!out.mkpath(".")) {
    std::fprintf(stderr, "center_pictures: cannot make %s\n", argv[1]);
    return 1;
  }
  struct Picture {
    const char* name;
    int w, h;
    void (*draw)(QPainter&);
  };
  // Each name becomes the file name, so "FLAG-PL" is written as FLAG-PL.png. A new picture needs
  // only its drawing function and a row here.
  const Picture pictures[] = {
      {"OkSign", kSign, kSign, OkSign},
      {"WarningSign", kSign, kSign, WarningSign},
      {"AbortSign", kSign, kSign, AbortSign},
      {"HourGlass", kSign, kSign, HourGlass},
      {"DownloadFromInternetSymbol", kSign, kSign, DownloadSymbol},
      {"PackageSymbol", kSign, kSign, PackageSymbol},
      {"FLAG-PL", kFlagW, kFlagH, FlagPl},
      {"FLAG-US", kFlagW, kFlagH, FlagUs},
      {"FLAG-RO", kFlagW, kFlagH, FlagRo},
      {"FLAG-UK", kFlagW, kFlagH, FlagUk},
      {"FLAG-JP", kFlagW, kFlagH, FlagJp},
      {"KalemoIcon", kSign, kSign, KalemoIcon},
      {"CheckMark", kSign, kSign, CheckMark},
      {"CheckBoxOff", kSign, kSign, CheckBoxOff},
      {"CheckBoxOn", kSign, kSign, CheckBoxOn},
      {"CheckBoxMixed", kSign, kSign, CheckBoxMixed},
  };
  for (const Picture& pic : pictures) {
    const QString file = out.filePath(QString::fromLatin1(pic.name) + ".png");
    // The first failure ends the run; pictures written before it stay in the folder.
    if (!Paint(pic.w, pic.h, pic.draw).save(file, "PNG")) {
      std::fprintf(stderr, "center_pictures: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
