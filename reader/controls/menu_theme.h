// Menu themes: one process-wide current theme decides which measuring and
// drawing routines (menu_paint.h) the skinned menus use and how a popup's
// own frame, background and shadow look. The module state (system detection,
// the fourteen themes, the shared icon lists, the menu background brush) is
// built on first use and lives until the process ends. The reader selects
// theme 13 at start-up.
#pragma once

#include <QBrush>
#include <memory>
#include <vector>

#include "reader/controls/ctl_defs.h"
#include "reader/controls/menu_store.h"
#include "reader/controls/new_menu.h"

namespace ctl {

// Windows version codes the themes test; this system reports the newest.
enum WinVersion {
  kWin3x = 0,
  kWinNT3 = 1,
  kWin95 = 2,
  kWin98 = 3,
  kWinME = 4,
  kWinNT4 = 5,
  kWin2000 = 6,
  kWinXP = 7,
};

using MeasureRoutine = void (*)(CNewMenu* menu, MeasureItemStruct* mis, bool isMenuBar);
using DrawRoutine = void (*)(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar);

// The four colours of a docked bar: light, mid, dark, darkest.
struct BarColors {
  COLORREF light, mid, dark, darkest;
};

class CMenuTheme {
 public:
  CMenuTheme(int code, MeasureRoutine measure, DrawRoutine draw, DrawRoutine title, int flags);
  virtual ~CMenuTheme() = default;

  // A popup window opens / closes with this theme.
  virtual bool OnInitWnd();
  virtual bool OnUnInitWnd(CNewMenu* menu);
  bool HasOwnBorder() const { return (m_dwFlags & 1) != 0; }
  virtual void UpdateSysColors();
  virtual void UpdateSizes();
  // Paints a popup's frame into a window of w x h (bordersOnly: the lines
  // only, not the band inside them). `menu` gives the background colour.
  virtual bool DrawFrame(QPainter& p, int w, int h, HMENU menu, bool bordersOnly);
  virtual bool EraseBkgnd(QPainter& p, const Rect& client, HMENU menu);
  // How much of a popup window's edge its frame (and the soft shadow) takes
  // on each side: the insets of the items' area.
  virtual Rect NcMargins() const;
  // Paints a popup window of w x h: frame, the band inside it and, for
  // themes without their own border, the system's plain border.
  void PaintPopupWindow(QPainter& p, int w, int h, HMENU menu);
  virtual void DrawGripper(QPainter& p, const Rect& r, bool vertical);
  virtual void DrawCorners(QPainter& p, const Rect& r);
  virtual BarColors GetBarColors() const;

  int m_code;
  int m_dwFlags;
  MeasureRoutine m_pMeasureItem;
  DrawRoutine m_pDrawItem;
  DrawRoutine m_pDrawTitle;
  Point m_BorderTopLeft{2, 2};
  Point m_ShadowSize{5, 6};
  COLORREF m_btnFace = 0, m_btnShadow = 0, m_btnHighlight = 0, m_btnText = 0, m_windowFrame = 0;
};

class CMenuThemeXP : public CMenuTheme {
 public:
  using CMenuTheme::CMenuTheme;
  bool DrawFrame(QPainter& p, int w, int h, HMENU menu, bool bordersOnly) override;
  bool EraseBkgnd(QPainter& p, const Rect& client, HMENU menu) override;
};

class CMenuTheme2003 : public CMenuThemeXP {
 public:
  using CMenuThemeXP::CMenuThemeXP;
};

// The menu background brush: kind 2 solid, 8/10/12 a menu-bar gradient.
struct CNewBrush {
  int kind = 2;
  COLORREF colour1 = 0, colour2 = 0;
  QBrush brush;
  // The colour the brush stands for (its first colour).
  COLORREF Colour() const { return colour1; }
};

// ---- The module -------------------------------------------------------------

struct SystemFlags {
  int version = kWinXP;
  bool wine = false;
  bool remote = false;
};
SystemFlags& MenuSystem();

// Makes the theme with `code` current (under Wine an even code becomes the
// next odd one). Returns the previous code (-1 when there was none); an
// unknown code returns -1 and changes nothing.
int SelectMenuTheme(int code);
CMenuTheme* CurrentMenuTheme();
int CurrentMenuThemeCode();
// The codes of the themes, in the order the module created them.
std::vector<int> MenuThemeCodes();

// The current theme's background brush (a new one each call), or null for
// themes without one.
const CNewBrush* GetMenuBackgroundBrush();
// Sets the current theme's background on a CNewMenu's handle.
void UpdateMenuBackground(HMENU menu);

COLORREF GetMenuBackgroundColor(HMENU menu);
COLORREF GetMenuBarBackgroundColor(HMENU menu);
COLORREF GetSelectionColor();
// Dark and light colours of menu bars (forPopup) or bars.
void GetMenuBarColors(COLORREF* dark, COLORREF* light, bool forPopup);
// The classic menu colour: COLOR_MENU on Windows 95 and NT 4, else
// COLOR_BTNFACE.
COLORREF ClassicMenuColor();

// The message position of the last key press in an open menu: painting
// tells keyboard from mouse selection with it.
int& LastKeyMessagePos();
// The menu-bar item data last drawn hot.
CNewMenuItemData*& HotMenuBarItem();

// The soft shadow along the right and bottom edges of a w x h window whose
// frame occupies w - 4 by h - 4 (translucent black, darker outside in).
void DrawSoftShadow(QPainter& p, int w, int h);

}  // namespace ctl
