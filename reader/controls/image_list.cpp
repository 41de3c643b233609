#include "reader/controls/image_list.h"

bool CImageList::Create(int cx, int cy) {
  if (cx <= 0 || cy <= 0) return false;
  cx_ = cx;
  cy_ = cy;
  images_.clear();
  return true;
}

int CImageList::Add(const QImage& image) {
  if (image.isNull()) return -1;
  QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (img.width() != cx_ || img.height() != cy_)
    img = img.scaled(cx_, cy_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  images_.push_back(img);
  return static_cast<int>(images_.size()) - 1;
}

int CImageList::AddStrip(const QImage& strip) {
  int first = -1;
  for (int x = 0; x + cx_ <= strip.width(); x += cx_) {
    const int i = Add(strip.copy(x, 0, cx_, std::min(cy_, strip.height())));
    if (first < 0) first = i;
  }
  return first;
}

bool CImageList::Replace(int index, const QImage& image) {
  if (index < 0 || index >= GetImageCount() || image.isNull()) return false;
  images_[static_cast<size_t>(index)] = QImage();
  QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (img.width() != cx_ || img.height() != cy_) img = img.scaled(cx_, cy_);
  images_[static_cast<size_t>(index)] = img;
  return true;
}

const QImage& CImageList::Image(int index) const {
  static const QImage none;
  if (index < 0 || index >= GetImageCount()) return none;
  return images_[static_cast<size_t>(index)];
}

bool CImageList::Draw(QPainter& p, int index, ctl::Point at, bool blend25) const {
  const QImage& img = Image(index);
  if (img.isNull()) return false;
  p.save();
  if (blend25) p.setOpacity(p.opacity() * 0.5);
  p.drawImage(QPoint(at.x, at.y), img);
  p.restore();
  return true;
}
