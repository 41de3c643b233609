/*
 * Measures and paints owner-drawn menu items in the classic, flat bar, shaded, XP, 2003 and silver
 * looks. The measure routines share MeasureCommon, and the draw routines lead to DrawXpFamily or
 * DrawClassicFamily, apart from the flat look's own menu bar. These shared routines find the item
 * through itemData, hand title items to the title code and treat bar and popup items separately.
 * Popup items take their rectangles from LayoutPopupItem and, unless they are separators, are
 * composed in a MemDC; bar items pass through NormaliseMenuBarState and go straight to the target.
 * Measuring and drawing use related pixel constants, so a change to one side may need the other.
 */
#include "reader/controls/menu_paint.h"

#include <QtMath>

#include <QFontMetrics>

#include "reader/controls/drawing.h"
#include "reader/controls/fonts.h"
#include "reader/controls/menu_icons.h"
#include "reader/controls/menu_theme.h"
#include "reader/controls/sys_colors.h"

namespace ctl {

namespace {

// A zero itemData comes out as null, which the measure and draw routines check before they touch
// the item.
CNewMenuItemData* DataOf(ULONG_PTR itemData) { return reinterpret_cast<CNewMenuItemData*>(itemData); }

// Windows uses the low four bits of a system command itself, so they are masked off first: 0xF063
// counts as 0xF060. The mask also drops everything above 16 bits, so 0x1F060 is taken for a system
// command too.
bool IsSystemCommand(UINT_PTR id) {
  const UINT_PTR masked = id & 0xFFF0;
  return masked >= 0xF000 && masked <= 0xF150;
}

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// Measuring and drawing both get their text here, so the width reserved for an item includes the
// accelerator exactly when it is drawn. With the switch off, a null table is passed instead of the
// menu's own.
std::u16string DisplayText(const CNewMenu* menu, const CNewMenuItemData* data) {
  return data->GetShowText(kMenuShowAcceleratorText ? menu->m_hAccelToDraw : nullptr);
}

// Used for measuring; the draw routines go by ODS_DEFAULT instead. An item that opens a submenu
// doesn't count as the default even when its id matches.
bool IsDefaultItem(const CNewMenu* menu, const CNewMenuItemData* data) {
  const UINT def = GetMenuDefaultItem(menu->m_hMenu, false);
  return def != kNoMenuItem && def == data->m_nID && !(data->m_nFlags & MF_POPUP);
}

bool HasSubMenu(const CNewMenuItemData* data) { return (data->m_nFlags & MF_POPUP) != 0; }

// The width of a display text; tab characters count as "nnn" where asked.
int TextWidth(const QFont& font, std::u16string text, bool tabsAsN) {
  // The three letters stand in for the gap between label and accelerator: "Open\tCtrl+O" is
  // measured as "OpennnnCtrl+O". The draw code puts the two parts at opposite edges, so without
  // this they could touch.
  if (tabsAsN) {
    std::u16string out;
    for (char16_t c : text) {
      if (c == u'\t')
        out += u"nnn";
      else
        out += c;
    }
    text = out;
  }
  return MeasureText(font, Q(text), Rect(0, 0, 10000, 1000), DT_SINGLELINE | DT_LEFT).Width();
}

int TextHeight(const QFont& font) { return QFontMetrics(font).height(); }

void MeasureTitle(CNewMenu* menu, CNewMenuItemData* data, MeasureItemStruct* mis, bool xp) {
  std::u16string text = DisplayText(menu, data);
  QFont font = TitleFont();
  if (xp && !text.empty() && text[0] == u'!') {
    text.erase(0, 1);
    font.setBold(true);
  }
  int iconW = 0, iconH = 0;
  // The 2 extra pixels are a margin around the icon. They are added when both sizes are positive,
  // so a title without an icon keeps 0 and gets no empty margin.
  if (data->m_pMenuIcon && data->m_nMenuIconOffset >= 0) {
    data->m_pMenuIcon->GetIconSize(iconW, iconH);
    if (iconW > 0 && iconH > 0) {
      iconW += 2;
      iconH += 2;
    }
  }
  const int textW = TextWidth(font, text, false), textH = TextHeight(font);
  // The text is turned on its side, so its height counts towards the width and its length isn't
  // used at all. With a 16-pixel icon (18 with margin), text 15 high and a check mark 13 wide, the
  // width is 18 - 13 = 5, or 13 for a ruled title. DrawTitleItem widens the rectangle by the check
  // mark again.
  if (data->m_nTitleFlags & kTitleVertical) {
    mis->itemWidth = std::max(iconW, textH) - (MenuSystem().wine ? 0 : GetSystemMetrics(SM_CXMENUCHECK));
    mis->itemHeight = 0;
    if (data->m_nTitleFlags & kTitleRuled)
      mis->itemWidth += 8;
    else if (data->m_nTitleFlags & kTitleRounded)
      mis->itemWidth += 4;
  } else {
    mis->itemWidth = iconW + textW;
    // The 8 extra pixels hold the two rules that DrawTitleItem draws between 7 and 2 pixels above
    // the bottom edge.
    mis->itemHeight = std::max(textH, iconH) + ((data->m_nTitleFlags & kTitleRuled) ? 8 : 0);
  }
}

enum class MeasureStyle { kClassic, kShaded, kXP };

// Titles and separators return early with sizes of their own. The rest are sized from text, icon
// size and menu height. The classic and shaded styles share a branch and differ in how tabs count
// and in 6 pixels of height.
void MeasureCommon(CNewMenu* menu, MeasureItemStruct* mis, bool isMenuBar, MeasureStyle style) {
  CNewMenuItemData* data = DataOf(mis->itemData);
  if (!data) return;
  if (data->m_nTitleFlags & kTitleItem) {
    MeasureTitle(menu, data, mis, style == MeasureStyle::kXP);
    return;
  }
  if (data->m_nFlags & MF_SEPARATOR) {
    mis->itemWidth = 3;
    mis->itemHeight = 3;
    return;
  }
  QFont font = MenuFont();
  // Bold text is wider, and the draw routines make a default item bold, so it has to be measured
  // in bold as well.
  if (IsDefaultItem(menu, data)) font.setBold(true);
  const std::u16string text = DisplayText(menu, data);
  const int textW = TextWidth(font, text, style != MeasureStyle::kClassic);
  const int textH = TextHeight(font);
  const bool hasPrefix = text.find(u'&') != std::u16string::npos;
  const int cyMenu = GetSystemMetrics(SM_CYMENU);
  if (style == MeasureStyle::kXP) {
    if (isMenuBar) {
      mis->itemWidth = textW - (hasPrefix ? 6 : 0);
      mis->itemHeight = std::max(cyMenu, menu->m_iconY + 2);
    } else {
      mis->itemWidth = textW + menu->m_iconX + 6 + (HasSubMenu(data) ? cyMenu : cyMenu / 2);
      // Icons that nearly fill a standard row get a row of their own height. With a menu height of
      // 20, a 16-pixel icon gives 20 <= 24 and so 23 pixels, while an 8-pixel icon gives 20 > 16
      // and the height stays 20.
      mis->itemHeight = (cyMenu <= menu->m_iconY + 8) ? menu->m_iconY + 7 : cyMenu;
    }
  } else {
    if (isMenuBar)
      mis->itemWidth = textW - (hasPrefix ? GetSystemMetrics(SM_CXMENUCHECK) / 2 : 0);
    else
      mis->itemWidth = textW + 2 * menu->m_iconX + 2;
    mis->itemHeight = std::max(cyMenu, menu->m_iconY + 4 + (style == MeasureStyle::kShaded ? 6 : 0));
  }
  // A large menu font can be taller than both the icon and the system's menu height, so the text
  // sets the minimum. System commands further down replace this height with the plain menu height.
  mis->itemHeight = std::max(mis->itemHeight, textH);

  if (IsSystemCommand(data->m_nID)) {
    // The buttons of a maximised child on a menu bar: as wide as the next
    // real item, a menu bar high.
    for (int i = 0; i < menu->ItemDataCount(); ++i) {
      // First finds this item's own place in the menu, then the nearest later item with a nonzero
      // id that isn't a system command. If there is none, for instance when the button comes last,
      // its own measured width stands.
      CNewMenuItemData* d = menu->ItemDataAt(i);
      if (d == data) {
        for (int j = i + 1; j < menu->ItemDataCount(); ++j) {
          CNewMenuItemData* next = menu->ItemDataAt(j);
          if (next->m_nID != 0 && !IsSystemCommand(next->m_nID)) {
            // The neighbour is measured into a structure of its own so that mis isn't overwritten.
            // The recursion goes one level deep, because the neighbour isn't a system command and
            // so never enters this block.
            MeasureItemStruct again{static_cast<UINT>(next->m_nID), reinterpret_cast<ULONG_PTR>(next), 0, 0};
            MeasureCommon(menu, &again, isMenuBar, style);
            mis->itemWidth = std::max(mis->itemWidth, again.itemWidth);
            break;
          }
        }
        break;
      }
    }
    mis->itemHeight = cyMenu;
  }
}

// A popup item is composed off-screen and copied once, at the pixel density
// of the surface it goes to (twice the pixels on a 200 % screen), so that its
// text and icons stay as sharp as the rest of the window.
class MemDC {
 public:
  MemDC(QPainter* target, const Rect& r) : target_(target), rect_(r) {
    // The ratio is held at 1 or more and the pixel size is rounded up: 101 units at 1.5 make 151.5
    // and so 152 pixels, leaving no edge uncovered. The minimum of 1 pixel matters because a
    // QPainter can't begin on an empty QImage.
    const qreal ratio = target->device() ? std::max<qreal>(1, target->device()->devicePixelRatioF()) : 1;
    image_ = QImage(std::max(1, qCeil(r.Width() * ratio)), std::max(1, qCeil(r.Height() * ratio)),
                    QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter begins, so that the painter works in the same logical units
    // as the target and the drawing code needs no scaling.
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::transparent);
    painter_.begin(&image_);
    // Shifts the origin so that the draw code can go on using the item's rectangle in the target's
    // coordinates.
    painter_.translate(-r.left, -r.top);
  }
  // The copy happens when the object goes out of scope, so an early return in a draw routine still
  // shows what was painted. The painter has to end before the image is used, and the target must
  // still be active at that moment.
  ~MemDC() {
    painter_.end();
    target_->drawImage(QPoint(rect_.left, rect_.top), image_);
  }
  QPainter* dc() { return &painter_; }

