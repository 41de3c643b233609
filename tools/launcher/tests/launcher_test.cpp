// The launcher's commands: how arguments split into commands, and the
// program run as a real process over installer scripts that record what
// they were given.
#include "tools/launcher/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "center/app/framework/command_line.h"
#include "center/app/framework/one_instance.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace launcher {
namespace {

std::vector<std::u16string> Wide(const std::vector<std::string>& texts) {
  std::vector<std::u16string> out;
  for (const auto& t : texts) out.push_back(plat::Utf8ToU16(t));
  return out;
}

std::vector<std::vector<std::u16string>> WideCommands(const std::vector<std::vector<std::string>>& commands) {
  std::vector<std::vector<std::u16string>> out;
  for (const auto& c : commands) out.push_back(Wide(c));
  return out;
}

TEST(LauncherArguments, SplitIntoCommandsAtSeparators) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::vector<std::string>> commands;
  };
  const Case cases[] = {
      {{"/t/a b/inst A", "/S", "@", "/t/B", "/S"}, {{"/t/a b/inst A", "/S"}, {"/t/B", "/S"}}},
      {{"@", "@", "@"}, {}},
      {{}, {}},
      {{"@", "/t/A", "@", "@", "/t/B", "@"}, {{"/t/A"}, {"/t/B"}}},
      // Only a token that is exactly "@" separates.
      {{"/t/A", "@x", "a@b", "\"@\""}, {{"/t/A", "@x", "a@b", "\"@\""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(SplitLauncherArguments(Wide(c.arguments)), WideCommands(c.commands));
  }
}

TEST(LauncherArguments, ForwardedLinesKeepArgumentsOrAreRefusedWhole) {
  const std::vector<std::u16string> sent =
      Wide({"Startvane", "/t/with space/A", "/S", "@", "/t/B", "quote\"d"});
  const auto request = SplitLauncherCommandLine(center::JoinCommandLine(sent));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->commands, WideCommands({{"/t/with space/A", "/S"}, {"/t/B", "quote\"d"}}));
  EXPECT_EQ(request->report, u"");

  EXPECT_FALSE(SplitLauncherCommandLine(u"Startvane \"/t/open quote /S @ /t/B /S"));
  const std::u16string tooLong = u"Startvane /t/A " + std::u16string(center::kMaxCommandLineLength, u'x');
  EXPECT_FALSE(SplitLauncherCommandLine(tooLong));
}

TEST(LauncherArguments, OnlyAFirstReportOptionNamesTheReport) {
  LaunchRequest request = ParseLauncherArguments(Wide({"--report=/w/r.txt", "/t/A", "/S", "@", "/t/B"}));
  EXPECT_EQ(request.report, u"/w/r.txt");
  EXPECT_EQ(request.commands, WideCommands({{"/t/A", "/S"}, {"/t/B"}}));
  request = ParseLauncherArguments(Wide({"/t/A", "--report=/w/r.txt"}));
  EXPECT_EQ(request.report, u"");
  EXPECT_EQ(request.commands, WideCommands({{"/t/A", "--report=/w/r.txt"}})) << "an installer's own argument";
}

TEST(LauncherArguments, OnlyAFirstHelpTokenAsksForTheUsage) {
  const struct {
    std::vector<std::string> arguments;
    bool asks;
  } cases[] = {
      {{"--help"}, true},
      {{"-h"}, true},
      {{"-?"}, true},
      {{"--help", "@", "/t/A", "/S"}, true},
      {{}, false},
      {{"/t/A", "--help"}, false},
      {{"/t/A", "/S", "@", "-h"}, false},
      {{"/t/A", "-?"}, false},
      {{"@", "--help"}, false},
      {{"--helpful"}, false},
      {{"-H"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AsksForUsage(Wide(c.arguments)), c.asks) << ::testing::PrintToString(c.arguments);
}

TEST(LauncherQueue, FirstInFirstOut) {
  CommandQueue queue;
  EXPECT_TRUE(queue.empty());
  queue.append(WideCommands({{"a"}, {"b"}}));
  queue.append(WideCommands({{"c"}}));
  EXPECT_EQ(queue.take(), Wide({"a"}));
  EXPECT_EQ(queue.take(), Wide({"b"}));
  EXPECT_EQ(queue.take(), Wide({"c"}));
  EXPECT_FALSE(queue.take());
}

// The program against installer scripts in a scratch folder. Each script
// appends "<name> start <arguments>" and "<name> end" to a log; the gate
// script waits for a file before it ends.
class StartvaneProgram : public testing::Test {
 protected:
  void SetUp() override {
    writeScript("A", "");
    writeScript("inst B", "");
    writeScript("C", "");
    writeScript("gate", "i=0; while [ ! -e '" + folder_ / "go" +
                            "' ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done\n");
  }

  void writeScript(const std::string& name, const std::string& body) {
    const std::string path = folder_ / name;
    plat::test::WriteFileBytes(path, "#!/bin/sh\necho \"" + name + " start $*\" >> '" + log() + "'\n" + body +
                                         "sleep 0.1\necho \"" + name + " end\" >> '" + log() + "'\n");
    chmod(path.c_str(), 0700);
  }

  std::string log() const { return folder_ / "log"; }
  std::string script(const std::string& name) const { return folder_ / name; }

  std::optional<plat::Process> start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), STARTVANE_PROGRAM);
    return plat::Process::Start(arguments,
                                {.workingFolder = "", .environment = {{"XDG_RUNTIME_DIR", runtime_.path()}}});
  }

  // Runs the launcher with its standard output going to `output`.
  int run(std::vector<std::string> arguments, std::string* output = nullptr) {
    if (output) {
      arguments.insert(arguments.begin(),
                       {"exec \"$0\" \"$@\" >'" + folder_ / "out" + "'", STARTVANE_PROGRAM});
      arguments.insert(arguments.begin(), {"/bin/sh", "-c"});
    } else {
      arguments.insert(arguments.begin(), STARTVANE_PROGRAM);
    }
    auto process = plat::Process::Start(
        arguments, {.workingFolder = "", .environment = {{"XDG_RUNTIME_DIR", runtime_.path()}}});
    if (!process) return 1000;
    const auto code = process->Wait(std::chrono::seconds(20));
    if (!code) {
      process->Kill();
      return 1001;
    }
    if (output) *output = plat::test::ReadFileBytes(folder_ / "out");
    return *code;
  }

  plat::test::ScratchFolder folder_;
  plat::test::ScratchFolder runtime_;
};

