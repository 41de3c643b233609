// The plug-in host over real plug-in modules of the tests (test_plugin.cpp
// and its variants) laid out in a scratch program folder: the scan and its
// numbering, what starts, the menu data, every callback code answered from
// the plug-in's own thread, quiet mode, rescans, and a plug-in that hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "plugin_fixture.h"
#include "reader/sources/plugin_text.h"
#include "reader/speech/voices/voice_engines.h"

namespace {

TEST_F(PluginManagerTest, ScanNumbersEveryModuleAndStartsWhatTheSettingsSay) {
  Add("testplugin_broken", "A_broken.so");
  PluginProbe& test = Add("testplugin", "B_test.so");
  PluginProbe& ansi = Add("testplugin_ansi", "C_ansi.so");
  PluginProbe& integration = Add("testplugin_integration", "D_integration.so");
  XmlConfigElement child;
  config_.GetRoot().GetElement(u"plugins", true).AddChild(u"plugin", &child);
  child.SetString(u"file", u"C_ansi.so");
  child.SetInt(u"loaded", 0);

  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  EXPECT_EQ(Manager().PluginIds(), (std::vector<int>{11, 12, 13})) << "the broken module used up id 10";
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  ASSERT_TRUE(WaitLog(integration, "init reg 3 -> 1"));
  EXPECT_NE(integration.Log().find("init reg 10 -> 0\ninit reg 11 -> 0\n"), std::string::npos)
      << integration.Log();
  EXPECT_EQ(Manager().RunningState(11), 1);
  EXPECT_EQ(Manager().RunningState(12), -1) << "listed, not loaded";
  EXPECT_NE(ansi.Log().find("getInfo 1045"), std::string::npos)
      << "the ANSI plug-in was asked in the interface language";

  EXPECT_NE(test.Log().find("event 4 id 11 hidden\ninit reg 10 -> 1\ninit reg 11 -> 1\ninit reg 3 -> 1\n"),
            std::string::npos);
  const XmlConfigElement b = Entry(11);
  EXPECT_EQ(Str(b, u"fileName"), "B_test.so");
  EXPECT_EQ(Str(b, u"nameMenu"), "&Test plug-in");
  EXPECT_EQ(Str(b, u"name"), "Test plug-in");
  EXPECT_EQ(Str(b, u"mode"), "0");
  EXPECT_EQ(Str(b, u"loaded"), "1");
  EXPECT_EQ(Str(b, u"config"), "1");
  ASSERT_EQ(b.GetChildCount(), 3);
  EXPECT_EQ(Str(b.GetChild(0), u"name"), "&Say hello");
  const XmlConfigElement key = b.GetChild(0).GetElement(u"key", false);
  EXPECT_EQ(Str(key, u"virtualKey") + Str(key, u"shift") + Str(key, u"ctrl") + Str(key, u"alt"), "72110");
  EXPECT_EQ(Str(b.GetChild(1).GetElement(u"key", false), u"shift"), "<none>") << "no key: virtualKey 0 only";
  EXPECT_EQ(Str(b.GetChild(2), u"id"), "3");

  const XmlConfigElement c = Entry(12);
  EXPECT_EQ(Str(c, u"description"), "The ANSI test plug-in (łóżę)");
  EXPECT_EQ(Str(c, u"loaded"), "0");
  const XmlConfigElement d = Entry(13);
  EXPECT_EQ(Str(d, u"mode"), "1");
  EXPECT_EQ(Str(d, u"config"), "1") << "an integration plug-in switches its settings flag";
  ASSERT_EQ(d.GetChildCount(), 1) << "and gets its settings entry in the menu, no other actions";
  EXPECT_EQ(Str(d.GetChild(0), u"id"), "3");
  EXPECT_EQ(Str(d.GetChild(0), u"name"), "Settings");

  EXPECT_EQ(Str(Settings("B_test.so"), u"loaded"), "1");
  EXPECT_EQ(Str(Settings("C_ansi.so"), u"loaded"), "0");
  EXPECT_EQ(Str(config_.GetRoot().GetElement(u"plugins", false), u"newPluginsAutoload"), "1");
  EXPECT_GT(changes_, 0);
  EXPECT_TRUE(Manager().TakeMenuChanged());
  EXPECT_FALSE(Manager().TakeMenuChanged());
  EXPECT_EQ(Manager().FindPluginIdByFile(u"b_TEST.so"), 11);
  EXPECT_EQ(Manager().FindPluginIdByFile(u"none.so"), -1);
  EXPECT_EQ(Manager().LoadPluginIcon(11, 0), "TEST-ICON");
  EXPECT_EQ(Manager().LoadPluginIcon(11, 7), "ICON-7");
  EXPECT_EQ(Manager().LoadPluginIcon(-2, 0), "");
  EXPECT_EQ(Manager().LoadPluginIcon(12, 0), "TEST-ICON") << "the icon was copied while it was loaded";
}

TEST_F(PluginManagerTest, ResetStopsKnownPluginsAndStartsNewOnes) {
  Add("testplugin", "B_test.so");
  Add("testplugin_integration", "D_integration.so");
  XmlConfigElement child;
  config_.GetRoot().GetElement(u"plugins", true).AddChild(u"plugin", &child);
  child.SetString(u"file", u"B_test.so");
  child.SetInt(u"loaded", 1);
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), true));
  EXPECT_EQ(Manager().RunningState(10), -1);
  EXPECT_EQ(Manager().RunningState(11), 1);

  CPluginManager noWindow(&config_, &memory_, program_);
  EXPECT_FALSE(noWindow.LoadAll(nullptr, false));
  CPluginManager noFolder(&config_, &memory_, dir_ / "nowhere");
  EXPECT_FALSE(noFolder.LoadAll(main_.hwnd(), false));
}

