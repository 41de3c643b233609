/*
 * Turns the plug-in list of the in-memory settings into submenus and carries their commands back
 * to the plug-in manager. Rebuild does the main work: under the manager's lock it reads the list,
 * gives each new item a command id and an attached record, and fills the label and accelerator
 * tables. Running a command or showing its mute state searches the records on the menu, while key
 * and name lookups use the tables. SetSources and Attach must come before Rebuild, which changes
 * nothing without a list or a menu. The map owned_ holds the attached records and tells the two
 * record types apart.
 */
#include "reader/sources/plugin_menu.h"

#include <functional>

#include "platform/text.h"
#include "reader/core/key_names.h"
#include "reader/sources/plugin_manager.h"
#include "reader/sources/sources_common.h"

// On every item of a plug-in submenu: the plug-in, its action (-1: the mute
// item) and the item's command.
struct PluginMenu::ItemData {
  int pluginId;
  int actionId;
  int commandId;
};

// On each plug-in submenu's item of the plug-in menu (and on the separator,
// plug-in -1).
struct PluginMenu::Marker {
  int pluginId;
  uint16_t marker = kPluginMenuMarker;
};

namespace {

void* DataAt(const CMenuItemList& menu, int position) {
  const MenuItem* item = menu.ItemAt(position);
  return item ? item->data : nullptr;
}

// A missing value reads as 0; a caller that must tell it from a stored 0 passes `present`.
int IntOf(const XmlConfigElement& e, const char16_t* name, bool* present = nullptr) {
  int v = 0;
  const bool has = e.GetInt(name, &v);
  if (present) *present = has;
  return v;
}

}  // namespace

PluginMenu::PluginMenu() = default;

PluginMenu::~PluginMenu() {
  Clear();
  // Records still on items of a menu that outlives this object are not
  // used by anybody else.
  while (!owned_.empty()) Free(owned_.begin()->first);
}

void PluginMenu::SetSources(XmlConfig* memory, CPluginManager* manager) {
  memory_ = memory;
  manager_ = manager;
}

bool PluginMenu::Attach(CMenuItemList* menu, bool separatorWanted) {
  if (!menu) return false;
  menu_ = menu;
  separatorWanted_ = separatorWanted;
  return true;
}

void PluginMenu::SetAccelTarget(std::unique_ptr<plat::AccelTable>* target) {
  if (target) target_ = target;
}

// Empties the two tables only. Items on the menu, their records and the id counter stay, so
// ExecuteCommand still finds its items, but CommandOfKey and GetPluginName find nothing until the
// next Rebuild.
void PluginMenu::Clear() {
  labels_.clear();
  accel_.clear();
}

// The pointer is looked up in owned_ before it is dereferenced, because other items of the same
// menu may carry data of another type. Null, foreign data and ItemData records all give null.
PluginMenu::Marker* PluginMenu::MarkerOf(void* data) const {
  auto it = data ? owned_.find(data) : owned_.end();
  if (it == owned_.end() || !it->second) return nullptr;
  auto* m = static_cast<Marker*>(data);
  return m->marker == kPluginMenuMarker ? m : nullptr;
}

PluginMenu::ItemData* PluginMenu::ItemOf(void* data) const {
  auto it = data ? owned_.find(data) : owned_.end();
  return it != owned_.end() && !it->second ? static_cast<ItemData*>(data) : nullptr;
}

// The map's flag chooses the type to delete, since the pointer itself is untyped; it is read
// before the erase ends the iterator. A pointer that is not in owned_ is left alone.
void PluginMenu::Free(void* data) {
  auto it = owned_.find(data);
  if (it == owned_.end()) return;
  const bool isMarker = it->second;
  owned_.erase(it);
  if (isMarker)
    delete static_cast<Marker*>(data);
  else
    delete static_cast<ItemData*>(data);
}

bool PluginMenu::PluginHasActions(int pluginId) {
  const XmlConfigElement pm =
      memory_ ? memory_->GetRoot().GetElement(kPluginManagerElement, false) : XmlConfigElement();
  for (int i = 0; i < pm.GetChildCount(); ++i) {
    const XmlConfigElement p = pm.GetChild(i);
    if (IntOf(p, u"id") == pluginId && p.GetChildCount() > 0) return true;
  }
  return false;
}

