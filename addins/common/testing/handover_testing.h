// The add-ins' tests: each test gets its own private temporary folder
// ($TMPDIR) and a recording reader, a script registered as the reader's
// program ("exe-path") that writes the arguments it was started with into a
// file of the test's folder, one per line, and "." at the end. The registry
// store is one scratch folder for the whole test program (the process keeps
// one store).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "reader/core/language.h"

namespace addins::test {

inline const std::string& RegistryFolder() {
  static plat::test::ScratchFolder* folder = [] {
    auto* f = new plat::test::ScratchFolder();
    setenv("TARN_REGISTRY_ROOT", (f->path() + "/registry").c_str(), 1);
    return f;
  }();
  return folder->path();
}

class HandOverTest : public testing::Test {
 protected:
  void SetUp() override {
    plat::test::WriteFileBytes(ReaderScript(),
                               "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >\"$0.calls.tmp\"\n"
                               "echo . >>\"$0.calls.tmp\"\n"
                               "mv \"$0.calls.tmp\" \"$0.calls\"\n");
    chmod(ReaderScript().c_str(), 0755);
    SetReaderPath(ReaderScript());
  }
  void TearDown() override {
    plat::Registry::Default().DeleteValue(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"exe-path");
  }

  std::string ReaderScript() const { return scratch_ / "reader with blanks"; }
  static void SetReaderPath(const std::string& path) {
    plat::Registry::Default().SetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"exe-path",
                                        plat::Utf8ToU16(path));
  }

  // The arguments the recording reader was started with (waits up to 10 s
  // for it); empty when it was not started.
  std::vector<std::string> ReaderCalls(std::chrono::milliseconds wait = std::chrono::seconds(10)) const {
    const std::string path = ReaderScript() + ".calls";
    for (auto waited = std::chrono::milliseconds(0); waited < wait; waited += std::chrono::milliseconds(20)) {
      if (std::filesystem::exists(path)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::string> lines;
    std::istringstream in(plat::test::ReadFileBytes(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The private temporary folder the hand-over files go to.
  std::string TempDir() const { return plat::PrivateTempDir(); }

  // The registry's folder is made before the test's $TMPDIR is set (it
  // outlives the test).
  const std::string& registry_ = RegistryFolder();
  plat::test::ScratchFolder scratch_;
  const bool tmpMade_ = std::filesystem::create_directories(scratch_ / "tmp");
  plat::test::ScopedEnv tmpdir_{"TMPDIR", (scratch_ / "tmp")};
};

// The bytes of `text` as the add-ins write it: FF FE, then UTF-16LE.
inline std::string Utf16File(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) out += {char(c & 0xFF), char(c >> 8)};
  return out;
}

}  // namespace addins::test
