// The options pages' logic: ranges, the order of what Apply writes, the
// converter rows, the integration requests, the plug-in list and the
// control center's version rule.
#include "reader/windows/options/page_models.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/testing/local_https.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "platform/wav.h"
#include "reader/core/testing/language.h"
#include "reader/core/testing/recording_prompter.h"
#include "reader/windows/integration.h"

using plat::test::ReadFileBytes;
using plat::test::ScopedEnv;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

namespace {

// The members' order matters: dir_ comes first because the environment overrides build their paths
// from it, and the overrides stand before the XmlConfig objects so that the scratch folders are in
// force when those are built. Destruction runs backwards.
class PagesTest : public ::testing::Test {
 protected:
  // params_ holds addresses of fixture members. The converter, plug-in and speech pointers stay
  // null; a test that needs one sets it, and the page sees the change because it works on params_
  // itself.
  PagesTest() {
    config_.Create(u"LECTAVO");
    memory_.Create(u"LECTAVO");
    params_.config = &config_;
    params_.memory = &memory_;
    params_.programDir = dir_ / "program";
  }
  // The name may hold a subfolder, as in "bin/tool", hence MakeDirs on its parent. Writing the
  // same name again replaces the script, which the control center tests use to change what the
  // program does.
  std::string Executable(const std::string& name, const std::string& body) {
    plat::MakeDirs(plat::DirName(dir_ / name));
    WriteFileBytes(dir_ / name, "#!/bin/sh\n" + body + "\n");
    chmod((dir_ / name).c_str(), 0755);
    return dir_ / name;
  }
  ScratchFolder dir_;
  ScopedEnv xdg_{"XDG_CONFIG_HOME", dir_ / "xdg"};
  ScopedEnv data_{"XDG_DATA_HOME", dir_ / "share"};
  ScopedEnv registry_{"TARN_REGISTRY_ROOT", dir_ / "registry"};
  XmlConfig config_, memory_;
  OptionsDialogParams params_;
  reader::test::RecordingPrompter prompts_;
};

}  // namespace

TEST_F(PagesTest, ViewSizeIsAWholeNumberFromZeroToTwenty) {
  // Text that fails validation still yields a number. Digits count up to the first other character
  // ("7x" gives 7, "abc" and "-3" give 0) and the result is capped, so "21" and "999999999" both
  // give 20.
  struct Case {
    const char16_t* text;
    bool valid;
    int applied;
  } cases[] = {{u"5", true, 5},   {u"0", true, 0},          {u"20", true, 20}, {u"21", false, 20},
               {u"7x", false, 7}, {u"abc", false, 0},       {u"", false, 0},   {u"-3", false, 0},
               {u"05", true, 5},  {u"999999999", false, 20}};
  CWindowPageModel page(params_);
  for (const Case& c : cases) {
    page.viewSizeText = c.text;
    EXPECT_EQ(page.Validate(), c.valid) << plat::U16ToUtf8(c.text);
    EXPECT_EQ(CWindowPageModel::ParseViewSize(c.text), c.applied) << plat::U16ToUtf8(c.text);
  }
}

TEST_F(PagesTest, TrayAndTaskbarNeverBothOff) {
  // checked is the new state of the clicked box. In the first row the tray is the last one on and
  // is switched off, so the taskbar must come on in its place; in the third the taskbar is on
  // already and just stays.
  struct Case {
    bool tray, taskbar;
    bool clickTray;  // else the taskbar box is clicked
    bool checked;
    bool trayAfter, taskbarAfter;
  } cases[] = {
      {true, false, true, false, false, true},
      {false, true, false, false, true, false},
      {true, true, true, false, false, true},
      {false, true, true, true, true, true},
  };
  CWindowPageModel page(params_);
  for (const Case& c : cases) {
    page.tray = c.tray;
    page.taskbar = c.taskbar;
    c.clickTray ? page.OnTrayClicked(c.checked) : page.OnTaskbarClicked(c.checked);
    EXPECT_EQ(page.tray, c.trayAfter);
    EXPECT_EQ(page.taskbar, c.taskbarAfter);
  }
}