 private:
  QPainter* target_;
  Rect rect_;
  QImage image_;
  QPainter painter_;
};

// SourceIn keeps the alpha of what is already there and replaces its colour. The result is a
// silhouette of the image: transparent pixels stay transparent and soft edges stay soft. The
// source image itself isn't changed.
QImage MonoImage(const QImage& src, COLORREF colour) {
  QImage out = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(out.rect(), ToQColor(colour));
  return out;
}

// The image index for the item's state in a list of this kind.
int IconIndexFor(const CNewMenuIcons* icons, int base, bool disabled, bool selected, bool idleSecond) {
  // Lists of type 3 order their images idle, disabled, selected; the others use base for selected
  // and base + 2 for disabled. With base 6, type 3 gives 6, 7 and 8, while another list gives 6
  // for selected, 8 for disabled and 6 or 7 for idle, as idleSecond says. Disabled wins over
  // selected in both.
  if (icons->GetType() == 3) return base + (disabled ? 1 : (selected ? 2 : 0));
  if (disabled) return base + 2;
  if (selected) return base;
  return idleSecond ? base + 1 : base;
}

Point IconPosition(const CNewMenu* menu, const CNewMenuIcons* icons, const Rect& iconArea, const Rect& item) {
  int cx = 16, cy = 16;
  icons->GetIconSize(cx, cy);
  // Centres the icon in the menu's icon width, after a 3-pixel margin: a 16-pixel icon where
  // m_iconX is 24 starts at 3 + 4 = 7. An icon wider than m_iconX starts at the margin and extends
  // to the right instead of moving left out of the area.
  const int x = iconArea.left + 3 + std::max(0, (menu->m_iconX - cx) / 2);
  const int y = item.top + (item.Height() - cy) / 2;
  return {x, y};
}

struct TextColours {
  COLORREF text;
};

// Draws a popup item's label and accelerator into the same rectangle, each aligned to its own
// edge. The caller chooses whether a leading '!' means bold and whether prefix underlines may be
// hidden; an embossColour other than CLR_NONE adds a second copy beneath the text.
void DrawMenuTexts(QPainter* p, const CNewMenu* menu, CNewMenuItemData* data, const Rect& textRect,
                   UINT state, COLORREF colour, bool rtl, bool bangBold, bool hidePrefixOnNoAccel,
                   COLORREF embossColour = CLR_NONE) {
  std::u16string label, accel;
  SplitMenuText(DisplayText(menu, data), &label, &accel);
  QFont font = MenuFont();
  if (state & ODS_DEFAULT) font.setBold(true);
  if (bangBold && !label.empty() && label[0] == u'!') {
    label.erase(0, 1);
    font.setBold(true);
  }
  // In DT_ terms 0x24 is single line and vertically centred, 0x26 adds right alignment, and
  // 0x20026 adds right-to-left reading to that. Label and accelerator therefore swap edges when
  // rtl is set.
  UINT labelFlags = rtl ? 0x20026 : 0x24;
  UINT accelFlags = rtl ? 0x24 : 0x26;
  // Underlines disappear when the item's state asks for it and the system isn't set to show
  // keyboard cues permanently. Both conditions are needed.
  if (hidePrefixOnNoAccel && (state & ODS_NOACCEL) && !Display().keyboardCues) {
    labelFlags |= DT_HIDEPREFIX;
    accelFlags |= DT_HIDEPREFIX;
  }
  // The light copy goes first, one pixel down and to the right, so that the real text covers it
  // and leaves just an engraved rim.
  if (embossColour != CLR_NONE) {
    Rect r1 = textRect.Offset(1, 1);
    DrawTextW(p, font, Q(label), r1, labelFlags, embossColour);
    if (!accel.empty()) {
      Rect r2 = textRect.Offset(1, 1);
      // An ampersand in an accelerator is a key to be shown, not a prefix mark, hence DT_NOPREFIX
      // here but not on the label.
      DrawTextW(p, font, Q(accel), r2, accelFlags | DT_NOPREFIX, embossColour);
    }
  }
  Rect r1 = textRect;
  DrawTextW(p, font, Q(label), r1, labelFlags, colour);
  if (!accel.empty()) {
    Rect r2 = textRect;
    DrawTextW(p, font, Q(accel), r2, accelFlags | DT_NOPREFIX, colour);
  }
}

void DrawBarText(QPainter* p, CNewMenuItemData* data, const CNewMenu* menu, const Rect& r, UINT state,
                 COLORREF colour, bool bangBold) {
  std::u16string label, accel;
  // The accelerator is split off and then dropped: a menu bar shows the label alone.
  SplitMenuText(DisplayText(menu, data), &label, &accel);
  QFont font = MenuFont();
  if (state & ODS_DEFAULT) font.setBold(true);
  if (bangBold && !label.empty() && label[0] == u'!') {
    label.erase(0, 1);
    font.setBold(true);
  }
  Rect rr = r;
  if (state & ODS_VERTICALBAR) {
    // A vertical bar's text runs downwards.
    p->save();
    // The origin moves to the item's centre before the quarter turn, so the rectangle is centred
    // on 0 with width and height exchanged. An item 20 wide and 60 high gives (-30, -10, 30, 10).
    // The save and restore keep the rotation from affecting later items.
    p->translate(r.left + r.Width() / 2.0, r.top + r.Height() / 2.0);
    p->rotate(90);
    Rect rot(-r.Height() / 2, -r.Width() / 2, r.Height() / 2, r.Width() / 2);
    DrawTextW(p, font, Q(label), rot, DT_SINGLELINE | DT_VCENTER | DT_CENTER, colour);
    p->restore();
    return;
  }
  DrawTextW(p, font, Q(label), rr, DT_SINGLELINE | DT_VCENTER | DT_CENTER, colour);
}

// The glyph of a system command, or none.
bool SystemGlyph(UINT_PTR id, Glyph* glyph) {
  // The low four bits are ignored, as in IsSystemCommand.
  switch (id & 0xFFF0) {
    case SC_MINIMIZE:
      *glyph = Glyph::kMinimize;
      return true;
    case SC_MAXIMIZE:
      *glyph = Glyph::kMaximize;
      return true;
    case SC_RESTORE:
      *glyph = Glyph::kRestore;
      return true;
    case SC_CLOSE:
      *glyph = Glyph::kClose;
      return true;
    default:
      // The glyph is left as it was, so a caller may read it just after a true result.
      return false;
  }
}

// The shadow to the right (below) of a pressed menu-bar item.
void DrawBarItemShadow(QPainter* p, const Rect& r, bool vertical, COLORREF lowColour) {
  // With few colours there is nothing to blend, so two solid lines replace the four translucent
  // ones.
  if (!ManyColours()) {
    if (vertical) {
      HLine(*p, r.left + 4, r.right, r.bottom, lowColour);
      HLine(*p, r.left + 4, r.right, r.bottom + 1, lowColour);
    } else {
      VLine(*p, r.right, r.top + 4, r.bottom, lowColour);
      VLine(*p, r.right + 1, r.top + 4, r.bottom, lowColour);
    }
    return;
  }
  // One alpha value for each of the four shadow lines, darkest next to the item. The lines fill
  // the 4 pixels that DrawXpFamily keeps free beside the highlight.
  const int depth[4] = {120, 90, 60, 30};
  for (int line = 0; line < 4; ++line) {
    const int full = depth[line];
    const int extent = vertical ? r.Width() : r.Height();
    for (int k = 4; k < extent; ++k) {
      // The shadow starts 4 pixels along and fades in over the next four. On the first line k = 4
      // gives 120 * 1 / 5 = 24, k = 7 gives 96, and from k = 8 the full 120 applies.
      const int alpha = k < 8 ? full * (k - 3) / 5 : full;
      const QRect px =
          vertical ? QRect(r.left + k, r.bottom + line, 1, 1) : QRect(r.right + line, r.top + k, 1, 1);
      p->fillRect(px, QColor(0, 0, 0, alpha));
    }
  }
}

// ---- The XP family (XP, 2003, silver) ---------------------------------------

enum class XpKind { kXP, k2003, kSilver };

// The colours of a popup menu in one XP-style look. Without stripGradient the strip is a single
// colour and strip and stripEnd are equal; with it, stripEnd also serves as the plain fill when
// the display has few colours.
struct XpColours {
  COLORREF background, strip, stripEnd;  // the strip may be a gradient
  bool stripGradient;
  COLORREF selection, pen;
  COLORREF checkSelected, checkIdle;
};

// The values are assigned by position, so the lists below must keep the field order of XpColours.
// Bar items borrow the selection, strip and pen colours from here as well.
XpColours XpPopupColours(XpKind kind, HMENU menu) {
  XpColours c{};
  switch (kind) {
    case XpKind::kSilver: {
      const SilverColours s = SilverMenuColours();
      c = {s.background,       s.background,       s.strip,           true, RGB(199, 199, 202),
           RGB(178, 180, 191), RGB(210, 211, 216), RGB(233, 234, 237)};
      break;
    }
    case XpKind::kXP: {
      const COLORREF bar = GetMenuBarBackgroundColor(menu), win = GetSysColor(COLOR_WINDOW);
      COLORREF bg = Mix(win, 86, bar);
      COLORREF strip = ManyColours() ? Mix(bar, 86, win) : GetSysColor(COLOR_BTNFACE);
      // With some system colours both mixtures come out the same and the icon strip would vanish,
      // so the unmixed window and bar colours are used instead.
      if (bg == strip) {
        bg = win;
        strip = bar;
      }
      const COLORREF sel = GetSelectionColor();
      const COLORREF hi = GetSysColor(COLOR_HIGHLIGHT);
      c = {bg,
           strip,
           strip,
           false,
           sel,
           Display().highContrast ? GetSysColor(COLOR_BTNTEXT) : hi,
           Mix(sel, 86, hi),
           Mix(strip, 86, hi)};
      break;
    }
    case XpKind::k2003: {
      COLORREF dark = 0, light = 0;
      GetMenuBarColors(&dark, &light, true);
      const COLORREF w = Darken(10, GetSysColor(COLOR_WINDOW));
      const COLORREF bg = Mix(w, 86, GetMenuBackgroundColor(menu));
      const COLORREF hi = GetSysColor(COLOR_HIGHLIGHT);
      COLORREF fill = RGB(255, 238, 194), checkSel = RGB(254, 128, 62), checkIdle = RGB(255, 192, 111);
      const int code = CurrentMenuThemeCode();
      // The fixed orange tones hold when visual styles are on or the theme code is 10 or 11.
      // Otherwise the selection follows the system's colours, and both check box fills become the
      // same mixture.
      if (!Display().visualStyles && code != 10 && code != 11) {
        fill = GetSelectionColor();
        checkSel = checkIdle = Mix(fill, 86, hi);
      }
      c = {bg,       bg,       dark, true, fill, Display().highContrast ? GetSysColor(COLOR_BTNTEXT) : hi,
           checkSel, checkIdle};
      break;
    }
  }
  return c;
}

void DrawXpFamily(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar, XpKind kind) {
  CNewMenuItemData* data = DataOf(dis->itemData);
  if (!data || !dis->dc) return;
  if (data->m_nTitleFlags & kTitleItem) {
    menu->DrawTitle(dis, isMenuBar);
    return;
  }
  const bool separator = (data->m_nFlags & MF_SEPARATOR) != 0;
  const bool rtl = (data->m_nFlags & kItemRightOrder) != 0;
  // The popup state is taken as it comes. The bar state is adjusted first, and in this family a
  // hot item also carries ODS_SELECTED, which is why the code below tests ODS_HOTLIGHT to tell
  // hovering from pressing.
  UINT state = isMenuBar ? NormaliseMenuBarState(menu, dis, true) : dis->itemState;
  const bool selected = state & ODS_SELECTED;
  const bool grayed = state & (ODS_GRAYED | ODS_DISABLED);
  const bool checked = state & ODS_CHECKED;
  const Rect rc = dis->rcItem;

  if (isMenuBar) {
    QPainter* p = dis->dc;
    const bool vertical = state & ODS_VERTICALBAR;
    // The highlight stops 4 pixels short to leave room for the shadow of a pressed item. An unlit
    // item fills the whole of rc instead.
    Rect hl = rc;
    if (vertical)
      hl.bottom -= 4;
    else
      hl.right -= 4;
    const bool hot = state & ODS_HOTLIGHT;
    const bool inactive = state & ODS_INACTIVE;
    const bool pressed = selected && !hot;
    COLORREF textColour = GetSysColor(COLOR_MENUTEXT);
    if (kind == XpKind::kSilver) {
      const SilverColours s = SilverMenuColours();
      const COLORREF B = RGB(215, 215, 229), S = s.strip;
      if (selected) {
        if (ManyColours())
          DrawGradient(*p, hl, B, S, false);
        else
          FillSolid(*p, hl, B);
      } else if (auto brush = GetMenuBackground(menu->m_hMenu)) {
        p->fillRect(rc.ToQRect(), *brush);
      } else {
        FillSolid(*p, rc, B);
      }
      // Paints over the first fill for an active item and adds the frame. An inactive item carries
      // ODS_SELECTED here too, but keeps the first fill without a frame.
      if (selected && !inactive) {
        if (ManyColours())
          DrawGradient(*p, hl, RGB(245, 245, 245), hot ? RGB(199, 199, 202) : S, false);
        else
          FillSolid(*p, hl, RGB(245, 245, 245));
        FrameRect(*p, hl, RGB(178, 180, 191));
      }
      if (pressed) DrawBarItemShadow(p, hl, vertical, GetSysColor(COLOR_BTNSHADOW));
      if (grayed || inactive) textColour = ManyColours() ? GetSysColor(COLOR_GRAYTEXT) : RGB(245, 245, 245);
    } else if (kind == XpKind::k2003) {
      COLORREF dark = 0, light = 0;
      GetMenuBarColors(&dark, &light, true);
      const XpColours c = XpPopupColours(kind, menu->m_hMenu);
      const COLORREF W = Darken(10, GetSysColor(COLOR_WINDOW));
      if (selected && !inactive) {
        DrawGradient(*p, hl, W, pressed ? dark : c.selection, false);
        FrameRect(*p, hl, c.pen);
      } else if (auto brush = GetMenuBackground(menu->m_hMenu)) {
        p->fillRect(rc.ToQRect(), *brush);
      } else {
        FillSolid(*p, rc, GetMenuBarBackgroundColor(menu->m_hMenu));
      }
      if (pressed) DrawBarItemShadow(p, hl, vertical, GetSysColor(COLOR_BTNSHADOW));
      if (grayed || inactive) textColour = ManyColours() ? GetSysColor(COLOR_GRAYTEXT) : W;
    } else {
      const XpColours c = XpPopupColours(kind, menu->m_hMenu);
      const COLORREF bar = GetMenuBarBackgroundColor(menu->m_hMenu);
      if (pressed) {
        FillSolid(*p, hl, c.strip);
        FrameRect(*p, hl, Darken(128, bar));
        DrawBarItemShadow(p, hl, vertical, Darken(128, bar));
      } else if (selected && !inactive) {
        FillSolid(*p, hl, c.selection);
        FrameRect(*p, hl, c.pen);
      } else if (auto brush = GetMenuBackground(menu->m_hMenu)) {
        p->fillRect(rc.ToQRect(), *brush);
      } else {
        FillSolid(*p, rc, bar);
      }
      if (grayed || inactive) textColour = GetSysColor(COLOR_GRAYTEXT);
    }
    DrawBarText(p, data, menu, hl, state, textColour, kind != XpKind::kXP);
    return;
  }

  std::unique_ptr<MemDC> mem;
  // Separators return early and consist of plain fills and a line, so they are painted directly.
  // For other items p points into mem, which must live until the last drawing call; its destructor
  // then copies the result to the target.
  if (!separator) mem = std::make_unique<MemDC>(dis->dc, rc);
  QPainter* p = mem ? mem->dc() : dis->dc;
  const XpColours c = XpPopupColours(kind, menu->m_hMenu);
  // For right-to-left items the icon strip lies at the right, and the two ends of its gradient are
  // exchanged below so that the picture is a true mirror image.
  const PopupItemLayout lay = LayoutPopupItem(menu, rc, rtl);

  // Background: the icon strip, then the rest.
  if (c.stripGradient && ManyColours())
    DrawGradient(*p, lay.iconArea, rtl ? c.stripEnd : c.strip, rtl ? c.strip : c.stripEnd, true);
  else
    FillSolid(*p, lay.iconArea, c.stripGradient ? c.stripEnd : c.strip);
  const Rect rest = rtl ? Rect(rc.left, rc.top, lay.iconArea.left, rc.bottom)
                        : Rect(lay.iconArea.right, rc.top, rc.right, rc.bottom);
  FillSolid(*p, rest, c.background);

  if (separator) {
    // The line starts where the text starts, so it doesn't cut through the icon strip.
    const int y = rc.top + rc.Height() / 2;
    if (rtl)
      HLine(*p, rc.left, lay.text.right, y, GetSysColor(COLOR_GRAYTEXT));
    else
      HLine(*p, lay.text.left, rc.right, y, GetSysColor(COLOR_GRAYTEXT));
    return;
  }

  if (selected) {
    // The selection covers strip and text alike and has to come before the icon and the text,
    // which are drawn over it.
    const Rect sel = rc.Deflate(1, 0);
    FillSolid(*p, sel, c.selection);
    FrameRect(*p, sel, c.pen);
  }

  // Icon, check box or system glyph.
  CNewMenuIcons* icons = data->m_pMenuIcon;
  const bool hasIcon = icons && data->m_nMenuIconOffset >= 0;
  // The check box is one pixel narrower on the outer side, because the selection frame runs one
  // pixel in from the item's edge. With the item at 0, the frame lies at 1 and the box starts at
  // 2.
  Rect box = lay.iconArea.Deflate(1, 1);
  if (rtl)
    box.right -= 1;
  else
    box.left += 1;
  Glyph sysGlyph;
  // An icon takes precedence over the check mark: a checked item with an icon shows a filled box
  // behind the icon instead of a mark. A system glyph appears when there is neither an icon nor a
  // check.
  if (hasIcon) {
    if (checked) {
      FillSolid(*p, box, selected ? c.checkSelected : c.checkIdle);
      FrameRect(*p, box, c.pen);
    }
    const int index = IconIndexFor(icons, data->m_nMenuIconOffset, grayed, selected, kIdleIconsSecondImage);
    Point at = IconPosition(menu, icons, lay.iconArea, rc);
    // Makes the icon of a selected item look raised: a one-colour silhouette goes one pixel down
    // and right, and the icon itself one pixel up and left. Checked and disabled items stay flat,
    // as do lists of type 3.
    if (kind == XpKind::kXP && selected && !checked && !grayed && icons->GetType() != 3) {
      const QImage& img = icons->ImageAt(data->m_nMenuIconOffset);
      p->drawImage(QPoint(at.x + 1, at.y + 1), MonoImage(img, GlyphShadow(c.selection)));
      at = {at.x - 1, at.y - 1};
    }
    icons->DrawImage(*p, at, index);
  } else if (checked) {
    FillSolid(*p, box, selected ? c.checkSelected : c.checkIdle);
    FrameRect(*p, box, c.pen);
    DrawGlyph(*p, box, Glyph::kCheck, grayed ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_MENUTEXT));
  } else if (SystemGlyph(data->m_nID, &sysGlyph)) {
    Rect g = lay.iconArea;
    // Centres a band as high as the icon size in the item: for a height of 23 and m_iconY of 16 it
    // starts (23 - 16) / 2 = 3 pixels down.
    g.top = rc.top + (rc.Height() - menu->m_iconY) / 2;
    g.bottom = g.top + menu->m_iconY;
    if (selected) DrawGlyph(*p, g.Offset(1, 1), sysGlyph, GlyphShadow(c.selection));
    DrawGlyph(*p, selected ? g.Offset(-1, -1) : g, sysGlyph,
              grayed ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_MENUTEXT));
  }

