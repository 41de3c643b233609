/*
 * Supplies three shot lists of the gallery, each returned empty.
 */
#include "reader/controls/gallery/gallery.h"
namespace gallery {
std::vector<Shot> ListShots() { return {}; }
std::vector<Shot> ButtonShots() { return {}; }
std::vector<Shot> OtherShots() { return {}; }
}  // namespace gallery
