#include "reader/sources/plugin_menu.h"

#include <functional>

#include "platform/text.h"
#include "reader/sources/plugin_manager.h"
#include "reader/sources/sources_common.h"

using ctl::MF_BYCOMMAND;
using ctl::MF_BYPOSITION;
using ctl::MF_SEPARATOR;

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

constexpr char16_t kPluginManagerElement[] = u"pluginManager";

int IntOf(const XmlConfigElement& e, const char16_t* name, bool* present = nullptr) {
  int v = 0;
  const bool has = e.GetInt(name, &v);
  if (present) *present = has;
  return v;
}

}  // namespace

std::u16string FormatHotKeyText(const ctl::ACCEL& key) {
  std::vector<std::u16string> parts;
  if (key.fVirt & ctl::FALT) parts.push_back(u"Alt");
  if (key.fVirt & ctl::FCONTROL) parts.push_back(u"Ctrl");
  if (key.fVirt & ctl::FSHIFT) parts.push_back(u"Shift");
  std::u16string name;
  if (key.fVirt & ctl::FVIRTKEY) {
    name = ctl::KeyName(key.key);
    if (name.empty() && ((key.key >= '0' && key.key <= '9') || (key.key >= 'A' && key.key <= 'Z')))
      name = std::u16string(1, char16_t(key.key));
    if (name.empty()) name = plat::FormatU16(u"0x%02X", key.key);
  } else {
    name = std::u16string(1, char16_t(key.key));
  }
  parts.push_back(name);
  std::u16string out;
  for (const std::u16string& p : parts) out += (out.empty() ? u"" : u" + ") + p;
  return out;
}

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

bool PluginMenu::Attach(CNewMenu* menu, bool separatorWanted) {
  if (!menu) return false;
  menu_ = menu;
  separatorWanted_ = separatorWanted;
  return true;
}

void PluginMenu::SetAccelTarget(std::unique_ptr<ctl::AccelTable>* target) {
  if (target) target_ = target;
}

void PluginMenu::Clear() {
  labels_.clear();
  accel_.clear();
}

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

bool PluginMenu::Rebuild() {
  if (!menu_) return false;
  int n = menu_->GetMenuItemCount();
  const XmlConfigElement pm =
      memory_ ? memory_->GetRoot().GetElement(kPluginManagerElement, false) : XmlConfigElement();
  if (!pm.IsValid() || pm.GetChildCount() == 0) return false;
  Clear();
  const std::u16string muteCaption = SourcesString(kStrPluginMute, u"Mute");
  bool anyActions = false;
  for (int i = 0; i < pm.GetChildCount(); ++i) {
    const XmlConfigElement plugin = pm.GetChild(i);
    if (plugin.GetChildCount() == 0) continue;
    anyActions = true;
    const int id = IntOf(plugin, u"id");
    std::u16string menuName;
    plugin.GetString(u"nameMenu", &menuName);
    for (int pos = 0; pos < n; ++pos) {
      const Marker* m = MarkerOf(menu_->GetItemData(pos, true));
      if (m && m->pluginId == id) {
        RemovePluginSubmenu(pos);
        --n;
        break;
      }
    }
    CNewMenu* submenu = menu_->AppendPopup(menuName.c_str());
    if (!submenu) continue;
    auto attach = [this, submenu](int pluginId, int actionId, int command) {
      auto* data = new ItemData{pluginId, actionId, command};
      owned_[data] = false;
      submenu->SetItemData(submenu->GetMenuItemCount() - 1, data, true);
    };
    submenu->AppendMenuItem(ctl::MF_STRING, ctl::UINT_PTR(nextId_), muteCaption.c_str());
    attach(id, -1, nextId_++);
    for (int j = 0; j < plugin.GetChildCount(); ++j) {
      const XmlConfigElement action = plugin.GetChild(j);
      std::u16string name;
      bool hasId = false;
      const int actionId = IntOf(action, u"id", &hasId);
      if (!action.GetString(u"name", &name) || !hasId) continue;
      submenu->AppendMenuItem(ctl::MF_STRING, ctl::UINT_PTR(nextId_), name.c_str());
      attach(id, actionId, nextId_);
      const XmlConfigElement key = action.GetElement(u"key", false);
      bool vk = false, alt = false, shift = false, ctrl = false;
      const int virtualKey = IntOf(key, u"virtualKey", &vk);
      const int a = IntOf(key, u"alt", &alt), s = IntOf(key, u"shift", &shift),
                c = IntOf(key, u"ctrl", &ctrl);
      if (vk && alt && shift && ctrl) {
        ctl::ACCEL entry;
        entry.fVirt = uint8_t(ctl::FVIRTKEY | (a == 1 ? ctl::FALT : 0) | (s == 1 ? ctl::FSHIFT : 0) |
                              (c == 1 ? ctl::FCONTROL : 0));
        entry.key = uint16_t(virtualKey);
        entry.cmd = uint16_t(nextId_);
        accel_.push_back(entry);
        labels_.push_back({name, nextId_, id});
      }
      ++nextId_;
    }
    auto* marker = new Marker{id};
    owned_[marker] = true;
    menu_->SetItemData(menu_->GetMenuItemCount() - 1, marker, true);
  }
  // The keys after the item texts.
  for (const ctl::ACCEL& a : accel_)
    for (const LabelRow& row : labels_)
      if (row.command == a.cmd)
        menu_->SetMenuText(a.cmd, row.caption + u"\t" + FormatHotKeyText(a), MF_BYCOMMAND);
  if (separatorWanted_) {
    if (!separatorPresent_ && anyActions) {
      menu_->AppendMenuWithIcon(n, nullptr, MF_BYPOSITION | MF_SEPARATOR, 0, -1);
      auto* marker = new Marker{-1};
      owned_[marker] = true;
      menu_->SetItemData(n, marker, true);
      separatorPresent_ = true;
    } else if (separatorPresent_ && !anyActions) {
      for (int pos = 0; pos < n; ++pos) {
        const Marker* m = MarkerOf(menu_->GetItemData(pos, true));
        if (m && m->pluginId == -1) {
          RemovePluginSubmenu(pos);
          break;
        }
      }
      separatorPresent_ = false;
    }
  }
  for (int pos = menu_->GetMenuItemCount() - 1; pos >= 0; --pos) {
    const Marker* m = MarkerOf(menu_->GetItemData(pos, true));
    if (m && m->pluginId != -1 && menu_->GetSubMenu(pos) && !PluginHasActions(m->pluginId))
      RemovePluginSubmenu(pos);
  }
  if (target_) {
    target_->reset();
    if (!accel_.empty()) {
      *target_ = std::make_unique<ctl::AccelTable>();
      (*target_)->entries = accel_;
    }
  }
  return true;
}

