// The plug-in menu: for every plug-in that has actions, one submenu of the
// main window's plug-in menu whose first item switches the plug-in's mute
// flag (its check mark shows the flag) and whose further items run its
// actions. The menu is a list of items (menu_items.h) the windows show. It hands out the items'
// command ids (from 2024 upwards, never reused in a process), builds one
// accelerator table from the actions' keys, writes the keys after the item
// texts, and maps a command back to its plug-in and action. The list of
// plug-ins and actions is the plug-in manager's "pluginManager" element of
// the in-memory settings.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win_constants.h"
#include "reader/core/menu_items.h"
#include "reader/core/reader_ids.h"
#include "reader/core/xml_config.h"

class CPluginManager;

// The caption of each submenu's mute item.
constexpr int kStrPluginMute = 581;
// The marker of the items that belong to the plug-in menu.
constexpr uint16_t kPluginMenuMarker = 80;

class PluginMenu {
 public:
  PluginMenu();
  ~PluginMenu();
  PluginMenu(const PluginMenu&) = delete;
  PluginMenu& operator=(const PluginMenu&) = delete;

  // The plug-in list (the in-memory document) and the manager that runs the
  // commands.
  void SetSources(XmlConfig* memory, CPluginManager* manager);

  bool Attach(CMenuItemList* menu, bool separatorWanted);
  // The variable that receives the plug-in accelerator table (ignored when null).
  void SetAccelTarget(std::unique_ptr<plat::AccelTable>* target);

  // Rebuilds the submenus from the plug-in list; false without a menu or
  // without plug-ins (nothing changes then).
  bool Rebuild();
  bool IsPluginCommand(int id) const;
  // Posts the action to its plug-in, or switches the plug-in's mute flag;
  // true whenever a menu is bound.
  bool ExecuteCommand(int id);
  // For the mute item of `id`: true, with the check state in `checked`.
  bool UpdateCommandUI(int id, bool* checked);
  // The action's text without its "&" and the plug-in's name (actions with a
  // key only).
  bool GetPluginName(int id, std::u16string* pluginName, std::u16string* actionName);
  // The command bound to a key combination (accelerator flags and key) by
  // the accelerator table; 0 when no plug-in action has it.
  int CommandOfKey(uint8_t flags, uint16_t key) const;
  // Sets each mute item's check mark from its plug-in's mute flag, so a
  // menu shown from the items draws the current state.
  void RefreshMuteChecks();
  bool RemovePluginSubmenu(int position);
  bool RemoveAll();
  void Clear();

  int NextCommandId() const { return nextId_; }
  const std::vector<plat::ACCEL>& Accelerators() const { return accel_; }

 private:
  struct ItemData;
  struct Marker;
  struct LabelRow {
    std::u16string caption;
    int command = 0;
    int pluginId = 0;
  };

  // The plug-in manager's lock over the plug-in list (none without a manager).
  std::unique_lock<std::recursive_mutex> LockList();
  Marker* MarkerOf(void* data) const;
  ItemData* ItemOf(void* data) const;
  void Free(void* data);
  bool PluginHasActions(int pluginId);
  void ForEachPluginItem(const std::function<bool(CMenuItemList* submenu, int position, ItemData* item)>& fn);

  int nextId_ = kFirstPluginCommand;
  CMenuItemList* menu_ = nullptr;
  XmlConfig* memory_ = nullptr;
  CPluginManager* manager_ = nullptr;
  std::vector<LabelRow> labels_;
  std::vector<plat::ACCEL> accel_;
  std::unique_ptr<plat::AccelTable>* target_ = nullptr;
  bool separatorWanted_ = true;
  bool separatorPresent_ = false;
  // The records this menu attached to items, and whether each is a marker;
  // only those are its own (other data on the menu is never read).
  std::map<void*, bool> owned_;
};
