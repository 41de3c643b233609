#include "reader/windows/qt/main_menu.h"

#include <functional>

#include "reader/core/language.h"

namespace {

void CollectIds(const CNewMenu& menu, std::vector<unsigned>& ids) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    const ctl::UINT state = menu.GetMenuState(ctl::UINT(i), ctl::MF_BYPOSITION);
    if (state & ctl::MF_POPUP) {
      if (auto* sub = dynamic_cast<const CNewMenu*>(menu.GetSubMenu(i))) CollectIds(*sub, ids);
    } else if (!(state & ctl::MF_SEPARATOR) && menu.GetMenuItemID(i) != 0) {
      ids.push_back(menu.GetMenuItemID(i));
    }
  }
}

// The picture of the menus' icons and the size of its cells; a cell no
// menu item shows stands for command 1, and 0 ends the list.
constexpr uint16_t kMenuIconPicture = 248;
constexpr uint16_t kMenuIconCell = 16;
constexpr uint16_t kUnusedCell = 1;

}  // namespace

// The commands of the picture's cells, in its order.
const uint16_t kMenuIcons[] = {
    kMenuIconPicture, kMenuIconCell, kMenuIconCell,
    // File: new, open, save, save as speech, print, close the tab, exit.
    kCmdNewPanel, kCmdOpenDocuments, kCmdSaveAsText, kCmdSaveSelectionAsSpeech, kUnusedCell,
    kCmdCloseActiveTab, kCmdExit,
    // Edit: undo, redo, cut, copy, paste, find, select all.
    kCmdUndo, kCmdRedo, kCmdCut, kCmdCopy, kCmdPaste, kCmdFind, kCmdSelectAll,
    // Reading: read, pause, stop, previous and next sentence, the selection reader.
    kCmdPlayStop2, kUnusedCell, kCmdStop, kCmdPreviousSentence, kCmdNextSentence, kCmdSelectionReader,
    // The reading mark, the bookmarks, options, voices, the dictionary, the
    // clipboard monitor, the compact window.
    kCmdSetReadingPosition, kCmdBookmarkManager, kCmdOptions, kUnusedCell, kCmdDictionaryEditor,
    kCmdClipboardMonitor, kUnusedCell,
    // Help, the add-ons' page, the update check; mail, clock, news and plug-in cells.
    kCmdHelp, kCmdAddOnsPage, kCmdCheckForUpdates, kUnusedCell, kUnusedCell, kUnusedCell, kUnusedCell,
    // Font, about, the problem report, convert, the speech files' monitor, volume.
    kUnusedCell, kCmdAbout, kCmdProblemReport, kUnusedCell, kCmdTaskMonitor, kCmdVolumeUp,
    // The end.
    0};

void AttachMenuIcons(CNewMenu& menu) { menu.LoadToolBarIcons(kMenuIcons, kMenuIconKey); }

void CopyMenuItems(const IMenuItems& from, CNewMenu* to) {
  if (!to) return;
  for (int i = 0; i < from.GetItemCount(); ++i) {
    const MenuItem* item = from.ItemAt(i);
    if (item->submenu) {
      if (CNewMenu* copy = to->AppendPopup(item->text.c_str())) CopyMenuItems(*item->submenu, copy);
    } else if (item->separator) {
      to->AppendMenuItem(ctl::MF_SEPARATOR, 0, nullptr);
    } else {
      to->AppendMenuItem(
          ctl::MF_STRING | (item->grayed ? ctl::MF_GRAYED : 0) | (item->checked ? ctl::MF_CHECKED : 0),
          item->id, item->text.c_str());
    }
  }
}

bool CMainMenuModel::Load(bool controlCenterInstalled) {
  if (!menu_.LoadMenuById(kMainMenuId)) return false;
  if (!controlCenterInstalled) menu_.RemoveMenuItem(kCmdControlCenter, ctl::MF_BYCOMMAND);
  AttachMenuIcons(menu_);
  if (const CMenu* recent = menu_.GetSubMenu(kMainSubMenuRecent)) keepRecent_ = recent->GetMenuItemCount();
  if (const CMenu* plugins = menu_.GetSubMenu(kMainSubMenuPlugins))
    keepPlugins_ = plugins->GetMenuItemCount();
  return true;
}

