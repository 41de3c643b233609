// The main window's menu bar as a skinned menu: menu 503 of the language
// pack, whose third menu takes the recent documents after its own items and
// whose fifth menu takes the plug-ins' submenus (copied from the plug-in
// menu the text sources keep). The window shows the model through the
// toolkit's menu bar and sends every chosen command to the main dialog.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "reader/controls/new_menu.h"
#include "reader/core/menu_items.h"
#include "reader/core/reader_ids.h"

inline constexpr int kMainMenuId = 503;
inline constexpr int kMainSubMenuRecent = 2;
inline constexpr int kMainSubMenuPlugins = 4;
// The item a generated submenu shows when it has no items at all: grayed,
// with the command that does nothing (an item without a command would be a
// separator).
inline constexpr int kStrMenuNone = 945;

// The menus' icons: the reader's toolbar description for
// CNewMenu::LoadToolBarIcons. Picture 248 of the pack, cells of 16 by 16
// pixels, then the command of each cell in the picture's order (1 for a
// cell no menu item shows), ended by 0; light grey is the key colour.
extern const uint16_t kMenuIcons[];
inline constexpr ctl::COLORREF kMenuIconKey = ctl::RGB(192, 192, 192);
// Gives the items of `menu` (and its submenus) the icons of their commands.
void AttachMenuIcons(CNewMenu& menu);

class CMainMenuModel {
 public:
  // Loads menu 503 of the current language pack. Without the control center
  // its update item goes. False when the pack has no such menu.
  bool Load(bool controlCenterInstalled);
  bool IsLoaded() const { return menu_.m_hMenu != nullptr; }
  CNewMenu& Menu() { return menu_; }

  // Fills the recent documents' menu and the plug-ins' menu again: each keeps
  // the items the pack gives it and takes the generated ones after them.
  // `plugins` may be null (no plug-ins loaded).
  void Rebuild(const IMenuItems& recent, const IMenuItems* plugins);

  // Every command id of the menu's items, depth first (separators and
  // popups have none).
  std::vector<unsigned> CommandIds() const;

  // Grays and checks the items of `menu` (one of this menu's submenus, and
  // the submenus in it) as `state` answers for each command: enabled, with
  // the check mark in `checked`. The "nothing" item stays grayed.
  static void ApplyCommandStates(CNewMenu* menu,
                                 const std::function<bool(unsigned id, bool* checked)>& state);

 private:
  CNewMenu menu_;
  // How many items each generated submenu has from the pack.
  int keepRecent_ = 0, keepPlugins_ = 0;
};

// Appends a copy of every item of `from` (text, command, grayed and checked
// state, submenus with their items) to `to`.
void CopyMenuItems(const IMenuItems& from, CNewMenu* to);

// Menu 546: the context menus of the reader's windows, one sub-menu each.
inline constexpr int kContextMenuId = 546;
inline constexpr int kSubMenuText = 0;   // the text of a reading tab
inline constexpr int kSubMenuTray = 1;   // the tray, and the compact window's menu button
inline constexpr int kSubMenuBars = 5;   // the rebar
inline constexpr int kSubMenuTab = 6;    // a reading tab
inline constexpr int kSubMenuPopup = 7;  // a popup's options
inline constexpr int kSubMenuWord = 8;   // a word of the text
inline constexpr int kContextSubMenuCount = 9;
// The tray menu's submenus the reader fills: the plug-ins' and the recent
// documents'.
inline constexpr int kTraySubMenuPlugins = 10;
inline constexpr int kTraySubMenuRecent = 11;
// The edit commands, whose items keep the shortcut texts the pack gives them.
inline const std::vector<int> kMenuKeepLabels = {32836, 32844, 32837, 32838, 32839, 32840, 32841};

// The tray menu as it opens: sub-menu 1 of menu 546 of the current language
// pack, with the plug-ins' submenus and the recent documents put into its
// two submenus for them (each says "(none)" when it has nothing).
class CTrayMenuModel {
 public:
  // False when the pack has no such menu.
  bool Load();
  // The tray menu; null before a successful Load.
  CNewMenu* Menu();
  // `plugins` may be null (no plug-ins loaded).
  void Rebuild(const IMenuItems& recent, const IMenuItems* plugins);

 private:
  CNewMenu menu_;
};
