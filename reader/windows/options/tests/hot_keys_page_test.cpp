// The hot-keys page's logic: the reader's shortcuts off while the page is
// open and back on Cancel, Apply giving the reader the edited list, keys
// moved between commands only when the user agrees, plug-in and desktop
// keys refused, the list's groups and order, and the key rules.
#include "reader/windows/options/hot_keys_model.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <set>

#include "platform/text.h"
#include "reader/controls/menu_store.h"
#include "reader/core/key_names.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/core/testing/recording_prompter.h"
#include "reader/sources/plugin_menu.h"
#include "reader/sources/text_sources.h"
#include "reader/windows/options/hot_keys_page.h"

namespace {

// A fake of the desktop's key grabs (CX11HotKeys). The page's logic is
// tested as a plain class without a display, and each case chooses which
// keys another program holds (`held`) and reads back which ids the reader
// grabbed; on an X server that takes a second client holding the keys and
// the grabs are not visible to read. It grants every combination except
// those in `held`. CX11HotKeys itself runs against a real X server (Xvfb) in
// reader/windows/qt/tests/x11_hot_keys_test.cpp.
class FakeDesktopGrabs : public IHotKeyRegistrar {
 public:
  // A refused key leaves `grabs` as it was, so a test can count grabs after a refusal. Keys clash
  // only when both modifiers and key match an entry of `held`; two ids asking for the same keys
  // are both granted.
  bool Register(plat::HWND, int id, unsigned modifiers, unsigned key) override {
    if (held.count({modifiers, key})) return false;
    grabs[id] = {modifiers, key};
    return true;
  }
  // Erasing an id that holds nothing does nothing, so releasing twice does no harm here.
  void Unregister(plat::HWND, int id) override { grabs.erase(id); }
  // Pairs of modifiers and virtual key. The modifiers are the desktop's MOD_ bits, not the
  // FCONTROL, FALT and FSHIFT flags an accelerator carries.
  std::set<std::pair<unsigned, unsigned>> held;
  // One combination per id: registering an id again replaces its keys, so the size is the number
  // of ids that hold a grab now.
  std::map<int, std::pair<unsigned, unsigned>> grabs;
};

// The text sources as far as the page asks them: the real plug-in menu over
// a plug-in list written by the test.
class MenuSources : public CTextSources {
 public:
  // Only a reference is kept, so the menu must outlive this object.
  explicit MenuSources(PluginMenu& menu) : menu_(menu) {}
  unsigned PluginCommandOfKey(uint8_t flags, uint16_t key) override {
    return unsigned(menu_.CommandOfKey(flags, key));
  }
  bool PluginActionName(unsigned id, std::u16string* plugin, std::u16string* action) override {
    return menu_.GetPluginName(int(id), plugin, action);
  }

