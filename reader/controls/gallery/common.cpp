/*
 * Turns live widgets into framed pictures. GrabShown shows a window, lets Settle run the event
 * loop so it is laid out and painted, grabs and hides it, then has OnBackdrop draw the picture
 * over a vertical gradient.
 */
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include "reader/controls/gallery/gallery.h"

namespace gallery {

QImage OnBackdrop(const QImage& picture, int margin) {
  QImage out(picture.width() + 2 * margin, picture.height() + 2 * margin,
             QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  QLinearGradient g(0, 0, 0, out.height());
  g.setColorAt(0, QColor(222, 228, 236));
  g.setColorAt(1, QColor(196, 204, 216));
  p.fillRect(out.rect(), g);
  p.drawImage(margin, margin, picture);
  return out;
}

QImage GrabShown(QWidget& window) {
  window.show();
  Settle();
  const QImage image = window.grab().toImage();
  window.hide();
  return OnBackdrop(image);
}

void Settle() {
  // Several passes, because handling one event can post others, such as a repaint after a layout.
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

}  // namespace gallery
