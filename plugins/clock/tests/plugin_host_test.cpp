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
#include <regex>

#include "clock_test_support.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/testing/local_https.h"
#include "platform/ui/ui_thread.h"
#include "reader/core/xml_config.h"
#include "reader/sources/plugin_manager.h"
#include "reader/speech/thread/speech_thread.h"
#include "scripted_engine.h"

using clocktest::At;

namespace {

QApplication& App() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "clock_plugin_tests";
    static char* argv[] = {name, nullptr};
    auto* a = new QApplication(argc, argv);
    plat::ui::InstallUiThread();
    return a;
  }();
  return *app;
}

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
bool ServeUntil(F condition, int ms = 5000) {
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
  ClockHostTest()
      : config_home_("XDG_CONFIG_HOME", dir_ / "config"),
        registry_("TARN_REGISTRY_ROOT", dir_ / "registry"),
        runtime_("XDG_RUNTIME_DIR", dir_.path()),
        clock_(std::make_shared<plat::ManualClock>()),
        state_(std::make_shared<ScriptedEngineState>()),
        voices_(Scripted(state_)),
        main_([this](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
          if (m == kMsgShowPopup) {
            popups_.push_back(plat::U16ToUtf8(reinterpret_cast<const char16_t*>(w)));
            return 1;
          }
          return plat::DefWindowProc(h, m, w, l);
        }) {
    App();
    plat::SetMessageClock(clock_);
    plat::MakeDirs(dir_ / "config/Lectavo");
    plat::MakeDirs(program_ + "/plugins");
    EXPECT_EQ(0, symlink(CLOCK_TEST_MODULE, (program_ + "/plugins/Chronotal.so").c_str()));
    probe_ = plat::Module::Open(program_ + "/plugins/Chronotal.so");
    speech_ = std::make_unique<CVTTSThread>(voices_);
    speech_->SetStartParameters(nullptr, 0, 100, 0);
    EXPECT_TRUE(speech_->Start());
    speechPtr_ = speech_.get();
    config_.Create(u"LECTAVO");
    memory_.Create(u"memory");
    config_.GetRoot().GetElement(u"plugins", true).SetInt(u"newPluginsAutoload", 1);
    config_.SaveAs(plat::FromNativePath(dir_ / "LectavoCfg.xml"));
    config_.Load(plat::FromNativePath(dir_ / "LectavoCfg.xml"));
  }
  ~ClockHostTest() override {
    Stop();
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
    manager_->SetSpeechThread(&speechPtr_);
    manager_->SetUiLanguage(language);
    // The reader's closing dialog runs Qt's loop while plug-ins end.
    manager_->SetClosingDialog([](CClosingPluginsModel& model) {
      model.Open();
      while (!model.Tick()) Serve(20);
    });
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
    manager_.reset();
  }
  void SetNow(chronotal::Time t) {
    now_ = t;
    probe_->Function<void (*)(int64_t)>("chronotalTestSetNow")(t);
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
  std::unique_ptr<CVTTSThread> speech_;
  CVTTSThread* speechPtr_ = nullptr;
  XmlConfig config_, memory_;
  plat::MsgWindow main_;
  std::vector<std::string> popups_;
  std::unique_ptr<plat::Module> probe_;
  std::unique_ptr<CPluginManager> manager_;
  int id_ = 0;
  chronotal::Time now_ = 0;
};

struct SpokenCase {
  uint16_t language;
  const char* atStart;
  const char* atTwelve;
};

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
        SpokenCase{1033, "Now is minute to eleven, twenty eight of March two thousand twenty sixth.",
                   "Now is twelve o'clock, twenty eight of March two thousand twenty sixth."},
        SpokenCase{
            1045,
            "Teraz jest za minutę jedenasta, dnia dwudziestego ósmego marca dwa tysiące dwudziestego "
            "szóstego roku.",
            "Teraz jest dwunasta, dnia dwudziestego ósmego marca dwa tysiące dwudziestego szóstego roku."},
        SpokenCase{1048,
                   "Este zece ore  şi cincizeci şi nouă, douăzeci şi opt martie două mii douăzeci şi şase.",
                   "Este doisprezece ore , douăzeci şi opt martie două mii douăzeci şi şase."}));

}  // namespace