 private:
  PluginMenu& menu_;
};

// FVIRTKEY is added here so that callers name only the modifiers: Key(FCONTROL, 'O', kOpenFile)
// carries FCONTROL | FVIRTKEY. The cast is needed because `|` gives an int, which braces refuse to
// narrow.
ctl::ACCEL Key(uint8_t flags, uint16_t key, uint16_t cmd) {
  return ctl::ACCEL{uint8_t(flags | ctl::FVIRTKEY), key, cmd};
}

constexpr uint16_t kOpenFile = 32879, kVolumeUp = 32886, kVolumeDown = 32887, kReadClipboard = 32946,
                   kPlayStop = 32884, kSpeedUp = 32888;

// The order matters: the cases below address entries by index, with Open File at 0 and Play/Stop
// at 4. The keys 0x26, 0x28 and 0x74 are Up, Down and F5. Nothing here says which entries are
// global, as an ACCEL has no field for that.
std::vector<ctl::ACCEL> Defaults() {
  return {Key(ctl::FCONTROL, 'O', kOpenFile), Key(ctl::FCONTROL | ctl::FALT, 0x26, kVolumeUp),
          Key(ctl::FCONTROL | ctl::FALT, 0x28, kVolumeDown),
          Key(ctl::FCONTROL | ctl::FALT, 'R', kReadClipboard), Key(ctl::FCONTROL, 0x74, kPlayStop)};
}

// Builds what the edit dialog would hand to the page. The command's row is looked up through a
// temporary manager, so making an entry touches neither the reader's list nor the page's.
HotKeyEntry Entry(uint8_t flags, uint16_t key, uint16_t command, bool global = false) {
  HotKeyEntry e;
  e.accel = Key(flags, key, command);
  e.global = global ? 1 : 0;
  HotKeyManager().FindCommandRow(e);
  return e;
}

// "command:keys:g|l" per entry, in list order.
std::string Describe(const HotKeyManager& keys) {
  // Turns a list into one comparable line, so a changed order, command, key or scope shows up as a
  // text difference. Open File on Ctrl+O gives "32879:Ctrl + O:l", and the next entry follows
  // after a blank.
  std::string out;
  for (int i = 0; i < keys.GetCount(); ++i) {
    HotKeyEntry e;
    keys.GetAt(i, e);
    out += (i ? " " : "") + std::to_string(e.accel.cmd) + ":" + plat::U16ToUtf8(FormatHotKeyText(e.accel)) +
           ":" + (e.global ? "g" : "l");
  }
  return out;
}

class HotKeysPageTest : public ::testing::Test {
 protected:
  // Brings the reader's manager to its running state: the settings, defaults source, owner and
  // registrar are set first, because loading and registering draw on them. `original_` is taken
  // last, as the list that Cancel and Restore Defaults are measured against.
  HotKeysPageTest() {
    // The English strings, so refusals are read as the user reads them.
    pack_ = LanguagePack::Open(LECTAVO_STAGE "/lang", "english");
    SetCurrentLanguagePack(pack_.get());
    config_.Create(u"LECTAVO");
    live_.SetConfig(&config_);
    live_.SetDefaultsSource(Defaults);
    // The fake registrar ignores the window it is given, so any non-null handle will do and no
    // window is created.
    live_.SetOwner(reinterpret_cast<plat::HWND>(1));
    live_.SetRegistrar(&desktop_);
    live_.LoadDefaults();
    live_.RegisterAll();
    live_.BuildAccelTable();
    original_ = Describe(live_);
  }
  // The current pack is a global pointer into `pack_`. The destructor's body runs before the
  // members are destroyed, so the pointer is cleared while the pack still exists.
  ~HotKeysPageTest() override { SetCurrentLanguagePack(nullptr); }
  // Asks with false, so that looking for the element does not create it; otherwise the check would
  // make its own answer true.
  bool Saved() { return config_.GetRoot().GetElement(u"accelerators", false).IsValid(); }

  std::unique_ptr<LanguagePack> pack_;
  XmlConfig config_;
  FakeDesktopGrabs desktop_;
  // Declared after the settings and the fake desktop whose addresses it is given, so it is
  // destroyed before them.
  HotKeyManager live_;
  std::string original_;
  // The questions the page asks end up here. An answer has to be set before the call that asks.
  reader::test::RecordingPrompter prompts_;
};

}  // namespace

// Edits are made between Open and Cancel on purpose: one removal and one new global key, so both a
// lost entry and a leftover grab would show afterwards.
TEST_F(HotKeysPageTest, WhileOpenNothingFiresAndCancelBringsBackTheOldList) {
  ASSERT_EQ(desktop_.grabs.size(), 3u) << "volume up, volume down and the clipboard are global";
  CHotKeysPageModel page(live_, nullptr);
  page.Open();
  EXPECT_EQ(live_.GetAccelTable(), nullptr);
  EXPECT_FALSE(live_.IsRegistered());
  EXPECT_TRUE(desktop_.grabs.empty()) << "a key pressed in the edit dialog must run nothing";
  EXPECT_EQ(live_.CommandOfKey(ctl::FCONTROL, 'O'), 0);

  // Index 0 is Open File, whose Ctrl+O is tried again after Cancel.
  ASSERT_TRUE(page.Remove(0));
  ASSERT_TRUE(page.Add(Entry(ctl::FCONTROL | ctl::FSHIFT, 'K', kSpeedUp, true)));
  EXPECT_TRUE(page.Modified());
  EXPECT_EQ(Describe(live_), original_) << "edits stay in the page's copy";
  page.Cancel();
  EXPECT_EQ(Describe(live_), original_);
  EXPECT_TRUE(live_.IsRegistered());
  EXPECT_EQ(desktop_.grabs.size(), 3u);
  EXPECT_EQ(live_.CommandOfKey(ctl::FCONTROL, 'O'), kOpenFile);
  EXPECT_FALSE(Saved()) << "Cancel writes nothing";
}

