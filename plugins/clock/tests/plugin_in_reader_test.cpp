// The clock plug-in in the staged reader, run as a real process with its
// own settings folder: the reader told to end (SIGTERM) while the plug-in
// imports a large calendar ends cleanly without waiting for the import.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/testing/local_https.h"
#include "platform/testing/timing.h"
#include "plugins/clock/tests/clock_test_support.h"
#include "reader/app/tests/reader_process.h"

namespace {

class ClockInReaderTest : public ReaderProcessTest {
 protected:
  void SetUp() override {
    ReaderProcessTest::SetUp();
    fs::create_directories(fs::path(ConfigPath()).parent_path());
    // The staged plug-ins load as at a first start; the speech goes to a file.
    WriteFileBytes(ConfigPath(),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<LECTAVO>\n  <home autostart=\"0\" />\n"
                   "  <synth />\n</LECTAVO>\n");
    extraEnv_.push_back({"LECTAVO_AUDIO", "file:" + std::string(home_ / "speech.wav")});
  }
  std::string TaskFile() const { return home_ / "config/Lectavo/tasklist.xml"; }
};

// The calendar is asked for at the start; the reader is told to end while
// it comes in slowly (20 pieces 5 s apart: a reader that waited for them
// would not end within an event's deadline), and again while the whole of
// it, just arrived, is read. Each time the reader ends with status 0 and no
// sanitizer's report, and the import left no half list behind.
TEST_F(ClockInReaderTest, SigtermDuringTheImportOfALargeCalendarEndsTheReaderWithoutWaitingForIt) {
  plat::test::LocalHttpsServer server(home_ / "http", true);
  server.Put("/large.ics", clocktest::LargeCalendar(100000));
  const struct {
    const char* what;
    std::string path;  // where the calendar is asked for
    // The time between the request and SIGTERM. A download takes a hundred
    // seconds from the request on; the whole calendar, sent at once, has come
    // some time after it and is read then (the time is the point).
    int afterAskedMs;
  } moments[] = {
      {"while it downloads", "/trickle/5000/large.ics", 0},
      {"while it is read", "/large.ics", 300},
  };
  int round = 0;
  for (const auto& m : moments) {
    SCOPED_TRACE(m.what);
    const std::string log = "reader" + std::to_string(round++) + ".log";
    WriteFileBytes(TaskFile(),
                   "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<TaskList><TaskCategory name=\"Large\" "
                   "active=\"1\" imported=\"2\" location=\"" +
                       server.Url(m.path) +
                       "\" updateCyclic=\"1\" updateInterval=\"3600\" color=\"255\"/></TaskList>\n");
    const size_t asked = server.Requests().size();
    auto reader = Start({LECTAVO_PROGRAM, "-t", "-nosplash"}, log);
    ASSERT_TRUE(reader);
    const bool requested =
        plat::test::Until([&] { return server.Requests().find(m.path, asked) != std::string::npos; });
    ASSERT_TRUE(requested) << "the calendar was not asked for\n" << Log(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(m.afterAskedMs));
    const std::string before = ReadFileBytes(TaskFile());
    EXPECT_EQ(before.find("text=\"Event 99999\""), std::string::npos)
        << "the import had ended before the signal";
    ASSERT_EQ(kill(reader->pid(), SIGTERM), 0);
    const auto code = reader->Wait(plat::test::kEventDeadline);
    if (!code) reader->Kill();
    ASSERT_TRUE(code) << "the reader did not end after SIGTERM\n" << Log(log);
    EXPECT_EQ(*code, 0) << Log(log);
    const std::string text = Log(log);
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error", "pure virtual"})
      EXPECT_EQ(text.find(report), std::string::npos) << text;
    // The task list is whole: the category with all its events or none.
    const std::string after = ReadFileBytes(TaskFile());
    EXPECT_NE(after.find("name=\"Large\""), std::string::npos) << after.substr(0, 500);
    EXPECT_NE(after.find("</TaskList>"), std::string::npos);
    const bool first = after.find("text=\"Event 0\"") != std::string::npos;
    const bool last = after.find("text=\"Event 99999\"") != std::string::npos;
    EXPECT_EQ(first, last) << "a part of the calendar was kept";
  }
}

}  // namespace
