// A program folder, an application-data folder and the reader's documents in
// a temporary folder, so that no test touches the user's real settings.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"
#include "reader/speech/thread/speech_env.h"

class SpeechFixture : public ::testing::Test {
 protected:
  SpeechFixture()
      : xdgConfig_("XDG_CONFIG_HOME", (dir_.path() + "/xdg").c_str()),
        xdgData_("XDG_DATA_HOME", (dir_.path() + "/xdg-data").c_str()) {
    env.programDir = dir_ / "program";
    env.appDataDir = dir_ / "appdata";
    plat::MakeDirs(env.programDir);
    config.Create(u"config");
    data.Create(u"data");
    env.config = &config;
    env.data = &data;
    env.uiLanguageCode = [this] { return uiCode; };
    env.languageString = [](int id) { return plat::Utf8ToU16("string " + std::to_string(id)); };
  }

  // The declaration that opens the XML files the tests write.
  static constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

  // The shared helpers, under the names these tests use.
  static void WriteFile(const std::string& path, const std::string& text) {
    plat::test::WriteFileBytes(path, text);
  }
  static std::string ReadFile(const std::string& path) { return plat::test::ReadFileBytes(path); }
  std::string ProgramFile(const std::string& name) const { return plat::JoinPath(env.programDir, name); }
  std::string UserDictionary(const std::string& code) const {
    return env.appDataDir + "/Lectavo/LectavoDictionary_" + code + ".xml";
  }

  plat::test::ScratchFolder dir_;
  plat::test::ScopedEnv xdgConfig_;
  plat::test::ScopedEnv xdgData_;
  XmlConfig config;
  XmlConfig data;
  std::u16string uiCode = u"pl";
  SpeechEnvironment env;
};
