// Draws the clock plug-in's pictures and writes them, PNG-encoded, as a C++
// source of byte arrays that is compiled into the plug-in: the window icon
// (3031), the tool buttons' strip (3029: add, delete, edit, tick, refresh and
// cross, in colour and then greyed), the categories' state pictures (3136 an
// at sign, 3137 a house, 3138 a disk, 3139 a warning triangle) and the tasks'
// type pictures (3142 a lightning bolt, 3143 an alarm clock, 3144 two
// circling arrows). Every picture is drawn here with QPainter.
//
//   chronotal_pictures OUTPUT.cpp
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include "platform/usage.h"

namespace {

QImage Blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage starts with undefined pixels, so without the fill the unpainted parts would show
  // garbage.
  img.fill(Qt::transparent);
  return img;
}

QPen Pen(const QColor& c, double w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

QImage Draw(int w, int h, const std::function<void(QPainter&)>& paint) {
  QImage img = Blank(w, h);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  paint(p);
  return img;
}

// Works on a copy in the non-premultiplied format, so the colour channels can be read without the
// alpha mixed into them. Brightness is squeezed into 120 to 210 and alpha cut to six tenths, which
// leaves transparent pixels transparent.
QImage Greyed(const QImage& src) {
  QImage out = src.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb px = line[x];
      // The weights 30, 59 and 11 add up to 100, so the weighted sum is a brightness of 0 to 255,
      // scaled to 0 to 90. For kGreen (46, 150, 62) the sum is 10912, which gives 109, then 38,
      // and g = 158. The integer divisions depend on this order.
      const int g = 120 + (qRed(px) * 30 + qGreen(px) * 59 + qBlue(px) * 11) / 100 * 90 / 255;
      line[x] = qRgba(g, g, g, qAlpha(px) * 6 / 10);
    }
  }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

const QColor kInk(45, 52, 66);
const QColor kGreen(46, 150, 62);
const QColor kRed(205, 48, 44);
const QColor kBlue(44, 104, 196);

