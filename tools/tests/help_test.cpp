// Every program of the staged installation and every tool of build/bin,
// found by looking at the folders (a new one is covered without being named
// here), answers "--help" with its usage on standard output and exit status
// 0, without a display and without touching anything; and so do the
// commands of lectavo-dev that have usages of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/user_folders.h"

namespace {

namespace fs = std::filesystem;
using plat::test::ReadFileBytes;
using plat::test::ScratchFolder;

// The executable files directly in `folder`, but the shared libraries staged
// beside the programs.
std::vector<std::string> Programs(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder)) {
    struct stat st {};
    if (e.path().extension() != ".so" && stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & S_IXUSR))
      found.push_back(e.path().string());
  }
  return found;
}

struct Answer {
  std::optional<int> code;
  std::string out, err;
};

Answer AskForHelp(const std::vector<std::string>& argv) {
  ScratchFolder home;
  plat::ProcessOptions options;
  // No display, a home of its own, nothing it could find to work on.
  options.environment = plat::test::UserFolders(home.path()).Environment();
  options.environment.insert(options.environment.end(), {{"QT_QPA_PLATFORM", "offscreen"},
                                                         {"DISPLAY", ""},
                                                         {"LECTAVO_ANSWERS", ""},
                                                         {"TARN_REGISTRY_ROOT", home / "registry"}});
  std::vector<std::string> line = {"/bin/sh", "-c", "exec \"$@\" >\"$HOME/out\" 2>\"$HOME/err\" </dev/null",
                                   "sh"};
  line.insert(line.end(), argv.begin(), argv.end());
  Answer a;
  auto p = plat::Process::Start(line, options);
  if (!p) return a;
  a.code = p->Wait(std::chrono::seconds(20));
  if (!a.code) p->Kill();
  a.out = ReadFileBytes(home / "out");
  a.err = ReadFileBytes(home / "err");
  return a;
}

TEST(ProgramHelp, EveryProgramAndToolAnswersHelpWithItsUsage) {
  std::vector<std::vector<std::string>> commands;
  for (const std::string& folder : {std::string(LECTAVO_STAGE), std::string(LECTAVO_TOOLS)})
    for (const std::string& program : Programs(folder)) commands.push_back({program, "--help"});
  ASSERT_GE(commands.size(), 10u) << "the staged programs and the tools are built before this test";
  const std::string dev = std::string(LECTAVO_TOOLS) + "/lectavo-dev";
  for (const char* command : {"speak2file", "crash", "dict", "say", "segments", "voices"})
    commands.push_back({dev, command, "--help"});
  for (const auto& argv : commands) {
    std::string shown;
    for (const std::string& a : argv) shown += fs::path(a).filename().string() + " ";
    SCOPED_TRACE(shown);
    const Answer a = AskForHelp(argv);
    ASSERT_TRUE(a.code) << "still running";
    EXPECT_EQ(*a.code, 0) << a.err;
    // The usage names the program it is of.
    const std::string name = fs::path(argv[0]).filename().string();
    EXPECT_NE(a.out.find(name + " "), std::string::npos) << "on standard output: " << a.out << a.err;
    // Every line of a usage ends where it should: none runs into the next.
    EXPECT_FALSE(a.out.empty() || a.out.back() != '\n') << a.out;
  }
}

TEST(ProgramHelp, SubcommandsShowTheirOwnUsage) {
  const std::string dev = std::string(LECTAVO_TOOLS) + "/lectavo-dev";
  const Answer speak = AskForHelp({dev, "speak2file", "--help"});
  EXPECT_NE(speak.out.find("--division none|paragraphs|MINUTES"), std::string::npos) << speak.out;
  const Answer crash = AskForHelp({dev, "crash", "--help"});
  EXPECT_NE(crash.out.find("KIND: segv"), std::string::npos) << crash.out;
  // The kinds stand on a line of their own, after the options.
  EXPECT_NE(crash.out.find("KIND\n           KIND:"), std::string::npos) << crash.out;
}

}  // namespace
