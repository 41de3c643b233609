// The control center with its desktop windows against the local update
// service, on a private X desktop with a tray host and a notification
// daemon: the icon and a balloon of a check, and in the updates-only mode the
// classic updates window that offers the service's updates, downloads them
// with the real update client and installs them through the real launcher.
#include "center/ui/desktop/desktop.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <filesystem>

#include "center/app/tests/application_fixture.h"
#include "center/app/update/server_communicator.h"
#include "center/app/update/tests/update_service.h"
#include "center/ui/desktop/tests/desktop_with_products.h"
#include "center/ui/resource_library.h"
#include "center/ui/tests/library_maker.h"
#include "center/ui/updates/product_updates_form.h"
#include "platform/messages.h"
#include "platform/testing/notification_session.h"
#include "platform/testing/timing.h"
#include "platform/testing/x_desktop_app.h"
#include "platform/text.h"

namespace center {
namespace {

[[maybe_unused]] testing::Environment* const kDesktop =
    testing::AddGlobalTestEnvironment(new plat::test::XDesktopApplication("center_desktop_tests"));
[[maybe_unused]] testing::Environment* const kNotifications =
    testing::AddGlobalTestEnvironment(new plat::test::DesktopNotifications(test::kDaemonSettings));

// The reader and a voice are installed; the service offers both anew.
class CenterOnDesktop : public test::DesktopWithProducts<CenterApplication> {
 protected:
  void SetUp() override {
    DesktopWithProducts::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    // Installers of a real package's size that write their new versions;
    // the launcher they are handed to is the real one.
    const std::string log = scratch_ / "installers.log";
    service_.putFile("reader.bin",
                     test::InstallerScript("reader", plat::U16ToUtf8(test::kReaderKey), "1.5.0",
                                           registry_.folder(), log, LECTAVO_PLATFORM_TOOL, 299000));
    service_.putFile("voice.bin",
                     test::InstallerScript("voice", plat::U16ToUtf8(test::kLiraeKey), "1.1.0",
                                           registry_.folder(), log, LECTAVO_PLATFORM_TOOL, 200000));
    launcherPath_ = plat::Utf8ToU16(STARTVANE_PROGRAM);
    service_.setScenario("{\"updates\": [" +
                         test::Json(test::UpdateReply(
                             test::Prod("KALEMO_READER", "1.5.0", service_.url("/service/files/reader.bin")) +
                             test::Prod("VOICE_LIRAE", "1.1", service_.url("/service/files/voice.bin")) +
                             test::Prod("VOICE_HALDOR", "1.0", service_.url("/service/files/voice.bin")))) +
                         "]}");
  }
  // The libraries of the profile "None", the updates-only mode of a bundle
  // that brings only the updates window: its dictionary and the window in
  // English, beside the built ones.
  void MakeNoneProfile() {
    const std::string built = CENTER_RESOURCES_DIR;
    for (const auto& entry : std::filesystem::directory_iterator(built))
      std::filesystem::copy_file(entry.path(), libraries_ / entry.path().filename());
    const std::string sources = CENTER_SOURCES;
    // The bundle's icon is the family's.
    const auto kalemo = ResourceModule::load(plat::Utf8ToU16(built + "/Kalemo-neutral.rcc"));
    ASSERT_TRUE(kalemo);
    const auto icon = kalemo->find(u"ICON", u"KalemoIcon");
    ASSERT_TRUE(icon);
    const std::string iconBytes(icon->data(), icon->size());
    libraryMaker_.make("None-neutral.rcc", test::Manifest("0 1200", "1.0.0.1", "None"),
                       {{"XML/TRANSLATIONDICTIONARY", plat::test::ReadFileBytes(CENTER_DICTIONARY)},
                        {"ICON/KALEMOICON", iconBytes},
                        {"ICON/KALEMOTRAYICON", iconBytes}});
    libraryMaker_.make(
        "None-1033.rcc", test::Manifest("1033 1200", "1.0.0.1", "None"),
        {{"DIALOG/#113", plat::test::ReadFileBytes(sources + "/dialogs/UpdatesDialog-1033.xml")},
         {"MENU/#115", plat::test::ReadFileBytes(sources + "/menus/TrayMenu-1033.xml")}});
    for (const char* name : {"None-neutral.rcc", "None-1033.rcc"})
      std::filesystem::copy_file(plat::U16ToUtf8(libraryMaker_.folder()) + "/" + name, libraries_ / name);
    librariesFolder_ = libraries_.path();
  }
  void TearDown() override {
    Stop();
    DesktopWithProducts::TearDown();
  }
  void Customize(ApplicationSetup& setup) override {
    desktop = std::make_unique<CenterDesktop>(plat::Utf8ToU16(librariesFolder_) + u"/");
    desktop->install(setup);
    // The tray the desktop's side is made for, kept to watch its balloons.
    setup.trayShell = [shell = std::move(setup.trayShell), this](IResourceManager& resources,
                                                                 TrayManager& tray) {
      tray_ = &tray;
      return shell(resources, tray);
    };
    setup.updateWorkFolder = plat::Utf8ToU16(scratch_ / "work");
    setup.serviceAddress = service_.serviceAddress();
  }
  // The updates window once it is on the screen; null when it never came.
  ProductUpdatesForm* ExposedUpdatesForm() {
    if (!ServeUntil([] { return ProductUpdatesForm::living() != nullptr; })) return nullptr;
    ProductUpdatesForm* form = ProductUpdatesForm::living();
    if (!ServeUntil([&] { return form->windowHandle() && form->windowHandle()->isExposed(); }, 3000)) {
      form->hide();  // mapped while the window manager was still starting
      form->show();
    }
    return ServeUntil([&] { return form->windowHandle()->isExposed(); }) ? form : nullptr;
  }
  // The GUI thread also runs Qt's events.
  void Serve() override {
    CenterApplication::Serve();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Serves the GUI thread until the widget shows on the screen as it paints itself now.
  bool OnScreenAsPainted(QWidget* widget) {
    return ServeUntil([&] { return plat::test::ShownAsPainted(*desktop_, *widget); });
  }
  void click(QPushButton* button) {
    const QPoint at = button->mapToGlobal(button->rect().center());
    ASSERT_TRUE(desktop_->Click(at.x(), at.y()));
  }

  test::LocalUpdateService service_;
  test::TrustLocalService trust_{service_};
  std::unique_ptr<CenterDesktop> desktop;
  // The application's tray, while it lives.
  TrayManager* tray_ = nullptr;
  test::LibraryMaker libraryMaker_;
  plat::test::ScratchFolder libraries_;
  std::string librariesFolder_ = CENTER_RESOURCES_DIR;
};

TEST_F(CenterOnDesktop, UpdatesOnlyModeWalksFromTheOfferThroughTheInstallToDone) {
  MakeNoneProfile();
  if (HasFatalFailure()) return;
  ASSERT_EQ(registry_.SetString(plat::RegRoot::LocalMachine, kCenterKeyPath, kProfileValue, u"None"), 0u);
  Start(u"--action=check-updates", true);
  ASSERT_TRUE(app_->isSecondaryProfile());
  ProductUpdatesForm* form = ExposedUpdatesForm();
  ASSERT_NE(form, nullptr);
  ServeUntil([&] { return form->isActiveWindow(); }, 3000);
  // Installed products by their names, one the user does not have by its code.
  ASSERT_EQ(form->list()->count(), 3);
  EXPECT_EQ(form->list()->item(0)->text().toStdString(), "Kalemo Reader (v1.5.0) (293 KB)");
  EXPECT_EQ(form->list()->item(1)->text().toStdString(), "Kalemo Lirae (v1.1.0) (196 KB)");
  EXPECT_EQ(form->list()->item(2)->text().toStdString(), "VOICE_HALDOR (v1.0.0) (196 KB)");
  EXPECT_EQ(app_->taskTracker()->maxLevel(), kWindowLevel);
  ASSERT_TRUE(OnScreenAsPainted(form)) << "where its clicks go";
  std::string why;
  EXPECT_TRUE(desktop_->Shot(std::string(LECTAVO_SHOTS) + "/center/program-updates-offered-en.png", &why))
      << why;

  click(form->mainButton());
  ASSERT_TRUE(ServeUntil([&] { return form->steps().state() == UpdatesWindowState::ReadyToInstall; }))
      << "the real client downloads the offered files";
  EXPECT_EQ(service_.requests("GET", "/service/files/reader.bin").size(), 1u);
  EXPECT_EQ(form->mainButton()->text().toStdString(), "Install");
  EXPECT_TRUE(OnScreenAsPainted(form));
  EXPECT_TRUE(desktop_->Shot(std::string(LECTAVO_SHOTS) + "/center/program-updates-ready-en.png", &why))
      << why;

  // Install: Startvane runs the installers, which write the new versions.
  click(form->mainButton());
  ASSERT_TRUE(ServeUntil([&] { return form->steps().state() >= UpdatesWindowState::Installing; }));
  EXPECT_TRUE(desktop_->Shot(std::string(LECTAVO_SHOTS) + "/center/program-updates-installing-en.png", &why))
      << why;
  ASSERT_TRUE(ServeUntil([&] { return form->steps().state() == UpdatesWindowState::Done; }));
  std::u16string reader, voice;
  registry_.GetString(plat::RegRoot::LocalMachine, test::kReaderKey, u"Version", reader);
  registry_.GetString(plat::RegRoot::LocalMachine, test::kLiraeKey, u"Version", voice);
  EXPECT_EQ(reader, u"1.5.0");
  EXPECT_EQ(voice, u"1.1.0");
  // Its status drawn (the balloon of the check that follows may cover the rest).
  EXPECT_TRUE(OnScreenAsPainted(form->status()));
  EXPECT_TRUE(desktop_->Shot(std::string(LECTAVO_SHOTS) + "/center/program-updates-done-en.png", &why))
      << why;

  click(form->mainButton());
  ASSERT_TRUE(ServeUntil([&] { return ProductUpdatesForm::living() == nullptr; }));
  EXPECT_LT(app_->taskTracker()->maxLevel(), kWindowLevel) << "the window's token went with it";
}

// The quit prompt of the tray's menu: Qt's buttons of the box speak the interface's language, from
// the start and after the user changes it.
TEST_F(CenterOnDesktop, TheQuitPromptsButtonsSpeakTheInterfacesLanguage) {
  // The texts of the prompt's buttons as the user sees them; its "No" is clicked.
  const auto promptButtons = [this] {
    std::vector<std::string> texts;
    QTimer::singleShot(0, [&texts] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      for (QAbstractButton* button : box->buttons())
        texts.push_back(button->text().remove('&').toStdString());
      std::sort(texts.begin(), texts.end());
      if (QAbstractButton* no = box->button(QMessageBox::No)) no->click();
    });
    app_->trayManager()->menuCommand(kTrayQuit);
    EXPECT_FALSE(app_->quitPosted());
    return texts;
  };
  const std::vector<std::string> english{"No", "Yes"}, polish{"Nie", "Tak"};
  Start(u"--action=run-silent", true);
  EXPECT_EQ(promptButtons(), english);
  app_->setLanguage(kLangPolish);
  EXPECT_EQ(promptButtons(), polish) << "after the change to Polish";
  Stop();

