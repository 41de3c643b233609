// Measuring and painting of skinned menu items. A theme names one measuring
// routine, one drawing routine and the title routine; CNewMenu calls them
// with the item's record and whether the item sits on a menu bar.
#pragma once

#include "reader/controls/new_menu.h"

namespace ctl {

void MeasureItemClassic(CNewMenu* menu, MeasureItemStruct* mis, bool isMenuBar);
void MeasureItemShaded(CNewMenu* menu, MeasureItemStruct* mis, bool isMenuBar);
void MeasureItemXP(CNewMenu* menu, MeasureItemStruct* mis, bool isMenuBar);

void DrawItemClassic(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar);
void DrawItemXP(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar);
void DrawItemFlatBar(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar);
void DrawItemShaded(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar);
void DrawItem2003(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar);
void DrawItemSilver(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar);
void DrawTitleItem(CNewMenu* menu, DrawItemStruct* dis, bool isMenuBar);

// The layout of a popup item that the drawing routines share.
struct PopupItemLayout {
  Rect iconArea;  // icon width + 8 wide, at the left (right for right-to-left)
  Rect text;      // from 4 after the icon area to 15 before the far edge
};
PopupItemLayout LayoutPopupItem(const CNewMenu* menu, const Rect& item, bool rightToLeft);

// The colours of the silver style (themes 12 and 13).
struct SilverColours {
  COLORREF background, strip;
};
SilverColours SilverMenuColours();

// Splits a display text at its last tab into label and accelerator part.
void SplitMenuText(const std::u16string& text, std::u16string* label, std::u16string* accel);

// Menu-bar state normalisation: returns the state to paint with.
UINT NormaliseMenuBarState(const CNewMenu* menu, const DrawItemStruct* dis, bool xpFamily);

}  // namespace ctl
