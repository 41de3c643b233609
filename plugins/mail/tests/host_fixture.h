// The mail monitor as the reader runs it: plugins/Postolan.so loaded by the
// reader's real plug-in host (CPluginManager) from a scratch program folder,
// its settings and registry in scratch folders, a private Dovecot as its
// server, and a main window that records the popups the host hands it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "mail_fixture.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/testing/program_folder.h"
#include "platform/text.h"
#include "plugins/mail/mail_config.h"
#include "reader/core/testing/popup_window.h"
#include "reader/core/xml_config.h"
#include "reader/sources/plugin_manager.h"

namespace postolan::test {

class MailHostTest : public MailServerTest {
 protected:
  void SetUp() override {
    MailServerTest::SetUp();
    for (const char* sub : {"config", "data", "home", "runtime", "registry"})
      std::filesystem::create_directories(dir_ / sub);
    plat::test::MakeProgramFolder(dir_ / "program", LECTAVO_STAGE_DIR);
    env_.emplace_back(std::make_unique<plat::test::ScopedEnv>("XDG_CONFIG_HOME", dir_ / "config"));
    env_.emplace_back(std::make_unique<plat::test::ScopedEnv>("XDG_DATA_HOME", dir_ / "data"));
    env_.emplace_back(std::make_unique<plat::test::ScopedEnv>("HOME", dir_ / "home"));
    env_.emplace_back(std::make_unique<plat::test::ScopedEnv>("XDG_RUNTIME_DIR", dir_ / "runtime"));
    env_.emplace_back(std::make_unique<plat::test::ScopedEnv>("TARN_REGISTRY_ROOT", dir_ / "registry"));
    env_.emplace_back(std::make_unique<plat::test::ScopedEnv>("POSTOLAN_START_DELAY_MS", "0"));
    ASSERT_EQ(0, symlink(POSTOLAN_MODULE, (dir_ / "program/plugins/Postolan.so").c_str()));
    memory_.Create(u"memory");
    config_.Create(u"LECTAVO");
    config_.SaveAs(plat::FromNativePath(dir_ / "LectavoCfg.xml"));
    config_.Load(plat::FromNativePath(dir_ / "LectavoCfg.xml"));
  }
  void TearDown() override {
    if (manager_) manager_->UnloadAll();
    manager_.reset();
  }

  std::string ConfigPath() { return dir_ / "config/Lectavo/PostolanCfg.xml"; }
  // Writes the plug-in's configuration as an earlier run left it.
  void WriteConfig(const MailSettings& settings) {
    plat::Registry registry(dir_ / "registry");
    ASSERT_TRUE(MailConfigStore(ConfigPath(), &registry).Save(settings));
  }
  MailSettings ReadConfig() {
    plat::Registry registry(dir_ / "registry");
    MailSettings s;
    EXPECT_TRUE(MailConfigStore(ConfigPath(), &registry).Load(s));
    return s;
  }
  MailAccount Account(int32_t id, const char16_t* name, const char16_t* user, int kind, int port,
                      const char16_t* password = u"tajne") {
    MailAccount a;
    a.accountID = id;
    a.accountName = name;
    a.serverName = u"localhost";
    a.login = user;
    a.password = password;
    a.connType = kind;
    a.port = port;
    return a;
  }

  // Starts the reader's plug-ins; the mail monitor is plug-in 10.
  void StartHost(uint16_t language = 1033) {
    manager_ = std::make_unique<CPluginManager>(&config_, &memory_, dir_ / "program");
    manager_->SetUiLanguage(language);
    manager_->SetClosingTickMs(10);
    ASSERT_TRUE(manager_->LoadAll(main_.hwnd(), false));
    ASSERT_EQ(manager_->RunningState(kId), 1);
  }
  void StopHost() {
    manager_->UnloadAll();
    manager_.reset();
  }
  // Serves this thread's messages until `done` holds; false after `seconds`.
  bool Until(const std::function<bool()>& done, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      plat::PumpWaitingMessages();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  // Ctrl+M: asks for a check of every account. A press while the previous
  // check-all still runs is ignored (it shows no "checking" popup), so it is
  // pressed again until one is taken.
  bool CheckNow() {
    const auto checking = [this] {
      return PopupsWith("<CAPTION text=\"Mail check\"/>") +
             PopupsWith("<CAPTION text=\"Sprawdzanie poczty\"/>");
    };
    for (int attempt = 0; attempt < 50; ++attempt) {
      const size_t before = checking();
      if (!manager_->PostToPlugin(kId, 20, 0)) return false;
      if (Until([&] { return checking() > before; }, 1)) return true;
    }
    return false;
  }
  size_t Logouts() {
    const std::string log = Server().Log();
    size_t n = 0;
    for (size_t p = log.find("Disconnected: Logged out"); p != std::string::npos;
         p = log.find("Disconnected: Logged out", p + 1))
      ++n;
    return n;
  }
  // Popups whose markup holds `text`.
  size_t PopupsWith(const std::string& text) {
    size_t n = 0;
    for (const std::string& p : popups_) n += p.find(text) != std::string::npos;
    return n;
  }

  static constexpr int kId = 10;
  XmlConfig config_, memory_;
  std::vector<std::unique_ptr<plat::test::ScopedEnv>> env_;
  reader::test::PopupWindow main_;
  std::vector<std::string>& popups_ = main_.popups;
  std::function<void(const std::u16string&)>& onPopup_ = main_.onPopup;
  std::unique_ptr<CPluginManager> manager_;
};

}  // namespace postolan::test