// The mutex is recursive, so a thread that already holds the list may call in here again. Without
// a manager the returned lock owns nothing.
std::unique_lock<std::recursive_mutex> PluginMenu::LockList() {
  return manager_ ? manager_->LockMenuList() : std::unique_lock<std::recursive_mutex>();
}

bool PluginMenu::Rebuild() {
  if (!menu_) return false;
  const auto guard = LockList();
  // Counts the items that were there before this rebuild and are still there, so new submenus
  // always start at index n. With 5 items and an old submenu at 3, its removal makes n 4 and the
  // new submenu lands at 4.
  int n = menu_->GetItemCount();
  const XmlConfigElement pm =
      memory_ ? memory_->GetRoot().GetElement(kPluginManagerElement, false) : XmlConfigElement();
  // Leaving before Clear keeps the present tables and submenus as they are.
  if (!pm.IsValid() || pm.GetChildCount() == 0) return false;
  Clear();
  const std::u16string muteCaption = SourcesString(kStrPluginMute, u"Mute");
  bool anyActions = false;
  for (int i = 0; i < pm.GetChildCount(); ++i) {
    const XmlConfigElement plugin = pm.GetChild(i);
    // Only the number of children counts here: a plug-in whose actions all lack a name or an id
    // still gets a submenu with the mute item.
    if (plugin.GetChildCount() == 0) continue;
    anyActions = true;
    const int id = IntOf(plugin, u"id");
    std::u16string menuName;
    plugin.GetString(u"nameMenu", &menuName);
    for (int pos = 0; pos < n; ++pos) {
      const Marker* m = MarkerOf(DataAt(*menu_, pos));
      if (m && m->pluginId == id) {
        RemovePluginSubmenu(pos);
        --n;
        break;
      }
    }
    CMenuItemList* submenu = menu_->AppendSubmenu(menuName);
    // Each record is entered in owned_ as a non-marker, so that ItemOf accepts it and Free deletes
    // it as the right type. The command id is stored in both the item and its record.
    auto append = [this, submenu](const std::u16string& text, int pluginId, int actionId, int command) {
      auto* data = new ItemData{pluginId, actionId, command};
      owned_[data] = false;
      MenuItem item;
      item.id = unsigned(command);
      item.text = text;
      item.data = data;
      submenu->InsertItem(-1, std::move(item));
    };
    // The mute item takes an id of its own. If nextId_ is 2024, mute gets 2024, two usable actions
    // get 2025 and 2026, and the next plug-in starts at 2027.
    append(muteCaption, id, -1, nextId_++);
    for (int j = 0; j < plugin.GetChildCount(); ++j) {
      const XmlConfigElement action = plugin.GetChild(j);
      std::u16string name;
      bool hasId = false;
      const int actionId = IntOf(action, u"id", &hasId);
      // An unusable action is skipped before nextId_ is raised, so it leaves no gap in the ids.
      if (!action.GetString(u"name", &name) || !hasId) continue;
      append(name, id, actionId, nextId_);
      const XmlConfigElement key = action.GetElement(u"key", false);
      bool vk = false, alt = false, shift = false, ctrl = false;
      const int virtualKey = IntOf(key, u"virtualKey", &vk);
      const int a = IntOf(key, u"alt", &alt), s = IntOf(key, u"shift", &shift),
                c = IntOf(key, u"ctrl", &ctrl);
      // A key counts only when all four values are present, even if the modifiers are 0. Only the
      // value 1 sets a modifier: alt 0, shift 1, ctrl 1 gives FVIRTKEY, FSHIFT and FCONTROL.
      if (vk && alt && shift && ctrl) {
        plat::ACCEL entry;
        entry.fVirt = uint8_t(plat::FVIRTKEY | (a == 1 ? plat::FALT : 0) | (s == 1 ? plat::FSHIFT : 0) |
                              (c == 1 ? plat::FCONTROL : 0));
        entry.key = uint16_t(virtualKey);
        entry.cmd = uint16_t(nextId_);
        accel_.push_back(entry);
        labels_.push_back({name, nextId_, id});
      }
      ++nextId_;
    }
    auto* marker = new Marker{id};
    owned_[marker] = true;
    // The submenu was appended last, so its item is the last one; the marker is what later lets
    // the other methods recognise it.
    menu_->SetItemData(menu_->GetItemCount() - 1, marker);
  }
  // The keys after the item texts.
  for (const plat::ACCEL& a : accel_)
    for (const LabelRow& row : labels_) {
      CMenuItemList* owner = nullptr;
      int position = -1;
      if (row.command == a.cmd && menu_->FindCommand(a.cmd, &owner, &position))
        owner->SetItemText(position, row.caption + u"\t" + FormatHotKeyText(a));
    }
  if (separatorWanted_) {
    if (!separatorPresent_ && anyActions) {
      MenuItem separator;
      separator.separator = true;
      separator.data = new Marker{-1};
      owned_[separator.data] = true;
      // Index n lies between the older items and the submenus just appended. With 3 older items
      // and two new submenus at 3 and 4, the separator takes 3 and they move to 4 and 5.
      menu_->InsertItem(n, std::move(separator));
      separatorPresent_ = true;
    } else if (separatorPresent_ && !anyActions) {
      for (int pos = 0; pos < n; ++pos) {
        const Marker* m = MarkerOf(DataAt(*menu_, pos));
        if (m && m->pluginId == -1) {
          RemovePluginSubmenu(pos);
          break;
        }
      }
      separatorPresent_ = false;
    }
  }
  // Drops submenus left from plug-ins that no longer have actions, which the loop above never
  // visits. Going backwards keeps the remaining positions valid after a deletion.
  for (int pos = menu_->GetItemCount() - 1; pos >= 0; --pos) {
    const Marker* m = MarkerOf(DataAt(*menu_, pos));
    if (m && m->pluginId != -1 && menu_->SubmenuAt(pos) && !PluginHasActions(m->pluginId))
      RemovePluginSubmenu(pos);
  }
  if (target_) {
    // The old table is destroyed even when no keys are left, so the receiver then holds null
    // rather than outdated keys.
    target_->reset();
    if (!accel_.empty()) {
      *target_ = std::make_unique<plat::AccelTable>();
      (*target_)->entries = accel_;
    }
  }
  return true;
}

