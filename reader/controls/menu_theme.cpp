/*
 * Keeps the process-wide set of menu themes and turns the current one into colours, brushes and
 * painted popup windows. SelectMenuTheme moves a pointer within one lazily built module, and the
 * colour and brush functions read that pointer and the display settings afresh on each call.
 * PaintPopupWindow draws the frame first and then the items' background inside the insets from
 * NcMargins. UpdateMenuBackground stores the theme's brush on a menu handle, and the later colour
 * queries for that handle read their answer from it, so it has to run again after a theme change
 * for the new brush to show.
 */
#include "reader/controls/menu_theme.h"

#include <algorithm>

#include "reader/controls/drawing.h"
#include "reader/controls/menu_paint.h"
#include "reader/controls/sys_colors.h"

namespace ctl {

namespace {

// `themes` owns the theme objects; `current` points into it and stays valid because the vector
// moves only the unique_ptrs, not the themes. `hotItem` is a plain pointer that the module neither
// owns nor clears.
struct MenuModule {
  std::vector<std::unique_ptr<CMenuTheme>> themes;
  CMenuTheme* current = nullptr;
  std::unique_ptr<CNewBrush> brush;
  int lastKeyPos = -1;
  CNewMenuItemData* hotItem = nullptr;

  // Runs inside the initialisation of the static in Module(), so nothing called from here, theme
  // constructors included, may call Module() again.
  MenuModule() {
    struct Row {
      int code;
      int kind;  // 0 base, 1 XP, 2 2003
      MeasureRoutine measure;
      DrawRoutine draw;
    };
    // The creation order of the themes; even codes paint their own border.
    const Row rows[] = {
        {6, 0, MeasureItemShaded, DrawItemShaded},   {7, 0, MeasureItemShaded, DrawItemShaded},
        {0, 0, MeasureItemClassic, DrawItemClassic}, {1, 0, MeasureItemClassic, DrawItemClassic},
        {2, 1, MeasureItemXP, DrawItemXP},           {3, 1, MeasureItemXP, DrawItemXP},
        {12, 2, MeasureItemXP, DrawItemSilver},      {13, 2, MeasureItemXP, DrawItemSilver},
        {8, 2, MeasureItemXP, DrawItem2003},         {9, 2, MeasureItemXP, DrawItem2003},
        {10, 1, MeasureItemXP, DrawItem2003},        {11, 1, MeasureItemXP, DrawItem2003},
        {4, 0, MeasureItemClassic, DrawItemFlatBar}, {5, 0, MeasureItemClassic, DrawItemFlatBar},
    };
    for (const Row& r : rows) {
      // Bit 0 is what HasOwnBorder tests: code 12 gets flags 1 and its own frame, code 13 gets 0
      // and the system's plain border.
      const int flags = (r.code % 2 == 0) ? 1 : 0;
      std::unique_ptr<CMenuTheme> t;
      if (r.kind == 0)
        t = std::make_unique<CMenuTheme>(r.code, r.measure, r.draw, DrawTitleItem, flags);
      else if (r.kind == 1)
        t = std::make_unique<CMenuThemeXP>(r.code, r.measure, r.draw, DrawTitleItem, flags);
      else
        t = std::make_unique<CMenuTheme2003>(r.code, r.measure, r.draw, DrawTitleItem, flags);
      themes.push_back(std::move(t));
    }
    // Theme 2 is current until SelectMenuTheme is called, so `current` is not null once the module
    // exists.
    for (auto& t : themes)
      if (t->m_code == 2) current = t.get();
  }
};

MenuModule& Module() {
  static MenuModule module;
  return module;
}

// Tests the two versions one by one because the codes are not in shell order: kWinNT4 (5) is
// greater than kWin98 (3) and kWinME (4), so a range test would take those in as well.
bool IsOldShell() { return MenuSystem().version == kWin95 || MenuSystem().version == kWinNT4; }

// The nearest screen colour: every colour is exact on a true-colour screen.
COLORREF Nearest(COLORREF c) { return c; }

// Replacements of three known bar colours by the ones the bars were drawn
// with.
COLORREF KnownBarColour(COLORREF c) {
  // The replacement values are also the case labels in CMenuTheme::GetBarColors. Change them in
  // both places, or the styled bars fall through to the computed colours.
  if (c == RGB(172, 197, 240)) return RGB(163, 194, 245);
  if (c == RGB(230, 230, 230)) return RGB(215, 215, 229);
  if (c == RGB(214, 220, 204)) return RGB(218, 218, 170);
  return c;
}

}  // namespace

// Returned by reference so that callers can change the flags. SelectMenuTheme looks at `wine` only
// when it is called, so setting it later does not alter the theme already chosen.
SystemFlags& MenuSystem() {
  static SystemFlags flags;
  return flags;
}

// ---- CMenuTheme -------------------------------------------------------------

CMenuTheme::CMenuTheme(int code, MeasureRoutine measure, DrawRoutine draw, DrawRoutine title, int flags)
    : m_code(code), m_dwFlags(flags), m_pMeasureItem(measure), m_pDrawItem(draw), m_pDrawTitle(title) {
  // Virtual calls made in a constructor reach the CMenuTheme versions, so an override in a derived
  // theme would not run here.
  UpdateSysColors();
  UpdateSizes();
}

bool CMenuTheme::OnInitWnd() { return HasOwnBorder(); }

bool CMenuTheme::OnUnInitWnd(CNewMenu* menu) {
  if (menu) menu->OnEndPopup();
  return true;
}

// Takes a snapshot: after a change of system colours these fields stay old until this is called
// again. The painting methods in this class ask GetSysColor directly instead.
void CMenuTheme::UpdateSysColors() {
  m_btnFace = GetSysColor(COLOR_BTNFACE);
  m_btnShadow = GetSysColor(COLOR_BTNSHADOW);
  m_btnHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  m_btnText = GetSysColor(COLOR_BTNTEXT);
  m_windowFrame = GetSysColor(COLOR_WINDOWFRAME);
}

void CMenuTheme::UpdateSizes() { m_ShadowSize = Display().dropShadows ? Point{2, 2} : Point{5, 6}; }

Rect CMenuTheme::NcMargins() const {
  // One line of border and a band of two pixels; an own border also leaves
  // four pixels for the soft shadow unless the system draws shadows.
  const int shadow = (HasOwnBorder() && !Display().dropShadows) ? 4 : 0;
  // The values are insets per side, not a rectangle. With an own border and no system shadows they
  // are 3, 3, 7, 7; otherwise 3 on every side.
  return {3, 3, 3 + shadow, 3 + shadow};
}

void CMenuTheme::PaintPopupWindow(QPainter& p, int w, int h, HMENU menu) {
  const Rect margins = NcMargins();
  // For a 200 x 100 window with insets 3, 3, 7, 7 the client area runs from (3, 3) to (193, 93),
  // inside a frame of 196 x 96.
  const Rect client(margins.left, margins.top, w - margins.right, h - margins.bottom);
  if (HasOwnBorder()) {
    DrawFrame(p, w, h, menu, false);
  } else {
    // The system's flat menu border.
    const Rect frame(0, 0, w, h);
    FillSolid(p, frame, GetMenuBackgroundColor(menu));
    FrameRect(p, frame, GetSysColor(Display().highContrast ? COLOR_BTNTEXT : COLOR_BTNSHADOW));
  }
  // Comes last, since both branches above may have filled the client area with the frame's colour,
  // which can differ from the one EraseBkgnd uses in an XP theme.
  EraseBkgnd(p, client, menu);
}

bool CMenuTheme::DrawFrame(QPainter& p, int w, int h, HMENU menu, bool bordersOnly) {
  const bool shadows = Display().dropShadows;
  // Without system shadows the frame gives up 4 pixels at the right and bottom, the strip
  // DrawSoftShadow paints. This must agree with the 4 added in NcMargins.
  const Rect frame(0, 0, shadows ? w : w - 4, shadows ? h : h - 4);
  if (!bordersOnly) FillSolid(p, frame.Deflate(1, 1), GetMenuBackgroundColor(menu));
  FrameRect(p, frame, GetSysColor(Display().highContrast ? COLOR_BTNTEXT : COLOR_HIGHLIGHT));
  if (!shadows && !Display().highContrast) DrawSoftShadow(p, w, h);
  return true;
}

bool CMenuTheme::EraseBkgnd(QPainter& p, const Rect& client, HMENU menu) {
  FillSolid(p, client, GetMenuBackgroundColor(menu));
  return true;
}

void CMenuTheme::DrawGripper(QPainter& p, const Rect& r, bool vertical) {
  // A bar 3 pixels thick, 2 pixels in from the edges: for a 100 x 20 rectangle, `vertical` gives
  // (2, 2) to (98, 5) along the top, otherwise (2, 2) to (5, 18) along the left.
  const Rect bar = vertical ? Rect(r.left + 2, r.top + 2, r.right - 2, r.top + 5)
                            : Rect(r.left + 2, r.top + 2, r.left + 5, r.bottom - 2);
  Draw3dRect(p, bar, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

// Paints three pixels in each corner, the corner itself and its two neighbours, which makes a
// square bar look rounded. Right and bottom are exclusive, hence the -1 and -2.
void CMenuTheme::DrawCorners(QPainter& p, const Rect& r) {
  const COLORREF c = (m_code == 6 || m_code == 7) ? GetSysColor(COLOR_3DLIGHT) : GetBarColors().dark;
  const QColor q = ToQColor(c);
  for (Point pt :
       {Point{r.left, r.top}, Point{r.left + 1, r.top}, Point{r.left, r.top + 1}, Point{r.right - 1, r.top},
        Point{r.right - 2, r.top}, Point{r.right - 1, r.top + 1}, Point{r.left, r.bottom - 1},
        Point{r.left + 1, r.bottom - 1}, Point{r.left, r.bottom - 2}, Point{r.right - 1, r.bottom - 1},
        Point{r.right - 2, r.bottom - 1}, Point{r.right - 1, r.bottom - 2}})
    p.fillRect(QRect(pt.x, pt.y, 1, 1), q);
}

BarColors CMenuTheme::GetBarColors() const {
  COLORREF dark = 0, light = 0;
  if (Display().visualStyles) {
    // Asks for the popup colours because they come back without the final Darken step; a darkened
    // value would not match the exact cases below.
    GetMenuBarColors(&dark, &light, true);
    switch (dark) {
      case RGB(218, 218, 170):
        return {RGB(244, 247, 222), RGB(209, 222, 172), RGB(183, 198, 145), RGB(96, 128, 88)};
      case RGB(215, 215, 229):
        return {RGB(243, 244, 250), RGB(225, 226, 236), RGB(153, 151, 181), RGB(124, 124, 148)};
      case RGB(163, 194, 245):
        return {RGB(221, 236, 254), RGB(196, 219, 249), RGB(129, 169, 226), RGB(59, 97, 156)};
      default:
        return {Lighten(140, dark), Lighten(115, dark), Darken(40, dark), Darken(110, dark)};
    }
  }
  GetMenuBarColors(&dark, &light, false);
  return {light, Blend(dark, light, 100), dark, Darken(50, dark)};
}

// ---- CMenuThemeXP -----------------------------------------------------------

bool CMenuThemeXP::DrawFrame(QPainter& p, int w, int h, HMENU menu, bool bordersOnly) {
  const bool shadows = Display().dropShadows;
  const COLORREF m = GetMenuBackgroundColor(menu), w0 = GetSysColor(COLOR_WINDOW);
  COLORREF inner = Mix(w0, 86, m);
  const COLORREF border = Darken(128, m);
  COLORREF strip = ManyColours() ? Mix(m, 86, w0) : GetSysColor(COLOR_BTNFACE);
  // If the fill and the left strip came out the same, the strip would vanish, so both fall back to
  // the unmixed window and menu colours.
  if (Nearest(inner) == Nearest(strip)) {
    inner = w0;
    strip = m;
  }
  const int fw = shadows ? w : w - 4, fh = shadows ? h : h - 4;
  const Rect frame(0, 0, fw, fh);
  if (!bordersOnly) FillSolid(p, frame.Deflate(1, 1), inner);
  if (Display().highContrast) {
    FrameRect(p, frame, GetSysColor(COLOR_BTNTEXT));
  } else {
    // Order matters: this line is drawn even with bordersOnly, then the strip replaces its left
    // side at x = 1, and the outer border goes on last.
    FrameRect(p, frame.Deflate(1, 1), inner);
    const bool windowLine = shadows && (m_code == 8 || m_code == 9 || m_code == 12 || m_code == 13);
    VLine(p, 1, 2, 2 + fh - 4, windowLine ? w0 : strip);
    FrameRect(p, frame, border);
    if (!shadows) DrawSoftShadow(p, w, h);
  }
  return true;
}

bool CMenuThemeXP::EraseBkgnd(QPainter& p, const Rect& client, HMENU menu) {
  // A live menu handle gets the menu-bar colour, while DrawFrame fills with the popup colour.
  FillSolid(p, client, IsMenu(menu) ? GetMenuBarBackgroundColor(menu) : GetMenuBackgroundColor(menu));
  return true;
}

// ---- Selection and queries --------------------------------------------------

int SelectMenuTheme(int code) {
  MenuModule& mod = Module();
  // Moves to the odd partner, which has the same routines but leaves the border to the system: 12
  // becomes 13. Each even code in the table has such a partner.
  if (MenuSystem().wine && code % 2 == 0) ++code;
  for (auto& t : mod.themes) {
    if (t->m_code == code) {
      const int before = mod.current ? mod.current->m_code : -1;
      mod.current = t.get();
      return before;
    }
  }
  return -1;
}

CMenuTheme* CurrentMenuTheme() { return Module().current; }
int CurrentMenuThemeCode() { return Module().current ? Module().current->m_code : -1; }

std::vector<int> MenuThemeCodes() {
  std::vector<int> codes;
  for (auto& t : Module().themes) codes.push_back(t->m_code);
  return codes;
}

int& LastKeyMessagePos() { return Module().lastKeyPos; }
CNewMenuItemData*& HotMenuBarItem() { return Module().hotItem; }

COLORREF ClassicMenuColor() { return GetSysColor(IsOldShell() ? COLOR_MENU : COLOR_BTNFACE); }

namespace {

// Used both to build the pattern and to shift it in UpdateMenuBackground; the two must use the
// same height or the gradient starts on the wrong row.
int MenuBarPatternOffset() {
  return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYBORDER);
}

// The bar gradient pattern: a 1-pixel-wide column as high as a window's
// caption, frame and menu bar, with the bar's rows in two gradients.
QBrush MenuBarPattern() {
  const int m = GetSystemMetrics(SM_CYMENU) - GetSystemMetrics(SM_CYBORDER);
  const int e = MenuBarPatternOffset();
  QImage column(1, e + m, QImage::Format_RGB32);
  column.fill(Qt::white);
  QPainter p(&column);
  // The first gradient takes 60% of the bar, rounded down: with m = 19 it covers 11 rows and the
  // second covers 8.
  const int split = e + static_cast<int>(0.6 * m);
  DrawGradient(p, Rect(0, e, 1, split), RGB(255, 255, 255), RGB(235, 235, 235), false);
  DrawGradient(p, Rect(0, split, 1, e + m), RGB(221, 221, 221), RGB(222, 222, 222), false);
  // Painting has to end before the image is handed to the brush.
  p.end();
  return QBrush(column);
}

}  // namespace

const CNewBrush* GetMenuBackgroundBrush() {
  MenuModule& mod = Module();
  // Frees the brush returned by the previous call, so a caller must not keep that pointer across
  // calls. Themes without a case below then return null.
  mod.brush.reset();
  const int code = CurrentMenuThemeCode();
  const bool plain = Display().colourCount < 256 || Display().highContrast;
  auto make = [&](int kind, COLORREF c1, COLORREF c2) {
    auto b = std::make_unique<CNewBrush>();
    b->kind = kind;
    b->colour1 = c1;
    b->colour2 = c2;
    // The gradient kinds share one pattern whatever their colours; c1 is still kept, as the colour
    // that stands for the brush in colour queries.
    if ((kind == 8 || kind == 10 || kind == 12) && !IsOldShell())
      b->brush = MenuBarPattern();
    else
      b->brush = QBrush(ToQColor(c1));
    mod.brush = std::move(b);
  };
  COLORREF dark = 0, light = 0;
  switch (code) {
    case 2:
    case 3:
      make(2, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE));
      break;
    case 8:
    case 9:
      GetMenuBarColors(&dark, &light, false);
      if (plain)
        make(2, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE));
      else
        make(8, dark, light);
      break;
    case 10:
    case 11:
      GetMenuBarColors(&dark, &light, false);
      make(plain ? 2 : 10, dark, light);
      break;
    case 12:
    case 13:
      if (plain)
        make(2, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE));
      else
        make(12, RGB(228, 234, 243), RGB(192, 199, 207));
      break;
    default:
      break;
  }
  return mod.brush.get();
}