  COLORREF textColour = GetSysColor(COLOR_MENUTEXT);
  if (grayed)
    textColour = GetSysColor(COLOR_GRAYTEXT);
  else if (!selected && Display().highContrast)
    textColour = GetSysColor(COLOR_WINDOWTEXT);
  DrawMenuTexts(p, menu, data, lay.text, state, textColour, rtl, kind != XpKind::kXP, kind == XpKind::kXP);
  if (HasSubMenu(data)) {
    // The cascade arrow: the system draws it after the owner-drawn item.
    const Rect arrow(rc.right - 14, rc.top, rc.right - 2, rc.bottom);
    DrawGlyph(*p, arrow, Glyph::kArrowRight, textColour);
  }
}

// ---- The classic family (classic, flat bar, shaded) -------------------------

void DrawClassicFamily(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar, bool shaded) {
  CNewMenuItemData* data = DataOf(dis->itemData);
  if (!data || !dis->dc) return;
  if (data->m_nTitleFlags & kTitleItem) {
    menu->DrawTitle(dis, isMenuBar);
    return;
  }
  const bool separator = (data->m_nFlags & MF_SEPARATOR) != 0;
  const bool rtl = (data->m_nFlags & kItemRightOrder) != 0;
  // Normalised without the XP rule, so hot and selected remain separate states here and get
  // different edges.
  const UINT state = isMenuBar ? NormaliseMenuBarState(menu, dis, false) : dis->itemState;
  const bool selected = state & ODS_SELECTED;
  const bool hot = state & ODS_HOTLIGHT;
  const bool grayed = state & (ODS_GRAYED | ODS_DISABLED);
  const bool checked = state & ODS_CHECKED;
  const Rect rc = dis->rcItem;
  const COLORREF menuColour = isMenuBar ? GetMenuBarBackgroundColor(menu->m_hMenu) : GetSysColor(COLOR_MENU);

  if (isMenuBar) {
    QPainter* p = dis->dc;
    if (shaded)
      DrawGradient(*p, rc, Lighten(30, menuColour), Darken(30, menuColour), false);
    else
      FillSolid(*p, rc, menuColour);
    if (hot)
      DrawThinEdge(*p, rc, false);
    else if (selected)
      DrawThinEdge(*p, rc, true);
    COLORREF text = GetSysColor(COLOR_MENUTEXT);
    if (grayed || (state & ODS_INACTIVE))
      text = shaded ? Darken(100, menuColour) : GetSysColor(COLOR_GRAYTEXT);
    // A selected item's text moves one pixel down and right, so the item looks pushed in.
    DrawBarText(p, data, menu, selected ? rc.Offset(1, 1) : rc, state, text, false);
    return;
  }

  std::unique_ptr<MemDC> mem;
  if (!separator) mem = std::make_unique<MemDC>(dis->dc, rc);
  QPainter* p = mem ? mem->dc() : dis->dc;
  const PopupItemLayout lay = LayoutPopupItem(menu, rc, rtl);
  if (shaded)
    DrawGradient(*p, rc, Lighten(30, menuColour), Darken(30, menuColour), false);
  else
    FillSolid(*p, rc, menuColour);
  if (separator) {
    // The groove is two lines high, dark above light, and the -1 keeps the pair central. In the 3
    // pixels that MeasureCommon reserves, the lines fall on rows 0 and 1.
    const int y = rc.top + rc.Height() / 2 - 1;
    const COLORREF under = shaded ? Lighten(60, menuColour) : GetSysColor(COLOR_BTNHIGHLIGHT);
    HLine(*p, rc.left + 1, rc.right - 1, y, GetSysColor(COLOR_BTNSHADOW));
    HLine(*p, rc.left + 1, rc.right - 1, y + 1, under);
    return;
  }
  if (selected) {
    // The selection lies beside the icon area, so icons keep their own
    // background (an icon in the highlight's colour would vanish in it).
    const Rect beside = rtl ? Rect(rc.left, rc.top, lay.iconArea.left, rc.bottom)
                            : Rect(lay.iconArea.right, rc.top, rc.right, rc.bottom);
    if (shaded) {
      const COLORREF hi = GetSysColor(COLOR_HIGHLIGHT);
      DrawGradient(*p, beside, Lighten(30, hi), Darken(30, hi), false);
      if (Display().highContrast)
        FrameRect(*p, beside, GetSysColor(COLOR_BTNTEXT));
      else
        Draw3dRect(*p, beside, Lighten(60, menuColour), Darken(60, menuColour));
    } else {
      FillSolid(*p, beside, GetSysColor(COLOR_HIGHLIGHT));
    }
  }
  CNewMenuIcons* icons = data->m_pMenuIcon;
  const bool hasIcon = icons && data->m_nMenuIconOffset >= 0;
  Glyph sysGlyph;
  if (hasIcon) {
    const Rect frame = lay.iconArea.Deflate(1, 1);
    if (checked)
      DrawThinEdge(*p, frame, true);
    else if (selected)
      DrawThinEdge(*p, frame, false);
    const Point at = IconPosition(menu, icons, lay.iconArea, rc);
    // The shaded look doesn't use the list's disabled image here but a silhouette in a darker
    // shade of the menu colour. Lists of type 3 still go through IconIndexFor.
    if (grayed && shaded && icons->GetType() != 3) {
      p->drawImage(QPoint(at.x, at.y),
                   MonoImage(icons->ImageAt(data->m_nMenuIconOffset), Darken(70, Darken(60, menuColour))));
    } else {
      icons->DrawImage(*p, at, IconIndexFor(icons, data->m_nMenuIconOffset, grayed, selected, false));
    }
  } else if (checked) {
    const Rect frame = lay.iconArea.Deflate(1, 1);
    DrawThinEdge(*p, frame, true);
    DrawGlyph(*p, frame.Offset(1, 2), Glyph::kCheck,
              grayed
                  ? GetSysColor(COLOR_GRAYTEXT)
                  : (selected && !shaded ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT)));
  } else if (SystemGlyph(data->m_nID, &sysGlyph)) {
    DrawGlyph(*p, lay.iconArea, sysGlyph,
              grayed ? GetSysColor(COLOR_GRAYTEXT)
                     : (selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT)));
  }
  Rect textRect = lay.text;
  // From left to right this changes nothing, since LayoutPopupItem already starts the text at
  // m_iconX + 8 + 4. It matters for right-to-left items: with m_iconX 16 the left edge moves from
  // 15 to 28, and the accelerator, which is aligned there, moves with it.
  if (shaded) textRect.left = rc.left + menu->m_iconX + 12;
  COLORREF colour = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT);
  COLORREF emboss = CLR_NONE;
  if (grayed) {
    // On the highlight a disabled text takes the menu's own colour. Elsewhere it is gray, with a
    // light copy beneath it in the unshaded look, where the background is one flat colour.
    if (selected && !shaded) {
      colour = menuColour;
    } else {
      colour = GetSysColor(COLOR_GRAYTEXT);
      if (!shaded) emboss = GetSysColor(COLOR_BTNHIGHLIGHT);
    }
  }
  DrawMenuTexts(p, menu, data, textRect, state, colour, rtl, false, true, emboss);
  if (HasSubMenu(data))
    DrawGlyph(*p, Rect(rc.right - 14, rc.top, rc.right - 2, rc.bottom), Glyph::kArrowRight, colour);
}

}  // namespace