TEST_F(PagesTest, WindowPageWritesHomeAutostartAndLanguageOnlyWhenChanged) {
  XmlConfigElement home = config_.GetRoot().GetElement(u"home", true);
  home.SetInt(u"splash", 1);
  home.SetInt(u"stayInTray", 1);
  params_.recentCount = 5;
  params_.runningLanguage = u"English";
  CWindowPageModel page(params_);
  page.Init();
  EXPECT_TRUE(page.splash);
  EXPECT_TRUE(page.tray);
  EXPECT_FALSE(page.taskbar);
  EXPECT_EQ(page.viewSizeText, u"5");
  // Replaces whatever Init listed, so the test does not depend on installed language packs. The
  // first string of a pair is the display name, the second the one that ends up in the registry.
  page.languages = {{u"English", u"english"}, {u"Polski", u"polish"}};
  page.languageIndex = 0;  // the running language: nothing to store
  page.autostart = true;
  page.splash = false;
  page.viewSizeText = u"12";
  page.Apply();
  std::u16string stored;
  EXPECT_NE(plat::Registry::Default().GetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"language",
                                                stored),
            plat::ERROR_SUCCESS);
  EXPECT_TRUE(prompts_.Ids().empty());
  EXPECT_TRUE(IsAutostartEnabled());
  int value = -1;
  EXPECT_TRUE(home.GetInt(u"splash", &value));
  EXPECT_EQ(value, 0);
  EXPECT_EQ(params_.recentCount, 12);
  page.languageIndex = 1;
  page.autostart = false;
  page.Apply();
  EXPECT_EQ(prompts_.Ids(), std::vector<int>{kStrLanguageNextStart});
  // An information box, titled with the program's name in every language,
  // never as a warning.
  for (const char* language : {"english", "polish", "romanian"}) {
    reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", language);
    EXPECT_EQ(plat::U16ToUtf8(LoadLanguageString(prompts_.Shown()[0].captionId)), "Lectavo") << language;
  }
  ASSERT_EQ(plat::Registry::Default().GetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"language",
                                                stored),
            plat::ERROR_SUCCESS);
  EXPECT_EQ(stored, u"polish");
  EXPECT_FALSE(IsAutostartEnabled());
}

// What a voice row offers by its engine: links to the engine's own
// dialogs (system voices only) and the row's context menu.
TEST(VoiceRows, EngineLinksAndMenusFollowTheEnginesDialogs) {
  // For kEngineOwn the mask plays no part: 7 and 0 give the same result. In the other rows 4
  // brings the properties link and 1 the dictionary link, while 2 brings none. For type 2 it picks
  // the menu instead: mask 7 gives menu 2, mask 5 menu 1.
  struct Case {
    int type, mask;
    std::vector<int> links;
    int menu;
  } cases[] = {
      {kEngineOwn, 7, {}, 10},
      {kEngineOwn, 0, {}, 10},
      {2, 7, {kItemEngineProperties, kItemEngineDictionary}, 2},
      {2, 5, {kItemEngineProperties, kItemEngineDictionary}, 1},
      {1, 4, {kItemEngineProperties}, -1},
      {1, 6, {kItemEngineProperties}, -1},
      {2, 1, {kItemEngineDictionary}, -1},
      {2, 2, {}, -1},
      {2, 0, {}, -1},
  };
  for (const Case& c : cases) {
    CVoiceDescription voice;
    voice.engineType = c.type;
    voice.dialogMask = c.mask;
    EXPECT_EQ(VoiceEngineLinks(voice), c.links) << c.type << " " << c.mask;
    EXPECT_EQ(VoiceRowMenu(voice), c.menu) << c.type << " " << c.mask;
  }
}

TEST_F(PagesTest, AnEngineDialogWithoutASpeakingThreadIsReported) {
  CVoicesPageModel page(params_);
  // The fixture leaves speechThread null, so an engine dialog must come back with an error code
  // instead of reaching for the thread.
  const COutcome shown = page.ShowEngineDialog(kItemEngineGeneral, nullptr);
  EXPECT_EQ(shown.code, kStrNoSpeakingThread);
  EXPECT_TRUE(page.ShowEngineDialog(104, nullptr).ok()) << "not an engine dialog: nothing to do";
}

