// Menus as the reader's code handles them: numbered menu handles with items
// by position (text, command id or sub-menu, type and state flags, one value
// of item data), created, changed and read through the calls of the original
// system (AppendMenu, ModifyMenu, GetMenuItemInfo ...). The skinned menu
// (CNewMenu) keeps its records here; the Qt menus that show a menu are built
// from this store each time they open.
//
// Handles are never reused while the process runs, so a stale handle is
// simply "not a menu". The store belongs to the UI thread.
#pragma once

#include <QBrush>
#include <optional>
#include <string>
#include <vector>

#include "reader/controls/ctl_defs.h"

class LanguagePack;

namespace ctl {

using HMENU = struct HMENU__*;
using ULONG_PTR = uintptr_t;

// The flags that describe an item's type rather than its state.
constexpr UINT kMenuTypeFlags = MF_BITMAP | MF_POPUP | MF_MENUBARBREAK | MF_MENUBREAK | MF_OWNERDRAW |
                                MF_SEPARATOR | MFT_RIGHTORDER | MFT_RIGHTJUSTIFY | MF_USECHECKBITMAPS;
constexpr UINT kMenuStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;

constexpr UINT kNoMenuItem = 0xFFFFFFFF;

struct MENUITEMINFOW {
  UINT fMask = 0;
  UINT fType = 0;   // MF_ type flags
  UINT fState = 0;  // MF_ state flags
  UINT wID = 0;
  HMENU hSubMenu = nullptr;
  bool hbmpChecked = false;  // a check-mark picture is set
  bool hbmpUnchecked = false;
  ULONG_PTR dwItemData = 0;
  std::u16string text;
};

HMENU CreateMenu();       // a menu bar
HMENU CreatePopupMenu();  // a popup
// Destroys the menu and the sub-menus it holds.
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);
bool IsPopupMenu(HMENU menu);

// Owner-drawn items keep `data` as their item data and show no text.
bool AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, const char16_t* text = nullptr,
                 ULONG_PTR data = 0);
bool InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, const char16_t* text = nullptr,
                 ULONG_PTR data = 0);
bool ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, const char16_t* text = nullptr,
                 ULONG_PTR data = 0);
// RemoveMenu keeps a removed item's sub-menu; DeleteMenu destroys it.
bool RemoveMenu(HMENU menu, UINT position, UINT flags);
bool DeleteMenu(HMENU menu, UINT position, UINT flags);

int GetMenuItemCount(HMENU menu);  // -1 for a handle that is not a menu
// The command id at a position; kNoMenuItem for a popup or a bad position.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// Type and state flags (with MF_POPUP for a popup item); kNoMenuItem when
// there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The item's text (empty for owner-drawn items); false without such an item.
bool GetMenuStringW(HMENU menu, UINT item, std::u16string& text, UINT flags);
bool GetMenuItemInfoW(HMENU menu, UINT item, bool byPosition, MENUITEMINFOW* info);
bool SetMenuItemInfoW(HMENU menu, UINT item, bool byPosition, const MENUITEMINFOW& info);
// Previous check state (MF_CHECKED or 0), or -1 without such an item.
int CheckMenuItem(HMENU menu, UINT item, UINT flags);
// Previous enable state, or -1 without such an item.
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
bool SetMenuDefaultItem(HMENU menu, UINT item, bool byPosition);
UINT GetMenuDefaultItem(HMENU menu, bool byPosition);
// Check-mark pictures by presence only (the toolkit draws its own marks).
bool SetMenuItemBitmaps(HMENU menu, UINT item, UINT flags, bool checked, bool unchecked);

// The menu's background brush (MIM_BACKGROUND); none by default.
bool SetMenuBackground(HMENU menu, const QBrush& brush);
std::optional<QBrush> GetMenuBackground(HMENU menu);

// Finds the (sub-)menu and position of an item with command `id`, depth
// first. False when no menu of the tree has it.
bool FindMenuItem(HMENU menu, UINT id, HMENU* owner, int* position);

// A menu of the language pack's menus.xml by number (from `pack`, or the
// loaded pack when null), as a new menu bar; null when the pack has none.
HMENU LoadMenuResource(int id, const LanguagePack* pack = nullptr);
// The same from the text of a menus.xml document.
HMENU LoadMenuFromXml(const std::string& xml, int id);

}  // namespace ctl
