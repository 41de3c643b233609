// The fonts of the skinned controls: the system's menu, message and caption
// fonts of the original design, and the few fonts that controls name
// themselves, all taken from DejaVu Sans (fonts-dejavu) at fixed pixel sizes
// so that layouts measure the same on every desktop.
#pragma once

#include <QFont>

namespace ctl {

// The family every toolkit font uses.
inline constexpr char kFontFamily[] = "DejaVu Sans";

QFont MenuFont();     // menu items, tab captions
QFont MessageFont();  // dialog texts, list rows
QFont CaptionFont();  // gradient dialogs' captions (bold)
QFont TitleFont();    // menu title items (bold, 16 pixels)
// A font of the family at a pixel size, optionally bold.
QFont PixelFont(int pixels, bool bold = false);

}  // namespace ctl