void UpdateMenuBackground(HMENU menu) {
  const CNewBrush* b = GetMenuBackgroundBrush();
  // Leaves the menu's background untouched when the theme has no brush or the handle does not
  // belong to a CNewMenu.
  if (!b || !dynamic_cast<CNewMenu*>(CMenu::FromHandlePermanent(menu))) return;
  // The brush's own colour is kept as a solid brush's colour so that the
  // colour queries read the colour it stands for.
  QBrush brush = b->brush;
  if (brush.style() == Qt::TexturePattern) {
    brush.setColor(ToQColor(b->Colour()));
    // The pattern starts at the window's top, above caption and frame; the
    // bar's first row is the pattern's row under them.
    brush.setTransform(QTransform::fromTranslate(0, -MenuBarPatternOffset()));
  }
  SetMenuBackground(menu, brush);
}

COLORREF GetMenuBackgroundColor(HMENU menu) {
  // A background set on the menu wins over the system colours. For a textured brush this is the
  // colour UpdateMenuBackground put on it, not one read from the pattern.
  if (auto brush = GetMenuBackground(menu)) return FromQColor(brush->color());
  if (MenuSystem().version == kWinXP && Display().flatMenus) return GetSysColor(COLOR_MENUBAR);
  return GetSysColor(COLOR_MENU);
}