// Removes a marked item, the separator included, with its records. An unmarked item is left in
// place and still answers true, which lets RemoveAll walk over foreign items without stopping.
bool PluginMenu::RemovePluginSubmenu(int position) {
  if (!menu_ || position < 0 || position >= menu_->GetItemCount()) return false;
  void* data = DataAt(*menu_, position);
  if (!MarkerOf(data)) return true;
  Free(data);
  // The item must not keep a pointer to the record just freed.
  menu_->SetItemData(position, nullptr);
  if (CMenuItemList* submenu = menu_->SubmenuAt(position)) {
    for (int i = submenu->GetItemCount() - 1; i >= 0; --i) {
      const int command = int(submenu->ItemAt(i)->id);
      void* itemData = DataAt(*submenu, i);
      // Only items with an id handed out here and with data are taken out one by one; the rest go
      // with the submenu.
      if (command < int(kFirstPluginCommand) || command >= nextId_ || !itemData) continue;
      Free(itemData);
      submenu->DeleteItemAt(i);
    }
  }
  return menu_->DeleteItemAt(position);
}

bool PluginMenu::RemoveAll() {
  if (!menu_) return false;
  for (int pos = menu_->GetItemCount() - 1; pos >= 0; --pos)
    if (!RemovePluginSubmenu(pos)) return false;
  separatorPresent_ = false;
  return true;
}

// Tells whether the id was ever handed out, not whether its item still exists: ids of submenus
// replaced by Rebuild stay in the range.
bool PluginMenu::IsPluginCommand(int id) const {
  return menu_ && nextId_ > int(kFirstPluginCommand) && id >= int(kFirstPluginCommand) && id < nextId_;
}