TEST_F(StartvaneProgram, RunsTheCommandsOneAfterTheOther) {
  EXPECT_EQ(run({script("A"), "/S", "@", script("inst B"), "/S", "two words"}), 0);
  EXPECT_EQ(plat::test::ReadFileBytes(log()), "A start /S\nA end\ninst B start /S two words\ninst B end\n");
}

TEST_F(StartvaneProgram, SkipsAProgramThatCannotStart) {
  EXPECT_EQ(run({folder_ / "missing", "/S", "@", script("C"), "/S"}), 0);
  EXPECT_EQ(plat::test::ReadFileBytes(log()), "C start /S\nC end\n");
}

TEST_F(StartvaneProgram, OnlySeparatorsRunNothing) {
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(run({"@", "@"}), 0);
  EXPECT_EQ(run({}), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
  EXPECT_EQ(plat::test::ReadFileBytes(log()), "");
}

TEST_F(StartvaneProgram, ASecondStartAppendsItsCommandsToTheFirstsQueue) {
  auto first = start({script("gate"), "/S", "@", script("A"), "/S"});
  ASSERT_TRUE(first);
  // Wait until the first launcher runs the gate.
  for (int i = 0; i < 500 && plat::test::ReadFileBytes(log()).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(plat::test::ReadFileBytes(log()), "gate start /S\n");

  EXPECT_EQ(run({script("C"), "/quiet"}), 0);
  plat::test::WriteFileBytes(folder_ / "go", "");
  const auto code = first->Wait(std::chrono::seconds(20));
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(plat::test::ReadFileBytes(log()),
            "gate start /S\ngate end\nA start /S\nA end\nC start /quiet\nC end\n");
}

TEST_F(StartvaneProgram, AsksForTheUsageWithoutTouchingARunningLauncher) {
  auto first = start({script("gate"), "/S"});
  ASSERT_TRUE(first);
  for (int i = 0; i < 500 && plat::test::ReadFileBytes(log()).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(plat::test::ReadFileBytes(log()), "gate start /S\n");

  for (const char* ask : {"--help", "-h", "-?"}) {
    std::string usage;
    EXPECT_EQ(run({ask}, &usage), 0) << ask;
    EXPECT_EQ(usage, kStartvaneUsage) << ask;
  }
  // An installer's own "--help" is still its argument.
  plat::test::WriteFileBytes(folder_ / "go", "");
  const auto code = first->Wait(std::chrono::seconds(20));
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(run({script("A"), "--help", "@", script("C"), "-h"}), 0);
  EXPECT_EQ(plat::test::ReadFileBytes(log()),
            "gate start /S\ngate end\nA start --help\nA end\nC start -h\nC end\n")
      << "nothing was handed to the running launcher";
}

// A launcher pushed by what surrounds it: arguments that are bytes and no UTF-8, a start while
// another launcher holds the hand-over lock, installers that fail.
class HostileLauncher : public StartvaneProgram {};

TEST_F(HostileLauncher, ArgumentsThatAreNotUtf8PassUnchanged) {
  const std::string args = folder_ / "args";
  plat::test::WriteFileBytes(folder_ / "keep", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + args + "'\n");
  chmod((folder_ / "keep").c_str(), 0700);
  const std::string latin1 = "caf\xe9 menu";        // a Latin-1 file name
  const std::string broken = "\xff\xfe\x80-x\xc3";  // no character at all
  EXPECT_EQ(run({script("keep"), latin1, broken}), 0);
  EXPECT_EQ(plat::test::ReadFileBytes(args), latin1 + "\n" + broken + "\n");

  // Handed over by a second start, the same bytes arrive.
  std::filesystem::remove(args);
  auto first = start({script("gate"), "/S"});
  ASSERT_TRUE(first);
  for (int i = 0; i < 500 && plat::test::ReadFileBytes(log()).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(run({script("keep"), broken, latin1}), 0);
  plat::test::WriteFileBytes(folder_ / "go", "");
  ASSERT_TRUE(first->Wait(std::chrono::seconds(20)));
  EXPECT_EQ(plat::test::ReadFileBytes(args), broken + "\n" + latin1 + "\n");
}

TEST_F(HostileLauncher, AStartWhileTheHandOverLockIsHeldWaitsAndLosesNothing) {
  // Another launcher holds the lock for longer than a start used to wait (as one does while it
  // starts, hands over or ends).
  const plat::test::ScopedEnv runtime("XDG_RUNTIME_DIR", runtime_.path().c_str());
  auto held = plat::NamedMutex::TryAcquire(std::string(center::kLauncherBaseName) + "-VolatileStateGuardian");
  ASSERT_TRUE(held.mutex) << held.error;
  auto later = start({script("A"), "/S"});
  ASSERT_TRUE(later);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_FALSE(later->Wait(std::chrono::milliseconds(0))) << "gave up while the lock was held";
  held.mutex.reset();
  const auto code = later->Wait(std::chrono::seconds(20));
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(plat::test::ReadFileBytes(log()), "A start /S\nA end\n") << "its command was lost";
}

TEST_F(HostileLauncher, EachEndIsReportedWithItsStatus) {
  writeScript("fails", "exit 3\n");
  const std::string report = folder_ / "report";
  EXPECT_EQ(run({"--report=" + report, script("A"), "/S", "@", script("fails"), "/S", "@",
                 folder_ / "missing", "@", script("C")}),
            0);
  EXPECT_EQ(plat::test::ReadFileBytes(report), "0\t" + script("A") + "\n3\t" + script("fails") + "\n-1\t" +
                                                   folder_ / "missing" + "\n0\t" + script("C") + "\n");
  EXPECT_EQ(plat::test::ReadFileBytes(log()), "A start /S\nA end\nfails start /S\nC start \nC end\n")
      << "the chain went on";
}

}  // namespace
}  // namespace launcher
