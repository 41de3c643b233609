// The mail monitor as the reader runs it: plugins/Postolan.so loaded by the
// reader's real plug-in host (CPluginManager) from a scratch program folder,
// its settings and registry in scratch folders, a private Dovecot as its
// server, and a main window that records the popups the host hands it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mail_fixture.h"
#include "platform/registry.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "plugins/mail/mail_config.h"
#include "reader/sources/testing/plugin_host.h"

namespace postolan::test {

class MailHostTest : public reader::test::WithPluginHost<MailServerTest> {
 protected:
  void SetUp() override {
    WithPluginHost::SetUp();
    ASSERT_NO_FATAL_FAILURE(host_.Prepare(dir_.path(), POSTOLAN_MODULE, "Postolan.so"));
    host_.SetEnv("POSTOLAN_START_DELAY_MS", "0");
  }
  void TearDown() override { host_.Stop(); }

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
    ASSERT_NO_FATAL_FAILURE(host_.Start(main_.hwnd(), language, kId));
  }
  void StopHost() { host_.Stop(); }
  // Serves this thread's messages until `done` holds; false after `seconds`.
  bool Until(const std::function<bool()>& done, int seconds = int(plat::test::kEventDeadline.count())) {
    return host_.Until(done, seconds);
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
};

}  // namespace postolan::test
