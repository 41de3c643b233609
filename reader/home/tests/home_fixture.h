// The main dialog as the tests run it: on the test's thread, with its
// settings documents in memory, the real speaking thread over a scripted
// engine (events only when the test plays them, timers on a manual clock),
// the real converter modules of the staged installation, and recording
// stand-ins for the user's answers (prompter, dialogs) and for the text
// sources, so every call the dialog makes can be checked.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/testing/log_capture.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/core/menu_items.h"
#include "reader/core/prompter.h"
#include "reader/core/testing/recording_prompter.h"
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/sources/converter_manager.h"
#include "reader/sources/text_sources.h"
#include "reader/speech/tests/scripted_engine.h"
#include "reader/speech/tofile/speak_to_file_road.h"
#include "reader/speech/voices/language_manager.h"
#include "reader/windows/reader_windows.h"

// The trace channels the tests read, switched on before the logger first
// looks at them.
inline const plat::test::ScopedEnv kHomeTraceOn{"LECTAVO_LOG", "startup,words,jobs"};

// Collects the log lines while it lives.
using LogCapture = plat::test::LogCapture;

// Answers the dialogs as a user would, as the test sets them.
class ScriptedDialogs : public IReaderDialogs {
 public:
  bool OpenFiles(const std::u16string&, bool multiple, std::vector<std::u16string>& files) override {
    calls.push_back(multiple ? "open many" : "open one");
    files = open;
    return !open.empty();
  }
  bool SaveFile(const std::u16string& defaultName, const std::u16string&, const std::u16string&,
                std::u16string& path) override {
    calls.push_back("save " + plat::U16ToUtf8(defaultName));
    path = save;
    return !save.empty();
  }
  int RunWordMeaning(const DictionaryEditorContext&, const std::u16string& word, std::u16string& replacement,
                     bool exists) override {
    calls.push_back("word " + plat::U16ToUtf8(word) + (exists ? " exists " : " new ") +
                    plat::U16ToUtf8(replacement));
    replacement = meaning;
    return meaningResult;
  }
  int RunDictionaryEditor(const DictionaryEditorContext& context) override {
    calls.push_back(std::string("dictionary editor") +
                    (context.languages && context.builder ? "" : " without its parts"));
    return editorResult;
  }
  int RunBookmarkManager(BookmarkStore&) override {
    calls.push_back("bookmarks");
    return bookmark;
  }
  std::vector<std::u16string> open;
  std::u16string save;
  std::u16string meaning;
  int meaningResult = plat::IDCANCEL;
  int editorResult = 2;
  int bookmark = -1;
  std::vector<std::string> calls;
};

// The text sources are not built here: this records what the dialog asks of them.
class RecordingSources : public CTextSources {
 public:
  void LoadPlugins(const TextSourcesContext& c, bool reset) override {
    calls.push_back(reset ? "load plug-ins reset" : "load plug-ins");
    context = c;
  }
  void UnloadPlugins() override { calls.push_back("unload plug-ins"); }
  void StartRemoteControl(const TextSourcesContext&) override { calls.push_back("start remote control"); }
  void StopRemoteControl() override { calls.push_back("stop remote control"); }
  void StartNewsReader(const TextSourcesContext&) override { calls.push_back("start news"); }
  void ForgetPopups() override { calls.push_back("forget popups"); }
  void SwitchClipboardMonitorOff() override { calls.push_back("clipboard off"); }
  bool LaunchUpdateCheck(int mode) override {
    calls.push_back("update check " + std::to_string(mode));
    return true;
  }
  void SetReaderShortcuts(std::vector<AccelKey> keys) override {
    calls.push_back("shortcuts " + std::to_string(keys.size()));
    shortcuts = std::move(keys);
  }
  // A 1048 rebuilds the menu when the plug-ins marked a change.
  bool OnPluginMenuChanged() override {
    calls.push_back("plug-in menu changed");
    return menuMarked;
  }
  const CMenuItemList* PluginMenuModel() override { return &menu; }
  void EndTips() override { calls.push_back("end tips"); }
  bool ExecutePluginCommand(unsigned id) override {
    if (id < 2024 || id >= 3000) return false;  // the plug-in menu's ids in these tests
    calls.push_back("plug-in command " + std::to_string(id));
    return true;
  }
  // One plug-in key of these tests: Ctrl+K runs command 2030.
  unsigned PluginCommandOfKey(uint8_t flags, uint16_t key) override {
    return flags == (plat::FVIRTKEY | plat::FCONTROL) && key == 'K' ? 2030 : 0;
  }
  std::vector<std::string> calls;
  TextSourcesContext context;
  std::vector<AccelKey> shortcuts;
  bool menuMarked = true;
  CMenuItemList menu;
};

