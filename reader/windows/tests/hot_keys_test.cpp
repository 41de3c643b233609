// Keyboard shortcuts: the list from the settings and from the language
// pack's table 196, duplicates and unknown commands, saving, the
// accelerator table, hot-key ids, and global keys that cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/text.h"
#include "reader/core/language_pack.h"
#include "reader/core/testing/language.h"
#include "reader/windows/hot_keys.h"
#include "reader/windows/popup_markup.h"

namespace {

std::unique_ptr<XmlConfig> Settings(const char* accelerators) {
  auto c = std::make_unique<XmlConfig>();
  EXPECT_TRUE(c->Parse(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><config>") + accelerators +
                       "</config>"));
  return c;
}

plat::ACCEL Key(uint8_t flags, uint16_t key, uint16_t cmd) {
  return plat::ACCEL{uint8_t(flags | plat::FVIRTKEY), key, cmd};
}

std::vector<plat::ACCEL> Defaults() {
  return {Key(plat::FCONTROL, 'O', 32879), Key(plat::FCONTROL | plat::FALT, 0x26, 32886),
          Key(plat::FCONTROL | plat::FALT, 0x28, 32887), Key(plat::FCONTROL | plat::FALT, 'R', 32946),
          Key(0, 0x74, 32884)};
}

}  // namespace

TEST(HotKeys, TheSettingsListSkipsBrokenAndRepeatedEntries) {
  auto config = Settings(
      "<accelerators>"
      "<accel alt=\"0\" control=\"1\" shift=\"0\" key=\"79\" cmd=\"Open File\" global=\"0\"/>"
      "<accel control=\"1\" key=\"79\" cmd=\"Close Panel\"/>"  // same keys: the first wins
      "<accel control=\"1\" key=\"80\" cmd=\"Volume up\"/>"    // a name in another case
      "<accel control=\"1\" cmd=\"Find text\"/>"               // no key
      "<accel alt=\"1\" key=\"38\" cmd=\"Volume Up\" global=\"1\"/>"
      "<accel shift=\"2\" key=\"116\" cmd=\"Reading: Play/Stop\"/>"
      "</accelerators>");
  HotKeyManager keys;
  keys.SetConfig(config.get());
  ASSERT_TRUE(keys.Load());
  ASSERT_EQ(keys.GetCount(), 3);
  HotKeyEntry e;
  keys.GetAt(0, e);
  EXPECT_EQ(e.accel.cmd, 32879);
  EXPECT_EQ(e.accel.fVirt, plat::FVIRTKEY | plat::FCONTROL);
  keys.GetAt(1, e);
  EXPECT_EQ(e.accel.cmd, 32886);
  EXPECT_EQ(e.global, 1);
  EXPECT_EQ(e.commandRow, 10);
  keys.GetAt(2, e);
  EXPECT_EQ(e.accel.fVirt, plat::FVIRTKEY | plat::FSHIFT);
  // The table holds the two accelerators, not the global key.
  ASSERT_NE(keys.GetAccelTable(), nullptr);
  EXPECT_EQ(keys.GetAccelTable()->entries.size(), 2u);
  EXPECT_EQ(keys.CommandOfKey(plat::FCONTROL, 'O'), 32879);
  EXPECT_EQ(keys.CommandOfKey(plat::FALT, 0x26), 0);
}