void Plus(QPainter& p) {
  p.setPen(Pen(kGreen.darker(130), 1));
  p.setBrush(kGreen);
  QPainterPath cross;
  // The coordinates end in .5 because a pen 1 wide centred on 2.5 covers exactly the pixel from 2
  // to 3, which keeps the edges sharp under antialiasing.
  cross.addRect(6.5, 2.5, 3, 11);
  cross.addRect(2.5, 6.5, 11, 3);
  // The two bars overlap. Without simplified() the path's default odd-even fill would leave the
  // crossing hollow and the inner edges would be stroked.
  p.drawPath(cross.simplified());
}
void Minus(QPainter& p) {
  p.setPen(Pen(kRed.darker(130), 1));
  p.setBrush(kRed);
  p.drawRoundedRect(QRectF(2.5, 6.5, 11, 3), 1, 1);
}
void PenOnSheet(QPainter& p) {
  p.setPen(Pen(QColor(120, 128, 140), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(1.5, 2.5, 9, 12));
  p.setPen(Pen(QColor(170, 176, 186), 1));
  for (double y : {5.5, 8.0, 10.5}) p.drawLine(QPointF(3.5, y), QPointF(8.5, y));
  p.setPen(Pen(kInk, 1));
  p.setBrush(QColor(236, 176, 48));
  QPolygonF pencil;
  pencil << QPointF(7, 12) << QPointF(13.5, 5.5) << QPointF(15, 7) << QPointF(8.5, 13.5);
  p.drawPolygon(pencil);
  p.setBrush(kInk);
  QPolygonF tip;
  tip << QPointF(7, 12) << QPointF(8.5, 13.5) << QPointF(6.3, 14.2);
  p.drawPolygon(tip);
}
void Tick(QPainter& p) {
  p.setPen(Pen(kGreen, 2.6));
  p.drawPolyline(QPolygonF() << QPointF(3, 8.5) << QPointF(6.5, 12) << QPointF(13, 4));
}
void Refresh(QPainter& p) {
  p.setPen(Pen(kBlue, 2));
  p.setBrush(Qt::NoBrush);
  // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
  // from 60 to 330 degrees and leaves a quarter open on the right; the head sits at the 60 degree
  // end.
  p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 270 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  QPolygonF head;
  head << QPointF(10.5, 1.5) << QPointF(14.5, 4.5) << QPointF(9.5, 6.5);
  p.drawPolygon(head);
}
void Cross(QPainter& p) {
  p.setPen(Pen(kRed, 2.6));
  p.drawLine(QPointF(4, 4), QPointF(12, 12));
  p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

// Cell i lies in colour at x = 16 * i and greyed six cells further on: Tick, index 3, is at 48 and
// again at 144. The position in the list is what identifies a button's picture.
QImage ToolStrip() {
  const std::vector<std::function<void(QPainter&)>> cells = {Plus, Minus, PenOnSheet, Tick, Refresh, Cross};
  // The width of 12 cells is twice the number of pictures listed above; another picture needs two
  // more cells here or the last greyed ones fall outside the strip.
  QImage strip = Blank(16 * 12, 16);
  QPainter p(&strip);
  for (size_t i = 0; i < cells.size(); ++i) {
    const QImage cell = Draw(16, 16, cells[i]);
    p.drawImage(int(i) * 16, 0, cell);
    p.drawImage(int(i + cells.size()) * 16, 0, Greyed(cell));
  }
  return strip;
}

QImage House() {
  return Draw(16, 16, [](QPainter& p) {
    p.setPen(Pen(kBlue.darker(140), 1));
    p.setBrush(kBlue);
    QPolygonF roof;
    roof << QPointF(1.5, 8) << QPointF(8, 1.5) << QPointF(14.5, 8);
    p.drawPolygon(roof);
    p.setBrush(QColor(120, 166, 232));
    p.drawRect(QRectF(3.5, 8, 9, 6.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 10, 3, 4.5));
  });
}
QImage AtSign() {
  return Draw(16, 16, [](QPainter& p) {
    p.setPen(Pen(kRed, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
    QPainterPath path;
    path.moveTo(10.5, 6);
    path.lineTo(10.5, 10);
    path.cubicTo(10.5, 12, 14, 12, 14.2, 8.5);
    // arcTo takes whole degrees, unlike drawArc, and first joins the current point to the arc's
    // start at (14.5, 8) with a line. The sweep of 300 degrees leaves the ring open at the lower
    // right.
    path.arcTo(QRectF(1.5, 1.5, 13, 13), 0, 300);
    p.drawPath(path);
  });
}
QImage Floppy() {
  return Draw(16, 16, [](QPainter& p) {
    p.setPen(Pen(QColor(40, 48, 70), 1));
    p.setBrush(QColor(70, 86, 128));
    QPolygonF body;
    body << QPointF(1.5, 1.5) << QPointF(12.5, 1.5) << QPointF(14.5, 3.5) << QPointF(14.5, 14.5)
         << QPointF(1.5, 14.5);
    p.drawPolygon(body);
    p.setBrush(QColor(220, 224, 232));
    p.drawRect(QRectF(4, 1.5, 7, 4.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 8.5, 9, 6));
    p.setPen(Pen(QColor(160, 166, 180), 1));
    p.drawLine(QPointF(5, 10.5), QPointF(11, 10.5));
    p.drawLine(QPointF(5, 12.5), QPointF(11, 12.5));
  });
}
QImage Warning() {
  return Draw(16, 16, [](QPainter& p) {
    p.setPen(Pen(QColor(150, 110, 0), 1));
    p.setBrush(QColor(250, 204, 40));
    QPolygonF t;
    t << QPointF(8, 1) << QPointF(15.2, 14.5) << QPointF(0.8, 14.5);
    p.drawPolygon(t);
    p.setPen(Pen(kInk, 2));
    p.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
    // With the round-capped pen 2 wide, a single point comes out as a dot 2 across.
    p.drawPoint(QPointF(8, 12.2));
  });
}
QImage Lightning() {
  return Draw(12, 13, [](QPainter& p) {
    p.setPen(Pen(QColor(170, 120, 0), 0.8));
    p.setBrush(QColor(255, 200, 30));
    QPolygonF bolt;
    bolt << QPointF(7.5, 0.5) << QPointF(1.5, 7.5) << QPointF(5.5, 7.5) << QPointF(3.5, 12.5)
         << QPointF(10.5, 5) << QPointF(6.5, 5) << QPointF(9, 0.5);
    p.drawPolygon(bolt);
  });
}
QImage AlarmClock() {
  return Draw(13, 13, [](QPainter& p) {
    p.setPen(Pen(kInk, 1));
    p.setBrush(kRed);
    p.drawEllipse(QRectF(0.5, 0.5, 4, 4));
    p.drawEllipse(QRectF(8.5, 0.5, 4, 4));
    p.setBrush(Qt::white);
    // The white face is painted after the two red bells, so it covers their inner parts.
    p.drawEllipse(QRectF(1.5, 2, 10, 10));
    p.drawLine(QPointF(6.5, 7), QPointF(6.5, 4));
    p.drawLine(QPointF(6.5, 7), QPointF(8.5, 8.5));
  });
}
QImage CirclingArrows() {
  return Draw(12, 13, [](QPainter& p) {
    p.setPen(Pen(kGreen, 1.6));
    p.setBrush(Qt::NoBrush);
    // The two arcs are half a turn apart and sweep 150 degrees each, from 20 to 170 and from 200
    // to 350. That leaves gaps of 30 degrees at the left and right, where the arrowheads go.
    p.drawArc(QRectF(1.5, 2, 9, 9), 20 * 16, 150 * 16);
    p.drawArc(QRectF(1.5, 2, 9, 9), 200 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    QPolygonF a, b;
    a << QPointF(0, 6) << QPointF(3.5, 6) << QPointF(1.7, 9);
    b << QPointF(12, 7) << QPointF(8.5, 7) << QPointF(10.3, 4);
    p.drawPolygon(a);
    p.drawPolygon(b);
  });
}
// The plug-in's icon: a clock face with a bell on top.
QImage ClockIcon(int size) {
  return Draw(size, size, [size](QPainter& p) {
    // All coordinates below are on a 48 by 48 grid; the scale fits them and the pen widths to the
    // size asked for.
    p.scale(size / 48.0, size / 48.0);
    p.setPen(Pen(QColor(30, 60, 120), 2));
    p.setBrush(QColor(250, 196, 40));
    // The bell is the upper half of an ellipse, with its flat edge at y = 8, level with the top of
    // the face drawn after it.
    p.drawPie(QRectF(16, 1, 16, 14), 0, 180 * 16);
    QRadialGradient face(QPointF(22, 24), 24);
    face.setColorAt(0, Qt::white);
    face.setColorAt(1, QColor(208, 222, 244));
    p.setBrush(face);
    p.setPen(Pen(QColor(44, 90, 170), 3.5));
    p.drawEllipse(QRectF(5, 8, 38, 38));
    p.setPen(Pen(kInk, 1.5));
    for (int i = 0; i < 12; ++i) {
      // The angle grows clockwise from twelve o'clock, since x uses the sine and y, which points
      // down, subtracts the cosine. For i = 3 the mark runs from (39, 27) to (41, 27), at three
      // o'clock.
      const double a = i * M_PI / 6;
      p.drawLine(QPointF(24 + 15 * std::sin(a), 27 - 15 * std::cos(a)),
                 QPointF(24 + 17 * std::sin(a), 27 - 17 * std::cos(a)));
    }
    p.setPen(Pen(kInk, 3));
    p.drawLine(QPointF(24, 27), QPointF(24, 16));
    p.setPen(Pen(kRed, 2.2));
    p.drawLine(QPointF(24, 27), QPointF(32, 31));
  });
}

QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr char kUsage[] = "usage: chronotal_pictures OUTPUT.cpp\n";
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The pictures are drawn on Qt's off-screen platform wherever the tool
  // runs: they never depend on a display, and none is needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt reads the platform variable while the application object is built, so it has to be set
  // before this line.
  QGuiApplication app(argc, argv);
  // Each id also names its array in the output (kPng3029), so ids must be unique. Their order is
  // free, as the generated lookup compares ids one by one.
  const std::vector<std::pair<int, QImage>> pictures = {
      {3029, ToolStrip()}, {3031, ClockIcon(48)}, {3136, AtSign()},
      {3137, House()},     {3138, Floppy()},      {3139, Warning()},
      {3142, Lightning()}, {3143, AlarmClock()},  {3144, CirclingArrows()}};
  std::string out =
      "// Written by chronotal_pictures at build time: the clock plug-in's pictures as PNG bytes.\n"
      "#include \"plugins/clock/clock_pictures.h\"\n\nnamespace chronotal {\n\nnamespace {\n\n";
  for (const auto& [id, image] : pictures) {
    const QByteArray png = Png(image);
    out += "const unsigned char kPng" + std::to_string(id) + "[] = {";
    for (int i = 0; i < png.size(); ++i) {
      if (i % 24 == 0) out += "\n   ";
      // Without the cast a byte above 127 would print as negative where char is signed, and a
      // negative value does not compile in an unsigned char array. A PNG's first byte, 137, would
      // already become -119.
      out += " " + std::to_string(static_cast<unsigned char>(png[i])) + ",";
    }
    out += "\n};\n";
  }
  out += "\nconst PictureEntry kPictures[] = {\n";
  // The table is written after the arrays because it names them, and sizeof gives a length only
  // while they are arrays.
  for (const auto& [id, image] : pictures)
    out += "    {" + std::to_string(id) + ", {kPng" + std::to_string(id) + ", sizeof kPng" +
           std::to_string(id) + "}},\n";
  out +=
      "};\n\n}  // namespace\n\nconst PluginIcon* ClockPicture(int id) {\n"
      "  for (const PictureEntry& e : kPictures)\n    if (e.id == id) return &e.icon;\n  return "
      "nullptr;\n}\n\n"
      "}  // namespace chronotal\n";
  FILE* f = std::fopen(argv[1], "wb");
  // Closing is part of the test because buffered bytes may reach the disk only then, so a full
  // disk can show up this late.
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "chronotal_pictures: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