bool PluginMenu::RemovePluginSubmenu(int position) {
  if (!menu_ || position < 0 || position >= menu_->GetMenuItemCount()) return false;
  void* data = menu_->GetItemData(position, true);
  if (!MarkerOf(data)) return true;
  Free(data);
  menu_->SetItemData(position, nullptr, true);
  if (auto* submenu = dynamic_cast<CNewMenu*>(menu_->GetSubMenu(position))) {
    for (int i = submenu->GetMenuItemCount() - 1; i >= 0; --i) {
      const int command = int(submenu->GetMenuItemID(i));
      void* itemData = submenu->GetItemData(i, true);
      if (command < kFirstPluginCommand || command >= nextId_ || !itemData) continue;
      Free(itemData);
      submenu->DeleteMenuItem(ctl::UINT(i), MF_BYPOSITION);
    }
  }
  return menu_->DeleteMenuItem(ctl::UINT(position), MF_BYPOSITION);
}

bool PluginMenu::RemoveAll() {
  if (!menu_) return false;
  for (int pos = menu_->GetMenuItemCount() - 1; pos >= 0; --pos)
    if (!RemovePluginSubmenu(pos)) return false;
  separatorPresent_ = false;
  return true;
}

bool PluginMenu::IsPluginCommand(int id) const {
  return menu_ && nextId_ > kFirstPluginCommand && id >= kFirstPluginCommand && id < nextId_;
}

void PluginMenu::ForEachPluginItem(const std::function<bool(CNewMenu*, ItemData*)>& fn) {
  for (int pos = menu_->GetMenuItemCount() - 1; pos >= 0; --pos) {
    const Marker* m = MarkerOf(menu_->GetItemData(pos, true));
    if (!m || m->pluginId == -1) continue;
    auto* submenu = dynamic_cast<CNewMenu*>(menu_->GetSubMenu(pos));
    if (!submenu) continue;
    for (int i = submenu->GetMenuItemCount() - 1; i >= 0; --i)
      if (ItemData* item = ItemOf(submenu->GetItemData(i, true)))
        if (fn(submenu, item)) return;
  }
}

bool PluginMenu::ExecuteCommand(int id) {
  if (!menu_) return false;
  ForEachPluginItem([&](CNewMenu*, ItemData* item) {
    if (item->commandId != id) return false;
    if (manager_) {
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
  for (int pos = 0; pos < menu_->GetMenuItemCount() && !handled; ++pos) {
    const Marker* m = MarkerOf(menu_->GetItemData(pos, true));
    auto* submenu = m && m->pluginId != -1 ? dynamic_cast<CNewMenu*>(menu_->GetSubMenu(pos)) : nullptr;
    if (!submenu) continue;
    for (int i = 0; i < submenu->GetMenuItemCount(); ++i) {
      ItemData* item = ItemOf(submenu->GetItemData(i, true));
      if (!item || item->commandId != id) continue;
      if (item->actionId == -1) {
        if (checked) *checked = manager_ && manager_->IsMuted(item->pluginId);
        handled = true;
      }
      return handled;
    }
  }
  return handled;
}

bool PluginMenu::GetPluginName(int id, std::u16string* pluginName, std::u16string* actionName) {
  if (!menu_ || nextId_ == kFirstPluginCommand) return false;
  for (const LabelRow& row : labels_) {
    if (row.command != id) continue;
    std::u16string caption = row.caption;
    if (const size_t amp = caption.find(u'&'); amp != std::u16string::npos) caption.erase(amp, 1);
    if (actionName) *actionName = caption;
    const XmlConfigElement pm =
        memory_ ? memory_->GetRoot().GetElement(kPluginManagerElement, false) : XmlConfigElement();
    for (int i = 0; i < pm.GetChildCount(); ++i) {
      const XmlConfigElement p = pm.GetChild(i);
      std::u16string name;
      if (IntOf(p, u"id") == row.pluginId)
        return p.GetString(u"name", &name) && pluginName && (*pluginName = name, true);
    }
    return false;
  }
  return false;
}