TEST(HotKeys, EmptyAllGlobalAndMissingListsLoadAsTheDesignSays) {
  // An empty list: no shortcuts, no table, so nothing is registered.
  auto empty = Settings("<accelerators/>");
  HotKeyManager keys;
  keys.SetConfig(empty.get());
  keys.SetDefaultsSource(Defaults);
  EXPECT_FALSE(keys.Load());
  EXPECT_EQ(keys.GetCount(), 0);
  ASSERT_TRUE(keys.SaveToSettings());
  EXPECT_TRUE(empty->GetRoot().GetElement(u"accelerators", false).IsValid());
  EXPECT_EQ(empty->GetRoot().GetElement(u"accelerators", false).GetChildCount(), 0);
  // Every entry global: no table either.
  auto global =
      Settings("<accelerators><accel alt=\"1\" key=\"38\" cmd=\"Volume Up\" global=\"1\"/></accelerators>");
  HotKeyManager g;
  g.SetConfig(global.get());
  EXPECT_FALSE(g.Load());
  EXPECT_EQ(g.GetCount(), 1);
  // No list: the defaults, with volume and the clipboard global.
  auto none = Settings("");
  HotKeyManager d;
  d.SetConfig(none.get());
  d.SetDefaultsSource(Defaults);
  EXPECT_TRUE(d.Load());
  HotKeyEntry e;
  ASSERT_TRUE(d.FindByCommand(32946, e));
  EXPECT_EQ(e.global, 1);
  ASSERT_TRUE(d.FindByCommand(32879, e));
  EXPECT_EQ(e.global, 0);
  EXPECT_EQ(d.GetAccelTable()->entries.size(), Defaults().size()) << "the default table is taken whole";
}

TEST(HotKeys, SavedListsLoadBackTheSame) {
  auto config = Settings("");
  HotKeyManager keys;
  keys.SetConfig(config.get());
  keys.SetDefaultsSource(Defaults);
  keys.Load();
  ASSERT_TRUE(keys.SaveToSettings());
  HotKeyManager again;
  again.SetConfig(config.get());
  ASSERT_TRUE(again.Load());
  ASSERT_EQ(again.GetCount(), keys.GetCount());
  for (int i = 0; i < keys.GetCount(); ++i) {
    HotKeyEntry a, b;
    keys.GetAt(i, a);
    again.GetAt(i, b);
    EXPECT_TRUE(a.SameKeys(b));
    EXPECT_EQ(a.accel.cmd, b.accel.cmd);
    EXPECT_EQ(a.global, b.global);
  }
  std::u16string cmd;
  config->GetRoot().GetElement(u"accelerators", false).GetChild(1).GetString(u"cmd", &cmd);
  EXPECT_EQ(cmd, u"Volume Up");
}

TEST(HotKeys, IdsChangesWhileActiveAndRefusedGlobalKeys) {
  HotKeyManager keys;
  int first = keys.NextHotKeyId();
  EXPECT_EQ(first, 11);
  for (int i = 12; i <= kLastHotKeyId; ++i) keys.NextHotKeyId();
  EXPECT_EQ(keys.NextHotKeyId(), 10) << "after 49151 the ids start again";
  EXPECT_EQ(keys.NextHotKeyId(), 11);

  const std::vector<plat::ACCEL> defaults = Defaults();
  HotKeyManager d;
  d.SetDefaultsSource(Defaults);
  d.LoadDefaults();
  HotKeyEntry e;
  EXPECT_FALSE(d.SetAt(0, e)) << "refused while the table exists";
  EXPECT_FALSE(d.RemoveAt(0));
  // Without a desktop that grabs keys, global keys work as accelerators of
  // the reader's windows once the table is built again; they stay global
  // (saved so), and with no desktop to refuse them none is reported refused.
  d.SetOwner(reinterpret_cast<plat::HWND>(1));
  d.RegisterAll();
  EXPECT_FALSE(d.IsRegistered());
  ASSERT_TRUE(d.FindByCommand(32886, e));
  EXPECT_EQ(e.global, 1);
  EXPECT_EQ(e.refused, 1);
  EXPECT_TRUE(d.RefusedKeys().empty());
  d.BuildAccelTable();
  EXPECT_EQ(d.CommandOfKey(plat::FCONTROL | plat::FALT, 0x26), 32886);
  HotKeyEntry combination;
  combination.accel = Key(plat::FCONTROL, 'O', 0);
  int index = -1;
  EXPECT_TRUE(d.Find(combination, nullptr, &index));
  EXPECT_EQ(index, 0);
  // A copy has no table and no ids; assigning takes the list back.
  HotKeyManager copy;
  copy.CopyFrom(d);
  EXPECT_EQ(copy.GetAccelTable(), nullptr);
  EXPECT_TRUE(copy.RemoveAt(0));
  EXPECT_TRUE(d.AssignFrom(&copy));
  EXPECT_EQ(d.GetCount(), int(defaults.size()) - 1);
  EXPECT_FALSE(d.AssignFrom(nullptr));
}