// Two keys are added, one global and one local, because Apply sends them different ways: the
// global one to the desktop (3 + 1 = 4 grabs), the local one to the accelerator table.
TEST_F(HotKeysPageTest, ApplyGivesTheReaderTheEditedListAndKeepsItInTheSettings) {
  CHotKeysPageModel page(live_, nullptr);
  page.Open();
  ASSERT_TRUE(page.Add(Entry(ctl::FCONTROL | ctl::FSHIFT, 'K', kSpeedUp, true)));
  ASSERT_TRUE(page.Add(Entry(ctl::FALT | ctl::FCONTROL, 'N', 32881)));
  page.Apply();
  EXPECT_FALSE(page.Modified());
  EXPECT_TRUE(live_.IsRegistered());
  EXPECT_EQ(desktop_.grabs.size(), 4u) << "the new global key is grabbed";
  EXPECT_EQ(live_.CommandOfKey(ctl::FALT | ctl::FCONTROL, 'N'), 32881) << "the new accelerator works";
  EXPECT_EQ(live_.CommandOfKey(ctl::FCONTROL | ctl::FSHIFT, 'K'), 0) << "a global key is no accelerator";
  // A second manager reads the same settings document, so the comparison covers what Apply wrote
  // and not just what the first manager holds in memory.
  HotKeyManager reloaded;
  reloaded.SetConfig(&config_);
  ASSERT_TRUE(reloaded.LoadFromSettings());
  EXPECT_EQ(Describe(reloaded), Describe(live_));
  // After Apply, Cancel keeps what was applied.
  ASSERT_TRUE(page.Remove(0));
  // Cancel goes back to the last Apply, not to the list found at Open: the removal is dropped,
  // while the two added keys stay, seven entries in all.
  page.Cancel();
  EXPECT_EQ(Describe(live_), Describe(reloaded));
  // OK applies and closes.
  CHotKeysPageModel again(live_, nullptr);
  again.Open();
  ASSERT_TRUE(again.Remove(0));
  // Close needs no Apply before it. The removal reaches the reader's list, which goes from seven
  // entries to six.
  again.Close();
  EXPECT_FALSE(again.IsOpen());
  EXPECT_EQ(live_.GetCount(), reloaded.GetCount() - 1);
  EXPECT_TRUE(live_.IsRegistered());
}

// Ctrl+O, held by Open File, is the contested combination. With a yes the old holder loses its
// entry altogether; with a no the list stays as it was.
TEST_F(HotKeysPageTest, AKeyOfAnotherEntryMovesOnlyWhenTheUserAgrees) {
  const std::string openFile = std::to_string(kOpenFile), play = std::to_string(kPlayStop),
                    speed = std::to_string(kSpeedUp);
  struct Case {
    const char* what;
    // A position in the order of Defaults(): 0 is Open File, 4 is Play/Stop.
    int editIndex;  // -1: Add
    HotKeyEntry entry;
    // Set even where no question is expected. Making Open File global has IDNO here, so a question
    // asked by mistake would also block the edit and fail the case.
    int answer;
    bool asked, changed;
    // The list expected after a change; left empty where nothing changes, since the list from
    // before is compared then.
    std::string list;
  } cases[] = {
      {"add Ctrl+O, yes", -1, Entry(ctl::FCONTROL, 'O', kSpeedUp), plat::IDYES, true, true,
       "32886:Alt + Ctrl + Up:g 32887:Alt + Ctrl + Down:g 32946:Alt + Ctrl + R:g 32884:Ctrl + F5:l " + speed +
           ":Ctrl + O:l"},
      {"add Ctrl+O, no", -1, Entry(ctl::FCONTROL, 'O', kSpeedUp), plat::IDNO, true, false, ""},
      {"edit Play/Stop to Ctrl+O, yes", 4, Entry(ctl::FCONTROL, 'O', kPlayStop), plat::IDYES, true, true,
       "32886:Alt + Ctrl + Up:g 32887:Alt + Ctrl + Down:g 32946:Alt + Ctrl + R:g " + play + ":Ctrl + O:l"},
      {"edit Play/Stop to Ctrl+O, no", 4, Entry(ctl::FCONTROL, 'O', kPlayStop), plat::IDNO, true, false, ""},
      {"edit Open File keeping its keys, made global", 0, Entry(ctl::FCONTROL, 'O', kOpenFile, true),
       plat::IDNO, false, true,
       openFile + ":Ctrl + O:g 32886:Alt + Ctrl + Up:g 32887:Alt + Ctrl + Down:g 32946:Alt + Ctrl + R:g "
                  "32884:Ctrl + F5:l"},
      {"edit Open File to free keys", 0, Entry(ctl::FCONTROL | ctl::FSHIFT, 'O', kOpenFile), plat::IDYES,
       false, true,
       openFile +
           ":Ctrl + Shift + O:l 32886:Alt + Ctrl + Up:g 32887:Alt + Ctrl + Down:g 32946:Alt + Ctrl + R:g "
           "32884:Ctrl + F5:l"},
  };
  // Each case opens a new page over the same reader's list, and the Cancel at the end keeps its
  // edits from reaching the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CHotKeysPageModel page(live_, nullptr);
    page.Open();
    const std::string before = Describe(page.Working());
    prompts_.Clear();
    prompts_.Answer(c.answer);
    const bool changed = c.editIndex < 0 ? page.Add(c.entry) : page.Edit(c.editIndex, c.entry);
    EXPECT_EQ(changed, c.changed);
    // When Play/Stop takes Ctrl+O, entry 0 goes and Play/Stop moves from index 4 to 3, leaving
    // four entries. When Speed Up is added with it, one entry goes and one is appended, so there
    // are still five.
    EXPECT_EQ(Describe(page.Working()), c.changed ? c.list : before);
    ASSERT_EQ(prompts_.Ids().size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(prompts_.Ids()[0], kStrHotKeyMoveQuestion);
      const HotKeyCommand& holder = GetHotKeyCommandTable()[2];  // Open File
      EXPECT_EQ(prompts_.Texts()[0], plat::U16ToUtf8(holder.caption))
          << "the box names the command that has the keys";
    }
    // No two entries share a combination, whatever was answered.
    std::set<std::pair<int, int>> seen;
    // insert() reports false for a pair already seen. The flags can be compared whole because
    // Key() sets FVIRTKEY on each entry.
    for (int i = 0; i < page.Working().GetCount(); ++i) {
      HotKeyEntry e;
      page.Working().GetAt(i, e);
      EXPECT_TRUE(seen.insert({e.accel.fVirt, e.accel.key}).second) << Describe(page.Working());
    }
    page.Cancel();
  }
}