// ---- Shared pieces ----------------------------------------------------------

PopupItemLayout LayoutPopupItem(const CNewMenu* menu, const Rect& item, bool rightToLeft) {
  // The icon area is the icon size plus 8, then comes a gap of 4, and 15 pixels stay free at the
  // far side. With m_iconX 16 and an item from 0 to 200, the icon gets 0 to 24 and the text 28 to
  // 185; mirrored, the icon gets 176 to 200 and the text 15 to 172.
  const int iconW = menu->m_iconX + 8;
  PopupItemLayout l;
  if (rightToLeft) {
    l.iconArea = Rect(item.right - iconW, item.top, item.right, item.bottom);
    l.text = Rect(item.left + 15, item.top, l.iconArea.left - 4, item.bottom);
  } else {
    l.iconArea = Rect(item.left, item.top, item.left + iconW, item.bottom);
    l.text = Rect(l.iconArea.right + 4, item.top, item.right - 15, item.bottom);
  }
  return l;
}

SilverColours SilverMenuColours() {
  SilverColours c{Mix(RGB(245, 245, 245), 86, RGB(215, 215, 229)),
                  Mix(RGB(215, 215, 229), 86, RGB(245, 245, 245))};
  // If the two opposite mixtures come out equal, the unmixed colours keep the strip distinct from
  // the background.
  if (c.background == c.strip) c = {RGB(245, 245, 245), RGB(215, 215, 229)};
  return c;
}

