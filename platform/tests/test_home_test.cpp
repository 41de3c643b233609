// lectavo-test-home, the launcher CTest runs every test program through, run
// as CTest runs it: the program gets a new private folder for HOME and every
// XDG folder, whatever its caller's own say; the folder goes when the program
// ends, and the program's exit status and signal come back unchanged; what
// the program left running ends with it. With --home, as scripts/run runs
// it: the same folders under the folder given, kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/testing/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/testing/user_folders.h"

namespace {

namespace fs = std::filesystem;
using plat::test::CaptureOutput;

// The variables `env` printed.
std::map<std::string, std::string> ParseEnvironment(const std::string& printed) {
  std::map<std::string, std::string> seen;
  std::istringstream lines(printed);
  std::string line;
  while (std::getline(lines, line))
    if (const size_t eq = line.find('='); eq != std::string::npos)
      seen[line.substr(0, eq)] = line.substr(eq + 1);
  return seen;
}

// The variables the program saw, from `env` run through the launcher.
std::map<std::string, std::string> SeenEnvironment(int* code) {
  return ParseEnvironment(CaptureOutput(std::string(TEST_HOME) + " env", code));
}

TEST(TestHome, EveryUserFolderIsPrivateAndGoesWithTheProgram) {
  // The caller's own folders, as a desktop session names them.
  plat::test::ScratchFolder caller;
  const plat::test::UserFolders callers(caller.path());
  const auto named = callers.Environment();
  std::vector<std::unique_ptr<plat::test::ScopedEnv>> set;
  for (const auto& [name, value] : named)
    set.push_back(std::make_unique<plat::test::ScopedEnv>(name.c_str(), value));

  int code = -1;
  const auto seen = SeenEnvironment(&code);
  EXPECT_EQ(code, 0);
  const std::string home = seen.count("HOME") ? seen.at("HOME") : "";
  ASSERT_FALSE(home.empty());
  EXPECT_NE(home.find("/lectavo-home-"), std::string::npos) << home;
  EXPECT_FALSE(fs::exists(home)) << "the private folder is removed when the program ends";
  // The folders the launcher names (made again here, and removed again below).
  const plat::test::UserFolders expected(home);
  for (const auto& [name, value] : expected.Environment()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(seen.count(name));
    EXPECT_EQ(seen.at(name), value);
    EXPECT_EQ(seen.at(name).find(caller.path()), std::string::npos) << "the caller's folder came through";
  }
  ASSERT_TRUE(seen.count("TMPDIR"));
  EXPECT_EQ(seen.at("TMPDIR"), home + "/tmp") << "temporary files outlive the program elsewhere";
  fs::remove_all(home);

  // A second program gets a folder of its own.
  const auto again = SeenEnvironment(&code);
  EXPECT_NE(again.count("HOME") ? again.at("HOME") : home, home);
}

// A home given by name (relative, with a trailing slash, as a script may
// give it): every folder is laid out under it made absolute, since a
// relative HOME sends programs to the user's own from the password database;
// the run-time folder is private; the caller's temporary folder stays; the
// program takes the launcher's place (its process and exit status are the
// launcher's); what it wrote stays for the next program.
TEST(TestHome, AGivenHomeIsLaidOutAndKept) {
  plat::test::ScratchFolder dir;
  const std::string home = dir / "run/home";
  plat::ProcessOptions options;
  options.workingFolder = dir.path();
  std::string error;
  auto program = plat::Process::Start({TEST_HOME, "--home", "run/home/", "sh", "-c",
                                       "env >\"$XDG_DOCUMENTS_DIR/env\"; echo $$ >\"$HOME/pid\"; "
                                       "stat -c %a \"$XDG_RUNTIME_DIR\" \"$TMPDIR\" >\"$HOME/mode\"; exit 5"},
                                      options, &error);
  ASSERT_TRUE(program) << error;
  const pid_t pid = program->pid();
  EXPECT_EQ(program->Wait(plat::test::kEventDeadline), 5);

  auto seen = ParseEnvironment(plat::test::ReadFileBytes(home + "/Documents/env"));
  for (const auto& [name, value] : plat::test::UserFolders(home).Environment()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(seen.count(name));
    EXPECT_EQ(seen.at(name), value);
  }
  // Temporary files stay in the home too, never in the caller's folder.
  EXPECT_EQ(seen["TMPDIR"], home + "/tmp");
  EXPECT_EQ(plat::test::ReadFileBytes(home + "/pid"), std::to_string(pid) + "\n");
  EXPECT_EQ(plat::test::ReadFileBytes(home + "/mode"), "700\n700\n");

  // The next program finds the home as the first left it.
  int code = -1;
  EXPECT_EQ(CaptureOutput(std::string(TEST_HOME) + " --home '" + home + "' sh -c 'cat \"$HOME/pid\"'", &code),
            std::to_string(pid) + "\n");
  EXPECT_EQ(code, 0);
}

TEST(TestHome, TheProgramsRunTimeFolderIsItsOwnAlone) {
  int code = -1;
  const std::string mode =
      CaptureOutput(std::string(TEST_HOME) + " sh -c 'stat -c %a \"$XDG_RUNTIME_DIR\"'", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(mode, "700\n");
}

TEST(TestHome, TheProgramsExitStatusAndSignalComeBack) {
  int code = -1;
  CaptureOutput(std::string(TEST_HOME) + " sh -c 'exit 7'", &code);
  EXPECT_EQ(code, 7);
  CaptureOutput(std::string(TEST_HOME) + " /nonexistent/program 2>/dev/null", &code);
  EXPECT_EQ(code, 127);
  // A program that crashes is reported crashed, as CTest reports a crash.
  const int status = system((std::string(TEST_HOME) + " sh -c 'kill -ABRT $$'").c_str());
  ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGABRT)) << status;
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
  }
}

