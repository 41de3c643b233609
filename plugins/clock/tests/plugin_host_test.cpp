// The plug-in in the reader's own plug-in host (CPluginManager), on a real
// speaking thread, with the reader's user-interface thread served by Qt's
// loop as in the reader: the talking clock at its interval in three
// languages, the settings it keeps, reminders that fell due, their snooze,
// legacy alarms, an imported category updated through the main thread, the
// configuration asked for by the host, and the plug-in's end.
//
// The speaking thread's voice is the speech tests' scripted engine (a fake
// standing in for a voice): it keeps every text the reader was asked to
// speak, which is what these tests look at. Popups arrive at the test's main
// window as the host hands them to the reader (message 1055).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <regex>

#include "clock_test_support.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/testing/local_https.h"
#include "platform/testing/offscreen_qt.h"
#include "platform/testing/process.h"
#include "platform/testing/program_folder.h"
#include "platform/testing/timing.h"
#include "platform/thread.h"
#include "platform/ui/qt_events.h"
#include "reader/core/xml_config.h"
#include "reader/sources/plugin_manager.h"
#include "reader/speech/thread/speech_thread.h"
#include "reader/speech/voices/voice_engines.h"
#include "reader/windows/popup_markup.h"
#include "reader/windows/qt/popup_windows.h"
#include "scripted_engine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using clocktest::At;

namespace {

[[maybe_unused]] auto* const kQt =
    testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment("clock_plugin_tests"));

// What the reader does while it waits: Qt's loop, which also serves the
// platform's queues of this thread.
void Serve(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < end);
}

