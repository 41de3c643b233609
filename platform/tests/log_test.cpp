#include "platform/log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/testing/log_capture.h"
#include "platform/testing/scratch.h"

namespace {

TEST(Log, LevelsComponentsAndLongTextsReachTheSink) {
  plat::test::LogCapture log;
  std::string longText(3000, 'x');
  plat::LogError("voice", "cannot open %s", "vox.db");
  plat::LogWarning("conv", "%d pages", 3);
  plat::LogInfo("reader", "%s", longText.c_str());
  const std::vector<plat::test::LogCapture::Line> lines = log.Entries();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, plat::LogLevel::kError);
  EXPECT_EQ(lines[0].component, "voice");
  EXPECT_EQ(lines[0].text, "cannot open vox.db");
  EXPECT_EQ(lines[1].level, plat::LogLevel::kWarning);
  EXPECT_EQ(lines[1].text, "3 pages");
  EXPECT_EQ(lines[2].text, longText);  // longer than the formatting buffer
}

// LECTAVO_LOG is read once per process, so each case runs in a child.
TEST(Log, DebugLinesOnlyForTheChannelsNamed) {
  struct Case {
    const char* setting;
    bool words, jobs;
  } cases[] = {{nullptr, false, false},
               {"words", true, false},
               {"jobs, words", true, true},
               {"all", true, true},
               {"wordsx", false, false}};
  for (const Case& c : cases) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.setting)
        setenv("LECTAVO_LOG", c.setting, 1);
      else
        unsetenv("LECTAVO_LOG");
      int seen = 0;
      plat::SetLogSink([&seen](plat::LogLevel, std::string_view component, std::string_view) {
        seen |= component == "words" ? 1 : 2;
      });
      plat::LogDebug("words", "Ala");
      plat::LogDebug("jobs", "job %d", 1);
      _exit(seen);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), (c.words ? 1 : 0) | (c.jobs ? 2 : 0)) << (c.setting ? c.setting : "unset");
  }
}

// Lines of many threads written to stderr stay whole.
TEST(Log, LinesFromManyThreadsNeverInterleave) {
  plat::test::ScratchFolder dir;
  std::string path = dir / "err.txt";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FILE* f = freopen(path.c_str(), "w", stderr);
    if (!f) _exit(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < 200; ++i) plat::LogInfo("t", "%d %s", t, std::string(100, char('a' + t)).c_str());
      });
    for (auto& th : threads) th.join();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string all = plat::test::ReadFileBytes(path);
  size_t lines = 0, start = 0;
  for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
    std::string line = all.substr(start, end - start);
    ASSERT_EQ(line.size(), 3 + 2 + 100u) << line;
    EXPECT_EQ(line.substr(5), std::string(100, line[5])) << line;
  }
  EXPECT_EQ(lines, 800u);
}

}  // namespace