TEST_F(PagesTest, SoundRowsReadMissingOnAsOffAndWriteIt) {
  XmlConfigElement sounds = config_.GetRoot().GetElement(u"sounds", true);
  sounds.GetElement(u"breakNotify", true).SetString(u"file", u"/a.wav");
  sounds.GetElement(u"infoWnd", true).SetInt(u"on", 1);
  CSoundsPageModel page(params_);
  page.Init();
  EXPECT_FALSE(page.rows[0].on);
  EXPECT_EQ(page.rows[0].file, u"/a.wav");
  EXPECT_TRUE(page.rows[1].on);
  EXPECT_TRUE(page.mute);  // "sounds" has no "on"
  // mute is the inverse of the "on" of the sounds element itself, so clearing it must store 1
  // there. The untouched row 0 must get an explicit 0 where the value was missing before.
  page.mute = false;
  page.Apply();
  int on = -1;
  EXPECT_TRUE(sounds.GetElement(u"breakNotify", false).GetInt(u"on", &on));
  EXPECT_EQ(on, 0);
  EXPECT_TRUE(sounds.GetInt(u"on", &on));
  EXPECT_EQ(on, 1);
}

// ">>>" plays a row's own file, on or off, through the wave-out layer
// (its "file:" back end records what would have been heard).
TEST_F(PagesTest, PlayingARowSoundsItsFileEvenWhileTheRowIsOff) {
  plat::WaveFormat format;
  format.sampleRate = 8000;
  std::vector<uint8_t> samples(1600);
  // The bytes climb by 7 and wrap at 256; since 7 is odd the pattern repeats only after 256
  // samples, so audio shifted by a few samples would show up in the final comparison.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7);
  // MakeWav puts a 44-byte header before the samples, so 1644 bytes are copied. Its temporary
  // result lives to the end of this statement, long enough for the string to copy from data().
  WriteFileBytes(
      dir_ / "break.wav",
      std::string(reinterpret_cast<const char*>(plat::MakeWav(format, samples).data()), 44 + samples.size()));
  WriteFileBytes(dir_ / "broken.wav", "not a wave");
  XmlConfigElement sounds = config_.GetRoot().GetElement(u"sounds", true);
  sounds.GetElement(u"breakNotify", true).SetString(u"file", plat::Utf8ToU16(dir_ / "break.wav"));
  sounds.GetElement(u"infoWnd", true).SetString(u"file", plat::Utf8ToU16(dir_ / "broken.wav"));
  CSoundsPageModel page(params_);
  page.Init();
  ASSERT_FALSE(page.rows[0].on);
  ScopedEnv audio{"LECTAVO_AUDIO", "file:" + dir_ / "heard.wav"};
  EXPECT_FALSE(page.Play(1)) << "a file that is no WAV plays nothing";
  EXPECT_FALSE(page.Play(5));
  EXPECT_TRUE(page.Play(0));
  plat::WavData heard;
  // Play may return before the recording is complete. An exception from ReadWavFile counts as not
  // yet, and the wait goes on until 1600 sample bytes are there or the time is up; the comparisons
  // below then decide.
  plat::test::Until([&] {
    try {
      heard = plat::ReadWavFile(dir_ / "heard.wav");
    } catch (const std::exception&) {
    }
    return heard.samples.size() >= samples.size();
  });
  EXPECT_EQ(heard.format, format);
  EXPECT_EQ(heard.samples, samples);
}

