// The plug-in menu as a list of items: built from the running test plug-in,
// and from hand-made plug-in lists for the rules of its items, ids, keys,
// separator and stale submenus.
#include <gtest/gtest.h>

#include "plugin_fixture.h"
#include "reader/sources/plugin_menu.h"

namespace {

// The texts of a menu's items, a submenu's items after its caption in [].
std::string Describe(const CMenuItemList& menu) {
  std::string out;
  for (int i = 0; i < menu.GetItemCount(); ++i) {
    const MenuItem* item = menu.ItemAt(i);
    // A separator prints as "---" whatever text it holds, so the expected strings can show where
    // it stands.
    const std::u16string text = item->separator ? u"---" : item->text;
    out += (out.empty() ? "" : " | ") + plat::U16ToUtf8(text);
    if (const CMenuItemList* sub = item->submenu.get()) {
      out += " [";
      // Ids are printed for submenu items only, which lets one string check both the order of the
      // items and the ids handed out.
      for (int j = 0; j < sub->GetItemCount(); ++j)
        out += (j ? ", " : "") + std::to_string(sub->ItemAt(j)->id) + " " +
               plat::U16ToUtf8(sub->ItemAt(j)->text);
      out += "]";
    }
  }
  return out;
}

// Binds a PluginMenu to a list that already holds one item of another owner, so each test also
// shows what a rebuild leaves alone.
class PluginMenuTest : public PluginManagerTest {
 protected:
  PluginMenuTest() {
    MenuItem options;
    options.id = 5000;
    options.text = u"Plug-in options...";
    options.data = &foreign_;
    EXPECT_TRUE(pluginMenu_.InsertItem(-1, options));
    menu_.SetSources(&memory_, &Manager());
    EXPECT_TRUE(menu_.Attach(&pluginMenu_, true));
    menu_.SetAccelTarget(&table_);
  }
  // A plug-in entry of the in-memory list with actions given as
  // (name, id, key attributes "vk,alt,shift,ctrl" or "" for none).
  void AddEntry(int id, const char16_t* nameMenu,
                std::vector<std::tuple<const char16_t*, int, std::string>> actions) {
    XmlConfigElement pm = memory_.GetRoot().GetElement(u"pluginManager", true), p;
    pm.AddChild(u"plugin", &p);
    p.SetInt(u"id", id);
    p.SetString(u"nameMenu", nameMenu);
    p.SetString(u"name", nameMenu);
    for (auto& [name, actionId, key] : actions) {
      XmlConfigElement a, k;
      p.AddChild(u"action", &a);
      // A null name or a negative id leaves the attribute out altogether, which is how a test
      // builds an incomplete action.
      if (name) a.SetString(u"name", name);
      if (actionId >= 0) a.SetInt(u"id", actionId);
      if (key.empty()) continue;
      a.AddChild(u"key", &k);
      const char16_t* names[] = {u"virtualKey", u"alt", u"shift", u"ctrl"};
      size_t at = 0;
      // The fields are read in the order of names: "67,1,0,1" gives virtualKey 67, alt 1, shift 0,
      // ctrl 1. A "-" leaves that attribute out. All four fields must be given, since a missing
      // one reaches std::stoi as an empty string and throws.
      for (const char16_t* n : names) {
        const size_t comma = key.find(',', at);
        const std::string v = key.substr(at, comma - at);
        if (v != "-") k.SetInt(n, std::stoi(v));
        at = comma == std::string::npos ? key.size() : comma + 1;
      }
    }
  }

