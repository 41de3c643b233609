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
#include <cstdlib>
#include <filesystem>
#include <optional>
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

// Places in the main window (from its top left corner, margin included),
// as the English page lays them out with two offers.
const QPoint kDownloadSelected(597, 291), kStatusLine(432, 167), kVoicesTab(60, 135), kSettingsTab(60, 170),
    kTrayIconChoice(197, 209), kPolish(276, 285), kRomanian(346, 285), kJapanese(432, 285),
    kChangeLanguage(261, 318), kPromptYes(455, 250);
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
  ASSERT_TRUE(desktop_->Click(test::kBalloonLeft + 60, test::kBalloonTop + 15));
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
  EXPECT_TRUE(WaitFor([&] { return Version(kReaderKey) == u"1.5.0" && Version(kVoiceKey) == u"1.1.0"; }))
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
  EXPECT_TRUE(WaitFor([&] { return !TrayIconShown(); })) << "the icon leaves the tray";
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

// The update road's failures as a person meets them in the main window, in English and Polish: a
// broken download says which and why and offers to try again; tried again it comes whole; an
// installer that fails is named and its update offered again; a download under way is cancelled.
class HostileRoadOnDesktop : public CenterProgramOnDesktop,
                             public ::testing::WithParamInterface<const char*> {
 protected:
  std::string language() const { return GetParam(); }
  std::string ShotOf(const std::string& what) { return Shot("hostile-" + what, language()); }
  // The download sub-panel's buttons on the screen, found in a picture of it (the status line above
  // them takes one line or two, by its text and language): the try-again button by its blue, the
  // cancel button by its border, in the row that lies a fixed way below the progress bar.
  struct Buttons {
    std::optional<QPoint> retry, cancel;
  };
  // "Download selected" on the screen: the blue in its column below the offer list (the note of a
  // failed installation moves it down).
  std::optional<QPoint> FindDownloadSelected(const std::pair<int, int>& origin) {
    const QImage screen(QString::fromStdString(ShotOf("buttons")));
    const int x = origin.first + kDownloadSelected.x();
    for (int y = origin.second + kDownloadSelected.y() - 20; y < origin.second + 420; ++y)
      if (const QColor c = screen.pixelColor(x, y); c.blue() > 170 && c.red() < 70 && c.green() < 130)
        return QPoint(x, y + 8);
    return std::nullopt;
  }
  Buttons FindButtons(const std::pair<int, int>& origin) {
    const QImage screen(QString::fromStdString(ShotOf("buttons")));
    const auto near = [](QColor c, int r, int g, int b) {
      return std::abs(c.red() - r) < 12 && std::abs(c.green() - g) < 12 && std::abs(c.blue() - b) < 12;
    };
    const int left = origin.first + kProgressBar.x(), right = left + kProgressBar.width();
    // The bar's top border: the first row below the status line that is border all along.
    int barY = -1;
    for (int y = origin.second + 150; y < origin.second + 330 && barY < 0; ++y) {
      int n = 0;
      for (int x = left + 20; x < right - 20; ++x) n += near(screen.pixelColor(x, y), 141, 155, 176);
      if (n > kProgressBar.width() - 60) barY = y;
    }
    Buttons found;
    if (barY < 0) return found;
    const int row = barY + 53;
    int blueFrom = -1, blueTo = -1;
    for (int x = left; x < right; ++x)
      if (near(screen.pixelColor(x, row), 47, 111, 196)) {
        if (blueFrom < 0) blueFrom = x;
        blueTo = x;
      }
    if (blueFrom >= 0) found.retry = QPoint((blueFrom + blueTo) / 2, row);
    // The content's left edge lies a little left of the bar's inner start.
    for (int x = blueTo < 0 ? left - 12 : blueTo + 4; x < right; ++x)
      if (near(screen.pixelColor(x, row), 141, 155, 176)) {
        found.cancel = QPoint(x + 25, row);
        break;
      }
    return found;
  }
};