// Converter entries of a working list: the second has no extensions, so it
// has no row, and the rows after it must still reach their own entries.
TEST_F(PagesTest, ConverterRowsReachTheirOwnEntries) {
  // The first Init runs with no converter manager in params_, which the page has to survive; the
  // second, after the manager is set, fills the rows.
  CConvertersPageModel page(params_);
  page.Init();
  std::vector<ConverterEntry> entries(4);
  const char16_t* names[] = {u"rtf", u"broken", u"doc", u"tool"};
  const char16_t* exts[] = {u"rtf", u"", u"doc", u"abc"};
  for (int i = 0; i < 4; ++i) {
    entries[i].info[ConverterEntry::kName] = names[i];
    entries[i].info[ConverterEntry::kExtensions] = exts[i];
    entries[i].kind = i == 3 ? kConverterCommand : kConverterModule;
  }
  CConverterManager manager;
  manager.Assign(entries);
  params_.converters = &manager;
  page.Init();
  ASSERT_EQ(page.Rows().size(), 3u);
  struct Case {
    int row;
    const char16_t* entry;
    bool removable;
  } cases[] = {{0, u"rtf", false}, {1, u"doc", false}, {2, u"tool", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(page.EntryOfRow(c.row)->info[ConverterEntry::kName], c.entry);
    EXPECT_EQ(page.CanRemove(c.row), c.removable);
  }
  // Row 1 is entry 2, because entry 1 has no row. Using the row number as an index would switch
  // off "broken" instead.
  ASSERT_TRUE(page.SetEnabled(1, false));
  EXPECT_EQ(page.Entries()[2].enabled, 0);  // "doc", not the row-less "broken"
  EXPECT_EQ(page.Entries()[1].enabled, 1);
  // Row 2 is entry 3, "tool". Removing it must leave the row-less "broken" at index 1, and
  // afterwards rows 0 and 1 are left, so row 2 is refused.
  ASSERT_TRUE(page.RemoveRow(2));
  EXPECT_EQ(page.Entries().size(), 3u);
  EXPECT_EQ(page.Entries()[1].info[ConverterEntry::kName], u"broken");
  EXPECT_FALSE(page.SetEnabled(2, true));
  page.Apply();
  std::vector<ConverterEntry> back;
  manager.CopyTo(back);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].enabled, 0);
}

TEST_F(PagesTest, CommandConverterChecksInOrder) {
  const std::string program = Executable("bin/tool", "exit 0");
  // Each of the first three rows spoils one field, and focus names it: 0 the program, 1 the
  // command line, 2 the extensions, with -1 for nothing to correct. Two spaces count as no
  // extensions, and the last row has the macros in the opposite order.
  struct Case {
    std::string program;
    const char16_t* line;
    const char16_t* extensions;
    int code, focus;
  } cases[] = {
      {dir_ / "missing", u"%file_in %file_out", u"abc", kStrConvProgramMissing, 0},
      {program, u"%file_in", u"abc", kStrConvMacrosMissing, 1},
      {program, u"%file_in %file_out", u"  ", kStrConvNoExtensions, 2},
      {program, u"-o %file_out %file_in", u"abc", 0, -1},
  };
  for (const Case& c : cases) {
    int focus = -1;
    const COutcome r = ValidateCommandConverter(plat::Utf8ToU16(c.program), c.line, c.extensions, &focus);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(focus, c.focus);
  }
}

// Every plug-in is listed, the integration ones (mode 1) too; the links
// follow the entries by their ids.
TEST_F(PagesTest, PluginListHoldsEveryPluginAndMatchesLinksById) {
  XmlConfigElement list = memory_.GetRoot().GetElement(u"pluginManager", true);
  struct Entry {
    int id, mode, loaded, config;
  } entries[] = {{10, 0, 1, 0}, {11, 1, 1, 1}, {12, 0, 0, 0}};
  for (const Entry& e : entries) {
    XmlConfigElement child;
    list.AddChild(u"plugin", &child);
    child.SetInt(u"id", e.id);
    child.SetInt(u"mode", e.mode);
    child.SetInt(u"loaded", e.loaded);
    child.SetInt(u"config", e.config);
    child.SetString(u"name", u"P" + plat::Utf8ToU16(std::to_string(e.id)));
  }
  CPluginsPageModel page(params_);
  page.Fill();
  ASSERT_EQ(page.Rows().size(), 3u);
  EXPECT_EQ(page.Rows()[0].id, 10);
  EXPECT_TRUE(page.Rows()[0].enabled);
  EXPECT_EQ(page.Rows()[1].id, 11);
  EXPECT_TRUE(page.Rows()[1].enabled);
  EXPECT_TRUE(page.Rows()[1].configurable);
  EXPECT_EQ(page.Rows()[2].id, 12);
  EXPECT_FALSE(page.Rows()[2].configurable);
  // Changes the stored list behind the page's back: children 2 and 1 are the plug-ins 12 and 11.
  // RefreshLinks has to bring the new config values into the rows already there, without another
  // Fill.
  list.GetChild(2).SetInt(u"config", 1);
  list.GetChild(1).SetInt(u"config", 0);
  EXPECT_TRUE(page.RefreshLinks());
  EXPECT_TRUE(page.Rows()[2].configurable);
  EXPECT_FALSE(page.Rows()[1].configurable);
  EXPECT_FALSE(page.Rows()[0].configurable);
  // Without a plug-in manager a rescan finds nothing and keeps the rows.
  EXPECT_FALSE(page.Rescan());
  EXPECT_EQ(page.Rows().size(), 3u);
}

