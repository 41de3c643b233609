// Starting programs from an argument vector, waiting, killing, and handing
// files and links to the desktop. The programs started are our own probe and
// a recording script standing in for the desktop's opener.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"

using namespace plat;
using namespace std::chrono_literals;
using plat::test::ReadFileBytes;
using plat::test::ScopedEnv;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

namespace {

std::vector<std::string> SplitAtNul(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = s.find('\0', start)) != std::string::npos; start = end + 1)
    out.push_back(s.substr(start, end - start));
  return out;
}

}  // namespace

TEST(Process, ExitCodesArriveUnchanged) {
  for (int code : {0, 1, 7, 42, 255}) {
    std::string error;
    auto p = Process::Start({PROCESS_PROBE, "exit", std::to_string(code)}, {}, &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->Wait(plat::test::kEventDeadline), code);
    EXPECT_EQ(p->Wait(0ms), code);  // asked again: the same answer at once
    EXPECT_FALSE(p->Kill());        // nothing left to kill
  }
}

TEST(Process, AWaitThatTimesOutLeavesTheProgramRunningUntilKilled) {
  auto p = Process::Start({PROCESS_PROBE, "sleep", "20000"});
  ASSERT_TRUE(p);
  // Out of time, not ended: the program runs on for twenty seconds.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(p->Wait(150ms), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
  EXPECT_EQ(::kill(p->pid(), 0), 0) << "still running after the time-out";
  EXPECT_TRUE(p->Kill());
  EXPECT_EQ(p->Wait(plat::test::kEventDeadline), 128 + SIGKILL);
}

TEST(Process, ArgumentsArriveIntactWithoutAShell) {
  ScratchFolder scratch;
  const std::string record = scratch / "args";
  const std::vector<std::string> args{"with space",     "\"double\"", "'single'",          "$HOME",
                                      "`id`; rm -rf x", "a|b&c>d<e",  "Zażółć gęślą jaźń", "",
                                      "back\\slash",    "*",          "--option",          "\t tab"};
  std::vector<std::string> argv{PROCESS_PROBE, "record", record};
  argv.insert(argv.end(), args.begin(), args.end());
  auto p = Process::Start(argv);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Wait(plat::test::kEventDeadline), 0);
  const auto got = SplitAtNul(ReadFileBytes(record));
  ASSERT_EQ(got.size(), args.size() + 2);
  EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()), args);
}

// Starts are tried with a run lock and without: the new process is made another way then.
std::string RunLockFor(bool withLock, const ScratchFolder& scratch) {
  return withLock ? scratch / "run.lock" : std::string();
}

const char* RunLockMode(bool withLock) { return withLock ? "with a run lock" : "without a run lock"; }

TEST(Process, WorkingFolderAndEnvironmentAdditionsApply) {
  for (const bool withLock : {false, true}) {
    SCOPED_TRACE(RunLockMode(withLock));
    ScratchFolder scratch;
    const std::string record = scratch / "record";
    const std::string work = scratch / "work folder ł";
    mkdir(work.c_str(), 0700);
    ScopedEnv old("PROBE_VALUE", "ours");
    ProcessOptions options;
    options.workingFolder = work;
    options.runLock = RunLockFor(withLock, scratch);
    // Of two additions with one name the later counts.
    options.environment = {{"PROBE_VALUE", "first"}, {"PROBE_VALUE", "theirs, ł ó"}};
    auto p = Process::Start({PROCESS_PROBE, "record", record}, options);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Wait(plat::test::kEventDeadline), 0);
    auto got = SplitAtNul(ReadFileBytes(record));
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], work);
    EXPECT_EQ(got[1], "theirs, ł ó");

    // Without additions the program inherits our environment and folder.
    p = Process::Start({PROCESS_PROBE, "record", record}, {.runLock = options.runLock});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Wait(plat::test::kEventDeadline), 0);
    got = SplitAtNul(ReadFileBytes(record));
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1], "ours");
    char cwd[4096];
    EXPECT_EQ(got[0], getcwd(cwd, sizeof cwd));
  }
}