template <class F>
bool ServeUntil(F condition, int ms = plat::test::kEventDeadlineMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

std::string Attr(const std::string& markup, const std::string& element, const std::string& attribute) {
  const std::regex re("<" + element + "[^>]*\\b" + attribute + "=\"([^\"]*)\"");
  std::smatch m;
  return std::regex_search(markup, m, re) ? m[1].str() : std::string();
}

class ClockHostTest : public ::testing::Test {
 protected:
  // `module`: the plug-in's file the reader's plugins folder holds; by
  // default the tests' build, whose clock the test sets.
  // `voices`: the speaking thread's engines; by default the scripted one.
  explicit ClockHostTest(const char* module = CLOCK_TEST_MODULE, VoiceEngineFactories* voices = nullptr)
      : config_home_("XDG_CONFIG_HOME", dir_ / "config"),
        registry_("TARN_REGISTRY_ROOT", dir_ / "registry"),
        runtime_("XDG_RUNTIME_DIR", dir_.path()),
        clock_(std::make_shared<plat::ManualClock>()),
        state_(std::make_shared<ScriptedEngineState>()),
        voices_(voices ? std::move(*voices) : Scripted(state_)),
        main_([this](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
          if (m == kMsgShowPopup) {
            const std::u16string markup = reinterpret_cast<const char16_t*>(w);
            popups_.push_back(plat::U16ToUtf8(markup));
            if (onPopup_) onPopup_(markup);
            return 1;
          }
          return plat::DefWindowProc(h, m, w, l);
        }) {
    plat::SetMessageClock(clock_);
    plat::MakeDirs(dir_ / "config/Lectavo");
    plat::test::MakeProgramFolder(program_, CLOCK_STAGE_DIR);
    EXPECT_EQ(0, symlink(module, (program_ + "/plugins/Chronotal.so").c_str()));
    probe_ = plat::Module::Open(program_ + "/plugins/Chronotal.so");
    speech_ = std::make_shared<CVTTSThread>(voices_);
    speech_->SetStartParameters(nullptr, 0, 100, 0);
    EXPECT_TRUE(speech_->Start());
    speechSlot_.Set(speech_);
    config_.Create(u"LECTAVO");
    memory_.Create(u"memory");
    config_.GetRoot().GetElement(u"plugins", true).SetInt(u"newPluginsAutoload", 1);
    config_.SaveAs(plat::FromNativePath(dir_ / "LectavoCfg.xml"));
    config_.Load(plat::FromNativePath(dir_ / "LectavoCfg.xml"));
  }
  ~ClockHostTest() override {
    Stop();
    // Managers stop their texts on the speaking thread as they go, so they
    // go first, as in the reader.
    retired_.clear();
    speechSlot_.Take();
    speech_.reset();
    plat::SetMessageClock(nullptr);
  }

  static VoiceEngineFactories Scripted(std::shared_ptr<ScriptedEngineState> state) {
    VoiceEngineFactories f;
    f.own = [state](CTTSCallback* sink) { return std::make_unique<FakeScriptedEngine>(sink, state, 2); };
    return f;
  }

  // Starts the reader's plug-ins with the plug-in's clock at `now`.
  void Start(uint16_t language, chronotal::Time now) {
    SetNow(now);
    manager_ = std::make_unique<CPluginManager>(&config_, &memory_, program_);
    manager_->SetSpeechThread(&speechSlot_);
    manager_->SetUiLanguage(language);
    // As with the reader's windows: Qt's events are served while plug-ins
    // end, and the closing dialog runs Qt's loop.
    manager_->SetEventServer(plat::ui::ServeQtEventsHere);
    manager_->SetClosingDialog([this](CClosingPluginsModel& model) {
      ++closingDialogs_;
      model.Open();
      while (!model.Tick()) Serve(20);
    });
    // The host waits for a plug-in's end as long as for any event before its
    // closing dialog, which lets a plug-in still running go hung: only a
    // plug-in that does not end reaches it, however busy the machine.
    manager_->SetClosingGraceMs(unsigned(plat::test::kEventDeadlineMs));
    ASSERT_TRUE(manager_->LoadAll(main_.hwnd(), false));
    id_ = manager_->FindPluginIdByFile(u"Chronotal.so");
    ASSERT_GE(id_, 10);
    ASSERT_TRUE(ServeUntil([this] { return Setting("recentAlarm") != "<none>"; }))
        << "PLUGIN_INIT was handled";
    Serve(50);
  }
  void Stop() {
    if (!manager_) return;
    manager_->UnloadAll();
    Retire();
  }
  // The speaking thread may still report the plug-ins' last sentence to the
  // manager: as in the reader, the manager outlives the speaking thread.
  void Retire() { retired_.push_back(std::move(manager_)); }
  // Ends the plug-ins as the reader does: true when each one's thread ended
  // within the host's wait, none left running (hung) and no closing dialog.
  bool UnloadAllEnds() {
    const int abandoned = plat::Thread::AbandonedCount();
    const int dialogs = closingDialogs_;
    manager_->UnloadAll();
    return plat::Thread::AbandonedCount() == abandoned && closingDialogs_ == dialogs;
  }
  // The shipped module has no clock to set: it runs on the system's.
  void SetNow(chronotal::Time t) {
    now_ = t;
    if (auto setNow = probe_->Function<void (*)(int64_t)>("chronotalTestSetNow")) setNow(t);
  }
  // Moves the reader's message clock and the plug-in's clock together.
  void Advance(int seconds) {
    SetNow(now_ + seconds);
    clock_->Advance(uint64_t(seconds) * 1000);
    Serve(60);
  }
  XmlConfigElement Settings() {
    const XmlConfigElement plugins = config_.GetRoot().GetElement(u"plugins", false);
    for (int i = 0; i < plugins.GetChildCount(); ++i) {
      std::u16string file;
      if (plugins.GetChild(i).GetString(u"file", &file) && file == u"Chronotal.so")
        return plugins.GetChild(i).GetElement(u"userData", true);
    }
    return {};
  }
  std::string Setting(const char* key) {
    std::u16string value;
    XmlConfigElement s = Settings();
    if (s.IsValid() && s.GetString(plat::Utf8ToU16(key).c_str(), &value)) return plat::U16ToUtf8(value);
    return "<none>";
  }
  void PutSetting(const char* key, const std::u16string& value) {
    XmlConfigElement plugins = config_.GetRoot().GetElement(u"plugins", true);
    XmlConfigElement entry = plugins.GetElement(u"plugin", true);
    entry.SetString(u"file", u"Chronotal.so");
    entry.SetInt(u"loaded", 1);
    entry.GetElement(u"userData", true).SetString(plat::Utf8ToU16(key).c_str(), value);
  }
  // The texts the reader was asked to speak (its sentences end in a blank).
  std::vector<std::string> Spoken() {
    std::vector<std::string> texts = state_->Texts();
    for (std::string& t : texts)
      while (!t.empty() && t.back() == ' ') t.pop_back();
    return texts;
  }
  bool WaitSpoken(size_t n) {
    return ServeUntil([&] { return Spoken().size() >= n; });
  }
  // The plug-in's entry of the plug-in menu: its configuration flag and its
  // actions with their keys.
  // (under the host's lock, which the plug-in's thread holds while it registers them)
  std::string Actions() {
    const auto hold = manager_->LockMenuList();
    const XmlConfigElement entries = memory_.GetRoot().GetElement(u"pluginManager", false);
    for (int i = 0; i < entries.GetChildCount(); ++i) {
      const XmlConfigElement entry = entries.GetChild(i);
      int id = 0, config = 0;
      if (!entry.GetInt(u"id", &id) || id != id_) continue;
      entry.GetInt(u"config", &config);
      std::string actions = "config=" + std::to_string(config);
      for (int a = 0; a < entry.GetChildCount(); ++a) {
        int action = 0, vk = 0, ctrl = 0;
        entry.GetChild(a).GetInt(u"id", &action);
        const XmlConfigElement key = entry.GetChild(a).GetElement(u"key", false);
        key.GetInt(u"virtualKey", &vk);
        key.GetInt(u"ctrl", &ctrl);
        actions += " " + std::to_string(action) + ":" + std::to_string(vk) + (ctrl ? "+ctrl" : "");
      }
      return actions;
    }
    return "<no entry>";
  }
  // Three alarms of the older plug-in in its five vectors ("Once", "Daily",
  // "Monthly"), due one, two and three hours after `start`.
  void PutLegacyAlarms(chronotal::Time start) {
    auto put = [this](const std::string& key, const std::u16string& value) {
      PutSetting(key.c_str(), value);
    };
    put("texts_size", u"3");
    put("texts_e0", u"Once");
    put("texts_e1", u"Daily");
    put("texts_e2", u"Monthly");
    put("times_size", u"3");
    for (int i = 0; i < 3; ++i)
      put("times_e" + std::to_string(i), plat::Utf8ToU16(std::to_string(start + 3600 * (i + 1))));
    for (const char* name : {"repeats", "closed", "relative"}) put(std::string(name) + "_size", u"3");
    put("repeats_e0", u"-1");
    put("repeats_e1", u"7");
    put("repeats_e2", u"20");
    for (int i = 0; i < 3; ++i) {
      put("closed_e" + std::to_string(i), u"0");
      put("relative_e" + std::to_string(i), u"0");
    }
    // Integers are integers in the host's store.
    XmlConfigElement userData =
        config_.GetRoot().GetElement(u"plugins", false).GetChild(0).GetElement(u"userData", true);
    for (const char16_t* key :
         {u"texts_size", u"times_size", u"repeats_size", u"closed_size", u"relative_size"})
      userData.SetInt(key, 3);
    userData.SetInt(u"repeats_e0", -1);
    userData.SetInt(u"repeats_e1", 7);
    userData.SetInt(u"repeats_e2", 20);
  }
  std::string TaskFile() { return plat::test::ReadFileBytes(dir_ / "config/Lectavo/tasklist.xml"); }
  void WriteTaskFile(const std::string& categories) {
    std::ofstream(dir_ / "config/Lectavo/tasklist.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<TaskList>" << categories << "</TaskList>\n";
  }

  clocktest::ScopedZone zone_;
  plat::test::ScratchFolder dir_;
  plat::test::ScopedEnv config_home_, registry_, runtime_;
  std::string program_ = dir_ / "program";
  std::shared_ptr<plat::ManualClock> clock_;
  std::shared_ptr<ScriptedEngineState> state_;
  VoiceRegistry voices_;
  std::shared_ptr<CVTTSThread> speech_;
  CSpeechThreadSlot speechSlot_;  // the thread as the host reaches it
  XmlConfig config_, memory_;
  plat::MsgWindow main_;
  std::vector<std::string> popups_;
  // Runs for each popup the host hands the reader.
  std::function<void(const std::u16string&)> onPopup_;
  std::unique_ptr<plat::Module> probe_;
  std::unique_ptr<CPluginManager> manager_;
  std::vector<std::unique_ptr<CPluginManager>> retired_;
  int closingDialogs_ = 0;
  int id_ = 0;
  chronotal::Time now_ = 0;
};

TEST_F(ClockHostTest, FirstStartWritesEveryKeyInTheLanguagesNames) {
  struct Case {
    uint16_t language;
    std::vector<std::pair<const char*, const char*>> keys;
  };
  const Case cases[] = {
      {1045,
       {{"tellTime", "1"},
        {"everyMinutes", "4"},
        {"hours12_pl", "0"},
        {"descriptive", "1"},
        {"useMinutes", "0"},
        {"timeText_pl", "Teraz jest %T, dnia %D."},
        {"remindFormat_pl", "Uwaga alarm! %S"},
        {"remindAfterMin", "0"},
        {"remindCbmonON", "1"},
        {"remindCbmonMode", "1"},
        {"inUserCategory", "0"},
        {"userCategory", "Ze schowka"},
        {"remindCbmonIW", "20"}}},
      // A Romanian interface: the clock's and the popup's keys end in "_ro".
      {1048,
       {{"hours12_ro", "0"},
        {"timeText_ro", "Este %T, %d."},
        {"remindFormat_ro", "Alarmă! %S"},
        {"userCategory", "Din clipboard"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const XmlConfigElement plugins = config_.GetRoot().GetElement(u"plugins", true);
    while (plugins.GetChildCount() > 0) plugins.RemoveChildAt(0);
    const chronotal::Time start = At(2026, 5, 4, 8, 0, 0);
    Start(c.language, start);
    for (const auto& [key, value] : c.keys) EXPECT_EQ(value, Setting(key)) << key;
    // Alarms are handled up to the start (the setting names the next second).
    EXPECT_EQ(std::to_string(start + 1), Setting("recentAlarm"));
    EXPECT_EQ("config=1 3:0 10:71+ctrl 12:82+ctrl", Actions()) << "the configuration, Ctrl+G and Ctrl+R";
    Stop();
  }
}

// The category for tasks from the clipboard, written with its default name
// under an English interface, is named in Polish once the interface is
// Polish; a name the user chose stays.
TEST_F(ClockHostTest, TheDefaultCategoryFollowsTheInterfaceLanguage) {
  const std::pair<const char16_t*, const char*> cases[] = {{u"From clipboard", "Ze schowka"},
                                                           {u"Praca", "Praca"}};
  for (const auto& [stored, expected] : cases) {
    const XmlConfigElement plugins = config_.GetRoot().GetElement(u"plugins", true);
    while (plugins.GetChildCount() > 0) plugins.RemoveChildAt(0);
    PutSetting("userCategory", stored);
    Start(1045, At(2026, 5, 4, 8, 0, 0));
    EXPECT_EQ(expected, Setting("userCategory"));
    Stop();
  }
}

TEST_F(ClockHostTest, AnIntervalOutsideTheTableIsRepairedAtStart) {
  PutSetting("everyMinutes", u"7");
  PutSetting("timeText_en", u"");
  config_.GetRoot()
      .GetElement(u"plugins", false)
      .GetChild(0)
      .GetElement(u"userData", true)
      .SetInt(u"everyMinutes", 7);
  Start(1033, At(2026, 5, 4, 8, 0, 0));
  EXPECT_EQ("4", Setting("everyMinutes"));
  EXPECT_EQ("Now is %T, %d.", Setting("timeText_en"));
}

TEST_F(ClockHostTest, AReminderDueInThePastMinuteRingsOnceAndSnoozeBringsItBack) {
  const chronotal::Time start = At(2026, 3, 29, 9, 0, 30);
  WriteTaskFile(
      "<TaskCategory name=\"Home\" active=\"1\" imported=\"0\" location=\"\" updateCyclic=\"0\" "
      "updateInterval=\"3600\" color=\"255\">"
      "<Task text=\"Call mum &amp; dad\" time=\"" +
      std::to_string(start - 30) +
      "\" mode=\"0\" intervalTime=\"0\" after=\"0\">"
      "<RRule count=\"0\" untilTime=\"0\" freq=\"0\" interval=\"1\" rkind=\"0\"/></Task>"
      "<Task text=\"Later\" time=\"" +
      std::to_string(start + 3600) +
      "\" mode=\"0\" intervalTime=\"0\" after=\"0\">"
      "<RRule count=\"0\" untilTime=\"0\" freq=\"0\" interval=\"1\" rkind=\"0\"/></Task>"
      "</TaskCategory>");
  PutSetting("recentAlarm", plat::Utf8ToU16(std::to_string(start - 60)));
  PutSetting("tellTime", u"0");
  config_.GetRoot()
      .GetElement(u"plugins", false)
      .GetChild(0)
      .GetElement(u"userData", true)
      .SetInt(u"tellTime", 0);
  Start(1033, start);
  ASSERT_TRUE(ServeUntil([this] { return !popups_.empty(); }));
  Serve(100);
  ASSERT_EQ(1u, popups_.size()) << "one popup for the task missed in the last minute";
  const std::string popup = popups_[0];
  EXPECT_EQ("Call mum &amp; dad", Attr(popup, "TITLE", "text"));
  EXPECT_EQ("Alarm! Call mum &amp; dad", Attr(popup, "READ_TEXT", "text"));
  EXPECT_EQ("Remind me after 5 minutes", Attr(popup, "CONTENT", "text"));
  EXPECT_EQ("1", Attr(popup, "PIN", "pushed")) << "an alarm stays until it is closed";
  const int snooze = std::stoi(Attr(popup, "CONTENT", "OnClickId"));
  const int closed = std::stoi(Attr(popup, "EVENT", "OnCloseId"));
  EXPECT_EQ(snooze + 1, closed);

  // The user clicks "Remind me after 5 minutes" at 09:02:00; the popup closes.
  Advance(90);
  ASSERT_TRUE(manager_->PostToPlugin(id_, snooze, 0));
  ASSERT_TRUE(manager_->PostToPlugin(id_, closed, 0));
  Serve(100);
  Advance(299);
  EXPECT_EQ(1u, popups_.size());
  Advance(1);
  ASSERT_TRUE(ServeUntil([this] { return popups_.size() == 2; }));
  EXPECT_EQ("Alarm! Call mum &amp; dad", Attr(popups_[1], "READ_TEXT", "text"));
  EXPECT_NE(std::string::npos, TaskFile().find("after=\"420\"")) << "the snooze is kept in the task file";
  // The other task rings at its own time.
  Advance(3600 - 390 - 1);
  EXPECT_EQ(2u, popups_.size());
  Advance(1);
  ASSERT_TRUE(ServeUntil([this] { return popups_.size() == 3; }));
  EXPECT_EQ("Later", Attr(popups_[2], "TITLE", "text"));
}

TEST_F(ClockHostTest, AfterANightOffEveryMissedTaskRingsOnce) {
  const chronotal::Time start = At(2026, 10, 26, 10, 0, 0);
  auto task = [](const char* text, chronotal::Time t, int freq) {
    return std::string("<Task text=\"") + text + "\" time=\"" + std::to_string(t) +
           "\" mode=\"0\" intervalTime=\"0\" after=\"0\"><RRule count=\"0\" untilTime=\"0\" freq=\"" +
           std::to_string(freq) + "\" interval=\"1\" rkind=\"0\"/></Task>";
  };
  // Off since three days ago (over the autumn change): a daily task passed
  // three times, two one-time tasks fell due in the same second, one is
  // older than the last check, one is still to come.
  WriteTaskFile(
      "<TaskCategory name=\"Home\" active=\"1\" location=\"\" updateInterval=\"3600\" color=\"1\">" +
      task("Pills", At(2026, 10, 1, 9, 0), 4) + task("First", At(2026, 10, 24, 23, 0), 0) +
      task("Second", At(2026, 10, 24, 23, 0), 0) + task("Before", At(2026, 10, 22, 12, 0), 0) +
      task("Tonight", At(2026, 10, 26, 20, 0), 0) + "</TaskCategory>");
  PutSetting("recentAlarm", plat::Utf8ToU16(std::to_string(At(2026, 10, 23, 12, 0))));
  config_.GetRoot()
      .GetElement(u"plugins", false)
      .GetChild(0)
      .GetElement(u"userData", true)
      .SetInt(u"tellTime", 0);
  Start(1033, start);
  ASSERT_TRUE(ServeUntil([this] { return popups_.size() >= 3; }));
  Serve(100);
  std::vector<std::string> titles;
  for (const std::string& p : popups_) titles.push_back(Attr(p, "TITLE", "text"));
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ((std::vector<std::string>{"First", "Pills", "Second"}), titles);
  // Each popup has its own two numbers: the snooze and the close, in order.
  std::vector<int> numbers;
  for (const std::string& p : popups_) {
    numbers.push_back(std::stoi(Attr(p, "CONTENT", "OnClickId")));
    numbers.push_back(std::stoi(Attr(p, "EVENT", "OnCloseId")));
  }
  for (size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[0] + int(i), numbers[i]);
}

TEST_F(ClockHostTest, LegacyAlarmsBecomeACategoryAndLeaveTheSettings) {
  const chronotal::Time start = At(2026, 5, 4, 8, 0, 0);
  PutLegacyAlarms(start);
  Start(1033, start);
  ASSERT_TRUE(ServeUntil([this] { return TaskFile().find("Imported tasks") != std::string::npos; }));
  const std::string file = TaskFile();
  EXPECT_NE(std::string::npos, file.find("text=\"Once\""));
  EXPECT_NE(std::string::npos, file.find("freq=\"4\" interval=\"1\" rkind=\"1\""));
  EXPECT_NE(std::string::npos, file.find("freq=\"6\" interval=\"1\" rkind=\"6\""));
  EXPECT_EQ("<none>", Setting("texts_size")) << "the old vectors are gone once the file holds them";
  EXPECT_EQ("<none>", Setting("times_e2"));
}

TEST_F(ClockHostTest, LegacyAlarmsStayInTheSettingsWhileTheTaskFileCannotBeWritten) {
  const chronotal::Time start = At(2026, 5, 4, 8, 0, 0);
  PutLegacyAlarms(start);
  // The task list's folder cannot be made: a file stands in its place.
  const std::string folder = dir_ / "config/Lectavo";
  ASSERT_EQ(0, rmdir(folder.c_str()));
  std::ofstream(folder) << "in the way";
  Start(1033, start);
  Serve(200);
  EXPECT_EQ("3", Setting("texts_size")) << "nothing is erased before the tasks are saved";
  EXPECT_EQ(std::to_string(start + 3 * 3600), Setting("times_e2"));
  Stop();
  // Next start with the folder back: imported, then erased.
  ASSERT_EQ(0, unlink(folder.c_str()));
  plat::MakeDirs(folder);
  Start(1033, start + 60);
  ASSERT_TRUE(ServeUntil([this] { return TaskFile().find("Imported tasks") != std::string::npos; }));
  EXPECT_NE(std::string::npos, TaskFile().find("text=\"Once\""));
  EXPECT_EQ("<none>", Setting("texts_size"));
}

TEST_F(ClockHostTest, AnImportedCategoryIsUpdatedThroughTheMainThread) {
  plat::test::LocalHttpsServer server(dir_ / "http", true);
  server.Put("/team.ics", plat::test::ReadFileBytes(std::string(CLOCK_TEST_DATA) + "/team.ics"));
  WriteTaskFile("<TaskCategory name=\"Team\" active=\"1\" imported=\"2\" location=\"" +
                server.Url("/team.ics") + "\" updateCyclic=\"1\" updateInterval=\"3600\" color=\"255\"/>");
  Start(1033, At(2026, 2, 1, 8, 0, 0));
  ASSERT_TRUE(ServeUntil([this] { return TaskFile().find("Standup, team A") != std::string::npos; }))
      << TaskFile();
  EXPECT_NE(std::string::npos, TaskFile().find("Teammeeting"));
}

TEST_F(ClockHostTest, TheEndOfThePluginDuringTheImportOfALargeCalendarIsQuick) {
  // The reader ends the plug-in when it is told to end (SIGTERM among
  // others): a calendar of a hundred thousand events being read must not
  // hold up the main thread, and one still coming in must not hold up the
  // end. The second comes in 20 pieces 5 s apart: a plug-in that waited for
  // it would not end within an event's deadline.
  plat::test::LocalHttpsServer server(dir_ / "http", true);
  server.Put("/large.ics", clocktest::LargeCalendar(100000));
  const std::string slow = "/trickle/5000/large.ics";
  WriteTaskFile("<TaskCategory name=\"Large\" active=\"1\" imported=\"2\" location=\"" +
                server.Url("/large.ics") +
                "\" updateCyclic=\"1\" updateInterval=\"3600\" color=\"255\"/>"
                "<TaskCategory name=\"Slow\" active=\"1\" imported=\"2\" location=\"" +
                server.Url(slow) + "\" updateCyclic=\"1\" updateInterval=\"3600\" color=\"255\"/>");
  // Saved, the list holds the calendar's eighteen megabytes; before, a few
  // hundred bytes. Looked at without reading it on the main thread.
  const auto imported = [this] {
    std::error_code error;
    return std::filesystem::file_size(dir_ / "config/Lectavo/tasklist.xml", error) > (size_t(1) << 20);
  };
  // The main thread takes the read tasks over and saves the list (under a
  // second of its processor time for a hundred thousand tasks, the plug-in's
  // start included); reading them there took minutes. Its processor time,
  // not the clock's: on a busy machine the same work takes longer by the
  // clock alone.
  bool saved = false;
  // The plug-in's own count of the calendar lines read on this, its main,
  // thread.
  const auto linesRead = probe_->Function<uint64_t (*)()>("chronotalTestLinesRead");
  ASSERT_NE(linesRead, nullptr);
  const uint64_t linesBefore = linesRead();
  const double mainThreadSeconds = plat::test::ThreadCpuSeconds([&] {
    Start(1033, At(2026, 2, 1, 8, 0, 0));
    saved = ServeUntil(imported);
  });
  ASSERT_TRUE(saved) << "the large calendar was not imported";
  EXPECT_EQ(linesRead(), linesBefore) << "the main thread stays free: it reads no line of the calendar";
  plat::test::ExpectSecondsBackstop(mainThreadSeconds, 3.5, "the main thread's work");
  EXPECT_NE(std::string::npos, TaskFile().find("text=\"Event 99999\""));
  ASSERT_TRUE(ServeUntil([&] { return server.Requests().find(slow) != std::string::npos; }));
  EXPECT_TRUE(UnloadAllEnds()) << "the end waited for the calendar coming in";
  Retire();
}

TEST_F(ClockHostTest, ConfigurationAskedByTheHostWritesTheSettingsBack) {
  plat::test::ScopedEnv answers("LECTAVO_ANSWERS", "3133:cancel");
  Start(1033, At(2026, 5, 4, 8, 0, 0));
  // Someone else changes a key; the dialog (cancelled) writes the plug-in's values back.
  Settings().SetInt(u"everyMinutes", 2);
  ASSERT_TRUE(manager_->PostToPlugin(id_, 3, 0));
  ASSERT_TRUE(ServeUntil([this] { return Setting("everyMinutes") == "4"; }));
}

TEST_F(ClockHostTest, TheEndOfThePluginIsQuickAndClosesItsWindows) {
  auto visibleWindows = [] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible();
    return n;
  };
  Start(1045, At(2026, 5, 4, 8, 0, 0));
  ASSERT_TRUE(manager_->PostToPlugin(id_, 12, 0)) << "Ctrl+R: the schedule window";
  ASSERT_TRUE(ServeUntil([&] { return visibleWindows() == 1; }));
  // It ends within the host's own wait for it: never left hung.
  EXPECT_TRUE(UnloadAllEnds());
  Retire();
  Serve(50);
  EXPECT_EQ(0, visibleWindows());
}

// A reminder read aloud as the reader reads a popup: the popup's content
// (the reader's popup model and its host) speaks its READ_TEXT line on the
// reader's speaking thread, here with a staged voice writing a WAV file.
// The staged voices writing into a WAV file of a scratch folder; a base of
// the fixture, so that they exist before the speaking thread is made.
struct StagedVoiceIntoFile {
  plat::test::ScratchFolder audio;
  std::string wav = audio / "reminder.wav";
  VoiceEngineFactories voices = MakeVoiceEngines(std::string(CLOCK_STAGE_DIR) + "/voices", "file:" + wav);
};

class RealVoiceTest : protected StagedVoiceIntoFile, public ClockHostTest {
 protected:
  // The speech runs in real time: its pauses wait on the message clock,
  // which the test does not move here.
  RealVoiceTest() : ClockHostTest(CLOCK_TEST_MODULE, &voices) { plat::SetMessageClock(nullptr); }
  // Ends the plug-ins and the speaking thread, which completes the file.
  std::string FinishedWav() {
    Stop();
    retired_.clear();
    speechSlot_.Take();
    speech_.reset();
    return wav;
  }
  bool WavExists() const { return std::filesystem::exists(wav); }
};

// The 16-bit samples of a WAV file written by the file output (a 44-byte header).
std::vector<int16_t> Samples(const std::string& wav) {
  const std::string bytes = plat::test::ReadFileBytes(wav);
  std::vector<int16_t> samples;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    samples.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
  return samples;
}

TEST_F(RealVoiceTest, ADueReminderIsReadAloudByTheReadersVoice) {
  const chronotal::Time start = At(2026, 3, 29, 9, 0, 30);
  WriteTaskFile(
      "<TaskCategory name=\"Home\" active=\"1\" imported=\"0\" location=\"\" updateCyclic=\"0\" "
      "updateInterval=\"3600\" color=\"255\">"
      "<Task text=\"Call mum &amp; dad\" time=\"" +
      std::to_string(start - 30) +
      "\" mode=\"0\" intervalTime=\"0\" after=\"0\">"
      "<RRule count=\"0\" untilTime=\"0\" freq=\"0\" interval=\"1\" rkind=\"0\"/></Task></TaskCategory>");
  PutSetting("recentAlarm", plat::Utf8ToU16(std::to_string(start - 60)));
  XmlConfigElement userData =
      config_.GetRoot().GetElement(u"plugins", false).GetChild(0).GetElement(u"userData", true);
  userData.SetInt(u"tellTime", 0);
  XmlConfigElement synth = config_.GetRoot().GetElement(u"synth", true);
  synth.SetInt(u"volume", 100);
  synth.SetInt(u"speed", 0);

  // What the reader's popup does once it is shown: its content reads the
  // READ_TEXT line through the reader's popup host.
  ReaderWindowsContext context;
  context.speech = &speechSlot_;
  context.config = &config_;
  context.plugins = [this] { return manager_.get(); };
  CReaderPopupHost host(context);
  std::unique_ptr<CPopupContentModel> shown;
  onPopup_ = [&](const std::u16string& markup) {
    shown = std::make_unique<CPopupContentModel>();
    ASSERT_TRUE(shown->LoadMarkup(&host, markup));
    EXPECT_TRUE(shown->ReadAloud(false));
  };
  Start(1033, start);
  ASSERT_TRUE(ServeUntil([&] { return shown != nullptr; }));
  EXPECT_EQ(u"Alarm! Call mum & dad", shown->Markup().readText) << "the text as spoken, not as markup";
  EXPECT_EQ(u"Call mum & dad", shown->Markup().title.text);
  ASSERT_TRUE(ServeUntil([&] { return !shown->IsSpeaking() && WavExists(); }));
  shown.reset();

  // Four words and a pause are over a second of speech, with sound in it.
  const std::vector<int16_t> heard = Samples(FinishedWav());
  ASSERT_GT(heard.size(), 16000u);
  size_t loud = 0;
  for (int16_t sample : heard) loud += sample > 2000 || sample < -2000;
  EXPECT_GT(loud, 1000u) << "the file holds speech, not silence";
  EXPECT_EQ(1u, popups_.size());

  // The same voice saying the expected sentence in another process of ours
  // gives the same samples: the reminder's words were spoken, escaped as
  // nothing and cut short nowhere.
  const std::string reference = audio / "reference.wav";
  auto say = plat::Process::Start(
      {CLOCK_LECTAVO_DEV, "say", "--voices", std::string(CLOCK_STAGE_DIR) + "/voices", "--voice", "0",
       "--volume", "100", "--speed", "0", "--pause", "1000", "Alarm! Call mum & dad"},
      {{}, {{"LECTAVO_AUDIO", "file:" + reference}}});
  ASSERT_TRUE(say);
  ASSERT_EQ(0, say->Wait());
  const std::vector<int16_t> expected = Samples(reference);
  ASSERT_GT(expected.size(), 16000u);
  // The file back end writes what would be heard, so a block the busy machine
  // made late is preceded by silence: compare the sound, not the silences.
  const auto sound = [](const std::vector<int16_t>& samples) {
    std::vector<int16_t> out;
    for (int16_t s : samples)
      if (s != 0) out.push_back(s);
    return out;
  };
  EXPECT_TRUE(sound(expected) == sound(heard)) << "the popup's speech differs from the sentence said alone";
}

// The module the installation ships (plugins/Chronotal.so in the staged
// tree), loaded by the reader's plug-in host: only the plug-in interface is
// exported, its version block names it, and it starts and ends.
class StagedModuleTest : public ClockHostTest {
 protected:
  StagedModuleTest() : ClockHostTest(CLOCK_STAGED_MODULE) {}
};

TEST_F(StagedModuleTest, ExportsOnlyThePluginInterfaceAndCarriesItsVersion) {
  int status = -1;
  const std::string symbols = plat::test::CaptureOutput(
      std::string("nm -D --defined-only --format=posix '") + CLOCK_STAGED_MODULE + "'", &status);
  ASSERT_EQ(0, status);
  // "name type ...": a capital type letter (or "u", a GNU-unique object) is
  // a global symbol; small letters are local entries of the dynamic table.
  std::set<std::string> exported;
  std::istringstream lines(symbols);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name, type;
    if (!(fields >> name >> type) || type.size() != 1) continue;
    if (std::isupper(static_cast<unsigned char>(type[0])) || type == "u") exported.insert(name);
  }
  EXPECT_EQ((std::set<std::string>{"getInfoW", "pluginCommandW", "pluginIcon", "pluginMain",
                                   "registerActionW", "ttsCommandW"}),
            exported);
  EXPECT_EQ(nullptr, probe_->OwnSymbol("chronotalTestSetNow")) << "the tests' hook stays in the tests' build";

  const std::optional<plat::VersionInfo> version = plat::GetFileVersion(CLOCK_STAGED_MODULE);
  ASSERT_TRUE(version);
  EXPECT_EQ((std::array<int, 4>{2, 0, 0, 0}), version->fixed);
  ASSERT_TRUE(version->Find("ProductName"));
  EXPECT_EQ(u"Chronotal", *version->Find("ProductName"));
  ASSERT_TRUE(version->Find("FileVersion"));
  EXPECT_EQ(u"2.0.0.0", *version->Find("FileVersion"));
  EXPECT_EQ((std::vector<std::pair<uint16_t, uint16_t>>{{0x0409, 0x04b0}}), version->translations);
}

TEST_F(StagedModuleTest, StartsInTheReadersHostAndEnds) {
  // Its own clock is the system's: the time it speaks at start is now.
  Start(1033, chronotal::Time(time(nullptr)));
  EXPECT_EQ(1, manager_->RunningState(id_));
  EXPECT_EQ("config=1 3:0 10:71+ctrl 12:82+ctrl", Actions()) << "the configuration, Ctrl+G and Ctrl+R";
  EXPECT_EQ("4", Setting("everyMinutes")) << "its settings were written at first start";
  ASSERT_TRUE(WaitSpoken(1));
  EXPECT_EQ(0u, Spoken()[0].rfind("Now is ", 0)) << Spoken()[0];
  ASSERT_TRUE(manager_->PostToPlugin(id_, 10, 0)) << "Ctrl+G";
  ASSERT_TRUE(WaitSpoken(2));
  EXPECT_EQ(0u, Spoken()[1].rfind("Now is ", 0)) << Spoken()[1];
  // It ends within the host's own wait for it: never left hung.
  EXPECT_TRUE(UnloadAllEnds());
  EXPECT_EQ(-2, manager_->RunningState(id_)) << "unloaded and gone from the host's list";
  Retire();
}

struct SpokenCase {
  uint16_t language;
  const char* atStart;
  const char* atTwelve;
};

// Each case is named by its language, the same in every run.
void PrintTo(const SpokenCase& c, std::ostream* out) {
  switch (c.language) {
    case 1033:
      *out << "en";
      break;
    case 1045:
      *out << "pl";
      break;
    case 1048:
      *out << "ro";
      break;
    default:
      *out << "language" << c.language;
  }
}

class TalkingClockTest : public ClockHostTest, public ::testing::WithParamInterface<SpokenCase> {};

TEST_P(TalkingClockTest, SpeaksAtStartAndAtItsInterval) {
  const SpokenCase& c = GetParam();
  Start(c.language, At(2026, 3, 28, 10, 59, 57));
  ASSERT_TRUE(WaitSpoken(1));
  EXPECT_EQ(c.atStart, Spoken()[0]);
  // Three seconds to 11:00 is under the five-second minimum: the first tick
  // comes at 12:00.
  Advance(3);
  Advance(3598);
  EXPECT_EQ(1u, Spoken().size());
  Advance(2);
  ASSERT_TRUE(WaitSpoken(2));
  EXPECT_EQ(c.atTwelve, Spoken()[1]);
  // The next one an hour later, not sooner.
  Advance(3599);
  EXPECT_EQ(2u, Spoken().size());
  Advance(1);
  EXPECT_TRUE(WaitSpoken(3));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, TalkingClockTest,
    ::testing::Values(
        SpokenCase{1033, "Now is minute to eleven, twenty eighth of March two thousand twenty six.",
                   "Now is twelve o'clock, twenty eighth of March two thousand twenty six."},
        SpokenCase{
            1045,
            "Teraz jest za minutę jedenasta, dnia dwudziestego ósmego marca dwa tysiące dwudziestego "
            "szóstego roku.",
            "Teraz jest dwunasta, dnia dwudziestego ósmego marca dwa tysiące dwudziestego szóstego roku."},
        SpokenCase{1048,
                   "Este zece ore  şi cincizeci şi nouă, douăzeci şi opt martie două mii douăzeci şi şase.",
                   "Este doisprezece ore , douăzeci şi opt martie două mii douăzeci şi şase."}));

}  // namespace