TEST_F(PagesTest, ControlCenterVersionRule) {
  struct Case {
    const char16_t* version;
    bool accepted;
  } cases[] = {{u"1.0.2", true},  {u"1.0.1.9", false},   {u"1.1", true},    {u"2", true},
               {u"1.0.10", true}, {u"1.0.2.beta", true}, {u"1..0.3", true}, {u"0.9", false}};
  int parts[4];
  ParseVersion(parts, u"1.0.2.beta");
  EXPECT_EQ((std::vector<int>(parts, parts + 4)), (std::vector<int>{1, 0, 2, 0}));
  plat::Registry& reg = plat::Registry::Default();
  const std::u16string key = u"Software\\Kalemo\\Kalemo RerizadOdizuz";
  std::u16string path;
  EXPECT_FALSE(FindControlCenter(path));
  EXPECT_EQ(LaunchControlCenter(1, u"english").code, 615);
  // install_dir holds the path of the program file itself, and the script written below takes that
  // very path. FindControlCenter accepts the entry in the loop although no such file exists yet.
  reg.SetString(plat::RegRoot::LocalMachine, key, u"install_dir", plat::Utf8ToU16(dir_ / "center"));
  for (const Case& c : cases) {
    reg.SetString(plat::RegRoot::LocalMachine, key, u"version", c.version);
    EXPECT_EQ(FindControlCenter(path), c.accepted) << plat::U16ToUtf8(c.version);
  }
  reg.SetString(plat::RegRoot::LocalMachine, key, u"version", u"1.0.2");
  // Installed but its program is not there: reported, not taken for a start.
  EXPECT_EQ(LaunchControlCenter(1, u"english").code, 616);
  const std::string center = Executable("center", "echo \"$@\" > \"" + dir_ / "center.args" + "\"");
  reg.CreateKey(plat::RegRoot::LocalMachine, u"Software\\Kalemo");
  EXPECT_TRUE(LaunchControlCenter(1, u"polish").ok());
  // The language is handed over through this registry value; the command line carries the action
  // and nothing else.
  std::u16string language;
  reg.GetString(plat::RegRoot::LocalMachine, u"Software\\Kalemo", u"language", language);
  EXPECT_EQ(language, u"polish");
  plat::test::Until([&] { return !ReadFileBytes(dir_ / "center.args").empty(); });
  EXPECT_EQ(ReadFileBytes(dir_ / "center.args"), "action=check-updates\n");
}