// The processes a program left running, noted one a line in `file` by the
// program's script: true for each that still runs. Any still running is
// ended here, so that a failure leaves none behind.
std::vector<bool> StillRunning(const std::string& file) {
  std::vector<bool> running;
  std::istringstream pids(plat::test::ReadFileBytes(file));
  for (int pid; pids >> pid;) {
    running.push_back(kill(pid, 0) == 0);
    if (running.back()) kill(pid, SIGKILL);
  }
  return running;
}

// A child the program left running (a server of a test that failed before
// ending it) and a grandchild whose parent went (a program a desktop
// launcher started) end with the program: when it ends by itself, and when
// the launcher is told to end (as CTest or a person ends a test).
TEST(TestHome, WhatTheProgramLeftRunningEndsWithIt) {
  plat::test::ScratchFolder dir;
  const std::string leave = "sleep 600 >/dev/null 2>&1 & echo $! >>'" + dir / "pids" +
                            "'; (sleep 600 >/dev/null 2>&1 & echo $! >>'" + dir / "pids" + "'); ";
  std::string error;
  auto program = plat::Process::Start({TEST_HOME, "sh", "-c", leave + "exit 3"}, {}, &error);
  ASSERT_TRUE(program) << error;
  EXPECT_EQ(program->Wait(plat::test::kEventDeadline), 3);
  EXPECT_EQ(StillRunning(dir / "pids"), (std::vector<bool>{false, false})) << "after the program's own end";

  auto launcher = plat::Process::Start(
      {TEST_HOME, "sh", "-c", leave + "echo >'" + dir / "ready" + "'; exec sleep 600"}, {}, &error);
  ASSERT_TRUE(launcher) << error;
  const bool ready = plat::test::Until([&] { return fs::exists(dir / "ready"); });
  launcher->Kill(SIGTERM);
  const auto ended = launcher->Wait(plat::test::kEventDeadline);
  if (!ended) launcher->Kill();
  ASSERT_TRUE(ready);
  EXPECT_TRUE(ended) << "the launcher passes the request on and ends";
  EXPECT_EQ(StillRunning(dir / "pids"), (std::vector<bool>{false, false, false, false}))
      << "after the launcher was told to end";
}

}  // namespace