// The label ends at the first tab and the accelerator begins after the last one, so anything
// between is dropped: "Save\tCtrl+S\tF2" gives "Save" and "F2". Without a tab the accelerator is
// emptied, which callers take as nothing to draw.
void SplitMenuText(const std::u16string& text, std::u16string* label, std::u16string* accel) {
  const size_t first = text.find(u'\t');
  if (first == std::u16string::npos) {
    *label = text;
    accel->clear();
    return;
  }
  *label = text.substr(0, first);
  *accel = text.substr(text.rfind(u'\t') + 1);
}

UINT NormaliseMenuBarState(const CNewMenu* menu, const DrawItemStruct* dis, bool xpFamily) {
  UINT state = dis->itemState;
  const CNewMenuItemData* data = DataOf(dis->itemData);
  // A command opens no submenu, so it can't be the item whose menu is open; with ODS_MENUOPEN set
  // it is shown as hot instead of pressed. An item without data isn't treated as a command.
  const bool command = data && !(data->m_nFlags & MF_POPUP);
  if (command && (state & ODS_MENUOPEN)) {
    state &= ~(ODS_MENUOPEN | ODS_SELECTED);
    state |= ODS_HOTLIGHT;
  } else if ((state & ODS_SELECTED) && !(state & ODS_MENUOPEN) && menu->m_dwOpenMenu == 0) {
    state &= ~ODS_SELECTED;
    state |= ODS_HOTLIGHT;
  }
  // Has to follow the branches above, because they clear ODS_SELECTED. A selected item on an idle
  // bar thus ends with ODS_HOTLIGHT alone in the classic family, and with both flags in the XP
  // family.
  if (xpFamily && (state & (ODS_HOTLIGHT | ODS_INACTIVE))) state |= ODS_SELECTED;
  return state;
}