// Visits the plug-in items from last to first and stops as soon as `fn` returns true. The callers
// check menu_ beforehand, as it is used here unchecked.
void PluginMenu::ForEachPluginItem(const std::function<bool(CMenuItemList*, int, ItemData*)>& fn) {
  for (int pos = menu_->GetItemCount() - 1; pos >= 0; --pos) {
    const Marker* m = MarkerOf(DataAt(*menu_, pos));
    if (!m || m->pluginId == -1) continue;
    CMenuItemList* submenu = menu_->SubmenuAt(pos);
    if (!submenu) continue;
    for (int i = submenu->GetItemCount() - 1; i >= 0; --i)
      if (ItemData* item = ItemOf(DataAt(*submenu, i)))
        if (fn(submenu, i, item)) return;
  }
}

bool PluginMenu::ExecuteCommand(int id) {
  if (!menu_) return false;
  ForEachPluginItem([&](CMenuItemList*, int, ItemData* item) {
    if (item->commandId != id) return false;
    if (manager_) {
      // An action id of 0 or below -1 matches its item but sends nothing.
      if (item->actionId > 0)
        manager_->PostToPlugin(item->pluginId, item->actionId, 0);
      else if (item->actionId == -1)
        manager_->ToggleMute(item->pluginId);
    }
    return true;
  });
  return true;
}

bool PluginMenu::UpdateCommandUI(int id, bool* checked) {
  if (!menu_) return false;
  bool handled = false;
  // The first submenu, from the first, that holds the command.
  for (int pos = 0; pos < menu_->GetItemCount() && !handled; ++pos) {
    const Marker* m = MarkerOf(DataAt(*menu_, pos));
    CMenuItemList* submenu = m && m->pluginId != -1 ? menu_->SubmenuAt(pos) : nullptr;
    if (!submenu) continue;
    for (int i = 0; i < submenu->GetItemCount(); ++i) {
      ItemData* item = ItemOf(DataAt(*submenu, i));
      if (!item || item->commandId != id) continue;
      // An ordinary action ends the search too, but with false, since only mute items have a check
      // state.
      if (item->actionId == -1) {
        if (checked) *checked = manager_ && manager_->IsMuted(item->pluginId);
        handled = true;
      }
      return handled;
    }
  }
  return handled;
}

// The flags must match exactly, so a key stored with Ctrl is not found for Ctrl+Shift. If two
// actions share a combination, the first in list order wins.
int PluginMenu::CommandOfKey(uint8_t flags, uint16_t key) const {
  if (!menu_) return 0;
  for (const plat::ACCEL& a : accel_)
    if (a.fVirt == flags && a.key == key) return a.cmd;
  return 0;
}

void PluginMenu::RefreshMuteChecks() {
  if (!menu_) return;
  ForEachPluginItem([&](CMenuItemList* submenu, int position, ItemData* item) {
    if (item->actionId == -1)
      submenu->SetItemChecked(position, manager_ && manager_->IsMuted(item->pluginId));
    return false;
  });
}

bool PluginMenu::GetPluginName(int id, std::u16string* pluginName, std::u16string* actionName) {
  if (!menu_ || nextId_ == kFirstPluginCommand) return false;
  const auto guard = LockList();
  for (const LabelRow& row : labels_) {
    if (row.command != id) continue;
    std::u16string caption = row.caption;
    if (const size_t amp = caption.find(u'&'); amp != std::u16string::npos) caption.erase(amp, 1);
    // Written before the plug-in is looked up, so it may be filled although the result is false.
    if (actionName) *actionName = caption;
    const XmlConfigElement pm =
        memory_ ? memory_->GetRoot().GetElement(kPluginManagerElement, false) : XmlConfigElement();
    for (int i = 0; i < pm.GetChildCount(); ++i) {
      const XmlConfigElement p = pm.GetChild(i);
      std::u16string name;
      // True needs both a stored name and a non-null `pluginName`; the comma expression does the
      // assignment and yields true.
      if (IntOf(p, u"id") == row.pluginId)
        return p.GetString(u"name", &name) && pluginName && (*pluginName = name, true);
    }
    return false;
  }
  return false;
}
