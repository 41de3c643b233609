// KalemoCenter as a real process on the private X desktop with a tray host
// and a notification daemon, against the local update service: the program
// starts with its icon, a check that finds updates shows its balloon, a click
// on the balloon opens the main window on the updates panel, "download
// selected" downloads the offered packages while the progress bar moves, and
// a click on the status line installs them through the real Startvane, whose
// installers write their new versions into the registry store.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "center/app/tests/program_fixture.h"
#include "center/ui/desktop/tests/desktop_with_products.h"
#include "platform/testing/notification_session.h"
#include "platform/testing/x_desktop_app.h"
#include "platform/text.h"

namespace center {
namespace {

using test::Json;
using test::Prod;
using test::UpdateReply;
using test::WaitFor;

// Where the daemon of center_desktop_test.cpp shows its notifications.
constexpr int kBalloonLeft = 300, kBalloonTop = 300;
// Places in the main window (from its top left corner, margin included),
// as the English page lays them out with two offers.
const QPoint kDownloadSelected(597, 291), kStatusLine(432, 167), kVoicesTab(60, 135), kSettingsTab(60, 170),
    kTrayIconChoice(197, 209), kPolish(276, 285), kChangeLanguage(261, 318), kPromptYes(455, 250);
// The line through the middle of the download's progress bar.
const QRect kProgressBar(190, 227, 472, 1);
using test::kReaderKey;
constexpr const char16_t* kVoiceKey = test::kLiraeKey;

class CenterProgramOnDesktop : public test::DesktopWithProducts<CenterProgram> {
 protected:
  // The program draws on the test's desktop, speaks to its notification
  // daemon and reads the built resource libraries.
  std::map<std::string, std::string> ProgramEnvironment() override {
    return {{"LECTAVO_CENTER_RESOURCES", CENTER_RESOURCES_DIR},
            {"LECTAVO_TEST_UPDATE_SERVICE", plat::U16ToUtf8(service_.serviceAddress())},
            {"QT_QPA_PLATFORM", "xcb"}};
  }
  std::string Shot(const std::string& what, const std::string& language = "en") {
    const std::string path =
        std::string(LECTAVO_SHOTS) + "/center/program-road-" + what + "-" + language + ".png";
    std::string why;
    EXPECT_TRUE(desktop_->Shot(path, &why)) << why;
    return path;
  }
  // The top-level window whose title is `title`, once the window manager
  // lists it.
  unsigned long WindowTitled(const std::string& title) {
    unsigned long found = 0;
    WaitFor([&] {
      const auto windows = desktop_->ClientList();
      const auto titles = desktop_->ClientTitles();
      for (size_t i = 0; i < windows.size() && i < titles.size(); ++i)
        if (titles[i] == title) found = windows[i];
      return found != 0;
    });
    return found;
  }
  std::u16string Version(const std::u16string& key) {
    std::u16string text;
    registry_.GetString(plat::RegRoot::LocalMachine, key, u"Version", text);
    return text;
  }
  std::string log() const { return scratch_ / "installers.log"; }
  // The icon's blue in the tray host's corner of the screen.
  bool TrayIconShown() {
    const QImage screen(QString::fromStdString(Shot("tray")));
    int n = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = plat::test::XDesktop::kWidth - 24; x < plat::test::XDesktop::kWidth; ++x)
        if (const QColor c = screen.pixelColor(x, y); c.blue() > c.red() + 60) ++n;
    return n > 40;
  }
  // The pixels of the row between `from` and `to` in the bar's green.
  static int Filled(const QImage& image, int y, int from, int to) {
    int n = 0;
    for (int x = from; x < to; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.green() > c.red() + 40 && c.green() > c.blue() + 20) ++n;
    }
    return n;
  }
};