TEST_P(HostileRoadOnDesktop, FailuresAreShownAndTheUserCanTryAgainOrCancel) {
  if (language() == std::string("pl"))
    ASSERT_EQ(registry_.SetString(plat::RegRoot::LocalMachine, kFamilyKeyPath, kLanguageValue, u"polish"),
              0u);
  // The reader's installer fails; its download breaks off half way the first time.
  service_.putFile("reader-setup", "#!/bin/sh\necho \"reader start $*\" >> '" + log() + "'\nexit 3\n#" +
                                       std::string(200000, 'r') + "\n");
  service_.putFile("voice-setup",
                   test::InstallerScript("voice", plat::U16ToUtf8(kVoiceKey), "1.1.0", registry_.folder(),
                                         log(), LECTAVO_PLATFORM_TOOL, 200000));
  const std::string offers =
      Json(UpdateReply(Prod("KALEMO_READER", "1.5.0", service_.url("/service/files/reader-setup")) +
                       Prod("VOICE_LIRAE", "1.1", service_.url("/service/files/voice-setup"))));
  service_.setScenario("{\"updates\": [" + offers + "], \"faults\": {\"reader-setup\": \"short\"}}");

  plat::Process center = Launch({"--action=run-full"}, "center");
  const unsigned long window =
      WindowTitled(language() == std::string("pl") ? "Centrum sterowania Kalemo" : "Kalemo Control Center");
  ASSERT_NE(window, 0u) << Errors("center");
  const auto origin = desktop_->Origin(window);
  ASSERT_TRUE(origin);
  const auto click = [&](int x, int y) { return desktop_->Click(origin->first + x, origin->second + y); };
  ASSERT_TRUE(WaitFor([&] { return !service_.requests("HEAD", "/service/files/").empty(); }))
      << Errors("center");
  // The window's own check tells of the offers; a click on its balloon shows the updates panel.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(desktop_->Click(test::kBalloonLeft + 60, test::kBalloonTop + 15));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ShotOf("0-offered");

  // The reader's download breaks off: the panel says so and why.
  ASSERT_TRUE(click(kDownloadSelected.x(), kDownloadSelected.y()));
  ASSERT_TRUE(WaitFor([&] { return !service_.requests("GET", "/service/files/voice-setup").empty(); }))
      << Errors("center");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ShotOf("1-download-failed");

  // Tried again against a sound service, it comes whole: the panel offers the installation.
  service_.setScenario("{\"updates\": [" + offers + "]}");
  const size_t readerGets = service_.requests("GET", "/service/files/reader-setup").size();
  const Buttons failed = FindButtons(*origin);
  ASSERT_TRUE(failed.retry && failed.cancel) << "a failed download offers to try again and to cancel";
  ASSERT_TRUE(desktop_->Click(failed.retry->x(), failed.retry->y()));
  ASSERT_TRUE(WaitFor([&] {
    return service_.requests("GET", "/service/files/reader-setup").size() > readerGets;
  })) << "the try again asked for the reader again";
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ShotOf("2-ready");

  // Installed: the voice's installer writes its version, the reader's fails and is named, and its
  // update is offered again by the check that follows.
  const std::string reader =
      Json(UpdateReply(Prod("KALEMO_READER", "1.5.0", service_.url("/service/files/reader-setup"))));
  service_.setScenario("{\"updates\": [" + reader + "]}");
  ASSERT_TRUE(click(kStatusLine.x(), kStatusLine.y()));
  ASSERT_TRUE(WaitFor([&] { return Version(kVoiceKey) == u"1.1.0"; }))
      << plat::test::ReadFileBytes(log()) << Errors("center");
  ASSERT_TRUE(WaitFor([&] { return service_.requests("GET", "/service/update").size() >= 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  ShotOf("3-install-failed");
  EXPECT_EQ(Version(kReaderKey), u"1.4.2");
  EXPECT_NE(plat::test::ReadFileBytes(log()).find("reader start /S"), std::string::npos);

  // A download under way is cancelled: nothing stays of it.
  service_.setScenario("{\"updates\": [" + reader + "], \"faults\": {\"reader-setup\": \"stall\"}}");
  const auto download = FindDownloadSelected(*origin);
  ASSERT_TRUE(download);
  ASSERT_TRUE(desktop_->Click(download->x(), download->y()));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ShotOf("4-downloading");
  const Buttons downloading = FindButtons(*origin);
  EXPECT_FALSE(downloading.retry) << "nothing to try again while it goes well";
  ASSERT_TRUE(downloading.cancel);
  ASSERT_TRUE(desktop_->Click(downloading.cancel->x(), downloading.cancel->y()));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ShotOf("5-cancelled");
  int kept = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.path()))
    kept += entry.path().filename().string().rfind("KCD", 0) == 0;
  EXPECT_EQ(kept, 0) << "nothing stays of the downloads";

  EXPECT_EQ(RunToEnd({"--action=quit"}, "quit"), 0);
  EXPECT_EQ(Finish(center), 0) << Errors("center");
}

INSTANTIATE_TEST_SUITE_P(Languages, HostileRoadOnDesktop, ::testing::Values("en", "pl"),
                         [](const auto& info) { return std::string(info.param); });

// Another language chosen in the settings, from English or Polish: Română and 日本語 stay after the
// reload the stored value brings, are stored by their names for the family, and the next start
// comes up in them.
class HostileLanguageOnDesktop : public CenterProgramOnDesktop,
                                 public ::testing::WithParamInterface<const char*> {
 protected:
  std::string language() const { return GetParam(); }
  bool Titled(const std::string& title) {
    for (const auto& shown : desktop_->ClientTitles())
      if (shown == title) return true;
    return false;
  }
};

TEST_P(HostileLanguageOnDesktop, RomanianAndJapaneseAreKept) {
  const bool polish = language() == std::string("pl");
  if (polish)
    ASSERT_EQ(registry_.SetString(plat::RegRoot::LocalMachine, kFamilyKeyPath, kLanguageValue, u"polish"),
              0u);
  service_.setScenario("{\"updates\": [" + Json(UpdateReply("")) + "]}");
  plat::Process center = Launch({"--action=run-full"}, "center");
  const std::string first = polish ? "Centrum sterowania Kalemo" : "Kalemo Control Center";
  const unsigned long window = WindowTitled(first);
  ASSERT_NE(window, 0u) << Errors("center");
  const auto origin = desktop_->Origin(window);
  ASSERT_TRUE(origin);
  const auto click = [&](const QPoint& at) {
    return desktop_->Click(origin->first + at.x(), origin->second + at.y());
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(click(kSettingsTab));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Shot("hostile-language-0-settings", language());

  const struct {
    QPoint option;
    const char* title;
    const char16_t* stored;
    const char* code;
  } chosen[] = {{kRomanian, "Centrul de control Kalemo", u"romanian", "ro"},
                {kJapanese, "Kalemo コントロール センター", u"japanese", "ja"}};
  for (const auto& c : chosen) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(click(c.option));
    ASSERT_TRUE(click(kChangeLanguage));
    ASSERT_NE(WindowTitled(c.title), 0u) << Errors("center");
    // Longer than the registry watcher's wake-up and its delayed reload.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_TRUE(Titled(c.title)) << "the reload brought another language back";
    std::u16string stored;
    registry_.GetString(plat::RegRoot::LocalMachine, kFamilyKeyPath, kLanguageValue, stored);
    EXPECT_EQ(stored, c.stored);
    Shot(std::string("hostile-language-1-from-") + language(), c.code);
  }
  EXPECT_EQ(RunToEnd({"--action=quit"}, "quit"), 0);
  EXPECT_EQ(Finish(center), 0) << Errors("center");

  // The next start speaks the language chosen last.
  plat::Process again = Launch({"--action=run-full"}, "again");
  EXPECT_NE(WindowTitled("Kalemo コントロール センター"), 0u) << Errors("again");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  Shot(std::string("hostile-language-2-restart-from-") + language(), "ja");
  EXPECT_EQ(RunToEnd({"--action=quit"}, "quit"), 0);
  EXPECT_EQ(Finish(again), 0) << Errors("again");
}

INSTANTIATE_TEST_SUITE_P(Languages, HostileLanguageOnDesktop, ::testing::Values("en", "pl"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace center
