// The plug-in in the running reader (offscreen), a real process with its
// own settings folder and its speech in a WAV file: with the fake client
// playing a chat message and calls, and with this system's own back end,
// which has no client library.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/testing/timing.h"
#include "plugins/skype/speech_queue.h"
#include "reader/app/tests/reader_process.h"

namespace {

class CallumoInReaderTest : public ReaderProcessTest {
 protected:
  void SetUp() override {
    ReaderProcessTest::SetUp();
    fs::create_directories(fs::path(ConfigPath()).parent_path());
    WriteFileBytes(ConfigPath(),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<LECTAVO>\n  <home autostart=\"0\" />\n"
                   "  <synth />\n</LECTAVO>\n");
    extraEnv_.push_back({"LECTAVO_AUDIO", "file:" + Wav()});
    extraEnv_.push_back({"LECTAVO_LOG", "callumo"});
  }
  std::string Wav() const { return home_ / "speech.wav"; }

  // A program folder laid out as the staged installation, with `module` as
  // its only plug-in (the reader's program is copied: it finds its folder
  // from its own path).
  std::string ProgramWith(const std::string& module) {
    const fs::path program = home_ / "program";
    fs::create_directories(program / "plugins");
    for (const auto& entry : fs::directory_iterator(LECTAVO_STAGE)) {
      const std::string name = entry.path().filename().string();
      if (name == "plugins") continue;
      if (name == "Lectavo")
        fs::copy_file(entry.path(), program / name);
      else
        fs::create_symlink(entry.path(), program / name);
    }
    fs::create_symlink(module, program / "plugins/Callumo.so");
    return program / "Lectavo";
  }

  // Ends the reader with SIGTERM; its exit status.
  void End(plat::Process& reader, const std::string& log) {
    ASSERT_EQ(kill(reader.pid(), SIGTERM), 0);
    const auto code = reader.Wait(plat::test::kEventDeadline);
    if (!code) reader.Kill();
    ASSERT_TRUE(code) << "the reader did not end\n" << Log(log);
    EXPECT_EQ(*code, 0) << Log(log);
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error", "ThreadSanitizer"})
      EXPECT_EQ(Log(log).find(report), std::string::npos) << Log(log);
  }