// ---- Routines ---------------------------------------------------------------

void MeasureItemClassic(CNewMenu* menu, MeasureItemStruct* mis, bool isMenuBar) {
  MeasureCommon(menu, mis, isMenuBar, MeasureStyle::kClassic);
}
void MeasureItemShaded(CNewMenu* menu, MeasureItemStruct* mis, bool isMenuBar) {
  MeasureCommon(menu, mis, isMenuBar, MeasureStyle::kShaded);
}
void MeasureItemXP(CNewMenu* menu, MeasureItemStruct* mis, bool isMenuBar) {
  MeasureCommon(menu, mis, isMenuBar, MeasureStyle::kXP);
}

void DrawItemXP(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar) {
  DrawXpFamily(menu, dis, isMenuBar, XpKind::kXP);
}
void DrawItem2003(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar) {
  DrawXpFamily(menu, dis, isMenuBar, XpKind::k2003);
}
void DrawItemSilver(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar) {
  DrawXpFamily(menu, dis, isMenuBar, XpKind::kSilver);
}
void DrawItemClassic(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar) {
  DrawClassicFamily(menu, dis, isMenuBar, false);
}
void DrawItemShaded(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar) {
  DrawClassicFamily(menu, dis, isMenuBar, true);
}

void DrawItemFlatBar(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar) {
  // The flat look differs on the menu bar alone; popup items are drawn in the classic way.
  if (!isMenuBar) {
    DrawItemClassic(menu, dis, false);
    return;
  }
  CNewMenuItemData* data = DataOf(dis->itemData);
  if (!data || !dis->dc) return;
  const UINT state = NormaliseMenuBarState(menu, dis, false);
  // Hot and selected items look the same here, with a plain highlight and no edge. Disabled text
  // stays gray even when the item is lit.
  const bool lit = state & (ODS_SELECTED | ODS_HOTLIGHT);
  FillSolid(*dis->dc, dis->rcItem,
            lit ? GetSysColor(COLOR_HIGHLIGHT) : GetMenuBarBackgroundColor(menu->m_hMenu));
  COLORREF text = GetSysColor(COLOR_MENUTEXT);
  if (state & (ODS_GRAYED | ODS_DISABLED))
    text = GetSysColor(COLOR_GRAYTEXT);
  else if (lit)
    text = GetSysColor(COLOR_HIGHLIGHTTEXT);
  DrawBarText(dis->dc, data, menu, dis->rcItem, state, text, false);
}

