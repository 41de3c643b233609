// KalemoCenter as a program in the tests: real processes of the built program
// over the private registry store, runtime, configuration and resources
// folders of CenterApplication and the local update service, each with its
// standard error in a file of its own and under a memory limit.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "center/app/configuration.h"
#include "center/app/tests/application_fixture.h"
#include "center/app/update/tests/update_service.h"
#include "platform/process.h"
#include "platform/testing/memory_limit.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/testing/user_folders.h"

namespace center {

class CenterProgram : public CenterApplication {
 protected:
  CenterProgram() { WriteDictionary(service_.serviceAddress()); }

  // The program's environment besides what the test process has: by default
  // no desktop, so the tray and forms report on standard error.
  virtual std::map<std::string, std::string> ProgramEnvironment() {
    std::map<std::string, std::string> variables{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    for (const auto& [name, value] : environment_) variables[name] = value;
    return variables;
  }

  // Starts the program with `options`; its standard error goes to a file of
  // its own, named by `tag`.
  plat::Process Launch(const std::vector<std::string>& options, const std::string& tag) {
    // A home of its own in the scratch folder, whose settings and run-time
    // folders are the ones the test's application object uses.
    std::map<std::string, std::string> variables;
    for (const auto& [name, value] : plat::test::UserFolders(scratch_.path()).Environment())
      variables[name] = value;
    for (const char* shared : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
      if (const char* value = getenv(shared)) variables[shared] = value;
    variables.insert({{"TARN_REGISTRY_ROOT", registry_.folder()},
                      {"LECTAVO_CENTER_RESOURCES", Resources()},
                      {"LECTAVO_TEST_CA_FILE", service_.caFile()}});
    for (const auto& [name, value] : ProgramEnvironment()) variables[name] = value;
    plat::ProcessOptions environment;
    environment.environment.assign(variables.begin(), variables.end());
    // Under a memory limit: a program whose fault grows without end fails its test, not the machine.
    std::vector<std::string> program = {program_};
    program.insert(program.end(), options.begin(), options.end());
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\" </dev/null",
                                     scratch_ / (tag + ".err")};
    for (auto& argument : plat::test::UnderMemoryLimit(program, environment.environment))
      argv.push_back(argument);
    std::string error;
    std::optional<plat::Process> process = plat::Process::Start(argv, environment, &error);
    if (!process) throw std::runtime_error(error);
    return std::move(*process);
  }
  std::string Errors(const std::string& tag) { return plat::test::ReadFileBytes(scratch_ / (tag + ".err")); }

  // Runs the program to its end; nullopt when it is still running after
  // `limit`.
  std::optional<int> Finish(plat::Process& process, std::chrono::seconds limit = plat::test::kEventDeadline) {
    std::optional<int> code = process.Wait(limit);
    if (!code) process.Kill();
    return code;
  }
  std::optional<int> RunToEnd(const std::vector<std::string>& options, const std::string& tag) {
    plat::Process process = Launch(options, tag);
    return Finish(process);
  }

  // The first instance is past its start once it published where it is.
  bool Published() {
    std::u16string program;
    return registry_.GetString(plat::RegRoot::LocalMachine, kCenterKeyPath, kInstallDirValue, program) == 0;
  }

  test::LocalUpdateService service_;
  // The program file started, and what a test sets in its environment.
  std::string program_ = KALEMO_CENTER;
  std::map<std::string, std::string> environment_;
};

}  // namespace center
