// The staged reader run as real processes, each test with its own home (its
// settings, data, cache, documents and run-time folders) and registry.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/testing/user_folders.h"

using plat::test::ReadFileBytes;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ReaderProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    // The installer's part: the interface language.
    if (!installerLanguage_.empty()) {
      ASSERT_EQ(Run({LECTAVO_STAGE "/../bin/lectavo-platform", "reg", "set", "HKLM",
                     "SOFTWARE\\tarn\\Lectavo", "language", installerLanguage_}),
                0);
    }
  }

  // A check that failed before its reader was ended must not leave the reader
  // running: every process this test started that still carries the test's
  // own log variable is ended (a process id taken over by another program
  // since does not carry it).
  void TearDown() override {
    for (const auto& [pid, log] : started_) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
      const std::string environ((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (environ.find("READER_TEST_LOG=" + log + '\0') != std::string::npos) ::kill(pid, SIGKILL);
    }
  }

  plat::ProcessOptions Options(const std::string& log) const {
    plat::ProcessOptions o;
    o.workingFolder = home_.path();
    o.environment = folders_.Environment();
    o.environment.insert(o.environment.end(), {{"TARN_REGISTRY_ROOT", home_ / "registry"},
                                               {"QT_QPA_PLATFORM", qtPlatform_},
                                               {"LECTAVO_ANSWERS", answers_},
                                               {"READER_TEST_LOG", log}});
    for (const auto& e : extraEnv_) o.environment.push_back(e);
    return o;
  }

  // Starts the program with its error stream in `log` (under the scratch folder).
  std::optional<plat::Process> Start(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$READER_TEST_LOG\""};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    auto p = plat::Process::Start(argv, Options(home_ / log), &error);
    EXPECT_TRUE(p) << error;
    if (p) started_.emplace_back(p->pid(), home_ / log);
    return p;
  }

  // Runs the program to its end (a start of the reader under the sanitizers on
  // a busy machine takes long: the wait gives up only on a hang).
  int Run(const std::vector<std::string>& args, const std::string& log = "run.log") {
    auto p = Start(args, log);
    if (!p) return -1;
    auto code = p->Wait(plat::test::kEventDeadline);
    if (!code) {
      p->Kill();
      ADD_FAILURE() << "did not end: " << args[0];
      return -1;
    }
    return *code;
  }

  std::string Log(const std::string& name = "run.log") const { return ReadFileBytes(home_ / name); }

  // Waits until the log holds `text`, up to `within`: the reader's start
  // loads its voices and converters, slowly under the sanitizers.
  bool WaitFor(const std::string& log, const std::string& text,
               std::chrono::milliseconds within = plat::test::kEventDeadline) {
    return plat::test::Until([&] { return Log(log).find(text) != std::string::npos; }, within);
  }

  std::string ConfigPath() const { return home_ / "config/Lectavo/LectavoCfg.xml"; }

  ScratchFolder home_;
  // The programs' home: HOME is the scratch folder, "config", "data", "run",
  // "Documents" ... are in it.
  plat::test::UserFolders folders_{home_.path()};
  // The interface language the installer records before the test (none
  // when empty); set before SetUp runs.
  std::string installerLanguage_ = "english";
  // Qt's platform plug-in of the programs started: "xcb" for a real X server.
  std::string qtPlatform_ = "offscreen";
  std::string answers_ = "*:ok";
  // More environment for the programs started (the audio output, trace channels).
  std::vector<std::pair<std::string, std::string>> extraEnv_;

 private:
  std::vector<std::pair<pid_t, std::string>> started_;
};