TEST(HotKeys, TheLanguagePacksTableNamesEachCommandOnce) {
  auto pack = LanguagePack::Open(LECTAVO_STAGE "/lang", "english");
  ASSERT_TRUE(pack);
  const std::vector<plat::ACCEL> table = LoadAcceleratorResource(kDefaultAcceleratorTable, pack.get());
  ASSERT_EQ(table.size(), size_t(kHotKeyCommandCount));
  const HotKeyCommand* rows = GetHotKeyCommandTable();
  for (int i = 0; i < kHotKeyCommandCount; ++i) {
    const auto n = std::count_if(table.begin(), table.end(),
                                 [&](const plat::ACCEL& a) { return a.cmd == rows[i].command; });
    EXPECT_EQ(n, 1) << plat::U16ToUtf8(rows[i].name);
  }
  EXPECT_EQ(VirtualKeyOfName(u"F5"), 0x74u);
  EXPECT_EQ(VirtualKeyOfName(u"q"), unsigned('Q'));
  EXPECT_EQ(VirtualKeyOfName(u"0x41"), 0x41u);
  EXPECT_EQ(VirtualKeyOfName(u"Nothing"), 0u);
}

// The commands' captions are those of the pack current when the table is
// asked for: one asked for before any pack, or under another language, does
// not keep those words.
TEST(HotKeys, TheCommandsCaptionsFollowTheCurrentPack) {
  const auto caption = [](unsigned command) {
    const HotKeyCommand* rows = GetHotKeyCommandTable();
    for (int i = 0; i < kHotKeyCommandCount; ++i)
      if (rows[i].command == command) return plat::U16ToUtf8(rows[i].caption);
    return std::string();
  };
  EXPECT_EQ(caption(32880), "Previous paragraph") << "no pack: the command's own name";
  for (const auto& [language, text] : {std::pair{"polish", "Poprzedni akapit"},
                                       {"english", "Previous paragraph"},
                                       {"polish", "Poprzedni akapit"}}) {
    reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", language);
    ASSERT_TRUE(pack.ok());
    EXPECT_EQ(caption(32880), text) << language;
    EXPECT_EQ(caption(32946), plat::U16ToUtf8(LoadLanguageString(521))) << language;
  }
}

// The notice of global keys another program holds: the reader's own popup,
// naming every key, shown and not read aloud; nothing for no keys.
TEST(HotKeys, TheNoticeOfHeldKeysNamesThemAndIsNotReadAloud) {
  reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", "polish");
  ASSERT_TRUE(pack.ok());
  EXPECT_TRUE(RefusedHotKeysPopup({}).empty());
  const std::u16string markup = RefusedHotKeysPopup({u"Alt + Ctrl + Up", u"Alt + Ctrl + <J>"});
  PopupMarkup m;
  ASSERT_TRUE(ParsePopupMarkup(markup, &m)) << plat::U16ToUtf8(markup);
  EXPECT_EQ(m.owner, kPopupOwnerHost);
  EXPECT_EQ(m.title.text, LoadLanguageString(kStrRefusedKeysTitle));
  EXPECT_EQ(plat::U16ToUtf8(m.title.text), "Globalne skróty klawiszowe");
  EXPECT_NE(m.content.text.find(u"Alt + Ctrl + Up, Alt + Ctrl + <J>"), std::u16string::npos)
      << plat::U16ToUtf8(m.content.text);
  EXPECT_TRUE(m.readText.empty());
}
