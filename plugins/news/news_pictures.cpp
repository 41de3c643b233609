// The plug-in's own picture and the decoding of site icons.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "plugins/news/news_window.h"

namespace radozo {

QImage NewsIcon(int size) {
  // A rounded orange square with a dot and two arcs: a feed's signal.
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels; without this the corners outside the rounded square would
  // show garbage.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Each measure below is a fraction of the size, so the picture keeps its shape at 16 and at 32
  // pixels.
  const qreal s = size;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(232, 120, 30));
  p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.2, s * 0.2);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(s * 0.28, s * 0.72), s * 0.09, s * 0.09);
  QPen pen(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  for (qreal r : {0.3, 0.5}) {
    // Both arcs are centred on the dot. At size 32 and r 0.3 the centre is (8.96, 23.04) and the
    // radius 9.6.
    const QRectF box(s * 0.28 - s * r, s * 0.72 - s * r, 2 * s * r, 2 * s * r);
    // Qt counts angles in sixteenths of a degree, so this is the upper right quarter.
    p.drawArc(box, 0, 90 * 16);
  }
  return image;
}

const std::string& NewsIconPng() {
  // Encoded at the first call and kept, so the returned reference stays valid for later callers.
  static const std::string png = [] {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    NewsIcon(32).save(&buffer, "PNG");
    return std::string(bytes.constData(), size_t(bytes.size()));
  }();
  return png;
}

bool DecodeIcon(std::string_view bytes, std::string* png) {
  QByteArray data(bytes.data(), qsizetype(bytes.size()));
  QBuffer in(&data);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in);
  const QByteArray format = reader.format();
  // The format is the one the reader detects in the data; anything but these three is refused
  // before a decode.
  if (format != "ico" && format != "png" && format != "bmp") return false;
  QImage image = reader.read();
  if (image.isNull()) return false;
  // Stretched to the square even when the picture is not one, as the list draws icons at 16 by 16.
  image = image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  // On failure the function leaves before *png is assigned, so the caller's string keeps its old
  // value.
  if (!image.save(&buffer, "PNG")) return false;
  *png = std::string(out.constData(), size_t(out.size()));
  return true;
}

}  // namespace radozo