TEST(Process, AProgramThatCannotStartGivesAClearError) {
  ScratchFolder scratch;
  const std::string notExecutable = scratch / "plain.txt";
  WriteFileBytes(notExecutable, "#!/bin/sh\nexit 0\n");
  chmod(notExecutable.c_str(), 0644);
  struct Case {
    std::vector<std::string> argv;
    std::string workingFolder;
    std::vector<std::string> mentions;
  } cases[] = {
      // The system's own words for the error, in the language of the locale it runs under.
      {{scratch / "missing-program"}, "", {"missing-program", std::strerror(ENOENT)}},
      {{"lectavo-no-such-program-in-path"}, "", {"lectavo-no-such-program-in-path", std::strerror(ENOENT)}},
      {{notExecutable}, "", {"plain.txt", std::strerror(EACCES)}},
      {{PROCESS_PROBE, "exit", "0"}, scratch / "no-such-folder", {"no-such-folder", "does not exist"}},
      {{}, "", {"no program"}},
      {{PROCESS_PROBE, "exit", std::string("0\0 hidden", 9)}, "", {"argument 2", "NUL"}},
  };
  for (const bool withLock : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(RunLockMode(withLock));
      std::string error;
      ProcessOptions options;
      options.workingFolder = c.workingFolder;
      options.runLock = RunLockFor(withLock, scratch);
      EXPECT_FALSE(Process::Start(c.argv, options, &error));
      for (const auto& m : c.mentions) EXPECT_NE(error.find(m), std::string::npos) << error;
    }
  }
  std::string error;
  ProcessOptions badEnv;
  badEnv.environment = {{"A=B", "x"}};
  EXPECT_FALSE(Process::Start({PROCESS_PROBE, "exit", "0"}, badEnv, &error));
  EXPECT_NE(error.find("A=B"), std::string::npos) << error;
  badEnv.environment = {{"PROBE_VALUE", std::string("a\0b", 3)}};
  EXPECT_FALSE(Process::Start({PROCESS_PROBE, "exit", "0"}, badEnv, &error));
  EXPECT_NE(error.find("PROBE_VALUE"), std::string::npos) << error;
  // A run lock that cannot be made is named.
  EXPECT_FALSE(
      Process::Start({PROCESS_PROBE, "exit", "0"}, {.runLock = scratch / "no-such-folder/run.lock"}, &error));
  EXPECT_NE(error.find("run lock"), std::string::npos) << error;
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

// A program of its own process group, its output and errors in a file that
// is emptied first, its input empty: a SIGINT to our group does not reach it.
TEST(Process, AProgramInAGroupOfItsOwnWithItsOutputInAFile) {
  for (const bool withLock : {false, true}) {
    SCOPED_TRACE(RunLockMode(withLock));
    ScratchFolder scratch;
    const std::string output = scratch / "output";
    WriteFileBytes(output, "left from before, longer than what comes\n");
    auto p = Process::Start(
        {"/bin/sh", "-c", "echo out; echo err >&2; cat; kill -INT 0; echo still here"},
        {.runLock = RunLockFor(withLock, scratch), .outputFile = output, .ownProcessGroup = true});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Wait(plat::test::kEventDeadline), 128 + SIGINT) << ReadFileBytes(output);
    EXPECT_EQ(ReadFileBytes(output), "out\nerr\n");
  }
  // Its group is its own: the shell's SIGINT to its group above did not come
  // here; and the group's id is the program's.
  auto p = Process::Start({PROCESS_PROBE, "sleep", "20000"}, {.ownProcessGroup = true});
  ASSERT_TRUE(p);
  EXPECT_EQ(::getpgid(p->pid()), p->pid());
  EXPECT_NE(::getpgid(p->pid()), ::getpgid(0));
  EXPECT_TRUE(p->Kill());
  EXPECT_EQ(p->Wait(plat::test::kEventDeadline), 128 + SIGKILL);
}

// A program's output and errors into a pipe of ours, its input from
// /dev/null (cat ends at once), started either way (a group of its own is
// started by a fork of our own).
TEST(Process, OutputAndErrorsGoToADescriptorOfOurs) {
  for (const bool ownGroup : {false, true}) {
    SCOPED_TRACE(ownGroup ? "a group of its own" : "spawned");
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    auto p = Process::Start({"/bin/sh", "-c", "echo out; echo err >&2; cat"},
                            {.outputTo = ends[1], .ownProcessGroup = ownGroup});
    ::close(ends[1]);
    ASSERT_TRUE(p);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
    ::close(ends[0]);
    EXPECT_EQ(p->Wait(plat::test::kEventDeadline), 0);
    EXPECT_EQ(got, "out\nerr\n") << "the pipe's writing end is the program's alone: it ends with it";
  }
}