TEST_F(PluginManagerTest, RegisterActionAnswersTable) {
  PluginProbe& test = Add("testplugin", "B_test.so");
  Manager().SetAccelerators({{kAccelVirtKey, 0x77, 32773}, {kAccelVirtKey | kAccelControl, 'O', 57601}});
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  PluginProbe& ansi = Add("testplugin_ansi", "C_ansi.so");
  ASSERT_TRUE(Manager().Rescan());
  ASSERT_TRUE(WaitLog(ansi, "init reg 3 -> 1"));
  EXPECT_NE(ansi.Log().find("init reg 10 -> -2"), std::string::npos)
      << "the second plug-in asking for Ctrl+Shift+H";
  EXPECT_EQ(RunScript(test, 10,
                      "reg|3|Settings|-1\n"
                      "reg|3|-|-1\n"
                      "reg|3|-|-1\n"
                      "reg|5|Five|-1\n"
                      "reg|12|Copy|67|0|1|0\n"
                      "reg|12|Copy|67|1|1|1\n"
                      "reg|12|Undo|90|0|1|0\n"
                      "reg|12|Options|119|0|0|0\n"
                      "reg|12|Open|79|0|1|0\n"
                      "reg|12|Open|79|1|1|0\n"
                      "reg|12|Again|-1\n"
                      "reg|13|-|-1\n"
                      "reg|12|-|-1\n"
                      "reg|12|Twelve|72|1|0|0\n"),
            "reg|3|Settings|-1 -> -1\n"
            "reg|3|-|-1 -> 1\n"
            "reg|3|-|-1 -> -1\n"
            "reg|5|Five|-1 -> -1\n"
            "reg|12|Copy|67|0|1|0 -> -2\n"
            "reg|12|Copy|67|1|1|1 -> -2\n"
            "reg|12|Undo|90|0|1|0 -> -2\n"
            "reg|12|Options|119|0|0|0 -> -2\n"
            "reg|12|Open|79|0|1|0 -> -2\n"
            "reg|12|Open|79|1|1|0 -> 1\n"
            "reg|12|Again|-1 -> -1\n"
            "reg|13|-|-1 -> 0\n"
            "reg|12|-|-1 -> 1\n"
            "reg|12|Twelve|72|1|0|0 -> 1\n");
  EXPECT_EQ(Str(Entry(10), u"config"), "0");
  EXPECT_EQ(Manager().RegisterAction(99, u"x", 20, nullptr), 0) << "an unknown plug-in";
  EXPECT_EQ(RunScript(ansi, 11, "reg|30|Łódź|-1\n"), "reg|30|Łódź|-1 -> 1\n");
  const XmlConfigElement c = Entry(11);
  EXPECT_EQ(Str(c.GetChild(c.GetChildCount() - 1), u"name"), "Łódź") << "ANSI captions are converted";
}

TEST_F(PluginManagerTest, SpeechCommandsTable) {
  PluginProbe& test = Add("testplugin", "B_test.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  EXPECT_EQ(RunScript(test, 10,
                      "tts|1|Ala ma kota\n"
                      "tts|4|0\ntts|4|99\ntts|4|100\ntts|4|101\ntts|4|-1\ntts|4|-\n"
                      "tts|5|-3\ntts|5|11\ntts|5|-\n"
                      "tts|1|\ntts|1|-\n"
                      "tts|2\ntts|9\n"),
            "tts|1|Ala ma kota -> 1\n"
            "tts|4|0 -> 1\ntts|4|99 -> 1\ntts|4|100 -> -1\ntts|4|101 -> -1\ntts|4|-1 -> -1\ntts|4|- -> 0\n"
            "tts|5|-3 -> 1\ntts|5|11 -> -1\ntts|5|- -> 0\n"
            "tts|1| -> 0\ntts|1|- -> 0\n"
            "tts|2 -> 1\ntts|9 -> 0\n");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Ala ma kota "}));
  EXPECT_EQ(state_->Calls("param 2 2"), 1) << "the configured speed";
  EXPECT_EQ(state_->Calls("param 2 -3"), 2) << "the plug-in's own speed, also for an empty or a null text";
  EXPECT_EQ(state_->Calls("param 1 80"), 1) << "100 % of the configured volume at first";
  EXPECT_EQ(state_->Calls("param 1 79"), 2)
      << "then 99 % of the configured 80, also for an empty or a null text";

  EXPECT_EQ(RunScript(test, 10, "tts|1|Dwa\ntts|3\ntts|8\n"), "tts|1|Dwa -> 1\ntts|3 -> 0\ntts|8 -> 0\n");
  ASSERT_TRUE(EngineStarts());
  EXPECT_EQ(RunScript(test, 10, "tts|3\ntts|8\n"), "tts|3 -> 1\ntts|8 -> 1\n");

  EXPECT_TRUE(Manager().ToggleMute(10));
  EXPECT_EQ(Str(Settings("B_test.so"), u"mute"), "1");
  EXPECT_EQ(RunScript(test, 10, "tts|1|Cicho\n"), "tts|1|Cicho -> 1\n") << "muted: nothing is spoken";
  EXPECT_EQ(Texts().size(), 2u);
  EXPECT_FALSE(Manager().ToggleMute(10));
  EXPECT_FALSE(Manager().ToggleMute(99));

  speech_.Take();
  EXPECT_EQ(RunScript(test, 10, "tts|1|X\ntts|2\ntts|3\n"), "tts|1|X -> 0\ntts|2 -> 0\ntts|3 -> 0\n")
      << "no speaking thread";
}

