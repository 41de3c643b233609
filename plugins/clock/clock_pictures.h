// The clock plug-in's pictures by number, compiled into the plug-in (drawn
// by pictures/chronotal_pictures.cpp at build time).
#pragma once

#include <QImage>

#include "plugin.h"

namespace chronotal {

enum PictureId {
  kPngToolStrip = 3029,  // 192 x 16: six tool icons, then the same greyed
  kIconClock = 3031,
  kPngInternetCategory = 3136,
  kPngUserCategory = 3137,
  kPngFileCategory = 3138,
  kPngFailedCategory = 3139,
  kPngRelativeTask = 3142,
  kPngDatedTask = 3143,
  kPngRecurringTask = 3144,
};

struct PictureEntry {
  int id;
  PluginIcon icon;
};

// The PNG bytes of a picture, or null.
const PluginIcon* ClockPicture(int id);
// The picture decoded (a null image when there is none).
inline QImage ClockImage(int id) {
  const PluginIcon* icon = ClockPicture(id);
  QImage image;
  if (icon) image.loadFromData(icon->png, int(icon->size), "PNG");
  return image;
}

}  // namespace chronotal