  // The number of times `text` is in the log.
  size_t Count(const std::string& log, const std::string& text) {
    const std::string all = Log(log);
    size_t n = 0;
    for (size_t p = all.find(text); p != std::string::npos; p = all.find(text, p + 1)) ++n;
    return n;
  }
};

// A chat message is spoken by the reader's voice with its template, and a
// contact's status change after it (a finished transfer is not: its event
// is off by default); an incoming call puts the reader into quiet mode while
// it rings, the ringing is announced again on the repeat timer, and a call's
// end, a missed call, or the client closing during a call leaves quiet mode.
TEST_F(CallumoInReaderTest, AChatMessageAndCallsWithTheFakeClient) {
  const std::string script = home_ / "script.txt";
  // The client holds its events until the test lets them go: the message
  // once the reader runs, the first call once the message is heard, and
  // each call's next step once the reader has announced its ringing and
  // gone back into quiet mode after it (as a person answers or misses a call
  // after it rang), and the next call once the reader has left the last
  // one's quiet mode. A gate gives up only long after an event's deadline,
  // when the test is gone.
  const std::string goMessage = home_ / "go-message", goCall = home_ / "go-call",
                    goOlaAnswers = home_ / "go-ola-answers", goUla = home_ / "go-ula",
                    goUlaGone = home_ / "go-ula-gone", goEla = home_ / "go-ela",
                    goElaAnswers = home_ / "go-ela-answers";
  const auto until = [](const std::string& gate) {
    return "until " + std::to_string(3 * plat::test::kEventDeadlineMs) + " " + gate + "\n";
  };
  WriteFileBytes(script,
                 "user 1\n"
                 "connection 3\n" +
                     until(goMessage) +
                     "message 2 4 ala|Ala|Hello from the messenger\n"
                     "online 1 ola|Ola\n"
                     "transfer 8 Ola|notes.txt\n" +
                     until(goCall) + "call 4 7 ola|Ola\n" + until(goOlaAnswers) +
                     "call 5 7 ola|Ola\n"
                     "call 7 7 ola|Ola\n" +
                     until(goUla) + "call 4 9 ula|Ula\n" + until(goUlaGone) + "call 8 9 ula|Ula\n" +
                     until(goEla) + "call 4 8 ela|Ela\n" + until(goElaAnswers) +
                     "call 5 8 ela|Ela\n"
                     "close\n");
  extraEnv_.push_back({"CALLUMO_FAKE_SCRIPT", script});
  const std::string program = ProgramWith(CALLUMO_FAKE_MODULE);
  auto reader = Start({program, "-t", "-nosplash"}, "reader.log");
  ASSERT_TRUE(reader);
  ASSERT_TRUE(WaitFor("reader.log", "main dialog: running")) << Log("reader.log");
  WriteFileBytes(goMessage, "");
  ASSERT_TRUE(WaitFor("reader.log", "speak \"Ala says: Hello from the messenger\": 1")) << Log("reader.log");
  ASSERT_TRUE(WaitFor("reader.log", "speak \"Ola has changed status to online\": 1")) << Log("reader.log");
  // Both announcements are spoken into the file (it has stopped growing)
  // before the call begins; the message is heard there.
  std::uintmax_t written = 0;
  for (int still = 0, i = 0; still < 20 && i < 800; ++i) {
    std::error_code ec;
    const std::uintmax_t now = fs::file_size(Wav(), ec);
    still = !ec && now > 44 && now == written ? still + 1 : 0;
    written = ec ? 0 : now;
    std::this_thread::sleep_for(25ms);
  }
  WriteFileBytes(goCall, "");
  ASSERT_TRUE(WaitFor("reader.log", "quiet mode on: 1")) << Log("reader.log");
  const std::string heard = ReadFileBytes(Wav());
  EXPECT_GT(heard.size(), 44u + 2 * 16000u) << "a second of speech or more";
  // Quiet mode is entered as a call rings and again after each announcement
  // of its ringing, and left for each announcement and at each call's end.
  const auto times = [&](const char* what, size_t n) {
    return plat::test::Until([&] { return Count("reader.log", what) >= n; });
  };
  const char *on = "quiet mode on: 1", *off = "quiet mode off: 1";
  // The ringing, then its repeat ten seconds later; then Ola answers.
  ASSERT_TRUE(WaitFor("reader.log", off)) << Log("reader.log");
  ASSERT_TRUE(times("speak \"User Ola calling\": 1", 2)) << Log("reader.log");
  ASSERT_TRUE(times(on, 3)) << Log("reader.log");
  WriteFileBytes(goOlaAnswers, "");
  // Three more calls' worth of quiet mode: Ola's ends, Ula's is missed once
  // announced, and the client closes during Ela's, answered once announced;
  // quiet mode is left after that.
  ASSERT_TRUE(times(off, 3)) << "Ola's call did not end\n" << Log("reader.log");
  WriteFileBytes(goUla, "");
  ASSERT_TRUE(WaitFor("reader.log", "speak \"User Ula calling\": 1")) << Log("reader.log");
  ASSERT_TRUE(times(on, 5)) << Log("reader.log");
  WriteFileBytes(goUlaGone, "");
  ASSERT_TRUE(times(off, 5)) << "Ula's call was not missed\n" << Log("reader.log");
  WriteFileBytes(goEla, "");
  ASSERT_TRUE(WaitFor("reader.log", "speak \"User Ela calling\": 1")) << Log("reader.log");
  ASSERT_TRUE(times(on, 7)) << Log("reader.log");
  WriteFileBytes(goElaAnswers, "");
  auto leftAfterEla = [&] {
    const std::string all = Log("reader.log");
    const size_t ela = all.find("speak \"User Ela calling\"");
    const size_t on = all.rfind("quiet mode on"), off = all.rfind("quiet mode off");
    return off != std::string::npos && off > on && off > ela;
  };
  plat::test::Until(leftAfterEla);
  const std::string log = Log("reader.log");
  EXPECT_TRUE(leftAfterEla()) << "quiet mode was not left at the end\n" << log;
  EXPECT_EQ(Count("reader.log", "speak \"Ola has changed status to online\": 1"), 1u) << log;
  EXPECT_EQ(Count("reader.log", "speak \"User Ola calling\": 1"), 2u) << log;
  EXPECT_EQ(Count("reader.log", "speak \"User Ula calling\": 1"), 1u) << log;
  EXPECT_EQ(log.find("Exchanging file"), std::string::npos) << log;
  // Each call's end left quiet mode once (3), and each ringing announcement
  // was let through once (4).
  EXPECT_EQ(Count("reader.log", "quiet mode off: 1"), 7u) << log;
  End(*reader, "reader.log");
}

// With this system's back end: no client library, so nothing is spoken and
// quiet mode is never asked for; the settings reach the reader's store.
TEST_F(CallumoInReaderTest, TheSystemsBackEndHasNoLibraryAndDoesNothing) {
  auto reader = Start({LECTAVO_STAGE "/Lectavo", "-t", "-nosplash"}, "reader.log");
  ASSERT_TRUE(reader);
  // The plug-in's first try finds no library and tells the user; the
  // reconnect timer runs from then on.
  ASSERT_TRUE(WaitFor("reader.log", "the messenger is not available on this system")) << Log("reader.log");
  // A reconnect tick or more: still nothing to speak and no quiet mode.
  std::this_thread::sleep_for(std::chrono::milliseconds(callumo::kTimerReconnectMs) + 1000ms);
  End(*reader, "reader.log");
  const std::string log = Log("reader.log");
  EXPECT_EQ(log.find("callumo: speak"), std::string::npos) << log;
  EXPECT_EQ(log.find("callumo: quiet"), std::string::npos) << log;
  const std::string config = ReadFileBytes(ConfigPath());
  EXPECT_NE(config.find("read_msg_recv_format_en=\"%user says: %body\""), std::string::npos) << config;
  EXPECT_NE(config.find("start_skype=\"0\""), std::string::npos) << config;
}

}  // namespace
