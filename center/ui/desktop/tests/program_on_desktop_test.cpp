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
#include "center/ui/forms/rerizad_odizuz_form.h"
#include "platform/testing/notification_session.h"
#include "platform/testing/x_desktop_app.h"
#include "platform/text.h"

namespace center {
namespace {

using test::Json;
using test::kCaption;
using test::kCaptionBlue;
using test::Near;
using test::Prod;
using test::UpdateReply;
using test::WaitFor;

// Places in the main window (from its top left corner, margin included),
// as the English page lays them out with two offers.
const QPoint kDownloadSelected(597, 291), kStatusLine(432, 167), kVoicesTab(60, 135), kSettingsTab(60, 170),
    kUpdatesTab(60, 208), kTrayIconChoice(197, 209), kPolish(276, 285), kRomanian(346, 285),
    kJapanese(432, 285), kChangeLanguage(261, 318), kPromptYes(455, 250);
// The line through the middle of the download's progress bar.
const QRect kProgressBar(190, 227, 472, 1);
// The left edge of a tab's label (x), where only its background shows: blue on the current tab.
constexpr int kTabEdge = 34;
// A point of the tab strip below the tabs, dimmed while a prompt covers the page.
const QPoint kStripBelowTabs(40, 400);
// The status line's sign.
const QRect kStatusSign(195, 156, 26, 26);
// The page's colours the tests look for.
constexpr QRgb kActionBlue = 0x2f6fc4, kStripGrey = 0xe7ecf4, kBarBorder = 0x8d9bb0, kNoteRed = 0xfdf1f1;
using test::kReaderKey;
constexpr const char16_t* kVoiceKey = test::kLiraeKey;

// The status line's sign, by the colours that most of it has.
enum class Sign { kNone, kOk, kPackage, kOther };
Sign StatusSign(const QImage& screen, const QPoint& origin) {
  int green = 0, tan = 0, other = 0;
  for (int y = kStatusSign.top(); y <= kStatusSign.bottom(); ++y)
    for (int x = kStatusSign.left(); x <= kStatusSign.right(); ++x) {
      const QColor c = screen.pixelColor(origin + QPoint(x, y));
      if (c.saturation() < 60) continue;  // white, grey and the line's text
      if (c.green() > c.red() + 40 && c.green() > c.blue() + 40)
        ++green;
      else if (c.red() > c.green() && c.green() > c.blue() + 20 && c.red() > 150)
        ++tan;
      else
        ++other;
    }
  if (green + tan + other < 40) return Sign::kNone;
  // The package's brown has its outlines and tape beside it; the OK sign is all green, the
  // download's globe has a green arrow on blue.
  if (green > 2 * (tan + other)) return Sign::kOk;
  if (tan > green + other) return Sign::kPackage;
  return Sign::kOther;
}

class CenterProgramOnDesktop : public test::DesktopWithProducts<CenterProgram> {
 protected:
  // The program draws on the test's desktop, speaks to its notification
  // daemon and reads the built resource libraries.
  std::map<std::string, std::string> ProgramEnvironment() override {
    return {{"LECTAVO_CENTER_RESOURCES", CENTER_RESOURCES_DIR},
            {"LECTAVO_TEST_UPDATE_SERVICE", plat::U16ToUtf8(service_.serviceAddress())},
            {"QT_QPA_PLATFORM", "xcb"}};
  }
  static std::string ShotPath(const std::string& what, const std::string& language) {
    return std::string(LECTAVO_SHOTS) + "/center/program-road-" + what + "-" + language + ".png";
  }
  void Shot(const std::string& what, const std::string& language = "en") {
    std::string why;
    EXPECT_TRUE(desktop_->Shot(ShotPath(what, language), &why)) << why;
  }
  // Keeps a picture the test judged.
  static void Keep(const QImage& picture, const std::string& what, const std::string& language = "en") {
    std::filesystem::create_directories(std::filesystem::path(ShotPath(what, language)).parent_path());
    EXPECT_TRUE(picture.save(QString::fromStdString(ShotPath(what, language)))) << ShotPath(what, language);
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
  // Where the main window titled `title` is on the screen, once the X server shows it where the
  // window manager put it and its page is drawn there (its caption); nullopt when it does not come.
  std::optional<QPoint> MainWindowShown(const std::string& title) {
    const unsigned long window = WindowTitled(title);
    if (window == 0 || !WaitFor([&] { return desktop_->Viewable(window); })) {
      KeepUnmet(desktop_->Screen());
      return std::nullopt;
    }
    std::optional<QPoint> at;
    const bool drawn = ScreenShows([&](const QImage& screen) {
      const auto origin = desktop_->Origin(window);
      if (!origin) return false;
      at = QPoint(origin->first, origin->second);
      return Near(screen.pixelColor(*at + kCaption), kCaptionBlue) && desktop_->Origin(window) == origin;
    });
    return drawn ? at : std::nullopt;
  }
  // Waits until the screen shows what `shows` looks for in its picture (up to the event deadline):
  // what the test clicks next or judges is drawn. The last picture in `seen`, and in the pictures'
  // folder when the wait fails.
  bool ScreenShows(const std::function<bool(const QImage&)>& shows, QImage* seen = nullptr) {
    QImage screen;
    const bool shown = WaitFor([&] {
      screen = desktop_->Screen();
      return !screen.isNull() && shows(screen);
    });
    if (!shown) KeepUnmet(screen);
    if (seen) *seen = screen;
    return shown;
  }
  // Keeps the picture of a wait that failed, named "unmet" and by the test.
  static void KeepUnmet(const QImage& screen) {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '-');
    Keep(screen, "unmet", test);
  }
  // The panel of the tab at `tab` is the one shown.
  static bool PanelShown(const QImage& screen, const QPoint& origin, const QPoint& tab) {
    return Near(screen.pixelColor(origin + QPoint(kTabEdge, tab.y())), kActionBlue);
  }
  // A prompt covers the page (it dims the tab strip).
  static bool PromptShown(const QImage& screen, const QPoint& origin) {
    const QColor strip = screen.pixelColor(origin + kStripBelowTabs);
    return strip.red() < qRed(kStripGrey) - 50 && strip.blue() < qBlue(kStripGrey) - 50;
  }
  // The top border of the download's progress bar: the first row below the status line that is
  // border all along; -1 without a bar.
  static int BarTop(const QImage& screen, const QPoint& origin) {
    const int left = origin.x() + kProgressBar.x(), right = left + kProgressBar.width();
    for (int y = origin.y() + 150; y < origin.y() + 330; ++y) {
      int n = 0;
      for (int x = left + 20; x < right - 20; ++x) n += Near(screen.pixelColor(x, y), kBarBorder);
      if (n > kProgressBar.width() - 60) return y;
    }
    return -1;
  }
  // "Download selected" on the screen: the blue in its column below the offer list (the note of a
  // failed installation moves it down); nullopt while it is not shown or not enabled.
  static std::optional<QPoint> DownloadSelected(const QImage& screen, const QPoint& origin) {
    const int x = origin.x() + kDownloadSelected.x();
    for (int y = origin.y() + kDownloadSelected.y() - 20; y < origin.y() + 420; ++y)
      if (const QColor c = screen.pixelColor(x, y); c.blue() > 170 && c.red() < 70 && c.green() < 130)
        return QPoint(x, y + 8);
    return std::nullopt;
  }
  // The updates panel offers the downloaded packages' installation on its status line: neither the
  // offers nor the download's bar show, only the line with the package's sign.
  static bool ReadyToInstall(const QImage& screen, const QPoint& origin) {
    return PanelShown(screen, origin, kUpdatesTab) && BarTop(screen, origin) < 0 &&
           !DownloadSelected(screen, origin) && StatusSign(screen, origin) == Sign::kPackage;
  }
  // The language option at `option` is the one ticked: its round box is blue.
  static bool Ticked(const QImage& screen, const QPoint& origin, const QPoint& option) {
    int n = 0;
    for (int y = -7; y <= 7; ++y)
      for (int x = -7; x <= 7; ++x) {
        const QColor c = screen.pixelColor(origin + option + QPoint(x, y));
        n += std::abs(c.red() - qRed(kActionBlue)) < 30 && std::abs(c.green() - qGreen(kActionBlue)) < 30 &&
             std::abs(c.blue() - qBlue(kActionBlue)) < 30;
      }
    return n > 20;
  }
  // The tabs' labels differ from those `before` showed: the page came back in another language.
  static bool LabelsChanged(const QImage& before, const QImage& screen, const QPoint& origin) {
    const QRect labels(origin + QPoint(kTabEdge, 120), QSize(120, 110));
    return before.copy(labels) != screen.copy(labels);
  }
  // The note of the installers that failed.
  static bool NoteShown(const QImage& screen, const QPoint& origin) {
    int n = 0;
    for (int y = origin.y() + 150; y < origin.y() + 400; ++y)
      n += Near(screen.pixelColor(origin.x() + 400, y), kNoteRed);
    return n > 10;
  }
  std::u16string Version(const std::u16string& key) {
    std::u16string text;
    registry_.GetString(plat::RegRoot::LocalMachine, key, u"Version", text);
    return text;
  }
  std::string log() const { return scratch_ / "installers.log"; }
  // The icon's blue in the tray host's corner of the screen.
  bool TrayIconShown() {
    const QImage screen = desktop_->Screen();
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
  ASSERT_TRUE(ScreenShows([&](const QImage&) { return BalloonOnScreen(); })) << Errors("center");
  Shot("1-balloon");

  // A click on the balloon opens the main window on the updates panel.
  ASSERT_TRUE(desktop_->Click(test::kBalloonClickX, test::kBalloonClickY));
  const auto origin = MainWindowShown("Kalemo Control Center");
  ASSERT_TRUE(origin) << Errors("center");
  const auto click = [&](const QPoint& at) {
    return desktop_->Click(origin->x() + at.x(), origin->y() + at.y());
  };
  ASSERT_TRUE(ScreenShows([&](const QImage& screen) {
    return PanelShown(screen, *origin, kUpdatesTab) && DownloadSelected(screen, *origin);
  })) << "the updates panel offers the updates";
  Shot("2-offered");

  // "Download selected": both packages come, a tenth at a time, while the
  // progress bar moves.
  ASSERT_TRUE(click(kDownloadSelected));
  ASSERT_TRUE(WaitFor([&] { return !service_.requests("GET", "/service/files/reader-setup").empty(); }))
      << Errors("center");
  const int row = origin->y() + kProgressBar.y();
  const int from = origin->x() + kProgressBar.x(), to = from + kProgressBar.width();
  QImage early, later;
  EXPECT_TRUE(ScreenShows(
      [&](const QImage& screen) {
        const int filled = Filled(screen, row, from, to);
        return filled > 0 && filled < kProgressBar.width();
      },
      &early))
      << "the bar fills, and is not full before the end";
  Keep(early, "3-downloading");
  const int filledEarly = Filled(early, row, from, to);
  EXPECT_TRUE(
      ScreenShows([&](const QImage& screen) { return Filled(screen, row, from, to) > filledEarly; }, &later))
      << "the bar moves on";
  Keep(later, "3-downloading-later");
  ASSERT_TRUE(WaitFor([&] { return !service_.requests("GET", "/service/files/voice-setup").empty(); }));
  // The check after the install finds nothing new.
  service_.setScenario("{\"updates\": [" + Json(UpdateReply("")) + "]}");

  // Once both are in, the status line offers the install; a click on it
  // hands them to Startvane, whose installers write the new versions.
  ASSERT_TRUE(ScreenShows([&](const QImage& screen) { return ReadyToInstall(screen, *origin); }))
      << Errors("center");
  Shot("4-ready");
  EXPECT_EQ(Version(kReaderKey), u"1.4.2") << "nothing installs before the user says so";
  ASSERT_TRUE(click(kStatusLine));
  EXPECT_TRUE(WaitFor([&] { return Version(kReaderKey) == u"1.5.0" && Version(kVoiceKey) == u"1.1.0"; }))
      << plat::test::ReadFileBytes(log()) << Errors("center");
  // The check that follows the install finds nothing new: its sign is the OK one.
  ASSERT_TRUE(WaitFor([&] { return service_.requests("GET", "/service/update").size() >= 2; }));
  EXPECT_TRUE(ScreenShows([&](const QImage& screen) { return StatusSign(screen, *origin) == Sign::kOk; }));
  Shot("5-installed");

  // The voices panel lists the installed voice from the registry store.
  ASSERT_TRUE(click(kVoicesTab));
  ASSERT_TRUE(ScreenShows([&](const QImage& screen) { return PanelShown(screen, *origin, kVoicesTab); }));
  Shot("6-voices");
  EXPECT_EQ(center.Wait(std::chrono::milliseconds(0)), std::nullopt) << Errors("center");

  // The settings panel.
  ASSERT_TRUE(click(kSettingsTab));
  ASSERT_TRUE(ScreenShows([&](const QImage& screen) { return PanelShown(screen, *origin, kSettingsTab); }));
  Shot("7-settings");

  // Leaving the notification area asks first; yes hides the icon.
  ASSERT_TRUE(TrayIconShown());
  ASSERT_TRUE(click(kTrayIconChoice));
  ASSERT_TRUE(ScreenShows([&](const QImage& screen) { return PromptShown(screen, *origin); }));
  Shot("8-tray-prompt");
  ASSERT_TRUE(click(kPromptYes));
  EXPECT_TRUE(WaitFor([&] { return !TrayIconShown(); })) << "the icon leaves the tray";
  // With automatic checks on, the program still starts at logon, in the background.
  EXPECT_NE(plat::test::ReadFileBytes(AutostartEntryPath()).find("--action=run-stealth"), std::string::npos);

  // Another interface language: the page comes back in Polish, on the
  // settings panel, and the choice is stored for the family.
  QImage english;
  ASSERT_TRUE(ScreenShows([&](const QImage& screen) { return !PromptShown(screen, *origin); }, &english));
  ASSERT_TRUE(click(kPolish));
  ASSERT_TRUE(ScreenShows([&](const QImage& screen) { return Ticked(screen, *origin, kPolish); }));
  ASSERT_TRUE(click(kChangeLanguage));
  const auto polish = MainWindowShown("Centrum sterowania Kalemo");
  ASSERT_TRUE(polish) << Errors("center");
  std::u16string language;
  registry_.GetString(plat::RegRoot::LocalMachine, kFamilyKeyPath, kLanguageValue, language);
  EXPECT_EQ(language, u"polish");
  EXPECT_TRUE(ScreenShows([&](const QImage& screen) {
    return PanelShown(screen, *polish, kSettingsTab) && LabelsChanged(english, screen, *polish);
  }));
  Shot("9-settings", "pl");

  EXPECT_EQ(RunToEnd({"--action=quit"}, "quit"), 0);
  EXPECT_EQ(Finish(center), 0) << Errors("center");
}

// scripts/run KalemoCenter as a newcomer runs it on a made build (scripts/main-job): the staged
// control center starts in the run's own home, whose registry the script fills as the installers
// of the staged reader and voices would, opens its main window on the voices panel and lists the
// voices there (its status line shows the OK sign; with none it warns). A second run of the
// script hands "quit" to it. The window alone, as the screen shows it, is the README's picture of
// the Voices page (scripts/pictures copies it there).
TEST_F(CenterProgramOnDesktop, TheRunScriptShowsTheStagedVoicesOnTheVoicesPanel) {
  // In the test's own home, whose path is short: the program's instance socket in the run's
  // run-time folder must stay within the 108 bytes of a Unix socket's path.
  const std::string runDir = std::string(getenv("HOME")) + "/run";
  const auto runScript = [&](const std::vector<std::string>& args, const std::string& tag) {
    plat::ProcessOptions options;
    options.environment = {{"LECTAVO_BUILD_DIR", LECTAVO_BUILD_DIR},
                           {"LECTAVO_RUN_DIR", runDir},
                           {"LANG", "en_US.UTF-8"},
                           {"LC_ALL", ""},
                           {"LC_MESSAGES", ""},
                           {"QT_QPA_PLATFORM", "xcb"},
                           // The default update check goes to a closed local port.
                           {"all_proxy", "http://127.0.0.1:9"},
                           {"no_proxy", "127.0.0.1,localhost,::1"},
                           {"TAG", scratch_ / tag}};
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "exec \"$0\" \"$@\" >\"$TAG.out\" 2>\"$TAG.err\" </dev/null",
                                     LECTAVO_MAIN_JOB, "KalemoCenter"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    std::optional<plat::Process> process = plat::Process::Start(argv, options, &error);
    if (!process) throw std::runtime_error(error);
    return std::move(*process);
  };
  const auto said = [&](const std::string& tag) {
    return plat::test::ReadFileBytes(scratch_ / (tag + ".out")) +
           plat::test::ReadFileBytes(scratch_ / (tag + ".err"));
  };

  plat::Process center = runScript({"--action=run-full"}, "center");
  const auto origin = MainWindowShown("Kalemo Control Center");
  ASSERT_TRUE(origin) << said("center");
  QImage screen;
  ASSERT_TRUE(ScreenShows(
      [&](const QImage& shown) {
        return PanelShown(shown, *origin, kVoicesTab) && StatusSign(shown, *origin) == Sign::kOk;
      },
      &screen))
      << "the voices panel lists no voice; " << said("center");
  const QRect frame(QPoint(kMainFrameRect.left, kMainFrameRect.top),
                    QPoint(kMainFrameRect.right - 1, kMainFrameRect.bottom - 1));
  Keep(screen.copy(frame.translated(*origin)), "run-script-voices");

  plat::Process quit = runScript({"--action=quit"}, "quit");
  EXPECT_EQ(Finish(quit), 0) << said("quit");
  EXPECT_EQ(Finish(center), 0) << said("center");
}

// The update road's failures as a person meets them in the main window, in English and Polish: a
// broken download says which and why and offers to try again; tried again it comes whole; an
// installer that fails is named and its update offered again; a download under way is cancelled.
class HostileRoadOnDesktop : public CenterProgramOnDesktop,
                             public ::testing::WithParamInterface<const char*> {
 protected:
  std::string language() const { return GetParam(); }
  void ShotOf(const std::string& what) { Shot("hostile-" + what, language()); }
  // The download sub-panel's buttons on the screen, found in a picture of it (the status line above
  // them takes one line or two, by its text and language): the try-again button by its blue, the
  // cancel button by its border, in the row that lies a fixed way below the progress bar.
  struct Buttons {
    std::optional<QPoint> retry, cancel;
  };
  static Buttons FindButtons(const QImage& screen, const QPoint& origin) {
    const int left = origin.x() + kProgressBar.x(), right = left + kProgressBar.width();
    Buttons found;
    const int barY = BarTop(screen, origin);
    if (barY < 0) return found;
    const int row = barY + 53;
    int blueFrom = -1, blueTo = -1;
    for (int x = left; x < right; ++x)
      if (Near(screen.pixelColor(x, row), kActionBlue)) {
        if (blueFrom < 0) blueFrom = x;
        blueTo = x;
      }
    if (blueFrom >= 0) found.retry = QPoint((blueFrom + blueTo) / 2, row);
    // The content's left edge lies a little left of the bar's inner start.
    for (int x = blueTo < 0 ? left - 12 : blueTo + 4; x < right; ++x)
      if (Near(screen.pixelColor(x, row), kBarBorder)) {
        found.cancel = QPoint(x + 25, row);
        break;
      }
    return found;
  }
};

TEST_P(HostileRoadOnDesktop, FailuresAreShownAndTheUserCanTryAgainOrCancel) {
  if (language() == std::string("pl")) {
    ASSERT_EQ(registry_.SetString(plat::RegRoot::LocalMachine, kFamilyKeyPath, kLanguageValue, u"polish"),
              0u);
  }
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
  const auto origin = MainWindowShown(language() == std::string("pl") ? "Centrum sterowania Kalemo"
                                                                      : "Kalemo Control Center");
  ASSERT_TRUE(origin) << Errors("center");
  const auto click = [&](int x, int y) { return desktop_->Click(origin->x() + x, origin->y() + y); };
  ASSERT_TRUE(WaitFor([&] { return !service_.requests("HEAD", "/service/files/").empty(); }))
      << Errors("center");
  // The window's own check tells of the offers; a click on its balloon shows the updates panel.
  ASSERT_TRUE(ScreenShows([&](const QImage&) { return BalloonOnScreen(); })) << Errors("center");
  ASSERT_TRUE(desktop_->Click(test::kBalloonClickX, test::kBalloonClickY));
  ASSERT_TRUE(ScreenShows([&](const QImage& screen) {
    return PanelShown(screen, *origin, kUpdatesTab) && DownloadSelected(screen, *origin);
  })) << "the updates panel offers the updates";
  ShotOf("0-offered");

  // The reader's download breaks off: the panel says so and why.
  ASSERT_TRUE(click(kDownloadSelected.x(), kDownloadSelected.y()));
  ASSERT_TRUE(WaitFor([&] { return !service_.requests("GET", "/service/files/voice-setup").empty(); }))
      << Errors("center");
  QImage shown;
  ASSERT_TRUE(ScreenShows(
      [&](const QImage& screen) {
        const Buttons buttons = FindButtons(screen, *origin);
        return buttons.retry && buttons.cancel;
      },
      &shown))
      << "a failed download offers to try again and to cancel";
  Keep(shown, "hostile-1-download-failed", language());

  // Tried again against a sound service, it comes whole: the panel offers the installation.
  service_.setScenario("{\"updates\": [" + offers + "]}");
  const size_t readerGets = service_.requests("GET", "/service/files/reader-setup").size();
  const Buttons failed = FindButtons(shown, *origin);
  ASSERT_TRUE(desktop_->Click(failed.retry->x(), failed.retry->y()));
  ASSERT_TRUE(WaitFor([&] {
    return service_.requests("GET", "/service/files/reader-setup").size() > readerGets;
  })) << "the try again asked for the reader again";
  ASSERT_TRUE(ScreenShows([&](const QImage& screen) { return ReadyToInstall(screen, *origin); }))
      << Errors("center");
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
  std::optional<QPoint> download;
  ASSERT_TRUE(ScreenShows([&](const QImage& screen) {
    download = DownloadSelected(screen, *origin);
    return NoteShown(screen, *origin) && download;
  })) << "the failed installer is named and its update offered again";
  ShotOf("3-install-failed");
  EXPECT_EQ(Version(kReaderKey), u"1.4.2");
  EXPECT_NE(plat::test::ReadFileBytes(log()).find("reader start /S"), std::string::npos);

  // A download under way is cancelled: nothing stays of it.
  service_.setScenario("{\"updates\": [" + reader + "], \"faults\": {\"reader-setup\": \"stall\"}}");
  ASSERT_TRUE(desktop_->Click(download->x(), download->y()));
  Buttons downloading;
  ASSERT_TRUE(ScreenShows(
      [&](const QImage& screen) {
        downloading = FindButtons(screen, *origin);
        return downloading.cancel.has_value();
      },
      &shown))
      << "a download under way can be cancelled";
  Keep(shown, "hostile-4-downloading", language());
  EXPECT_FALSE(downloading.retry) << "nothing to try again while it goes well";
  ASSERT_TRUE(desktop_->Click(downloading.cancel->x(), downloading.cancel->y()));
  const auto kept = [&] {
    int n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.path()))
      n += entry.path().filename().string().rfind("KCD", 0) == 0;
    return n;
  };
  EXPECT_TRUE(ScreenShows([&](const QImage& screen) {
    return BarTop(screen, *origin) < 0 && DownloadSelected(screen, *origin);
  })) << "the download's panel gives way to the offer";
  EXPECT_TRUE(WaitFor([&] { return kept() == 0; })) << "nothing stays of the downloads";
  ShotOf("5-cancelled");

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
  if (polish) {
    ASSERT_EQ(registry_.SetString(plat::RegRoot::LocalMachine, kFamilyKeyPath, kLanguageValue, u"polish"),
              0u);
  }
  service_.setScenario("{\"updates\": [" + Json(UpdateReply("")) + "]}");
  plat::Process center = Launch({"--action=run-full"}, "center");
  const std::string first = polish ? "Centrum sterowania Kalemo" : "Kalemo Control Center";
  auto origin = MainWindowShown(first);
  ASSERT_TRUE(origin) << Errors("center");
  const auto click = [&](const QPoint& at) {
    return desktop_->Click(origin->x() + at.x(), origin->y() + at.y());
  };
  ASSERT_TRUE(click(kSettingsTab));
  ASSERT_TRUE(ScreenShows([&](const QImage& screen) { return PanelShown(screen, *origin, kSettingsTab); }));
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
    const QImage before = desktop_->Screen();
    ASSERT_TRUE(click(c.option));
    ASSERT_TRUE(ScreenShows([&](const QImage& screen) { return Ticked(screen, *origin, c.option); }));
    ASSERT_TRUE(click(kChangeLanguage));
    origin = MainWindowShown(c.title);
    ASSERT_TRUE(origin) << Errors("center");
    // The registry watcher reloads the stored language after its wake-up and a short delay: nothing
    // the page shows tells of a reload that keeps the language, so the time is what the test gives
    // it, longer than both on an idle machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_TRUE(Titled(c.title)) << "the reload brought another language back";
    std::u16string stored;
    registry_.GetString(plat::RegRoot::LocalMachine, kFamilyKeyPath, kLanguageValue, stored);
    EXPECT_EQ(stored, c.stored);
    // The page comes back on the settings panel, whose choices the next round clicks.
    ASSERT_TRUE(ScreenShows([&](const QImage& screen) {
      return PanelShown(screen, *origin, kSettingsTab) && LabelsChanged(before, screen, *origin);
    }));
    Shot(std::string("hostile-language-1-from-") + language(), c.code);
  }
  EXPECT_EQ(RunToEnd({"--action=quit"}, "quit"), 0);
  EXPECT_EQ(Finish(center), 0) << Errors("center");

  // The next start speaks the language chosen last.
  plat::Process again = Launch({"--action=run-full"}, "again");
  const auto restarted = MainWindowShown("Kalemo コントロール センター");
  EXPECT_TRUE(restarted) << Errors("again");
  // Its page is drawn (it opens on the voices panel).
  if (restarted) {
    EXPECT_TRUE(
        ScreenShows([&](const QImage& screen) { return PanelShown(screen, *restarted, kVoicesTab); }));
  }
  Shot(std::string("hostile-language-2-restart-from-") + language(), "ja");
  EXPECT_EQ(RunToEnd({"--action=quit"}, "quit"), 0);
  EXPECT_EQ(Finish(again), 0) << Errors("again");
}

INSTANTIATE_TEST_SUITE_P(Languages, HostileLanguageOnDesktop, ::testing::Values("en", "pl"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace center
