// One plug-in module in the reader's real plug-in host (CPluginManager), as
// the plug-ins' tests run it: a private home (settings, data, cache, run-time
// files, documents) and registry inside the test's scratch folder (and the
// variables that name them, set back when the object goes), a program folder
// laid out as the staged installation with the module linked in under
// plugins/, the host's settings and memory documents (the settings saved as
// LectavoCfg.xml in the scratch folder), and the host started for a main
// window the test owns. The host is unloaded before the object goes, so it
// is declared after the main window and after whatever the plug-in uses.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/testing/program_folder.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/testing/user_folders.h"
#include "reader/core/testing/popup_window.h"
#include "reader/core/xml_config.h"
#include "reader/sources/plugin_manager.h"

namespace reader::test {

class PluginHost {
 public:
  PluginHost() = default;
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;
  ~PluginHost() { Stop(); }

  // Lays out `dir` and links `module` in as plugins/`fileName`. Fails the
  // test (as an ASSERT does) when the module cannot be linked in; call it
  // through ASSERT_NO_FATAL_FAILURE.
  void Prepare(const std::string& dir, const std::string& module, const std::string& fileName) {
    dir_ = dir;
    // The home's folders (HOME is the scratch folder itself) for the plug-in
    // and whatever it starts.
    folders_ = std::make_unique<plat::test::UserFolders>(dir);
    names_ = folders_->Environment();
    names_.emplace_back("TARN_REGISTRY_ROOT", dir + "/registry");
    std::filesystem::create_directories(dir + "/registry");
    for (const auto& [name, value] : names_)
      env_.push_back(std::make_unique<plat::test::ScopedEnv>(name.c_str(), value));
    plat::test::MakeProgramFolder(dir + "/program", LECTAVO_STAGE_DIR);
    modulePath_ = dir + "/program/plugins/" + fileName;
    ASSERT_EQ(0, symlink(module.c_str(), modulePath_.c_str())) << module;
    memory.Create(u"memory");
    config.Create(u"LECTAVO");
    config.SaveAs(plat::FromNativePath(SettingsFile()));
    config.Load(plat::FromNativePath(SettingsFile()));
  }

  // Another variable for the plug-in, set back when the object goes.
  void SetEnv(const char* name, const std::string& value) {
    env_.push_back(std::make_unique<plat::test::ScopedEnv>(name, value));
  }

  // Starts the host's plug-ins in the interface language; the plug-in
  // `id` must be running. Call it through ASSERT_NO_FATAL_FAILURE.
  void Start(plat::HWND main, uint16_t language, int id) {
    manager = std::make_unique<CPluginManager>(&config, &memory, dir_ + "/program");
    manager->SetUiLanguage(language);
    manager->SetClosingTickMs(10);
    ASSERT_TRUE(manager->LoadAll(main, false));
    ASSERT_EQ(manager->RunningState(id), 1);
  }

  // Unloads the plug-ins and ends the host.
  void Stop() {
    if (manager) manager->UnloadAll();
    manager.reset();
  }

  // Serves this thread's messages (and whatever `alsoServe` serves: a
  // toolkit's events) until `done` holds; false after `seconds` (by default
  // only when it never holds).
  bool Until(const std::function<bool()>& done, int seconds = int(plat::test::kEventDeadline.count())) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      plat::PumpWaitingMessages();
      if (alsoServe) alsoServe();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  // The module's path in the program folder, as the host loads it.
  const std::string& ModulePath() const { return modulePath_; }
  std::string SettingsFile() const { return dir_ + "/LectavoCfg.xml"; }

  XmlConfig config, memory;
  std::unique_ptr<CPluginManager> manager;
  std::function<void()> alsoServe;

 private:
  std::string dir_;
  std::string modulePath_;
  std::unique_ptr<plat::test::UserFolders> folders_;
  std::vector<std::pair<std::string, std::string>> names_;  // the variables env_ sets (it keeps their names)
  std::vector<std::unique_ptr<plat::test::ScopedEnv>> env_;
};

// A test fixture's part for a plug-in in the host with a main window that
// records its popups: `Base` is the fixture it builds on (testing::Test, or
// one that runs the plug-in's server). The host is unloaded before the main
// window goes; a fixture that gives the plug-in more (a speaking thread)
// stops the host in its TearDown before that goes.
template <typename Base>
class WithPluginHost : public Base {
 protected:
  reader::test::PopupWindow main_;
  std::vector<std::string>& popups_ = main_.popups;
  std::function<void(const std::u16string&)>& onPopup_ = main_.onPopup;
  PluginHost host_;
  XmlConfig& config_ = host_.config;
  XmlConfig& memory_ = host_.memory;
  std::unique_ptr<CPluginManager>& manager_ = host_.manager;
};

}  // namespace reader::test