// The start of the control center is watched in slices with the caller served
// between them: a program that keeps running counts as started once the
// watch is over, one that ends at once with a failure is reported. Without a
// pump of its own the caller's waiting messages are handled meanwhile.
TEST_F(PagesTest, TheControlCenterStartIsWatchedWhileTheCallerIsServed) {
  plat::Registry& reg = plat::Registry::Default();
  const std::u16string key = u"Software\\Kalemo\\Kalemo RerizadOdizuz";
  reg.SetString(plat::RegRoot::LocalMachine, key, u"install_dir", plat::Utf8ToU16(dir_ / "center"));
  reg.SetString(plat::RegRoot::LocalMachine, key, u"version", u"1.0.2");
  const struct Case {
    const char* what;
    const char* body;
    bool started;
  } cases[] = {{"keeps running", "exec sleep 1", true}, {"fails at once", "exit 3", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Executable("center", c.body);
    int pumped = 0;
    const COutcome launched = LaunchControlCenter(1, u"english", [&] { ++pumped; });
    EXPECT_EQ(launched.ok(), c.started);
    if (c.started) {
      // Three calls or more show that the watch is cut into slices. A program that fails may end
      // it in the first one, so no number is asked for there.
      EXPECT_GE(pumped, 3) << "the caller is served while the start is watched";
    } else {
      EXPECT_EQ(launched.code, 616);
      EXPECT_NE(plat::U16ToUtf8(launched.prompt.text).find("exit code 3"), std::string::npos);
    }
  }
  Executable("center", "exec sleep 1");
  // Declared before the window, whose callback writes to it by reference. The test runs no message
  // loop, so a count of 1 can come only from the watch inside LaunchControlCenter.
  int handled = 0;
  plat::MsgWindow window([&](plat::HWND hwnd, plat::UINT message, plat::WPARAM w, plat::LPARAM l) {
    if (message == plat::WM_USER + 5) ++handled;
    return plat::DefWindowProc(hwnd, message, w, l);
  });
  ASSERT_TRUE(plat::PostMessage(window.hwnd(), plat::WM_USER + 5, 0, 0));
  EXPECT_TRUE(LaunchControlCenter(1, u"english").ok());
  EXPECT_EQ(handled, 1) << "the message posted before the start was handled during the watch";
}

// The real control center of this build: once it has run it is registered,
// and the reader's update command starts it with the update check, which
// reaches the update service (a local one here).
TEST_F(PagesTest, TheRealControlCenterIsFoundAndChecksForUpdates) {
  const std::string center = std::string(LECTAVO_STAGE) + "/KalemoCenter";
  plat::test::LocalHttpsServer service(dir_ / "service");
  service.Put("/center/update", "<update protocol=\"1.0\"><products/></update>");
  // The update address is a link phrase in the control center's resources, so this dictionary
  // points it to the local server. It already carries lang=en, to which the request expected below
  // adds its own fields with "&".
  WriteFileBytes(
      dir_ / "resources/TranslationDictionary.xml",
      "<TranslationDictionary><Phrase Name=\"Links.UpdateService\"><Translation Language=\"en-US\" "
      "Value=\"" +
          service.Url("/center/update?lang=en") + "\"/></Phrase></TranslationDictionary>");
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir_.path());
  ScopedEnv resources("LECTAVO_CENTER_RESOURCES", dir_ / "resources");
  ScopedEnv trust("LECTAVO_TEST_CA_FILE", service.CaFile());
  // Taken from the registry object in use and not from dir_, so that the child process works on
  // the very store this test reads.
  ScopedEnv store("TARN_REGISTRY_ROOT", plat::Registry::Default().folder());
  // The control center runs without a display, whatever display the test
  // was started on: on one it would open its windows, which need the
  // libraries of a full installation beside its resources.
  ScopedEnv noDisplay("DISPLAY", nullptr);
  ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);

  // A start that fails gives nullopt, which is unequal to 0, so the checks below fail without a
  // case of their own.
  auto run = [&](const char* action) {
    auto process = plat::Process::Start({center, action});
    return process ? process->Wait(plat::test::kEventDeadline) : std::nullopt;
  };
  ASSERT_EQ(run("--action=none"), 0) << "a first run registers it";
  std::u16string path;
  ASSERT_TRUE(FindControlCenter(path));
  EXPECT_EQ(plat::U16ToUtf8(path), center);

  EXPECT_TRUE(LaunchControlCenter(1, u"english").ok());
  // LaunchControlCenter may return before the update request has arrived, so the server's log is
  // polled. The search text stops after the "=", leaving the value of the product field open.
  const bool asked = plat::test::Until([&] {
    return service.Requests().find("/center/update?lang=en&protocol=1.0&PROD-KALEMO_CENTER=") !=
           std::string::npos;
  });
  EXPECT_TRUE(asked) << service.Requests();
  // The launched program goes on running, so it is ended here, before the fixture takes away the
  // folder and settings it uses.
  EXPECT_EQ(run("--action=quit"), 0) << "the running control center is told to quit";
}