namespace {

// Empties a generated submenu down to the `keep` items the pack gives it,
// lets `append` put the generated ones in and, when the submenu is then
// empty, adds the grayed "(none)" item (an empty menu would not open at
// all). Separators the generated part starts with go where nothing comes
// before them.
void FillSubMenu(CNewMenu* sub, int keep, const std::function<void(CNewMenu*)>& append) {
  if (!sub) return;
  while (sub->GetMenuItemCount() > keep)
    sub->DeleteMenuItem(ctl::UINT(sub->GetMenuItemCount() - 1), ctl::MF_BYPOSITION);
  append(sub);
  while (keep == 0 && sub->GetMenuItemCount() > 0 &&
         (sub->GetMenuState(0, ctl::MF_BYPOSITION) & ctl::MF_SEPARATOR))
    sub->DeleteMenuItem(0, ctl::MF_BYPOSITION);
  if (sub->GetMenuItemCount() == 0) {
    std::u16string none = LoadLanguageString(kStrMenuNone);
    if (none.empty()) none = u"(none)";
    sub->AppendMenuItem(ctl::MF_STRING | ctl::MF_GRAYED, kCmdNoAction, none.c_str());
  }
}

}  // namespace

void CMainMenuModel::Rebuild(const IMenuItems& recent, const IMenuItems* plugins) {
  if (!IsLoaded()) return;
  FillSubMenu(dynamic_cast<CNewMenu*>(menu_.GetSubMenu(kMainSubMenuRecent)), keepRecent_,
              [&](CNewMenu* sub) { CopyMenuItems(recent, sub); });
  FillSubMenu(dynamic_cast<CNewMenu*>(menu_.GetSubMenu(kMainSubMenuPlugins)), keepPlugins_,
              [&](CNewMenu* sub) {
                if (plugins) CopyMenuItems(*plugins, sub);
              });
}

bool CTrayMenuModel::Load() {
  if (!menu_.LoadMenuById(kContextMenuId)) return false;
  AttachMenuIcons(menu_);
  return Menu() != nullptr;
}

CNewMenu* CTrayMenuModel::Menu() {
  return menu_.m_hMenu ? dynamic_cast<CNewMenu*>(menu_.GetSubMenu(kSubMenuTray)) : nullptr;
}

void CTrayMenuModel::Rebuild(const IMenuItems& recent, const IMenuItems* plugins) {
  CNewMenu* tray = Menu();
  if (!tray) return;
  FillSubMenu(dynamic_cast<CNewMenu*>(tray->GetSubMenu(kTraySubMenuPlugins)), 0, [&](CNewMenu* sub) {
    if (plugins) CopyMenuItems(*plugins, sub);
  });
  FillSubMenu(dynamic_cast<CNewMenu*>(tray->GetSubMenu(kTraySubMenuRecent)), 0,
              [&](CNewMenu* sub) { CopyMenuItems(recent, sub); });
}

std::vector<unsigned> CMainMenuModel::CommandIds() const {
  std::vector<unsigned> ids;
  CollectIds(menu_, ids);
  return ids;
}

void CMainMenuModel::ApplyCommandStates(CNewMenu* menu,
                                        const std::function<bool(unsigned id, bool* checked)>& state) {
  if (!menu || !state) return;
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    const ctl::UINT flags = menu->GetMenuState(ctl::UINT(i), ctl::MF_BYPOSITION);
    if (flags & ctl::MF_POPUP) {
      ApplyCommandStates(dynamic_cast<CNewMenu*>(menu->GetSubMenu(i)), state);
      continue;
    }
    const unsigned id = menu->GetMenuItemID(i);
    if ((flags & ctl::MF_SEPARATOR) || id == 0 || id == kCmdNoAction) continue;
    bool checked = false;
    const bool enabled = state(id, &checked);
    ctl::EnableMenuItem(menu->m_hMenu, ctl::UINT(i), ctl::MF_BYPOSITION | (enabled ? 0 : ctl::MF_GRAYED));
    ctl::CheckMenuItem(menu->m_hMenu, ctl::UINT(i), ctl::MF_BYPOSITION | (checked ? ctl::MF_CHECKED : 0));
  }
}