void DrawTitleItem(CNewMenu* menu, DrawItemStruct* dis, bool /*isMenuBar*/) {
  CNewMenuItemData* data = DataOf(dis->itemData);
  if (!data || !dis->dc) return;
  QPainter* p = dis->dc;
  COLORREF background = GetSysColor(COLOR_ACTIVECAPTION);
  COLORREF gradientEnd = Mix(GetSysColor(COLOR_WINDOW), 86, GetMenuBackgroundColor(menu->m_hMenu));
  COLORREF textColour = GetSysColor(COLOR_CAPTIONTEXT);
  // The system colours above are defaults. An item with title data can replace each of the three
  // separately, and CLR_DEFAULT leaves that one as it is.
  if (auto* title = dynamic_cast<CNewMenuItemDataTitle*>(data)) {
    if (title->m_clrLeft != CLR_DEFAULT) background = title->m_clrLeft;
    if (title->m_clrRight != CLR_DEFAULT) gradientEnd = title->m_clrRight;
    if (title->m_clrTitle != CLR_DEFAULT) textColour = title->m_clrTitle;
  }
  const int flags = data->m_nTitleFlags;
  const bool vertical = flags & kTitleVertical;
  Rect rc = dis->rcItem;
  if (vertical) rc.right += GetSystemMetrics(SM_CXMENUCHECK);
  int iconW = 0, iconH = 0;
  if (data->m_pMenuIcon && data->m_nMenuIconOffset >= 0) data->m_pMenuIcon->GetIconSize(iconW, iconH);
  std::u16string text = DisplayText(menu, data);
  QFont font = TitleFont();
  if (!text.empty() && text[0] == u'!') {
    text.erase(0, 1);
    font.setBold(true);
  }
  // Measured after the '!' is removed and the font is made bold, since the centring below depends
  // on the final width.
  const Rect textSize = MeasureText(font, Q(text), Rect(0, 0, 10000, 1000), DT_SINGLELINE);
  // The background colour lies at the end where uncentred text begins: at the left, or at the
  // bottom of a vertical title, whose text runs upwards. If the gradient flag is set, the rounded
  // one has no effect.
  if (flags & kTitleGradient) {
    if (vertical)
      DrawGradient(*p, rc, gradientEnd, background, false);
    else
      DrawGradient(*p, rc, background, gradientEnd, true);
  } else if (flags & kTitleRounded) {
    // The corners outside the rounded shape show the menu's background, so the whole rectangle is
    // filled with it first.
    FillSolid(*p, rc, GetMenuBackgroundColor(menu->m_hMenu));
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(QPen(Qt::white, 1));
    p->setBrush(ToQColor(background));
    // The half-pixel offset puts the one-pixel outline on pixel centres, so its straight sides
    // stay sharp under antialiasing.
    p->drawRoundedRect(QRectF(rc.left + 0.5, rc.top + 0.5, rc.Width() - 1, rc.Height() - 1), 5, 5);
    p->restore();
  } else {
    FillSolid(*p, rc, background);
  }
  if (flags & kTitleSunken) Draw3dRect(*p, rc, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  // This is where the text begins, beside the icon or above it. The icon is later placed relative
  // to this point, so it follows when the text is centred.
  Point start = vertical ? Point{rc.left + 2, rc.bottom - iconH - 4} : Point{rc.left + iconW + 2, rc.top};
  if (flags & kTitleCentred) {
    if (vertical)
      start.y = rc.top + (rc.Height() + textSize.Width()) / 2;
    else
      start.x = rc.left + (rc.Width() - textSize.Width()) / 2;
  }
  if (vertical) {
    p->save();
    p->translate(start.x, start.y);
    // The quarter turn runs anticlockwise, opposite to DrawBarText, so the text reads from bottom
    // to top.
    p->rotate(-90);
    Rect r(0, 0, textSize.Width(), textSize.Height());
    DrawTextW(p, font, Q(text), r, DT_SINGLELINE | DT_NOPREFIX, textColour);
    p->restore();
  } else {
    Rect r(start.x, rc.top + (rc.Height() - textSize.Height()) / 2, start.x + textSize.Width(), rc.bottom);
    DrawTextW(p, font, Q(text), r, DT_SINGLELINE | DT_NOPREFIX, textColour);
  }
  if (iconW > 0) {
    const Point at = vertical ? Point{rc.left + 2, start.y + 2} : Point{start.x - iconW, rc.top + 2};
    data->m_pMenuIcon->DrawImage(*p, at, data->m_nMenuIconOffset);
  }
  // Two grooves, the second inset 10 pixels further at both ends. For a vertical title they stand
  // side by side, starting 20 pixels from the left edge.
  if (flags & kTitleRuled) {
    const COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
    if (vertical) {
      Draw3dRect(*p, Rect(rc.left + 20, rc.top + 5, rc.left + 22, rc.bottom - 5), hi, sh);
      Draw3dRect(*p, Rect(rc.left + 23, rc.top + 15, rc.left + 25, rc.bottom - 15), hi, sh);
    } else {
      Draw3dRect(*p, Rect(rc.left + 2, rc.bottom - 7, rc.right - 2, rc.bottom - 5), hi, sh);
      Draw3dRect(*p, Rect(rc.left + 12, rc.bottom - 4, rc.right - 12, rc.bottom - 2), hi, sh);
    }
  }
}

}  // namespace ctl
