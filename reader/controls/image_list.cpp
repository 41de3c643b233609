/*
 * Keeps pictures ready to paint: each is converted and scaled when it enters the list, so drawing
 * needs no further fitting. An index is a position in the vector; Replace keeps it valid, while
 * Create and Clear drop all the pictures.
 */
#include "reader/controls/image_list.h"

// A rejected size leaves the list untouched; an accepted one empties it, since the old pictures
// were fitted to the old size.
bool CImageList::Create(int cx, int cy) {
  if (cx <= 0 || cy <= 0) return false;
  cx_ = cx;
  cy_ = cy;
  images_.clear();
  return true;
}

namespace {

// The picture in the list's format at the list's logical size, keeping its
// pixel density: a sharp drawing (ratio 2) keeps its twice as many pixels.
QImage Fitted(const QImage& image, int cx, int cy, Qt::TransformationMode mode) {
  const qreal ratio = image.devicePixelRatio();
  QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // In a 16 x 16 list a ratio 2 picture needs 32 x 32 pixels, and one that has them is not
  // resampled.
  const int w = qRound(cx * ratio), h = qRound(cy * ratio);
  if (img.width() != w || img.height() != h) {
    img = img.scaled(w, h, Qt::IgnoreAspectRatio, mode);
    img.setDevicePixelRatio(ratio);
  }
  return img;
}

}  // namespace

int CImageList::Add(const QImage& image) {
  if (image.isNull()) return -1;
  images_.push_back(Fitted(image, cx_, cy_, Qt::SmoothTransformation));
  return static_cast<int>(images_.size()) - 1;
}

int CImageList::AddStrip(const QImage& strip) {
  // The cells are of the list's logical size, in the strip's pixels.
  const qreal ratio = strip.devicePixelRatio();
  const int w = qRound(cx_ * ratio), h = std::min(qRound(cy_ * ratio), strip.height());
  int first = -1;
  // A 40-pixel strip with 16-pixel cells yields cells at 0 and 16; the last 8 pixels are ignored.
  // With no whole cell the result is -1.
  for (int x = 0; x + w <= strip.width(); x += w) {
    QImage cell = strip.copy(x, 0, w, h);
    // Fitted reads this ratio; at 1 it would shrink a 32-pixel cell to 16.
    cell.setDevicePixelRatio(ratio);
    const int i = Add(cell);
    if (first < 0) first = i;
  }
  return first;
}

bool CImageList::Replace(int index, const QImage& image) {
  if (index < 0 || index >= GetImageCount() || image.isNull()) return false;
  images_[static_cast<size_t>(index)] = QImage();
  images_[static_cast<size_t>(index)] = Fitted(image, cx_, cy_, Qt::FastTransformation);
  return true;
}

// The reference points into the vector, so adding pictures may invalidate it.
const QImage& CImageList::Image(int index) const {
  static const QImage none;
  if (index < 0 || index >= GetImageCount()) return none;
  return images_[static_cast<size_t>(index)];
}

bool CImageList::Draw(QPainter& p, int index, ctl::Point at, bool blend25) const {
  const QImage& img = Image(index);
  if (img.isNull()) return false;
  p.save();
  // Halves the painter's current opacity instead of replacing it, so 0.4 becomes 0.2.
  if (blend25) p.setOpacity(p.opacity() * 0.5);
  p.drawImage(QPoint(at.x, at.y), img);
  p.restore();
  return true;
}