// The speaking thread's owner ends it while a plug-in speaks through the
// host on the plug-in's own thread, call after call: a call under way keeps
// the thread until it returns, the calls after find none, and the thread
// object goes with the last call that held it.
TEST_F(PluginManagerTest, TheSpeakingThreadEndsUnderAPluginSpeakingThroughTheHost) {
  PluginProbe& test = Add("testplugin", "B_test.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  constexpr int kCalls = 2000;
  std::string script;
  for (int i = 0; i < kCalls; ++i) script += "tts|1|Zdanie.\ntts|3\n";
  const size_t before = test.Log().size();
  test.Script(script);
  ASSERT_TRUE(Manager().PostToPlugin(10, 20, 0));
  ASSERT_TRUE(WaitLog(test, "tts|1|Zdanie. -> 1"));
  const std::weak_ptr<CVTTSThread> watched = thread_;
  speech_.Take();  // out of the others' reach, as the main dialog does first
  EXPECT_TRUE(thread_->Quit(5000));
  thread_.reset();
  ASSERT_TRUE(WaitLog(test, "script done"));
  // Every call answered: spoken (1) while the thread was there, nothing (0) after.
  std::istringstream lines(test.Log().substr(before));
  std::string line;
  int spoken = 0, answered = 0;
  bool ended = false;
  while (std::getline(lines, line)) {
    if (line.rfind("tts|1|Zdanie. -> ", 0) != 0) continue;
    ++answered;
    const bool one = line == "tts|1|Zdanie. -> 1";
    EXPECT_TRUE(one || line == "tts|1|Zdanie. -> 0") << line;
    EXPECT_FALSE(one && ended) << "spoken after the thread had ended";
    ended = ended || !one;
    spoken += one;
  }
  EXPECT_EQ(answered, kCalls);
  EXPECT_GT(spoken, 0);
  EXPECT_LT(spoken, kCalls) << "the thread ended while the plug-in was still speaking";
  EXPECT_TRUE(watched.expired()) << "the thread object outlived every call";
}

// A plug-in's stop with a real voice writing to a file in real time, as a
// listener would hear it (so that the speech is still going when the test
// looks, however slowly the test itself runs): the speech ends (the file
// grows no more) and the host says at once that nothing is spoken, so a
// plug-in that waits for the end of its speech is not kept waiting. A
// plug-in's text begins with a paragraph pause, and its sentences are handed
// to the voice one at a time by the feed timer (held here: the fixture's
// clock stands still). The stop comes in that pause (the file grows, the
// voice has not begun), while a sentence is heard, and between two
// sentences (the first one done, the next not yet handed over).
TEST_F(PluginManagerTest, AStopFromAPlugInEndsARealVoiceAndItsSpeaking) {
  const std::string wav = dir_ / "heard.wav";
  VoiceRegistry registry(MakeVoiceEngines(std::string(LECTAVO_STAGE) + "/voices", "paced-file:" + wav));
  const auto real = std::make_shared<CVTTSThread>(registry);
  real->SetStartParameters(nullptr, 0, 100, 0);
  ASSERT_TRUE(real->Start());
  speech_.Set(real);
  // The host ends before this speaking thread does, however the test ends.
  struct AtEnd {
    std::function<void()> run;
    ~AtEnd() { run(); }
  } hostEndsFirst{[this] {
    if (manager_) manager_->UnloadAll();
    manager_.reset();
    speech_.Take();
  }};
  PluginProbe& test = Add("testplugin", "B_test.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  const auto wavSize = [&] {
    return std::filesystem::exists(wav) ? plat::test::ReadFileBytes(wav).size() : 0;
  };
  const auto until = [](const std::function<bool()>& done, std::chrono::milliseconds within) {
    for (auto end = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < end;) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  };
  // True once the file has not grown for `still` (within an event's deadline).
  const auto settles = [&](std::chrono::milliseconds still) {
    size_t last = wavSize();
    return until(
        [&] {
          std::this_thread::sleep_for(still);
          const size_t now = wavSize();
          const bool same = now == last;
          last = now;
          return same;
        },
        plat::test::kEventDeadline);
  };
  // A sentence whose audio takes far longer than the test waits.
  std::string longSentence = "Ala ma kota";
  for (int i = 0; i < 40; ++i) longSentence += ", a kot ma Ale i bardzo dlugi ogon";
  longSentence += ".";
  enum class When { kInThePause, kWhileHeard, kBetweenSentences };
  const struct Case {
    const char* name;
    When when;
    std::string text;
  } cases[] = {
      {"in the pause before the voice", When::kInThePause, longSentence},
      {"while the voice is heard", When::kWhileHeard, longSentence},
      {"between two sentences", When::kBetweenSentences, "Ala ma kota. " + longSentence},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = wavSize();
    EXPECT_EQ(RunScript(test, 10, "tts|1|" + c.text + "\n"), "tts|1|" + c.text + " -> 1\n");
    if (c.when == When::kInThePause) {
      ASSERT_TRUE(until([&] { return wavSize() > before; }, plat::test::kEventDeadline)) << "nothing written";
    } else {
      ASSERT_TRUE(until([&] { return real->IsSpeaking(); }, plat::test::kEventDeadline)) << "no speech heard";
      if (c.when == When::kWhileHeard) {
        const size_t speaking = wavSize();
        ASSERT_TRUE(until([&] { return wavSize() > speaking + 8000; }, plat::test::kEventDeadline));
      } else {
        // The first sentence is done once the file has stopped growing.
        ASSERT_TRUE(settles(std::chrono::milliseconds(500)));
      }
      EXPECT_EQ(RunScript(test, 10, "tts|3\n"), "tts|3 -> 1\n");
    }
    EXPECT_EQ(RunScript(test, 10, "tts|2\n"), "tts|2 -> 1\n");
    EXPECT_TRUE(until([&] { return !real->IsSpeaking() && !real->HasSpeech(); }, plat::test::kEventDeadline))
        << "still speaking after the stop";
    EXPECT_EQ(RunScript(test, 10, "tts|3\n"), "tts|3 -> 0\n");
    // A chunk heard just before the stop may still reach the file as the
    // stop is reported; once the file has held still for a moment, nothing
    // more may come.
    EXPECT_TRUE(settles(std::chrono::milliseconds(150))) << "the file kept growing after the stop";
    const size_t stopped = wavSize();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(wavSize(), stopped) << "the voice went on after the stop";
  }
}

TEST_F(PluginManagerTest, SettingsAndOtherCommandsTable) {
  PluginProbe& test = Add("testplugin", "B_test.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  EXPECT_EQ(RunScript(test, 10,
                      "set-int|count|5\nget-int|count\nget-int|missing\nget-int|missing|-\nset-int|-|5\n"
                      "set-int|count|-\nset-int||3\n"
                      "set-float|ratio|1.5\nget-float|ratio\n"
                      "set-str|name|Zażółć\nget-str-size|name\nget-str|name\nset-str|empty|\n"
                      "get-str-size|empty\nget-str-size|missing\n"
                      "remove|count\nremove|count\n"
                      "lang\ncmd|17\ncmd|19\ncmd|99\ntimer|-|-\nquiet|-\n"
                      "popup|-\npopup|\npopup|<TITLE text=\"x\" />\nclose|-\nclose|\nclose|check\n"),
            "set-int|count|5 -> 4\nget-int|count -> 4 value 5\nget-int|missing -> 0 value -12345\n"
            "get-int|missing|- -> 4\nset-int|-|5 -> 0\nset-int|count|- -> 0\nset-int||3 -> 0\n"
            "set-float|ratio|1.5 -> 4\nget-float|ratio -> 4 value 1.50\n"
            "set-str|name|Zażółć -> 7\nget-str-size|name -> 7\nget-str|name -> 7 value Zażółć\n"
            "set-str|empty| -> 1\nget-str-size|empty -> 1\nget-str-size|missing -> 0\n"
            "remove|count -> 1\nremove|count -> 0\n"
            "lang -> 1045\ncmd|17 -> 0\ncmd|19 -> 0\ncmd|99 -> 0\ntimer|-|- -> 0\nquiet|- -> 0\n"
            "popup|- -> 0\npopup| -> 0\npopup|<TITLE text=\"x\" /> -> 1\n"
            "close|- -> 0\nclose| -> 0\nclose|check -> 1\n");
  // A plug-in's closing of its named popups reaches the main window with the plug-in's id.
  EXPECT_EQ(popups_,
            (std::vector<std::string>{"<PLUGIN id=\"10\" /><TITLE text=\"x\" />", "close 10 check"}));
  const std::string saved = plat::test::ReadFileBytes(dir_ / "LectavoCfg.xml");
  EXPECT_NE(saved.find("name=\"Zażółć\""), std::string::npos) << "settings commands save the configuration:\n"
                                                              << saved;
  EXPECT_NE(saved.find("ratio=\"1.500000\""), std::string::npos);

  PluginProbe& ansi = Add("testplugin_ansi", "C_ansi.so");
  ASSERT_TRUE(Manager().Rescan());
  ASSERT_TRUE(WaitLog(ansi, "init reg 3 -> 1"));
  EXPECT_EQ(
      RunScript(ansi, 11,
                "set-str|słowo|Gęś\nget-str|słowo\nget-str-size|słowo\nset-str|pusty|\nget-str|pusty\n"),
      "set-str|słowo|Gęś -> 4\nget-str|słowo -> 4 value Gęś\nget-str-size|słowo -> 4\n"
      "set-str|pusty| -> 1\nget-str|pusty -> 1 value \n");

  // An ANSI read while another thread of the plug-in changes the value gets
  // one whole value or the other, never a piece of one sized for the other,
  // and never more than the buffer its size query gave.
  PluginCommandA command = ansi.HostCommandA();
  ASSERT_NE(command, nullptr);
  const std::string shortValue = "k", longValue(3000, 'w');
  std::atomic<bool> done{false};
  // Several writers, so that one of them is waiting for the host's lock
  // whenever the reader lets it go. Each rests a moment after its write: the
  // lock is not fair, and on an idle machine writers that take it back at once
  // kept the reader out for minutes.
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      for (int i = w; !done.load(); ++i) {
        std::string key = "zmienna", value = i % 2 ? longValue : shortValue;
        command(11, PLUGIN_CMD_SET_STRING, key.data(), value.data());
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  std::set<std::string> seen;
  int overrun = 0;
  // A busy machine may change the value between every query and its read:
  // the reads go on until one has read a value whole, for a while at most.
  const auto deadline = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
  for (int i = 0; i < 3000 || (seen.empty() && std::chrono::steady_clock::now() < deadline); ++i) {
    std::string key = "zmienna";
    const int size = command(11, PLUGIN_CMD_GET_STRING, key.data(), nullptr);
    if (size <= 0) continue;
    std::string buffer = std::string(size_t(size), 'X') + std::string(16, 'G');
    const int read = command(11, PLUGIN_CMD_GET_STRING, key.data(), buffer.data());
    overrun += buffer.compare(size_t(size), 16, std::string(16, 'G')) != 0;
    if (read > 0 && read <= size) seen.insert(buffer.c_str());
  }
  done.store(true);
  for (auto& t : writers) t.join();
  EXPECT_EQ(overrun, 0) << "the host wrote past the size it answered";
  EXPECT_FALSE(seen.empty());
  for (const std::string& value : seen)
    EXPECT_TRUE(value == shortValue || value == longValue) << "read " << value.size() << " characters";

  // Without its "plugins" child a plug-in's commands do nothing.
  config_.GetRoot().GetElement(u"plugins", false).Clear();
  EXPECT_EQ(RunScript(test, 10, "set-int|a|1\nlang\n"), "set-int|a|1 -> 0\nlang -> 0\n");
}

// A plug-in reads a text into the buffer its size query gave, in both
// character sets: a text that grew in between is cut to that buffer (the
// answer, larger than the buffer, tells the plug-in to ask again) and what
// follows the buffer stays as it was; a text that shrank is read whole; an
// empty text is read as empty; a buffer given without asking first gets
// nothing written.
TEST_F(PluginManagerTest, HostileTextReadsNeverWritePastTheAskedSize) {
  PluginProbe& wide = Add("testplugin", "B_test.so");
  PluginProbe& ansi = Add("testplugin_ansi", "C_ansi.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  for (const auto& [probe, id] : {std::pair{&wide, 10}, std::pair{&ansi, 11}}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(WaitLog(*probe, "init reg 3 -> 1"));
    EXPECT_EQ(RunScript(*probe, id,
                        "set-str|name|abc\nget-str-grown|name|uvwxyz12345\nget-str-grown|name|xy\n"
                        "set-str|empty|\nget-str|empty\nget-str-grown|empty|q\nget-str-unasked|name\n"),
              "set-str|name|abc -> 4\nget-str-grown|name|uvwxyz12345 -> 12 value uvw guard kept\n"
              "get-str-grown|name|xy -> 3 value xy guard kept\n"
              "set-str|empty| -> 1\nget-str|empty -> 1 value \nget-str-grown|empty|q -> 2 value  guard kept\n"
              "get-str-unasked|name -> 3 value XXX guard kept\n");
  }
}

// The plug-ins' reader of a text setting over the host: a text that grows
// between its size query and its read is asked for again and read whole; one
// that grows every time is read as missing; an empty one is read as empty.
TEST_F(PluginManagerTest, APluginReadsAGrowingTextWholeOverTheHost) {
  PluginProbe& wide = Add("testplugin", "B_test.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(wide, "init reg 3 -> 1"));
  PluginCommandW command = wide.HostCommandW();
  ASSERT_NE(command, nullptr);
  std::u16string key = u"kanał", empty = u"pusty";
  auto set = [&](std::u16string& name, std::u16string value) {
    return command(10, PLUGIN_CMD_SET_STRING, name.data(), value.data());
  };
  ASSERT_EQ(set(empty, u""), 1);
  // Another thread of the plug-in lengthens the text after each size query,
  // `growths` times.
  int growths = 0;
  std::u16string value = u"krótki";
  auto growing = [&](int code, void* a, void* b) {
    const int answer = command(10, code, a, b);
    if (code == PLUGIN_CMD_GET_STRING && !b && growths > 0) {
      --growths;
      value += u" i dłuższy";
      set(key, value);
    }
    return answer;
  };
  ASSERT_GT(set(key, value), 0);
  growths = 2;
  std::u16string read;
  ASSERT_TRUE(ReadPluginText(growing, key.c_str(), &read));
  EXPECT_EQ(read, value);
  EXPECT_EQ(growths, 0);
  growths = kPluginTextAttempts;
  EXPECT_FALSE(ReadPluginText(growing, key.c_str(), &read)) << "a text growing every time is not read";
  read = u"x";
  EXPECT_TRUE(ReadPluginText(growing, empty.c_str(), &read));
  EXPECT_EQ(read, u"");
  EXPECT_FALSE(ReadPluginText(growing, u"brak", &read));
}

TEST_F(PluginManagerTest, TimersTickOnThePluginThreadAndStopWhenCancelled) {
  PluginProbe& test = Add("testplugin", "B_test.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  EXPECT_EQ(RunScript(test, 10, "timer|500|30\ntimer|501|0\n"), "timer|500|30 -> 1\ntimer|501|0 -> 1\n");
  for (int tick = 1; tick <= 3; ++tick) {
    clock_->Advance(30);
    ASSERT_TRUE(WaitLog(test, "tick 500 " + std::to_string(tick)));
  }
  // Armed from another thread, it still ticks on the plug-in's thread.
  int timer = 502, ms = 10;
  EXPECT_EQ(Manager().PluginCommand(10, PLUGIN_CMD_TIMER, &timer, &ms), 1);
  EXPECT_EQ(RunScript(test, 10, "timer|500|-\n"), "timer|500|- -> 1\n");
  clock_->Advance(40);
  ASSERT_TRUE(WaitLog(test, "tick 502"));
  EXPECT_EQ(test.Log().find("tick 501"), std::string::npos) << "armed with 0 ms: cancelled, not armed";
  EXPECT_EQ(test.Log().find("tick 500 5"), std::string::npos);
}

TEST_F(PluginManagerTest, QuietModeCountsPluginsNotRequests) {
  PluginProbe& test = Add("testplugin", "B_test.so");
  PluginProbe& ansi = Add("testplugin_ansi", "C_ansi.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  ASSERT_TRUE(WaitLog(ansi, "init reg 3 -> 1"));
  EXPECT_EQ(RunScript(test, 10, "quiet|1\nquiet|1\n"), "quiet|1 -> 1\nquiet|1 -> 1\n");
  EXPECT_EQ(Manager().QuietCount(), 1) << "entering twice counts once";
  EXPECT_TRUE(Manager().IsMuted(10));
  EXPECT_TRUE(Manager().IsMuted(11));
  RunScript(ansi, 11, "quiet|1\n");
  RunScript(test, 10, "quiet|0\n");
  EXPECT_TRUE(Manager().IsMuted(10)) << "the other plug-in is still quiet";
  RunScript(ansi, 11, "quiet|5\n");
  EXPECT_FALSE(Manager().IsMuted(10));
  EXPECT_EQ(messages_, (std::vector<std::string>{"1119 1 0", "1119 0 0"}));

  RunScript(test, 10, "quiet|1\n");
  ASSERT_TRUE(Manager().SetLoaded(10, false));
  EXPECT_EQ(Manager().QuietCount(), 0) << "disabling the only quiet plug-in ends quiet mode";
  EXPECT_FALSE(Manager().IsMuted(11));
  EXPECT_EQ(messages_.back(), "1119 0 0");
}

TEST_F(PluginManagerTest, EventsWindowsAndBlockingTable) {
  PluginProbe& test = Add("testplugin", "B_test.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  EXPECT_TRUE(Manager().PostToPlugin(10, 11, 0));
  ASSERT_TRUE(WaitLog(test, "event 11 id 10 hidden\npopup -> 1"));
  EXPECT_EQ(popups_.back(),
            "<PLUGIN id=\"10\" /><TITLE text=\"Test\" /><CONTENT text=\"A popup of the test plug-in\" />");
  EXPECT_TRUE(Manager().PostToPlugin(10, PLUGIN_CONFIG, 4242));
  ASSERT_TRUE(WaitLog(test, "event 3 id 10 param 4242"));
  EXPECT_TRUE(Manager().PostToPlugin(10, 10, 0));
  ASSERT_TRUE(WaitLog(test, "say -> 1"));
  EXPECT_FALSE(Manager().PostToPlugin(99, 10, 0));

  const plat::HWND hidden = Manager().HiddenWindow(10);
  ASSERT_NE(hidden, nullptr);
  plat::SendMessage(hidden, plat::WM_ENABLE, 0, 0);
  EXPECT_EQ(Manager().CountBlocked(), 1);
  plat::SendMessage(hidden, plat::WM_ENABLE, 1, 0);
  EXPECT_EQ(Manager().CountBlocked(), 0);
  ASSERT_TRUE(WaitUntil([this] {
    plat::PumpWaitingMessages();
    return messages_.size() == 2;
  }));
  EXPECT_EQ(messages_, (std::vector<std::string>{"1025 1 10", "1025 0 0"}));
}

TEST_F(PluginManagerTest, DisableEnableAndRescan) {
  PluginProbe& test = Add("testplugin", "B_test.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  ASSERT_TRUE(Manager().SetLoaded(10, false));
  EXPECT_NE(test.Log().find("event 0 id 10"), std::string::npos);
  EXPECT_EQ(Manager().RunningState(10), -1);
  EXPECT_EQ(Entry(10).GetChildCount(), 0) << "its actions are gone";
  EXPECT_EQ(Str(Entry(10), u"config"), "0");
  EXPECT_EQ(Str(Settings("B_test.so"), u"loaded"), "0");
  ASSERT_TRUE(Manager().SetLoaded(10, true));
  ASSERT_TRUE(WaitLog(
      test,
      "event 0 id 10 hidden\nevent 4 id 10 hidden\ninit reg 10 -> 1\ninit reg 11 -> 1\ninit reg 3 -> 1"));
  EXPECT_EQ(Str(Settings("B_test.so"), u"loaded"), "1");
  EXPECT_FALSE(Manager().SetLoaded(42, true));

  // A new module, one that differs only in case from a known one, one gone.
  PluginProbe& ansi = Add("testplugin_ansi", "C_ansi.so");
  ASSERT_EQ(0, symlink((program_ + "/plugins/B_test.so").c_str(), (program_ + "/plugins/b_TEST.SO").c_str()));
  ASSERT_TRUE(Manager().Rescan());
  ASSERT_TRUE(WaitLog(ansi, "init reg 3 -> 1"));
  EXPECT_EQ(Manager().PluginIds(), (std::vector<int>{10, 11}));
  std::filesystem::remove(program_ + "/plugins/B_test.so");
  std::filesystem::remove(program_ + "/plugins/b_TEST.SO");
  const int before = changes_;
  ASSERT_TRUE(Manager().Rescan());
  EXPECT_EQ(Manager().PluginIds(), (std::vector<int>{11}));
  EXPECT_FALSE(Entry(10).IsValid()) << "its menu entry went with it";
  EXPECT_NE(test.Log().rfind("event 0 id 10"), test.Log().find("event 0 id 10")) << "stopped again";
  EXPECT_GT(changes_, before);
  EXPECT_EQ(RunScript(ansi, 11, "lang\n"), "lang -> 1045\n");
}

// The slow-plug-in tests below stay apart: each meets the closing dialog its own way (shown and
// ticked to its end, answered at once and never due, not shown at shutdown) and checks other outcomes.
TEST_F(PluginManagerTest, APluginThatHangsIsWaitedForThenLeftRunningAndNeverUnloaded) {
  PluginProbe& hang = Add("testplugin_hang", "H_hang.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(hang, "init reg 3 -> 1"));
  std::vector<std::string> seen;
  int ticks = 0;
  Manager().SetClosingDialog([&](CClosingPluginsModel& model) {
    model.Open();
    for (const std::u16string& n : model.Names()) seen.push_back(plat::U16ToUtf8(n));
    seen.push_back(plat::U16ToUtf8(model.SecondsText()));
    while (!model.Tick()) ++ticks;
    seen.push_back(plat::U16ToUtf8(model.SecondsText()));
  });
  ASSERT_TRUE(Manager().SetLoaded(10, false));
  EXPECT_EQ(seen, (std::vector<std::string>{"Test plug-in", "20 seconds left", "0 seconds left"}));
  EXPECT_EQ(ticks, 19);
  EXPECT_TRUE(Manager().IsHung(10));
  EXPECT_EQ(Manager().RunningState(10), -1);
  EXPECT_EQ(Manager().PluginCommand(10, PLUGIN_CMD_GET_LANGUAGE, nullptr, nullptr), 1045)
      << "the host still answers the plug-in while its thread runs";
  hang.Release();  // the module stayed mapped: its thread can finish
  // Its last write to the module's log, which the program's exit frees.
  ASSERT_TRUE(WaitLog(hang, "released"));
}

TEST_F(PluginManagerTest, APluginEndingWithinAMomentIsNotLeftHungByADialogClosedAtOnce) {
  PluginProbe& hang = Add("testplugin_hang", "H_hang.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(hang, "init reg 3 -> 1"));
  int shown = 0;
  Manager().SetClosingDialog([&](CClosingPluginsModel&) { ++shown; });  // answered at once
  // The grace period outlasts the moment however busy the machine.
  Manager().SetClosingGraceMs(plat::test::kEventDeadlineMs);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    hang.Release();
  });
  ASSERT_TRUE(Manager().SetLoaded(10, false));
  releaser.join();
  EXPECT_EQ(shown, 0) << "it ended before the dialog was due";
  EXPECT_FALSE(Manager().IsHung(10));
  EXPECT_EQ(Manager().RunningState(10), -1) << "unloaded";
}

TEST_F(PluginManagerTest, ShutdownWaitsHeadlessForASlowPluginThenUnloadsTheRest) {
  PluginProbe& hang = Add("testplugin_hang", "H_hang.so");
  PluginProbe& test = Add("testplugin", "B_test.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(hang, "init reg 3 -> 1"));
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  // The grace period and the closing dialog's wait are made to outlast an
  // event's deadline: the shutdown ends before that only because the wait
  // ends when nothing runs any more.
  Manager().SetClosingGraceMs(3 * plat::test::kEventDeadlineMs);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    hang.Release();
  });
  const auto start = std::chrono::steady_clock::now();
  Manager().UnloadAll();
  releaser.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, plat::test::kEventDeadline)
      << "the wait ends when nothing runs";
  EXPECT_TRUE(Manager().PluginIds().empty());
  EXPECT_NE(test.Log().find("event 0 id 10"), std::string::npos);
}

// A rescan that finds the module of a running plug-in gone stops it while
// it is still listed: a slow one gets the grace period (this thread serving
// it) and then the closing dialog, which waits for it alone; only then is it
// taken from the list. One that never ends is left running, never unloaded.
TEST_F(PluginManagerTest, ARescanStopsAVanishedSlowPluginWithGraceAndTheClosingDialog) {
  struct Case {
    const char* name;
    int releaseAfterMs;  // -1: only after the rescan
    bool dialog;
  } cases[] = {
      {"ends within the grace period", 600, false},
      {"does not end", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = program_ + "/plugins/H_hang.so";
    std::filesystem::remove(link);
    memory_.Create(u"memory");  // as at a start of the reader
    PluginProbe& hang = Add("testplugin_hang", "H_hang.so");
    PluginProbe& stays = Add("testplugin_ansi", "C_ansi.so");
    const size_t logStart = hang.Log().size();
    ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
    const int hangId = Manager().FindPluginIdByFile(u"H_hang.so");
    const int staysId = Manager().FindPluginIdByFile(u"C_ansi.so");
    ASSERT_TRUE(WaitLog(hang, "init reg 3 -> 1"));
    ASSERT_TRUE(WaitLog(stays, "init reg 3 -> 1"));
    std::vector<std::string> seen;
    Manager().SetClosingDialog([&](CClosingPluginsModel& model) {
      model.Open();
      for (const std::u16string& n : model.Names()) seen.push_back(plat::U16ToUtf8(n));
      while (!model.Tick()) {
      }
      seen.push_back(plat::U16ToUtf8(model.SecondsText()));
    });
    std::filesystem::remove(link);
    // The one that ends gets a grace period that outlasts its moment however
    // busy the machine; the one that does not, the usual one.
    Manager().SetClosingGraceMs(c.dialog ? kClosingGraceMs : unsigned(plat::test::kEventDeadlineMs));
    std::thread releaser;
    if (c.releaseAfterMs >= 0)
      releaser = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.releaseAfterMs));
        hang.Release();
      });
    const bool rescanned = Manager().Rescan();
    const bool ended = hang.Log().find("released", logStart) != std::string::npos;
    if (releaser.joinable()) releaser.join();
    ASSERT_TRUE(rescanned);
    EXPECT_EQ(ended, !c.dialog) << "waited for while this thread served it";
    EXPECT_EQ(seen, c.dialog ? (std::vector<std::string>{"Test plug-in", "0 seconds left"})
                             : std::vector<std::string>{})
        << "the dialog waits for the vanished plug-in alone";
    EXPECT_EQ(Manager().PluginIds(), (std::vector<int>{staysId}));
    EXPECT_FALSE(Entry(hangId).IsValid());
    EXPECT_EQ(Manager().RunningState(staysId), 1) << "the other plug-in runs on";
    if (c.dialog) {
      hang.Release();  // its module stayed mapped: the thread can finish
      EXPECT_TRUE(
          plat::test::Until([&] { return hang.Log().find("released", logStart) != std::string::npos; }));
    }
    Manager().UnloadAll();
    manager_.reset();
    probes_.clear();
    std::filesystem::remove(program_ + "/plugins/C_ansi.so");
  }
}

// Turning a slow plug-in off waits for it, serving this thread, and what
// runs meanwhile may take the plug-in away: here the closing dialog's loop
// runs a rescan that finds its module gone. The rescan stops it (waiting for
// it in turn) and takes it from the list; the waiting change then finds it
// gone and leaves it so, on the plug-in object it held all along.
TEST_F(PluginManagerTest, HostileRescanTakesAwayAPluginThatIsBeingTurnedOff) {
  PluginProbe& hang = Add("testplugin_hang", "H_hang.so");
  PluginProbe& stays = Add("testplugin", "B_test.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  const int hangId = Manager().FindPluginIdByFile(u"H_hang.so");
  const int staysId = Manager().FindPluginIdByFile(u"B_test.so");
  ASSERT_TRUE(WaitLog(hang, "init reg 3 -> 1"));
  ASSERT_TRUE(WaitLog(stays, "init reg 3 -> 1"));
  Manager().SetClosingGraceMs(50);
  int dialogs = 0;
  bool rescanned = false;
  Manager().SetClosingDialog([&](CClosingPluginsModel&) {
    ++dialogs;
    if (rescanned) return;  // the rescan's own wait: closed at once
    rescanned = true;
    std::filesystem::remove(program_ + "/plugins/H_hang.so");
    EXPECT_TRUE(Manager().Rescan());
  });
  EXPECT_TRUE(Manager().SetLoaded(hangId, false));
  EXPECT_TRUE(rescanned);
  EXPECT_EQ(dialogs, 2) << "the change and the rescan each waited for it";
  EXPECT_EQ(Manager().PluginIds(), (std::vector<int>{staysId}));
  EXPECT_FALSE(Entry(hangId).IsValid()) << "no menu entry comes back for it";
  EXPECT_EQ(Manager().RunningState(staysId), 1);
  hang.Release();  // its module stayed mapped: the thread can finish
  ASSERT_TRUE(WaitLog(hang, "released"));
}

// Plug-ins call back while the interface thread rescans: one whose module
// vanished calls back from its end (a popup, quiet mode, an action), another
// runs a script of callbacks all through the rescan. Nothing deadlocks, the
// host answers, and quiet mode ends with the plug-in that entered it.
TEST_F(PluginManagerTest, PluginsCallingBackDuringARescanDoNotDeadlock) {
  PluginProbe& leaving = Add("testplugin", "B_test.so");
  PluginProbe& busy = Add("testplugin_ansi", "C_ansi.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(leaving, "init reg 3 -> 1"));
  ASSERT_TRUE(WaitLog(busy, "init reg 3 -> 1"));
  leaving.ScriptAtEnd("quiet|1\npopup|<TITLE text=\"Bye\" />\nreg|12|Late|-1|0|0|0\nlang\n");
  std::string script;
  for (int i = 0; i < 50; ++i) script += "lang\nlang\nlang\nlang\nreg|30|Busy|-1|0|0|0\nreg|30|-|-1|0|0|0\n";
  busy.Script(script);
  ASSERT_TRUE(Manager().PostToPlugin(11, 20, 0));
  std::filesystem::remove(program_ + "/plugins/B_test.so");
  // A rescan that has not returned within the deadline is a deadlock.
  std::atomic<bool> returned{false};
  std::thread watchdog([&] {
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (!returned && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!returned) {
      std::fprintf(stderr, "the rescan deadlocked\n");
      std::abort();
    }
  });
  const bool rescanned = Manager().Rescan();
  returned = true;
  watchdog.join();
  ASSERT_TRUE(rescanned);
  const std::string log = leaving.Log();
  EXPECT_NE(
      log.find("quiet|1 -> 1\npopup|<TITLE text=\"Bye\" /> -> 1\nreg|12|Late|-1|0|0|0 -> 0\nlang -> 1045\n"),
      std::string::npos)
      << log;
  EXPECT_EQ(popups_, (std::vector<std::string>{"<PLUGIN id=\"10\" /><TITLE text=\"Bye\" />"}));
  EXPECT_EQ(Manager().PluginIds(), (std::vector<int>{11}));
  EXPECT_EQ(Manager().QuietCount(), 0) << "the vanished plug-in's quiet mode ended with it";
  EXPECT_FALSE(Manager().IsMuted(11));
  EXPECT_EQ(messages_, (std::vector<std::string>{"1119 1 0", "1119 0 0"}));
  ASSERT_TRUE(WaitLog(busy, "script done"));
  const std::string busyLog = busy.Log();
  size_t count = 0;
  for (size_t at = busyLog.find("reg|30|Busy|-1|0|0|0 -> 1"); at != std::string::npos;
       at = busyLog.find("reg|30|Busy|-1|0|0|0 -> 1", at + 1))
    ++count;
  EXPECT_EQ(count, 50u) << "every callback of the other plug-in was answered";
}

TEST(PluginNames, SplitTable) {
  struct Case {
    const char16_t* name;
    const char* category;
    const char* caption;
    const char* display;
  } cases[] = {{u"#integration#&Desktop", "integration", "&Desktop", "Desktop"},
               {u"&Mail && news", "", "&Mail && news", "Mail  news"},
               {u"#one#", "one", "", ""},
               {u"#only one", "", "#only one", "#only one"}};
  for (const Case& c : cases) {
    const PluginName n = SplitPluginName(c.name);
    EXPECT_EQ(plat::U16ToUtf8(n.category), c.category);
    EXPECT_EQ(plat::U16ToUtf8(n.menuCaption), c.caption);
    EXPECT_EQ(plat::U16ToUtf8(n.displayName), c.display);
  }
}

}  // namespace