TEST_F(HotKeysPageTest, PluginAndDesktopKeysAreRefusedWithTheirReason) {
  // A plug-in with a keyed action, Ctrl+Shift+H, in the plug-in list the menu reads.
  XmlConfig memory;
  // A document apart from `config_`, so the plug-in list does not mix with the settings the hot
  // keys are saved in.
  memory.Create(u"LECTAVO");
  XmlConfigElement plugin, action, key;
  memory.GetRoot().GetElement(u"pluginManager", true).AddChild(u"plugin", &plugin);
  plugin.SetInt(u"id", 10);
  plugin.SetString(u"name", u"Mail monitor");
  plugin.SetString(u"nameMenu", u"&Mail monitor");
  plugin.AddChild(u"action", &action);
  // The & marks the menu's access key. The refusal is expected to show the name without it, as
  // "Read new mail".
  action.SetString(u"name", u"Read &new mail");
  action.SetInt(u"id", 1);
  action.AddChild(u"key", &key);
  key.SetInt(u"virtualKey", 'H');
  key.SetInt(u"alt", 0);
  key.SetInt(u"ctrl", 1);
  key.SetInt(u"shift", 1);
  CMenuItemList pluginMenu;
  PluginMenu menu;
  menu.SetSources(&memory, nullptr);
  ASSERT_TRUE(menu.Attach(&pluginMenu, false));
  // The menu must be given its sources, attached and rebuilt before it can tell which command a
  // key belongs to.
  ASSERT_TRUE(menu.Rebuild());
  MenuSources sources(menu);
  // Written in MOD_ bits, while the cases below use accelerator flags, so a refusal also shows
  // that the flags were translated on the way to the desktop.
  desktop_.held.insert({plat::MOD_CONTROL | plat::MOD_SHIFT, 'P'});

  // The page gets text sources here, which lets it ask about plug-in keys; the other tests pass
  // null.
  CHotKeysPageModel page(live_, &sources);
  page.Open();
  struct Case {
    const char* what;
    HotKeyEntry entry;
    // The string id of the refusal, which is also the outcome's code.
    int refusal;  // 0: accepted
    std::string text;
  } cases[] = {
      {"the plug-in's action", Entry(ctl::FCONTROL | ctl::FSHIFT, 'H', kSpeedUp), kStrHotKeyPluginAction,
       "Read new mail|Mail monitor"},
      {"the plug-in's action as a global key", Entry(ctl::FCONTROL | ctl::FSHIFT, 'H', kSpeedUp, true),
       kStrHotKeyPluginAction, "Read new mail|Mail monitor"},
      {"held by another program, global", Entry(ctl::FCONTROL | ctl::FSHIFT, 'P', kSpeedUp, true),
       kStrHotKeyTakenByDesktop, "Ctrl + Shift + P"},
      {"held by another program, local", Entry(ctl::FCONTROL | ctl::FSHIFT, 'P', kSpeedUp), 0, ""},
      {"free, global", Entry(ctl::FCONTROL | ctl::FSHIFT, 'Q', kSpeedUp, true), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only checks: the entry is not added to the page's list, so the cases do not affect each
    // other.
    const COutcome checked = page.CheckKey(c.entry);
    EXPECT_EQ(checked.code, c.refusal);
    if (c.refusal == kStrHotKeyPluginAction) {
      // Both names are in the text, whatever the language's wording.
      const std::string text = plat::U16ToUtf8(PromptText(checked.prompt));
      EXPECT_NE(text.find("Read new mail"), std::string::npos) << text;
      EXPECT_NE(text.find("Mail monitor"), std::string::npos) << text;
    } else if (c.refusal) {
      EXPECT_EQ(checked.prompt.textId, c.refusal);
      EXPECT_EQ(plat::U16ToUtf8(checked.prompt.text), c.text);
    }
  }
  // Opening the page released the reader's own three grabs, so anything found here could only be
  // left over from a check.
  EXPECT_TRUE(desktop_.grabs.empty()) << "the check leaves no key grabbed";
  // After Apply the reader's own global keys are grabbed again; checking one
  // of them is no refusal.
  page.Apply();
  EXPECT_TRUE(page.CheckKey(Entry(ctl::FCONTROL | ctl::FALT, 0x26, kVolumeUp, true)).ok());
  // Still the three from Apply: checking a key the reader holds neither adds a grab nor loses the
  // existing one.
  EXPECT_EQ(desktop_.grabs.size(), 3u);
}

TEST_F(HotKeysPageTest, RestoreDefaultsAsksFirst) {
  CHotKeysPageModel page(live_, nullptr);
  page.Open();
  ASSERT_TRUE(page.Remove(0));
  // Index 0 again, because the list moved up: the first call removed Open File, this one removes
  // volume up, leaving three of five.
  ASSERT_TRUE(page.Remove(0));
  prompts_.Answer(plat::IDNO);
  EXPECT_FALSE(page.RestoreDefaults());
  EXPECT_EQ(page.Working().GetCount(), 3);
  prompts_.Answer(plat::IDYES);
  EXPECT_TRUE(page.RestoreDefaults());
  EXPECT_EQ(Describe(page.Working()), original_);
  // The ids add up over both calls, so two of them show that the question came each time, also
  // before the refused one.
  EXPECT_EQ(prompts_.Ids(), (std::vector<int>{kStrHotKeyRestoreQuestion, kStrHotKeyRestoreQuestion}));
  page.Cancel();
}

// The entries are given with the two groups mixed and out of order, so the expected rows cannot
// come from the input order. Two headings and five entries make seven rows.
TEST(HotKeyList, GroupsKeepTheirEntriesInOrderOfTheirTexts) {
  HotKeyManager keys;
  const std::vector<ctl::ACCEL> list = {Key(ctl::FCONTROL, 0x74, kPlayStop),         // reading
                                        Key(ctl::FCONTROL, 'O', kOpenFile),          // general
                                        Key(ctl::FCONTROL, 'N', 32881),              // reading
                                        Key(ctl::FCONTROL | ctl::FALT, 'R', 32946),  // general
                                        Key(ctl::FCONTROL, 'F', 32934)};             // general
  ASSERT_TRUE(keys.LoadFromAccelEntries(list.data(), int(list.size())));
  const std::vector<HotKeyListRow> rows = HotKeyRows(keys);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].entry, -1);
  int second = -1;
  // Starts at 1 because row 0 is already known to be a heading. With more than two headings the
  // last would win, and the check for 4 would fail.
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].entry == -1) second = int(i);
  ASSERT_EQ(second, 4) << "three general entries between the headings";
  // Checks the rows from `from` up to but not including `to`. The ASSERT inside leaves only this
  // lambda, not the test.
  auto ordered = [&](size_t from, size_t to, int group) {
    for (size_t i = from; i < to; ++i) {
      EXPECT_EQ(rows[i].group, group);
      HotKeyEntry e;
      ASSERT_TRUE(keys.GetAt(rows[i].entry, e));
      EXPECT_EQ(rows[i].command, GetHotKeyCommandTable()[e.commandRow].caption);
      // The first row of a group has a heading before it, which takes no part in the order.
      if (i > from) {
        EXPECT_LE(rows[i - 1].command, rows[i].command);
      }
    }
  };
  ordered(1, 4, 1);
  ordered(5, 7, 2);
  // The order follows the command texts, not the keys: by keys "Ctrl + F5" would come before "Ctrl
  // + N", and it also came first in the input.
  EXPECT_EQ(plat::U16ToUtf8(rows[5].keys), "Ctrl + N") << "Next paragraph before Reading";
  EXPECT_EQ(plat::U16ToUtf8(rows[6].keys), "Ctrl + F5");
}

