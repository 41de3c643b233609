#include "platform/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/log_capture.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"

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

// stderr as a pipe, a terminal or a socket (as the journal's) whose reader
// takes nothing for a while.
struct SlowReader {
  int reader = -1;  // the test's end
  int writer = -1;  // what the program's stderr becomes
};

SlowReader MakePipe() {
  int ends[2];
  if (pipe(ends) != 0) return {};
  return {ends[0], ends[1]};
}

SlowReader MakeSocket() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return {};
  return {ends[0], ends[1]};
}

SlowReader MakeTerminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios raw{};
  if (slave < 0 || tcgetattr(slave, &raw) != 0) return {};
  cfmakeraw(&raw);  // the lines arrive as written, without a CR added
  tcsetattr(slave, TCSANOW, &raw);
  return {master, slave};
}

// Everything the reader holds now, without waiting for more.
std::string TakeWhatIsThere(int fd) {
  std::string out;
  char buffer[65536];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLIN)) return out;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return out;
    out.append(buffer, static_cast<size_t>(n));
  }
}

// The count a "log lines were dropped" notice gives; 0 when `line` is none.
unsigned long long DroppedCount(const std::string& line) {
  unsigned long long n = 0;
  char rest[64] = "";
  if (std::sscanf(line.c_str(), "log: %llu log line%63[^\n]", &n, rest) != 2) return 0;
  return std::string(rest).find("dropped") != std::string::npos ? n : 0;
}

// One stretch of stderr as the logger leaves it when it drops lines: the
// lines "t: line N" with N counting up from 0, each gap told by a notice
// right before the next line written, a line cut by the full output only
// right before such a notice.
struct Stretch {
  size_t whole = 0;                // lines written whole
  unsigned long long counted = 0;  // lines the notices count
  std::vector<std::string> tail;   // the notices and other lines after the last whole one
  std::string fault;               // what breaks the rules; empty when nothing
};

Stretch Check(const std::string& text) {
  Stretch s;
  size_t next = 0;              // the number of the next line
  unsigned long long told = 0;  // the lines told dropped since the last whole one
  bool cut = false;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    unsigned number = 0;
    if (line.empty()) continue;
    if (const unsigned long long n = DroppedCount(line)) {
      s.counted += n;
      told += n;
      cut = false;
      s.tail.push_back(line);
    } else if (std::sscanf(line.c_str(), "t: line %u ", &number) == 1 &&
               line.size() == ("t: line " + std::to_string(number) + " ").size() + 100) {
      if (cut && s.fault.empty()) s.fault = "a cut line without a notice after it, before: " + line;
      if (number != next + told && s.fault.empty())
        s.fault = "line " + std::to_string(number) + " after " + std::to_string(next) + " with " +
                  std::to_string(told) + " told dropped";
      next = number + 1;
      told = 0;
      ++s.whole;
      s.tail.clear();
    } else if (line == "t: after") {
      s.tail.push_back(line);
    } else {
      if (cut && s.fault.empty()) s.fault = "two cut lines: " + line;
      cut = true;
    }
  }
  return s;
}

// A program whose stderr is a pipe, a terminal or a socket that nobody reads logs
// thousands of lines: it is never held. What did not fit is counted, and the
// count comes before the next line that fits, or at the program's end. The
// stderr that other processes share keeps its blocking mode.
TEST(Log, HostileAStderrNobodyReadsNeverHoldsTheProgram) {
  constexpr int kLines = 10000;  // 1 MB: far more than a pipe, a terminal or a socket holds
  const struct {
    const char* name;
    SlowReader (*make)();
  } outputs[] = {{"pipe", MakePipe}, {"terminal", MakeTerminal}, {"socket", MakeSocket}};
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.name);
    const SlowReader stderrOf = output.make();
    ASSERT_GE(stderrOf.writer, 0);
    int done[2], go[2];
    ASSERT_EQ(pipe(done), 0);
    ASSERT_EQ(pipe(go), 0);
    std::fflush(nullptr);  // the child ends with exit(): nothing of ours is written twice
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(stderrOf.writer, STDERR_FILENO);
      close(stderrOf.reader);
      char c = 0;
      const std::string filler(100, 'x');
      // Each step logged, the test takes what came, then lets it go on.
      const auto step = [&] {
        if (write(done[1], "x", 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
      };
      for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kLines; ++i) plat::LogInfo("t", "line %d %s", i, filler.c_str());
        step();
        if (round == 1) break;
        plat::LogInfo("t", "after");
        step();
      }
      std::exit(0);  // the second count is written at the end
    }
    close(done[1]);
    close(go[0]);
    const auto logged = [&] {
      pollfd ready{done[0], POLLIN, 0};
      char c;
      return poll(&ready, 1, plat::test::kEventDeadlineMs) == 1 && read(done[0], &c, 1) == 1;
    };
    bool held = false;
    for (int round = 0; round < 2 && !held; ++round) {
      SCOPED_TRACE(round);
      if (!logged()) {
        held = true;
        break;
      }
      const std::string before = TakeWhatIsThere(stderrOf.reader);
      const size_t wholeBefore = Check(before).whole;
      EXPECT_GT(wholeBefore, 0u);
      EXPECT_LT(wholeBefore, static_cast<size_t>(kLines)) << "everything fitted: nothing tested";
      ASSERT_EQ(write(go[1], "x", 1), 1);
      std::string rest;
      if (round == 0) {
        // The count and then the next line.
        if (!logged()) {
          held = true;
          break;
        }
        rest = TakeWhatIsThere(stderrOf.reader);
        ASSERT_EQ(write(go[1], "x", 1), 1);
      } else {
        // The count as the program ends: everything it wrote is there then.
        int status = 0;
        ASSERT_TRUE(plat::test::Until([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        rest = TakeWhatIsThere(stderrOf.reader);
      }
      const Stretch stretch = Check(before + rest);
      EXPECT_EQ(stretch.fault, "");
      EXPECT_EQ(stretch.whole + stretch.counted, static_cast<size_t>(kLines));
      // The last lines were dropped: their count comes after the test took what came.
      ASSERT_EQ(stretch.tail.size(), round == 0 ? 2u : 1u) << rest;
      EXPECT_GT(DroppedCount(stretch.tail[0]), 0u) << stretch.tail[0];
      EXPECT_NE(rest.find(stretch.tail[0]), std::string::npos) << "written before the test took what came";
      if (round == 0) {
        EXPECT_EQ(stretch.tail[1], "t: after");
      }
    }
    if (held) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      ADD_FAILURE() << "the program was held on its stderr";
    }
    EXPECT_EQ(fcntl(stderrOf.writer, F_GETFL) & O_NONBLOCK, 0) << "the shared stderr was made non-blocking";
    for (int fd : {stderrOf.reader, stderrOf.writer, done[0], go[1]}) close(fd);
  }
}

}  // namespace
