// An image list: pictures of one size, addressed by index, drawn normally
// or blended (the look of a disabled item). Menus, list items, tabs and
// trees take their small pictures from one.
#pragma once

#include <QImage>
#include <QPainter>
#include <vector>

#include "reader/controls/ctl_defs.h"

class CImageList {
 public:
  CImageList() = default;
  CImageList(int cx, int cy) : cx_(cx), cy_(cy) {}

  bool Create(int cx, int cy);
  int Width() const { return cx_; }
  int Height() const { return cy_; }
  int GetImageCount() const { return static_cast<int>(images_.size()); }

  // Adds a picture, scaled to the list's size when it differs; -1 when the
  // picture is null. Returns its index.
  int Add(const QImage& image);
  // Adds every cell of a strip of list-sized cells (left to right).
  int AddStrip(const QImage& strip);
  bool Replace(int index, const QImage& image);
  void Clear() { images_.clear(); }
  const QImage& Image(int index) const;

  // Draws image `index` at `at`; with `blend25` the picture is drawn faded
  // as a disabled item's (ILD_BLEND25). False for a bad index.
  bool Draw(QPainter& p, int index, ctl::Point at, bool blend25 = false) const;

 private:
  int cx_ = 16, cy_ = 16;
  std::vector<QImage> images_;
};