// Ctrl is added when there is no modifier, or when Shift or Alt stands alone. Ctrl by itself is
// enough, and so is Alt with Shift, which stays without Ctrl.
TEST(HotKeyList, TheKeyControlAddsCtrlWhereAModifierIsMissing) {
  struct Case {
    uint8_t in, out;
  } cases[] = {
      {ctl::FVIRTKEY, ctl::FVIRTKEY | ctl::FCONTROL},
      {ctl::FVIRTKEY | ctl::FSHIFT, ctl::FVIRTKEY | ctl::FSHIFT | ctl::FCONTROL},
      {ctl::FVIRTKEY | ctl::FALT, ctl::FVIRTKEY | ctl::FALT | ctl::FCONTROL},
      {ctl::FVIRTKEY | ctl::FCONTROL, ctl::FVIRTKEY | ctl::FCONTROL},
      {ctl::FVIRTKEY | ctl::FALT | ctl::FSHIFT, ctl::FVIRTKEY | ctl::FALT | ctl::FSHIFT},
      {ctl::FVIRTKEY | ctl::FCONTROL | ctl::FSHIFT, ctl::FVIRTKEY | ctl::FCONTROL | ctl::FSHIFT},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplyKeyRules(c.in), c.out) << int(c.in);
}

// The edit dialog's key control as the user presses keys in it.
TEST(HotKeyEditControl, TakesCombinationsWithTheRulesAndLetsTabAndEscGo) {
  // The cases run in order on one control, so a key that changes nothing is expected to leave the
  // keys of the case before it.
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    uint8_t flags;  // 0: the control is empty after the key
    uint16_t vk;
  } cases[] = {
      {"Ctrl+Shift+K", Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier,
       ctl::FVIRTKEY | ctl::FCONTROL | ctl::FSHIFT, 'K'},
      {"A alone gets Ctrl", Qt::Key_A, Qt::NoModifier, ctl::FVIRTKEY | ctl::FCONTROL, 'A'},
      {"Alt+F5 gets Ctrl", Qt::Key_F5, Qt::AltModifier, ctl::FVIRTKEY | ctl::FALT | ctl::FCONTROL, 0x74},
      {"a modifier alone changes nothing", Qt::Key_Control, Qt::ControlModifier,
       ctl::FVIRTKEY | ctl::FALT | ctl::FCONTROL, 0x74},
      {"Tab moves on", Qt::Key_Tab, Qt::NoModifier, ctl::FVIRTKEY | ctl::FCONTROL, 'A'},
      {"Esc closes", Qt::Key_Escape, Qt::NoModifier, ctl::FVIRTKEY | ctl::FCONTROL, 'A'},
      {"Ctrl+Up", Qt::Key_Up, Qt::ControlModifier, ctl::FVIRTKEY | ctl::FCONTROL, 0x26},
      {"Backspace clears", Qt::Key_Backspace, Qt::NoModifier, 0, 0},
  };
  CHotKeyEdit edit(nullptr);
  for (const Case& c : cases) {
    // Puts Ctrl+A in the control first, so that Tab and the Esc case after it have a known
    // combination to leave alone. The case is found by its description, so renaming it there means
    // renaming it here.
    if (std::string(c.what) == "Tab moves on") edit.SetKeys(ctl::FVIRTKEY | ctl::FCONTROL, 'A');
    // sendEvent delivers the key before it returns, so the control can be read at once without
    // running an event loop.
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    QApplication::sendEvent(&edit, &press);
    EXPECT_EQ(edit.Flags(), c.flags) << c.what;
    EXPECT_EQ(edit.Key(), c.vk) << c.what;
  }
  // Holds because Backspace is the last case; one added after it would fill the control again.
  EXPECT_TRUE(edit.text().isEmpty());
}
