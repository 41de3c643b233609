/*
 * Builds the named fonts as thin wrappers over PixelFont, so family, pixel sizing and antialiasing
 * are decided in one place for them.
 */
#include "reader/controls/fonts.h"

namespace ctl {

QFont PixelFont(int pixels, bool bold) {
  QFont f(QString::fromLatin1(kFontFamily));
  f.setPixelSize(pixels);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

QFont MenuFont() { return PixelFont(12); }
QFont MessageFont() { return PixelFont(12); }
QFont CaptionFont() { return PixelFont(12, true); }
QFont TitleFont() { return PixelFont(16, true); }

}  // namespace ctl