COLORREF GetMenuBarBackgroundColor(HMENU menu) {
  if (auto brush = GetMenuBackground(menu)) return FromQColor(brush->color());
  if (MenuSystem().version == kWinXP && (Display().flatMenus || Display().visualStyles))
    return GetSysColor(COLOR_MENUBAR);
  return ClassicMenuColor();
}

COLORREF GetSelectionColor() {
  if (Display().highContrast) return GetSysColor(COLOR_HIGHLIGHT);
  if (Display().colourCount <= 256) return GetSysColor(COLOR_WINDOW);
  const COLORREF hi = GetSysColor(COLOR_HIGHLIGHT), win = GetSysColor(COLOR_WINDOW);
  // With visual styles or a dark highlight the mix uses 70, and only a light highlight without
  // styles uses 86.
  if (Display().visualStyles || !IsLight(hi)) return Mix(win, 70, hi);
  return Mix(win, 86, hi);
}

// Both pointers are written without a check, so neither may be null. Themes 10 and 11 use the
// caption mix even without visual styles.
void GetMenuBarColors(COLORREF* dark, COLORREF* light, bool forPopup) {
  if (IsOldShell()) {
    *dark = *light = GetSysColor(COLOR_MENU);
    return;
  }
  const int code = CurrentMenuThemeCode();
  const COLORREF mix = KnownBarColour(
      Nearest(Mix(Darken(10, GetSysColor(COLOR_WINDOW)), 70, GetSysColor(COLOR_ACTIVECAPTION))));
  if (code == 10 || code == 11) {
    *dark = mix;
    *light = Lighten(110, mix);
  } else if (!Display().visualStyles) {
    *dark = GetSysColor(COLOR_BTNFACE);
    *light = Blend(*dark, GetSysColor(COLOR_WINDOW), 220);
    // These colours are final: returning here skips the bar adjustment below, so forPopup makes no
    // difference on this path.
    return;
  } else {
    // No theme data on this system: the caption mix stands for the hint.
    *dark = mix;
    *light = Lighten(100, mix);
  }
  // The light colour is derived from `dark` before `dark` itself is darkened; swapping the two
  // lines would change both shades' relation.
  if (!forPopup) {
    *light = Lighten(200, *dark);
    *dark = Darken(20, *dark);
  }
}