// A program started to end with its starter gets the signal asked for when
// the starter is killed (SIGKILL: nothing of the starter's own runs); one
// started without it runs on.
TEST(Process, HostileAProgramStartedToEndWithUsEndsWhenWeAreKilled) {
  // A process's state as /proc shows it ('R', 'S', 'T', 'Z' ...), or 0 once it is gone.
  const auto state = [](pid_t pid) {
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
  };
  for (const int signal : {SIGTERM, 0}) {
    SCOPED_TRACE(signal ? "to end with its starter" : "on its own");
    ScratchFolder scratch;
    const std::string noted = scratch / "pid";
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
      // Far longer than the test waits.
      auto p = Process::Start({PROCESS_PROBE, "sleep", "600000"}, {.signalAtOurEnd = signal});
      if (!p) ::_exit(1);
      WriteFileBytes(noted + ".part", std::to_string(p->pid()));
      std::filesystem::rename(noted + ".part", noted);
      for (;;) ::pause();
    }
    ASSERT_TRUE(plat::test::Until([&] { return std::filesystem::exists(noted); }));
    const pid_t program = std::atoi(ReadFileBytes(noted).c_str());
    ASSERT_GT(program, 0);
    ASSERT_EQ(::kill(starter, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);
    if (signal) {
      EXPECT_TRUE(plat::test::Until([&] {
        const char now = state(program);
        return now == '\0' || now == 'Z';
      })) << "the program ended with its starter";
    } else {
      const char now = state(program);
      EXPECT_TRUE(now != '\0' && now != 'Z') << "runs on";
      ::kill(program, SIGKILL);
    }
  }
}

TEST(Process, ARunLockIsHeldByTheProgramAloneUntilItEnds) {
  ScratchFolder scratch;
  const std::string lock = scratch / "run.lock";
  EXPECT_EQ(RunLockHeld(lock), false) << "no file yet";

  // A shell that starts a program which outlives it, then ends when told.
  const std::string started = scratch / "started";
  const std::string go = scratch / "go";
  auto shell = Process::Start({"/bin/sh", "-c",
                               "\"$0\" sleep 20000 </dev/null >/dev/null 2>&1 & echo $! > '" + started +
                                   "'; while [ ! -e '" + go + "' ]; do sleep 0.02; done",
                               PROCESS_PROBE},
                              {.runLock = lock});
  ASSERT_TRUE(shell);
  ASSERT_TRUE(plat::test::Until([&] { return !ReadFileBytes(started).empty(); }));
  const pid_t left = std::atoi(ReadFileBytes(started).c_str());
  ASSERT_GT(left, 0);
  EXPECT_EQ(RunLockHeld(lock), true);
  WriteFileBytes(go, "");
  EXPECT_EQ(shell->Wait(plat::test::kEventDeadline), 0);
  EXPECT_EQ(::kill(left, 0), 0) << "the program the shell started runs on";
  EXPECT_EQ(RunLockHeld(lock), false) << "held by a program the holder started";
  ::kill(left, SIGKILL);

  // A killed holder lets go of it; the file stays and takes a new holder.
  for (int round = 0; round < 2; ++round) {
    auto probe = Process::Start({PROCESS_PROBE, "sleep", "20000"}, {.runLock = lock});
    ASSERT_TRUE(probe);
    EXPECT_EQ(RunLockHeld(lock), true);
    EXPECT_TRUE(probe->Kill());
    EXPECT_EQ(probe->Wait(plat::test::kEventDeadline), 128 + SIGKILL);
    EXPECT_EQ(RunLockHeld(lock), false);
  }
}