  Start(u"--action=run-silent", true);
  EXPECT_EQ(promptButtons(), polish) << "a start in Polish";
  app_->setLanguage(kLangEnglish);
  EXPECT_EQ(promptButtons(), english) << "back in English";
}

// The classic updates window of the reader's own bundle (the built profile
// "Lectavo") in English and in Polish, against a service whose reader
// download breaks off half way and whose voice installers fail.
class HostileUpdatesWindowOnDesktop : public CenterOnDesktop,
                                      public ::testing::WithParamInterface<const char*> {
 protected:
  bool polish() const { return std::string(GetParam()) == "pl"; }
};

TEST_P(HostileUpdatesWindowOnDesktop, FailedDownloadsAndInstallersAreShownAsFailed) {
  ASSERT_EQ(registry_.SetString(plat::RegRoot::LocalMachine, kCenterKeyPath, kProfileValue, kProfileLectavo),
            0u);
  if (polish()) {
    ASSERT_EQ(registry_.SetString(plat::RegRoot::LocalMachine, kFamilyKeyPath, kLanguageValue, u"polish"),
              0u);
  }
  service_.putFile("voice.bin", "#!/bin/sh\nexit 3\n#" + std::string(200000, 'v') + "\n");
  const std::string offers = test::Json(
      test::UpdateReply(test::Prod("KALEMO_READER", "1.5.0", service_.url("/service/files/reader.bin")) +
                        test::Prod("VOICE_LIRAE", "1.1", service_.url("/service/files/voice.bin")) +
                        test::Prod("VOICE_HALDOR", "1.0", service_.url("/service/files/voice.bin"))));
  service_.setScenario("{\"updates\": [" + offers + "], \"faults\": {\"reader.bin\": \"short\"}}");
  Start(u"--action=check-updates", true);
  ASSERT_TRUE(app_->isSecondaryProfile());
  ProductUpdatesForm* form = ExposedUpdatesForm();
  ASSERT_NE(form, nullptr);
  const std::string shots = std::string(LECTAVO_SHOTS) + "/center/program-updates-";
  std::string why;
  ASSERT_TRUE(OnScreenAsPainted(form)) << "where its clicks go";

  // The reader's download breaks off: the window says so and why, and stops counting.
  const std::string downloadFailed =
      polish() ? "Nie udało się pobrać: Kalemo Reader. Połączenie z serwerem zostało przerwane."
               : "The download of Kalemo Reader failed. The connection to the server was lost.";
  click(form->mainButton());
  EXPECT_TRUE(ServeUntil([&] { return form->status()->text().toStdString() == downloadFailed; }))
      << form->status()->text().toStdString();
  EXPECT_EQ(form->steps().state(), UpdatesWindowState::Downloading);
  EXPECT_TRUE(form->mainButton()->isEnabled()) << "the main button tries again";
  EXPECT_TRUE(OnScreenAsPainted(form));
  EXPECT_TRUE(desktop_->Shot(shots + "download-failed-" + GetParam() + ".png", &why)) << why;

  // Tried again with the fault gone, the reader comes whole.
  service_.setScenario("{\"updates\": [" + offers + "]}");
  click(form->mainButton());
  ASSERT_TRUE(ServeUntil([&] { return form->steps().state() == UpdatesWindowState::ReadyToInstall; }))
      << form->status()->text().toStdString();
  EXPECT_EQ(service_.requests("GET", "/service/files/reader.bin").size(), 2u);

  // The reader's installer works, the voices' fail: the end names the two voices, not "installed".
  click(form->mainButton());
  ASSERT_TRUE(ServeUntil([&] { return form->steps().state() == UpdatesWindowState::Done; }));
  std::u16string reader;
  registry_.GetString(plat::RegRoot::LocalMachine, test::kReaderKey, u"Version", reader);
  EXPECT_EQ(reader, u"1.5.0");
  const std::string installFailed =
      polish() ? "Nie udało się zainstalować: Kalemo Lirae. Aktualizacja jest nadal dostępna.\n"
                 "Nie udało się zainstalować: VOICE_HALDOR. Aktualizacja jest nadal dostępna."
               : "Kalemo Lirae could not be installed. Its update is still offered.\n"
                 "VOICE_HALDOR could not be installed. Its update is still offered.";
  EXPECT_EQ(form->status()->text().toStdString(), installFailed);
  // Its status drawn (the balloon of the check that follows may cover the rest).
  EXPECT_TRUE(OnScreenAsPainted(form->status()));
  EXPECT_TRUE(desktop_->Shot(shots + "install-failed-" + GetParam() + ".png", &why)) << why;
  click(form->mainButton());
  EXPECT_TRUE(ServeUntil([&] { return ProductUpdatesForm::living() == nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(Languages, HostileUpdatesWindowOnDesktop, ::testing::Values("en", "pl"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

TEST_F(CenterOnDesktop, TheIconShowsAndACheckShowsItsBalloon) {
  Start(u"--action=run-silent", true);
  ASSERT_TRUE(app_->trayManager()->isIconShown());
  ASSERT_TRUE(desktop_->TrayHeld());
  app_->handleCommandLine(u"KalemoCenter --action=check-updates --update-check-feedback-mode=non-invasive");
  TrayManager* tray = tray_;
  ASSERT_TRUE(tray);
  ASSERT_TRUE(ServeUntil([&] { return tray->balloonOnScreen() != nullptr; }));
  EXPECT_EQ(tray->balloonOnScreen()->title, u"Updates available");
  ASSERT_TRUE(ServeUntil([&] { return BalloonOnScreen(); })) << "the notification daemon shows it";
  std::string why;
  EXPECT_TRUE(desktop_->Shot(std::string(LECTAVO_SHOTS) + "/center/program-balloon-en.png", &why)) << why;

  // A click on the balloon opens the main window.
  ASSERT_TRUE(desktop_->Click(test::kBalloonClickX, test::kBalloonClickY));
  ASSERT_TRUE(ServeUntil([&] { return app_->uiManager()->hasRerizadOdizuzForm(); }));
  EXPECT_EQ(tray->balloonOnScreen(), nullptr);
  EXPECT_EQ(app_->taskTracker()->maxLevel(), kWindowLevel);
  // The main window on the screen with its page drawn (its caption).
  EXPECT_TRUE(ServeUntil([&] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible() && window->windowTitle() == "Kalemo Control Center" && window->windowHandle() &&
          window->windowHandle()->isExposed() && desktop_->Viewable(window->winId()))
        if (const auto origin = desktop_->Origin(window->winId()))
          return test::Near(
              desktop_->Screen().pixelColor(QPoint(origin->first, origin->second) + test::kCaption),
              test::kCaptionBlue);
    return false;
  }));
  EXPECT_TRUE(desktop_->Shot(std::string(LECTAVO_SHOTS) + "/center/program-main-window-en.png", &why)) << why;
}

}  // namespace
}  // namespace center
