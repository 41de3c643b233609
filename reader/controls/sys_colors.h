// Colour arithmetic of the skinned controls and the system values they read:
// the system colours (by their Windows indices), the metrics of captions,
// frames and menus, the screen's colour count and high contrast.
//
// The values are one fixed table of ours, the same on every desktop, so the
// reader looks as designed wherever it runs and its drawing can be checked
// pixel by pixel; tests change single entries to reach the other branches
// (high contrast, a 256-colour screen).
#pragma once

#include <QColor>

#include "reader/controls/ctl_defs.h"

namespace ctl {

// ---- Arithmetic (per channel) -----------------------------------------------

// c * (255 - n) / 255
COLORREF Darken(int n, COLORREF c);
// c + (255 - c) * n / 255
COLORREF Lighten(int n, COLORREF c);
// (a * (255 - w) + b * w) / 256; b = CLR_NONE gives CLR_NONE.
COLORREF Blend(COLORREF a, COLORREF b, int w);
// Percent mix: a * pa / 100 + b * (100 - pa) / 100, each channel capped at 255.
COLORREF Mix(COLORREF a, int percentA, COLORREF b);
// The shadow under a selected glyph: R and G * 7/10, (B + 55) * 7/10.
COLORREF GlyphShadow(COLORREF c);
// R + G + B > 384.
bool IsLight(COLORREF c);
// An 8-bit channel as a 16-bit gradient vertex channel: c * 65280 / 255.
int VertexChannel(int c);

QColor ToQColor(COLORREF c, int alpha = 255);
COLORREF FromQColor(const QColor& c);
// ARGB as the drawing rules write translucent colours (0xAARRGGBB).
QColor FromArgb(uint32_t argb);

// ---- System colours ---------------------------------------------------------

enum SysColorIndex {
  COLOR_SCROLLBAR = 0,
  COLOR_BACKGROUND = 1,
  COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7,
  COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9,
  COLOR_ACTIVEBORDER = 10,
  COLOR_INACTIVEBORDER = 11,
  COLOR_APPWORKSPACE = 12,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_INACTIVECAPTIONTEXT = 19,
  COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21,
  COLOR_3DLIGHT = 22,
  COLOR_INFOTEXT = 23,
  COLOR_INFOBK = 24,
  COLOR_HOTLIGHT = 26,
  COLOR_GRADIENTACTIVECAPTION = 27,
  COLOR_GRADIENTINACTIVECAPTION = 28,
  COLOR_MENUHILIGHT = 29,
  COLOR_MENUBAR = 30,
  kSysColorCount = 31
};

COLORREF GetSysColor(int index);
// Replaces one entry (tests); ResetSysColors restores the table.
void SetSysColor(int index, COLORREF colour);
void ResetSysColors();

// ---- Metrics ----------------------------------------------------------------

enum SysMetricIndex {
  SM_CXBORDER,
  SM_CYBORDER,
  SM_CXFRAME,
  SM_CYFRAME,
  SM_CXDLGFRAME,
  SM_CYDLGFRAME,
  SM_CYCAPTION,
  SM_CYSMCAPTION,
  SM_CYMENU,
  SM_CXMENUCHECK,
  SM_CYMENUCHECK,
  SM_CXSCREEN,
  SM_CYSCREEN,
  SM_CXVSCROLL,
  kSysMetricCount
};

int GetSystemMetrics(int index);
void SetSystemMetric(int index, int value);

// ---- The display and the system ---------------------------------------------

struct DisplayInfo {
  // The screen's colour count (NUMCOLORS, -1 read as 64000): 64000 here.
  int colourCount = 64000;
  bool highContrast = false;
  // Whether the system draws drop shadows under menus (it does not here: the
  // toolkit's own shadow is drawn).
  bool dropShadows = false;
  // Flat menus of the system (SPI_GETFLATMENU).
  bool flatMenus = true;
  // Visual styles: controls are drawn by the application's Qt style.
  bool visualStyles = true;
  // Keyboard cues (SPI_GETKEYBOARDCUES): prefixes always underlined.
  bool keyboardCues = true;
};

DisplayInfo& Display();
void ResetDisplay();
// The screen has more than 256 colours.
inline bool ManyColours() { return Display().colourCount > 256; }

// Restores the tables and the display flags at the end of a scope (tests).
class ScopedSystemLook {
 public:
  ScopedSystemLook() = default;
  ~ScopedSystemLook();
  ScopedSystemLook(const ScopedSystemLook&) = delete;
  ScopedSystemLook& operator=(const ScopedSystemLook&) = delete;
};

}  // namespace ctl