// The headless windows, recording which plug-in menus they were given to
// show, and the splashes shown.
class MenuRecordingWindows : public CHeadlessReaderWindows {
 public:
  void PluginMenuChanged(const CMenuItemList* menu) override { shown.push_back(menu); }
  void ShortcutsChanged() override { ++shortcutsChanged; }
  void ShowSplash(const std::u16string&, int) override { ++splashes; }
  std::vector<const CMenuItemList*> shown;
  int shortcutsChanged = 0;
  int splashes = 0;
};

class RecordingRoad : public ISpeakToFileRoad {
 public:
  void AddFileTask(const std::u16string& name, const std::u16string& text, const std::u16string&,
                   bool alwaysAsk) override {
    tasks.push_back({plat::U16ToUtf8(name), plat::U16ToUtf8(text), alwaysAsk});
  }
  void ShowMonitor() override {
    ++monitorShown;
    monitorVisible = true;
  }
  void HideMonitor() override { monitorVisible = false; }
  void CopySettingsToMemory(XmlConfig&, XmlConfig&) override { ++copied; }
  void Shutdown() override { ++shutdowns; }
  struct Task {
    std::string name, text;
    bool alwaysAsk;
  };
  std::vector<Task> tasks;
  int monitorShown = 0, copied = 0, shutdowns = 0;
  bool monitorVisible = false;
};

class HomeTest : public ::testing::Test {
 protected:
  HomeTest()
      : clock_(std::make_shared<plat::ManualClock>()),
        state_(std::make_shared<ScriptedEngineState>()),
        registry_(ScriptedEngines(state_, 2)) {
    plat::SetMessageClock(clock_);
    plat::MakeDirs(dir_ / "settings");
    plat::MakeDirs(dir_ / "docs");
    plat::MakeDirs(dir_ / "tmp");
    config_.Create(u"LECTAVO");
    // Most tests want only the tabs they open; the start page has its own.
    config_.GetRoot().GetElement(u"home", true).SetInt(u"startPage", 0);
    std::string error;
    pack_ = LanguagePack::Open(LECTAVO_STAGE "/lang", "english", &error);
    SetCurrentLanguagePack(pack_.get());
    data_.Create(u"LECTAVO");
    memory_.Create(u"LECTAVO");
    converters_.Bind(LECTAVO_STAGE, &config_);
    deps_.config = &config_;
    deps_.data = &data_;
    deps_.memory = &memory_;
    deps_.voices = &registry_;
    deps_.converters = &converters_;
    deps_.sources = &sources_;
    deps_.speakToFile = &road_;
    deps_.dialogs = &dialogs_;
    deps_.programDir = dir_ / "program";
    deps_.settingsDir = dir_ / "settings";
    deps_.publishHandOver = false;
    deps_.closeOnSignals = false;
    deps_.openWithDesktop = [this](const std::string& target) { opened_.push_back(target); };
  }
  ~HomeTest() override {
    dlg_.reset();
    // A reader shut down in the test asked this thread's loop to end, as the
    // program's last step does. The test program goes on: the request is
    // taken here, or the next test's first pump would end Qt's loops and
    // every menu and dialog it opens would close at once.
    plat::MSG quit;
    while (plat::PeekMessage(&quit, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE)) {
    }
    SetCurrentLanguagePack(nullptr);
    plat::SetMessageClock(nullptr);
  }

