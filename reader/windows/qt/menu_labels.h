// The keys of the reader's shortcuts after the items of its skinned menus:
// every item whose command a shortcut runs shows "text<TAB>keys", and an item
// whose shortcut is gone loses its old label.
#pragma once

#include <vector>

#include "reader/controls/new_menu.h"
#include "reader/windows/hot_keys.h"

class MenuShortcutLabels {
 public:
  MenuShortcutLabels() = default;

  void SetCommandTable(const HotKeyCommand* rows, int count);
  void SetAccelTable(const ctl::AccelTable* table);
  void SetAccelEntries(const ctl::ACCEL* entries, int count);
  // Binds the menu and the two skip lists (top-level positions, command ids).
  void Attach(CNewMenu* menu, std::vector<int> positions, std::vector<int> ids);
  // Writes "text<TAB>shortcut" into every bound item that has a shortcut,
  // and removes an old label from those that have none.
  void Refresh();

 private:
  void RefreshMenu(CMenu* menu, bool topLevel);
  void TakeDefaultTable();

  CNewMenu* menu_ = nullptr;
  const HotKeyCommand* rows_ = nullptr;
  int rowCount_ = 0;
  std::vector<ctl::ACCEL> accel_;
  std::vector<int> skipPositions_, skipIds_;
};
