/*
 * Puts shortcut texts behind menu items by joining two tables: a command row leads from an item's
 * id to a command, and an accelerator entry leads from that command to its keys. The setters and
 * Attach only store their input; nothing changes in the menu until Refresh walks it.
 */
#include "reader/windows/qt/menu_labels.h"

#include <algorithm>

#include "reader/controls/menu_store.h"
#include "reader/core/key_names.h"

void MenuShortcutLabels::TakeDefaultTable() {
  if (!rows_) {
    rows_ = GetHotKeyCommandTable();
    rowCount_ = kHotKeyCommandCount;
  }
}

void MenuShortcutLabels::SetCommandTable(const HotKeyCommand* rows, int count) {
  if (!rows) return;
  // Only the pointer is kept, so the rows must stay alive as long as this object uses them.
  rows_ = rows;
  rowCount_ = count;
}

void MenuShortcutLabels::SetAccelTable(const ctl::AccelTable* table) {
  if (!table) return;
  accel_ = table->entries;
  TakeDefaultTable();
}

void MenuShortcutLabels::SetAccelEntries(const ctl::ACCEL* entries, int count) {
  // An empty list is ignored and the earlier entries stay, whereas an empty table given to
  // SetAccelTable clears them.
  if (!entries || count < 1) return;
  accel_.assign(entries, entries + count);
  TakeDefaultTable();
}

void MenuShortcutLabels::Attach(CNewMenu* menu, std::vector<int> positions, std::vector<int> ids) {
  menu_ = menu;
  skipPositions_ = std::move(positions);
  skipIds_ = std::move(ids);
  TakeDefaultTable();
}

void MenuShortcutLabels::Refresh() {
  if (menu_) RefreshMenu(menu_, true);
}

void MenuShortcutLabels::RefreshMenu(CMenu* menu, bool topLevel) {
  auto* skinned = dynamic_cast<CNewMenu*>(menu);
  const int count = menu->GetMenuItemCount();
  for (int pos = 0; pos < count; ++pos) {
    // Skipped positions count at the top level only; skipped ids apply at every depth.
    if (topLevel && std::find(skipPositions_.begin(), skipPositions_.end(), pos) != skipPositions_.end())
      continue;
    if (CMenu* sub = menu->GetSubMenu(pos)) {
      RefreshMenu(sub, false);
      continue;
    }
    const int id = int(menu->GetMenuItemID(pos));
    if (std::find(skipIds_.begin(), skipIds_.end(), id) != skipIds_.end()) continue;
    std::u16string shortcut;
    for (int r = 0; r < rowCount_ && shortcut.empty(); ++r) {
      if (rows_[r].menuCommand != id || id == 0) continue;
      for (const ctl::ACCEL& a : accel_)
        if (a.cmd == rows_[r].command) {
          shortcut = FormatHotKeyText(a);
          break;
        }
      // The first row for the item decides, even when no accelerator runs its command.
      break;
    }
    std::u16string text;
    if (skinned) {
      if (!skinned->GetMenuText(pos, text, ctl::MF_BYPOSITION)) continue;
    } else if (!ctl::GetMenuStringW(menu->m_hMenu, pos, text, ctl::MF_BYPOSITION)) {
      continue;
    }
    if (text.empty()) continue;
    // "Open<TAB>F2" becomes "Open<TAB>F3" with a new key and "Open" without one; an item with
    // neither key nor tab is left alone.
    const size_t tab = text.find(u'\t');
    std::u16string label;
    if (!shortcut.empty())
      label = text.substr(0, tab) + u"\t" + shortcut;
    else if (tab != std::u16string::npos)
      label = text.substr(0, tab);
    else
      continue;
    if (skinned)
      skinned->SetMenuText(pos, label, ctl::MF_BYPOSITION);
    else
      ctl::ModifyMenuW(menu->m_hMenu, pos, ctl::MF_BYPOSITION | ctl::MF_STRING, id, label.c_str());
  }
}