void DrawSoftShadow(QPainter& p, int w, int h) {
  // Four lines along each edge, darkened by 30, 60, 90 and 120 of 255 from
  // the outside in, starting 4 pixels in and ramping up over 4 pixels.
  const int depth[4] = {120, 90, 60, 30};
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // With few colours, two solid strips 2 pixels thick replace the translucent lines. QRect takes
  // width and height, so h - 6 from y = 4 ends at h - 2.
  if (!ManyColours()) {
    const QColor c = ToQColor(GetSysColor(COLOR_BTNSHADOW));
    p.fillRect(QRect(w - 4, 4, 2, h - 6), c);
    p.fillRect(QRect(4, h - 4, w - 6, 2), c);
    p.restore();
    return;
  }
  for (int line = 0; line < 4; ++line) {
    // A step is a fifth of the line's depth, so the innermost line (120) ramps 24, 48, 72, 96 over
    // y = 4 to 7 and reaches 120 at y = 8.
    const int full = depth[line], step = full / 5;
    const int x = w - 4 + line;
    for (int y = 4; y < h - 4 + line; ++y) {
      int alpha = full;
      if (y < 8) alpha = step * (y - 4 + 1);
      // Fades out towards the bottom, 96 down to 24 on the innermost line, and is 0 from h - 4 on.
      // The min keeps the weaker ramp when a low window makes both overlap.
      if (y >= h - 8) alpha = std::min(alpha, step * std::max(0, h - 4 - y));
      p.fillRect(QRect(x, y, 1, 1), QColor(0, 0, 0, std::clamp(alpha, 0, 255)));
    }
    const int y = h - 4 + line;
    for (int xx = 4; xx < w - 4; ++xx) {
      int alpha = full;
      if (xx < 8) alpha = step * (xx - 4 + 1);
      p.fillRect(QRect(xx, y, 1, 1), QColor(0, 0, 0, std::clamp(alpha, 0, 255)));
    }
  }
  p.restore();
}

}  // namespace ctl