  // Makes the dialog and runs its start with these arguments (no program name).
  void Start(std::vector<std::u16string> args = {u"-nosplash"}) {
    dlg_ = std::make_unique<CKalemoHomeDlg>(deps_);
    CCmdLine cmd;
    args.insert(args.begin(), u"Lectavo");
    cmd.ParseArguments(args);
    ASSERT_TRUE(dlg_->OnInitDialog(&cmd));
    ASSERT_TRUE(dlg_->Jobs().WaitForLoader(plat::test::kEventDeadlineMs));
  }
  CKalemoHomeDlg& Dlg() { return *dlg_; }
  CReadingTabsModel& Tabs() { return dlg_->Tabs(); }
  // The in-memory "speakSettings": which tab is read and which one the speech is in.
  XmlConfigElement SpeakSettings() { return memory_.GetRoot().GetElement(u"speakSettings", true); }

  // Handles what was posted to the test's thread until `done` holds; false
  // only when it never does.
  bool PumpUntil(const std::function<bool()>& done) {
    return plat::test::Until([&] {
      plat::PumpWaitingMessages();
      return done();
    });
  }
  // Waits until the engine has been handed `count` items in all.
  bool WaitHanded(size_t count) {
    std::unique_lock<std::mutex> hold(state_->lock);
    return state_->changed.wait_for(hold, plat::test::kEventDeadline,
                                    [&] { return state_->handed.size() >= count; });
  }
  // Lets the speaking thread handle what was posted to it, then the dialog.
  void Settle() {
    if (CVTTSThread* speech = dlg_->Reading().SpeechThread()) speech->GetVoiceCount();
    plat::PumpWaitingMessages();
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / ("docs/" + name);
    plat::test::WriteFileBytes(path, bytes);
    return path;
  }
  static std::u16string U(const std::string& s) { return plat::Utf8ToU16(s); }
  // Opens a file in a tab and waits for its load.
  int Open(const std::string& path, int mode = kOpenPlain) {
    const int r = dlg_->Jobs().OpenDocumentInTab(U(path), mode);
    EXPECT_TRUE(dlg_->Jobs().WaitForLoader(plat::test::kEventDeadlineMs));
    return r;
  }

  plat::test::ScratchFolder dir_;
  plat::test::ScopedEnv xdg_{"XDG_CONFIG_HOME", dir_ / "xdg"};
  plat::test::ScopedEnv docs_{"XDG_DOCUMENTS_DIR", dir_ / "documents"};
  plat::test::ScopedEnv registry_root_{"TARN_REGISTRY_ROOT", dir_ / "registry"};
  plat::test::ScopedEnv acp_{"LECTAVO_ACP", "1250"};
  plat::test::ScopedEnv tmp_{"TMPDIR", dir_ / "tmp"};
  std::shared_ptr<plat::ManualClock> clock_;
  std::shared_ptr<ScriptedEngineState> state_;
  VoiceRegistry registry_;
  CConverterManager converters_;
  XmlConfig config_, data_, memory_;
  // Every prompt answered with its own default button unless the test says otherwise.
  reader::test::RecordingPrompter prompter_{reader::test::RecordingPrompter::kDefaultButton};
  ScriptedDialogs dialogs_;
  RecordingSources sources_;
  RecordingRoad road_;
  std::vector<std::string> opened_;
  HomeDependencies deps_;
  std::unique_ptr<LanguagePack> pack_;
  std::unique_ptr<CKalemoHomeDlg> dlg_;
};

// The main dialog with the real language manager over the test's program and
// application data folders: its voice selection loads the language's
// dictionary.
class HomeWithLanguagesTest : public HomeTest {
 protected:
  HomeWithLanguagesTest() : languages_(env_) {
    env_.programDir = dir_ / "program";
    env_.appDataDir = dir_ / "appdata";
    env_.config = &config_;
    env_.data = &data_;
    deps_.languages = &languages_;
  }

  SpeechEnvironment env_;
  CLanguageManager languages_;
};