TEST_F(CenterProgramOnDesktop, FromTheBalloonThroughTheUpdatesPanelToInstalledUpdates) {
  // Packages of a real size, served slowly enough to watch the bar move.
  service_.putFile("reader-setup",
                   test::InstallerScript("reader", plat::U16ToUtf8(kReaderKey), "1.5.0", registry_.folder(),
                                         log(), LECTAVO_PLATFORM_TOOL, 300000));
  service_.putFile("voice-setup",
                   test::InstallerScript("voice", plat::U16ToUtf8(kVoiceKey), "1.1.0", registry_.folder(),
                                         log(), LECTAVO_PLATFORM_TOOL, 200000));
  service_.setScenario(
      "{\"updates\": [" +
      Json(UpdateReply(Prod("KALEMO_READER", "1.5.0", service_.url("/service/files/reader-setup")) +
                       Prod("VOICE_LIRAE", "1.1", service_.url("/service/files/voice-setup")))) +
      "], \"faults\": {\"reader-setup\": \"slow\", \"voice-setup\": \"slow\"}}");

  plat::Process center = Launch({"--action=run-silent"}, "center");
  ASSERT_TRUE(WaitFor([&] { return Published(); })) << Errors("center");
  EXPECT_TRUE(WaitFor([&] { return TrayIconShown(); })) << "the program starts with its icon in the tray";
  Shot("0-icon");

  EXPECT_EQ(RunToEnd({"--action=check-updates", "--update-check-feedback-mode=non-invasive"}, "check"), 0)
      << Errors("check");
  ASSERT_TRUE(WaitFor([&] { return !service_.requests("GET", "/service/update").empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Shot("1-balloon");

  // A click on the balloon opens the main window on the updates panel.
  ASSERT_TRUE(desktop_->Click(kBalloonLeft + 60, kBalloonTop + 15));
  const unsigned long window = WindowTitled("Kalemo Control Center");
  ASSERT_NE(window, 0u) << Errors("center");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Shot("2-offered");
  const auto origin = desktop_->Origin(window);
  ASSERT_TRUE(origin);
  const auto click = [&](const QPoint& at) {
    return desktop_->Click(origin->first + at.x(), origin->second + at.y());
  };

  // "Download selected": both packages come, a tenth at a time, while the
  // progress bar moves.
  ASSERT_TRUE(click(kDownloadSelected));
  ASSERT_TRUE(WaitFor([&] { return !service_.requests("GET", "/service/files/reader-setup").empty(); }))
      << Errors("center");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const QImage early(QString::fromStdString(Shot("3-downloading")));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const QImage later(QString::fromStdString(Shot("3-downloading-later")));
  const int row = origin->second + kProgressBar.y();
  const int from = origin->first + kProgressBar.x(), to = from + kProgressBar.width();
  const int filledEarly = Filled(early, row, from, to), filledLater = Filled(later, row, from, to);
  EXPECT_LT(filledEarly, filledLater) << "the bar moves on";
  EXPECT_GT(filledLater, 0);
  EXPECT_LT(filledEarly, kProgressBar.width()) << "and is not full before the end";
  ASSERT_TRUE(WaitFor([&] { return !service_.requests("GET", "/service/files/voice-setup").empty(); }));
  // The check after the install finds nothing new.
  service_.setScenario("{\"updates\": [" + Json(UpdateReply("")) + "]}");

  // Once both are in, the status line offers the install; a click on it
  // hands them to Startvane, whose installers write the new versions.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  Shot("4-ready");
  EXPECT_EQ(Version(kReaderKey), u"1.4.2") << "nothing installs before the user says so";
  ASSERT_TRUE(click(kStatusLine));
  EXPECT_TRUE(WaitFor([&] { return Version(kReaderKey) == u"1.5.0" && Version(kVoiceKey) == u"1.1.0"; },
                      std::chrono::seconds(30)))
      << plat::test::ReadFileBytes(log()) << Errors("center");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Shot("5-installed");

  // The voices panel lists the installed voice from the registry store.
  ASSERT_TRUE(click(kVoicesTab));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Shot("6-voices");
  EXPECT_EQ(center.Wait(std::chrono::milliseconds(0)), std::nullopt) << Errors("center");

  // The settings panel.
  ASSERT_TRUE(click(kSettingsTab));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Shot("7-settings");

  // Leaving the notification area asks first; yes hides the icon.
  ASSERT_TRUE(TrayIconShown());
  ASSERT_TRUE(click(kTrayIconChoice));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Shot("8-tray-prompt");
  ASSERT_TRUE(click(kPromptYes));
  EXPECT_TRUE(WaitFor([&] { return !TrayIconShown(); }, std::chrono::seconds(5)))
      << "the icon leaves the tray";
  // With automatic checks on, the program still starts at logon, in the background.
  EXPECT_NE(plat::test::ReadFileBytes(AutostartEntryPath()).find("--action=run-stealth"), std::string::npos);

  // Another interface language: the page comes back in Polish, on the
  // settings panel, and the choice is stored for the family.
  ASSERT_TRUE(click(kPolish));
  ASSERT_TRUE(click(kChangeLanguage));
  EXPECT_NE(WindowTitled("Centrum sterowania Kalemo"), 0u) << Errors("center");
  std::u16string language;
  registry_.GetString(plat::RegRoot::LocalMachine, kFamilyKeyPath, kLanguageValue, language);
  EXPECT_EQ(language, u"polish");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  Shot("9-settings", "pl");

  EXPECT_EQ(RunToEnd({"--action=quit"}, "quit"), 0);
  EXPECT_EQ(Finish(center), 0) << Errors("center");
}

}  // namespace
}  // namespace center
