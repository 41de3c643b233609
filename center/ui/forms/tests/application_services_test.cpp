// The main window's services over a real application (its private registry store, configuration
// folder and dictionary): voices from the installed products, the stored choice of automatic
// checks, the tray icon, links, locales and the update client's first state.
#include "center/ui/forms/application_services.h"

#include <gtest/gtest.h>

#include "center/app/products.h"
#include "center/app/tests/application_fixture.h"

namespace center {
namespace {

class MainWindowServices : public CenterApplication {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenRerizadOdizuzKey(registry_));
    ASSERT_EQ(registry_.SetString(plat::RegRoot::LocalMachine, u"Software\\Kalemo\\Kalemo Voice\\Lirae22",
                                  u"Version", u"1.0.7"),
              0u);
    Start(u"--action=run-stealth", true);
  }
  ApplicationMainWindowServices services() { return ApplicationMainWindowServices(*app_, registry_); }
};

TEST_F(MainWindowServices, ReadTheApplicationsProductsTextsAndLocales) {
  auto s = services();
  const std::vector<InstalledVoice> voices = s.installedVoices();
  ASSERT_EQ(voices.size(), 1u) << "applications are no voices";
  EXPECT_EQ(voices[0].code, u"VOICE_LIRAE");
  EXPECT_EQ(voices[0].languageCode, u"PL");
  std::u16string name;
  VersionNumber version;
  ASSERT_TRUE(s.findInstalled(u"VOICE_LIRAE", name, version));
  EXPECT_EQ(name, voices[0].displayName);
  EXPECT_EQ(version.toString(3), u"1.0.7");
  EXPECT_FALSE(s.findInstalled(u"VOICE_NOBODY", name, version));

  EXPECT_EQ(s.translate(u"Common.Kalemo"), u"Kalemo (test)");
  EXPECT_EQ(s.localeName(1045), u"pl-PL");
  EXPECT_EQ(s.localeName(0x7777), u"") << "an unknown LANGID is no locale, not an exception";
  EXPECT_EQ(s.localeLangId(u"ro-RO"), 1048);
  EXPECT_EQ(s.localeLangId(u"zz-ZZ"), 0);

  const UpdateSnapshot state = s.updateState();
  EXPECT_EQ(state.install, InstallState::Idle);
  int64_t received = -1, total = -1;
  s.downloadTotals(received, total);
  EXPECT_EQ(received, 0);
  EXPECT_EQ(total, 0);

  s.openLink(u"https://www.kalemo.example/en/voices/");
  EXPECT_EQ(WaitForLink(true), u"https://www.kalemo.example/en/voices/");
}

TEST_F(MainWindowServices, TheChoicesGoToTheConfigurationAndTheTray) {
  {
    auto s = services();
    ASSERT_TRUE(s.autoUpdateChecks());
    s.setAutoUpdateChecks(false);
    EXPECT_FALSE(app_->configuration()->autoUpdateChecksEnabled());
    s.setTrayIconVisible(true);
    EXPECT_TRUE(app_->trayManager()->isIconShown());
    s.setTrayIconVisible(false);
    EXPECT_FALSE(app_->trayManager()->isIconShown());
  }
  // The choice is stored: the next start reads it back.
  Start(u"--action=run-stealth", true);
  EXPECT_FALSE(services().autoUpdateChecks());
}

}  // namespace
}  // namespace center