  int foreign_ = 80;  // data of another owner that happens to hold 80
  // Declared before menu_, which is attached to it, so the list is destroyed after the menu.
  CMenuItemList pluginMenu_;
  PluginMenu menu_;
  std::unique_ptr<plat::AccelTable> table_;
};

TEST_F(PluginMenuTest, TheTestPluginsActionsAppearWithTheirKeysAndRunTheirCommands) {
  PluginProbe& test = Add("testplugin", "B_test.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  EXPECT_EQ(Manager().PluginIds(), std::vector<int>{10});
  ASSERT_TRUE(menu_.Rebuild());
  // Mute comes first in the submenu and takes an id of its own, so the three actions start at
  // 2025.
  EXPECT_EQ(
      Describe(pluginMenu_),
      "Plug-in options... | --- | &Test plug-in [2024 Mute, 2025 &Say hello\tCtrl + Shift + H, 2026 Show "
      "&popup, 2027 Settings]");
  ASSERT_TRUE(table_);
  ASSERT_EQ(table_->entries.size(), 1u);
  EXPECT_EQ(table_->entries[0].fVirt, plat::FVIRTKEY | plat::FCONTROL | plat::FSHIFT);
  EXPECT_EQ(table_->entries[0].key, 'H');
  EXPECT_EQ(table_->entries[0].cmd, 2025);
  std::u16string plugin, action;
  ASSERT_TRUE(menu_.GetPluginName(2025, &plugin, &action));
  EXPECT_EQ(plugin, u"Test plug-in");
  EXPECT_EQ(action, u"Say hello");
  EXPECT_FALSE(menu_.GetPluginName(2026, &plugin, &action)) << "only actions with a key";

  EXPECT_TRUE(menu_.ExecuteCommand(2025));
  ASSERT_TRUE(WaitLog(test, "event 10 id 10 hidden\nsay -> 1"));
  EXPECT_TRUE(menu_.ExecuteCommand(2027));
  ASSERT_TRUE(WaitLog(test, "event 3 id 10 hidden"));
  // Starts as true so that the false below can only have been written by UpdateCommandUI.
  bool checked = true;
  ASSERT_TRUE(menu_.UpdateCommandUI(2024, &checked));
  EXPECT_FALSE(checked);
  EXPECT_TRUE(menu_.ExecuteCommand(2024));
  ASSERT_TRUE(menu_.UpdateCommandUI(2024, &checked));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(Manager().IsMuted(10));
  EXPECT_FALSE(menu_.UpdateCommandUI(2025, &checked)) << "other items keep the default handling";

  // A rebuild hands out new ids; the old ones still count as plug-in
  // commands but run nothing.
  ASSERT_TRUE(menu_.Rebuild());
  // The first build used 2024 to 2027 and this one 2028 to 2031, so Say hello is now 2029 and the
  // next free id is 2032.
  EXPECT_EQ(menu_.NextCommandId(), 2032);
  EXPECT_TRUE(menu_.IsPluginCommand(2025));
  EXPECT_FALSE(menu_.IsPluginCommand(2032));
  EXPECT_FALSE(menu_.IsPluginCommand(2023));
  EXPECT_FALSE(menu_.IsPluginCommand(-1)) << "a negative id is no plug-in's";
  const size_t before = test.Log().size();
  EXPECT_TRUE(menu_.ExecuteCommand(2025));
  EXPECT_TRUE(menu_.ExecuteCommand(2029));
  ASSERT_TRUE(WaitLog(test, "event 3 id 10 hidden\nevent 10 id 10 hidden\nsay -> 1"));
  // The first event logged after the mark must also be the last "event 10" in the log. Had the old
  // id run too, there would be two of them and the positions would differ.
  EXPECT_EQ(test.Log().find("event", before), test.Log().rfind("event 10")) << "only the new id's action ran";
}

TEST_F(PluginMenuTest, ItemsKeysSeparatorAndStaleSubmenusTable) {
  EXPECT_FALSE(menu_.Rebuild()) << "no plug-in list: nothing changes";
  memory_.GetRoot().GetElement(u"pluginManager", true);
  EXPECT_FALSE(menu_.Rebuild());
  EXPECT_EQ(Describe(pluginMenu_), "Plug-in options...");

  // Only the first and last actions get an item. Those without a name or an id are skipped and use
  // up no command id, so Half a key follows Check directly as 2026. Its key lacks the alt
  // attribute, so it shows no key text and adds no accelerator.
  AddEntry(
      10, u"&Mail",
      {{u"&Check", 10, "67,1,0,1"}, {nullptr, 11, ""}, {u"No id", -1, ""}, {u"Half a key", 12, "68,-,0,1"}});
  // Without actions there is no submenu, not even for Mute, and no id is spent: News goes on at
  // 2027.
  AddEntry(11, u"Clock", {});
  // Action id 10 is also used by Mail; the two actions still get separate command ids.
  AddEntry(12, u"&News", {{u"Read", 10, "117,0,1,0"}});
  ASSERT_TRUE(menu_.Rebuild());
  EXPECT_EQ(
      Describe(pluginMenu_),
      "Plug-in options... | --- | &Mail [2024 Mute, 2025 &Check\tAlt + Ctrl + C, 2026 Half a key] | &News "
      "[2027 Mute, 2028 Read\tShift + F6]");
  ASSERT_TRUE(table_);
  EXPECT_EQ(table_->entries.size(), 2u);

  // The news plug-in loses its actions: its submenu goes; then the mail
  // plug-in's too, and with no actions left, the separator.
  XmlConfigElement pm = memory_.GetRoot().GetElement(u"pluginManager", false);
  // Children count in the order they were added: 0 is Mail, 1 Clock, 2 News.
  pm.GetChild(2).Clear();
  ASSERT_TRUE(menu_.Rebuild());
  EXPECT_EQ(Describe(pluginMenu_),
            "Plug-in options... | --- | &Mail [2029 Mute, 2030 &Check\tAlt + Ctrl + C, 2031 Half a key]");
  pm.GetChild(0).Clear();
  // Succeeds although no submenu results, unlike the rebuild on an empty list above.
  ASSERT_TRUE(menu_.Rebuild());
  EXPECT_EQ(Describe(pluginMenu_), "Plug-in options...");
  EXPECT_FALSE(table_) << "no keys: no table";
  EXPECT_EQ(pluginMenu_.ItemAt(0)->data, &foreign_) << "another owner's item is never touched";

  AddEntry(13, u"Again", {{u"One", 10, ""}});
  ASSERT_TRUE(menu_.Rebuild());
  // The rebuild that made no items used no ids, so numbering continues after 2031.
  EXPECT_EQ(Describe(pluginMenu_), "Plug-in options... | --- | Again [2032 Mute, 2033 One]");
  ASSERT_TRUE(menu_.RemoveAll());
  EXPECT_EQ(Describe(pluginMenu_), "Plug-in options...");
  EXPECT_TRUE(menu_.ExecuteCommand(2033)) << "nothing found, a menu is bound";
  PluginMenu unbound;
  // With no sources and no list attached, each call reports false, while the attached menu above
  // returned true even for an id whose item was gone.
  EXPECT_FALSE(unbound.Rebuild());
  EXPECT_FALSE(unbound.ExecuteCommand(2024));
  EXPECT_FALSE(unbound.IsPluginCommand(2024));
  EXPECT_FALSE(unbound.Attach(nullptr, true));
}

}  // namespace