TEST(Process, DroppingAProcessObjectNeitherKillsNorWaits) {
  pid_t pid;
  {
    auto p = Process::Start({PROCESS_PROBE, "sleep", "20000"});
    ASSERT_TRUE(p);
    pid = p->pid();
  }
  EXPECT_EQ(::kill(pid, 0), 0) << "the program must outlive its Process object";
  ::kill(pid, SIGKILL);
}

TEST(OpenWithDesktop, OnlyWebAndFileAddressesAndExistingFilesAreAccepted) {
  ScratchFolder scratch;
  const std::string file = scratch / "Dokument ż.txt";
  WriteFileBytes(file, "x");
  struct Case {
    std::string target;
    bool accepted;
    const char* reason;  // a word the refusal must contain
  } cases[] = {
      {"http://example.com", true, ""},
      {"https://example.com/path?q=a b&x='1'", true, ""},
      {"HTTPS://EXAMPLE.COM", true, ""},
      {"file:///tmp", true, ""},
      {"file://localhost/etc/hosts", true, ""},
      {file, true, ""},
      {scratch.path(), true, ""},
      {"javascript:alert(1)", false, "javascript"},
      {"JavaScript:alert(document.cookie)", false, "javascript"},
      {"ftp://example.com/file", false, "ftp"},
      {"mailto:someone@example.com", false, "mailto"},
      {"data:text/html,<script>x</script>", false, "data"},
      {"vbscript:msgbox", false, "vbscript"},
      {"-h", false, "\"-\""},
      {"--help", false, "\"-\""},
      {"http:/one-slash", false, "host"},
      {"http://", false, "host"},
      {"https:///path-only", false, "host"},
      {"file:/etc/passwd", false, "file://"},
      {"http://example.com/\nX-Injected: 1", false, "control"},
      {"http://example.com/\ttab", false, "control"},
      {"http://example.com/\x7f", false, "control"},
      {"http://example.com/\xc2\x85", false, "UTF-8"},  // a C1 control character
      {"http://example.com/\xff", false, "UTF-8"},
      {"", false, "nothing"},
      {scratch / "no-such-file.txt", false, "no such file"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(IsOpenableTarget(c.target, &error), c.accepted) << c.target;
    if (!c.accepted) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.target << ": " << error;
    }
  }
}

TEST(OpenWithDesktop, TheOpenerGetsTheTargetAsOneArgument) {
  ScratchFolder scratch;
  const std::string opener = scratch / "opener";
  // Records how many arguments arrived and each on its own line.
  WriteFileBytes(opener,
                 "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$0.args\"\n");
  chmod(opener.c_str(), 0755);
  ScopedEnv env("LECTAVO_URL_OPENER", opener);

  const std::string url = "https://example.com/a b?x='1'&y=\"2\";$(id)";
  std::string error;
  auto p = OpenWithDesktop(url, &error);
  ASSERT_TRUE(p) << error;
  ASSERT_EQ(p->Wait(plat::test::kEventDeadline), 0);
  EXPECT_EQ(ReadFileBytes(opener + ".args"), "1\n" + url + "\n");

  // A relative path reaches the opener as an absolute one.
  WriteFileBytes(scratch / "notes.txt", "x");
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(scratch.path().c_str()), 0);
  p = OpenWithDesktop("notes.txt", &error);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(p) << error;
  ASSERT_EQ(p->Wait(plat::test::kEventDeadline), 0);
  char real[4096];
  ASSERT_TRUE(realpath(scratch.path().c_str(), real));
  EXPECT_EQ(ReadFileBytes(opener + ".args"), "1\n" + std::string(real) + "/notes.txt\n");

  // A refused target never reaches the opener.
  std::remove((opener + ".args").c_str());
  EXPECT_FALSE(OpenWithDesktop("javascript:alert(1)", &error));
  EXPECT_NE(error.find("javascript"), std::string::npos) << error;
  EXPECT_NE(access((opener + ".args").c_str(), F_OK), 0);
}

TEST(OpenWithDesktop, AMissingOpenerIsAClearError) {
  ScratchFolder scratch;
  ScopedEnv env("LECTAVO_URL_OPENER", scratch / "no-opener");
  std::string error;
  EXPECT_FALSE(OpenWithDesktop("https://example.com", &error));
  EXPECT_NE(error.find("no-opener"), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(ENOENT)), std::string::npos) << error;  // in the locale's language
}
