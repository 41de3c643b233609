// The tray on a private X desktop with a real tray host (trayer) and a real
// notification daemon (dunst) on a private D-Bus session: the icon embeds
// and goes, balloons are notifications whose click or expiry comes back,
// and the menu opens on a right click in each language with its commands.
#include "center/ui/tray/tray_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdlib>

#include "center/app/application.h"
#include "center/app/task_tracker.h"
#include "center/ui/resource_library.h"
#include "platform/testing/notification_session.h"
#include "platform/testing/x_desktop_app.h"
#include "platform/text.h"

namespace center {
namespace {

// The daemon shows its notifications at a fixed place, so a test can click
// them as a person would.
constexpr int kBalloonLeft = 300, kBalloonTop = 300;
const std::string kDaemonSettings =
    "[global]\n"
    "  monitor = 0\n  follow = none\n  origin = top-left\n  offset = 300x300\n  width = 360\n"
    "  font = DejaVu Sans 11\n  markup = full\n  show_indicators = no\n"
    "  mouse_left_click = do_action, close_current\n"
    "  mouse_right_click = close_current\n" +
    std::string(plat::test::kDaemonIconLookup);

[[maybe_unused]] testing::Environment* const kDesktop =
    testing::AddGlobalTestEnvironment(new plat::test::XDesktopApplication("center_tray_tests"));
[[maybe_unused]] testing::Environment* const kNotifications =
    testing::AddGlobalTestEnvironment(new plat::test::DesktopNotifications(kDaemonSettings));

using plat::test::SettleUntil;

// The pictures of a run at 200 % (QT_SCALE_FACTOR=2) are named so.
std::string ShotPath(const std::string& what) {
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  const std::string suffix = scale && std::string(scale) == "2" ? "-200" : "";
  return std::string(LECTAVO_SHOTS) + "/center/tray-" + what + suffix + ".png";
}

// A point of Qt's logical coordinates in the X server's pixels.
QPoint OnScreen(const QPoint& logical) {
  const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
  return QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio));
}

std::shared_ptr<ResourceModule> Library(const std::string& name) {
  return ResourceModule::load(plat::Utf8ToU16(std::string(CENTER_RESOURCES_DIR) + "/" + name + ".rcc"));
}

class TrayOnDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    desktop_ = plat::test::NotifyingDesktop(&why);
    if (!desktop_) GTEST_SKIP() << why;
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the private session bus is reached";
    ASSERT_TRUE(desktop_->StartTray());
    neutral_ = Library("Kalemo-neutral");
    language_ = Library("Kalemo-1033");
    ASSERT_TRUE(neutral_ && language_);
    TrayManager::Environment environment;
    environment.menuAllowed = [this] {
      ++menuRequests_;
      return !updatesOnly_;
    };
    environment.playerInstalled = [this] { return player_; };
    tray_ = std::make_unique<TrayManager>(tracker_, environment);
    QtTrayShell::Resources resources;
    resources.translate = [](const std::u16string& phrase) { return u"Tip: " + phrase; };
    resources.neutralModule = [this] { return neutral_; };
    resources.languageModule = [this] { return language_; };
    shell_ = std::make_unique<QtTrayShell>(*tray_, resources);
    tray_->activated.connect([this] { ++activations_; });
    tray_->menuCommand.connect([this](int id) { commands_.push_back(id); });
  }
  void TearDown() override {
    shell_.reset();
    tray_.reset();
    if (desktop_) desktop_->StopTray();
  }

  // The icon's middle on the screen once the tray host has placed it: the
  // host moves to its place after taking the icon, so the place must hold
  // still for a while, and the screen must show the icon there (its blue).
  QPoint iconCentre() {
    QRect last;
    QElapsedTimer still;
    still.start();
    SettleUntil([&] {
      const QRect now = shell_->icon().geometry();
      if (now != last) {
        last = now;
        still.restart();
      }
      return now.isValid() && still.elapsed() > 700 && iconShownAt(now);
    });
    return OnScreen(last.center());
  }
  // Most of the place (Qt's logical pixels) shows the icon's blue.
  bool iconShownAt(const QRect& place) {
    const QImage screen = desktop_->Screen();
    const QRect pixels(OnScreen(place.topLeft()), OnScreen(place.bottomRight()));
    int blue = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
      for (int x = pixels.left(); x <= pixels.right(); ++x)
        if (const QColor c = screen.pixelColor(x, y); c.blue() > c.red() + 60) ++blue;
    return blue * 3 > pixels.width() * pixels.height();
  }

  plat::test::XDesktop* desktop_ = nullptr;
  TaskTracker tracker_;
  std::shared_ptr<ResourceModule> neutral_, language_;
  std::unique_ptr<TrayManager> tray_;
  std::unique_ptr<QtTrayShell> shell_;
  bool updatesOnly_ = false, player_ = true;
  int activations_ = 0;
  // The menu's requests (a right click on the icon), allowed or not.
  int menuRequests_ = 0;
  std::vector<int> commands_;
};

TEST_F(TrayOnDesktop, IconEmbedsInTheTrayHostAndItsDoubleClickActivates) {
  tray_->setIconVisible(true);
  ASSERT_TRUE(tray_->isIconShown());
  const QPoint at = iconCentre();
  ASSERT_TRUE(shell_->icon().geometry().isValid()) << "the tray host took the icon";
  EXPECT_EQ(shell_->icon().toolTip(), QStringLiteral("Tip: Tray.Tooltip"));
  std::string why;
  EXPECT_TRUE(desktop_->Shot(ShotPath("icon"), &why)) << why;

  // The double click's two clicks come as far apart as a busy machine lets them be sent: Qt takes
  // them as one double click within a time that only a hang exceeds.
  QStyleHints* hints = QGuiApplication::styleHints();
  const int interval = hints->mouseDoubleClickInterval();
  hints->setMouseDoubleClickInterval(plat::test::kEventDeadlineMs);
  // What the icon heard, for a failure to tell a click that missed from clicks taken one by one.
  std::string heard;
  QObject::connect(
      &shell_->icon(), &QSystemTrayIcon::activated,
      [&](QSystemTrayIcon::ActivationReason reason) { heard += std::to_string(int(reason)) + " "; });
  ASSERT_TRUE(desktop_->Click(at.x(), at.y(), 1, 2));
  EXPECT_TRUE(SettleUntil([&] { return activations_ == 1; }))
      << "the icon heard (2 double click, 3 click): " << heard << "; it is at "
      << OnScreen(shell_->icon().geometry().center()).x() << ","
      << OnScreen(shell_->icon().geometry().center()).y() << ", clicked at " << at.x() << "," << at.y();
  hints->setMouseDoubleClickInterval(interval);

  tray_->setIconVisible(false);
  EXPECT_FALSE(shell_->icon().isVisible());
  EXPECT_EQ(tracker_.maxLevel(), 0);
}

TEST_F(TrayOnDesktop, BalloonIsANotificationAnsweredByItsClickOrItsExpiry) {
  std::vector<std::string> ends;
  // The first waits for its click long enough for a loaded machine; the
  // second's short time-out is what the test looks at.
  auto first = std::make_shared<TrayBaloon>(u"Updates available", u"Kalemo Reader <b>2.1</b> & one voice",
                                            BalloonIcon::Product, std::chrono::seconds(60));
  auto second = std::make_shared<TrayBaloon>(u"No updates", u"Everything is up to date",
                                             BalloonIcon::Information, std::chrono::milliseconds(1500));
  first->clicked.connect([&](bool c) { ends.push_back(c ? "first clicked" : "first closed"); });
  second->clicked.connect([&](bool c) { ends.push_back(c ? "second clicked" : "second closed"); });
  tray_->showBalloon(first);
  tray_->showBalloon(second);
  ASSERT_NE(shell_->balloonId(), 0u) << "shown by the notification daemon";
  EXPECT_TRUE(tray_->isIconShown()) << "the balloon brings the icon";
  ASSERT_TRUE(SettleUntil([&] { return desktop_->PopupAt(kBalloonLeft + 60, kBalloonTop + 15) != 0; }))
      << "the daemon shows it where it is clicked";
  std::string why;
  EXPECT_TRUE(desktop_->Shot(ShotPath("balloon"), &why)) << why;

  ASSERT_TRUE(desktop_->Click(kBalloonLeft + 60, kBalloonTop + 15));
  ASSERT_TRUE(SettleUntil([&] { return !ends.empty(); }));
  EXPECT_EQ(ends.front(), "first clicked");
  EXPECT_EQ(tray_->balloonOnScreen(), second);
  EXPECT_NE(shell_->balloonId(), 0u);

  ASSERT_TRUE(SettleUntil([&] { return ends.size() == 2; }));
  EXPECT_EQ(ends.back(), "second closed") << "the expiry is no answer";
  EXPECT_FALSE(tray_->isIconShown());
  EXPECT_EQ(tracker_.maxLevel(), 0);
}

TEST_F(TrayOnDesktop, RightClickOpensTheMenuOfEachLanguageAndItsCommandComesBack) {
  struct Case {
    const char* library;
    const char* code;
    bool player;
  };
  const Case cases[] = {{"Kalemo-1033", "en", true},
                        {"Kalemo-1045", "pl", false},
                        {"Kalemo-1048", "ro", true},
                        {"Kalemo-1041", "ja", true}};
  tray_->setIconVisible(true);
  const QPoint at = iconCentre();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    language_ = Library(c.library);
    player_ = c.player;
    commands_.clear();
    bool opened = false;
    // The menu runs its own loop: the checks happen inside it.
    QTimer::singleShot(0, [&] { ASSERT_TRUE(desktop_->Click(at.x(), at.y(), 3)); });
    QTimer probe;
    probe.setInterval(50);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      QMenu* menu = shell_->openMenu();
      if (!menu || opened || !menu->isVisible()) return;
      opened = true;
      probe.stop();
      // On the screen where Qt placed it, as it draws itself.
      ASSERT_TRUE(SettleUntil([&] { return plat::test::ShownAsPainted(*desktop_, *menu); }));
      std::string why;
      EXPECT_TRUE(desktop_->Shot(ShotPath(std::string("menu-") + c.code), &why)) << why;
      QAction* player = nullptr;
      QAction* check = nullptr;
      for (QAction* action : menu->actions()) {
        if (action->data().toInt() == kTrayStartPlayer) player = action;
        if (action->data().toInt() == kTrayCheckForUpdates) check = action;
      }
      ASSERT_TRUE(player && check);
      EXPECT_EQ(player->isEnabled(), c.player) << "the player's item is grey without a player";
      EXPECT_EQ(menu->actions().size(), 5);
      EXPECT_EQ(menu->defaultAction()->data().toInt(), kTrayShowMainWindow);
      const QPoint item = OnScreen(menu->mapToGlobal(menu->actionGeometry(check).center()));
      EXPECT_TRUE(desktop_->Click(item.x(), item.y()));
    });
    probe.start();
    ASSERT_TRUE(SettleUntil([&] { return !commands_.empty(); })) << "menu opened: " << opened;
    EXPECT_EQ(commands_, std::vector<int>{kTrayCheckForUpdates});
    SettleUntil([&] { return shell_->openMenu() == nullptr; });
  }

  // The updates-only mode has no menu.
  updatesOnly_ = true;
  const int requests = menuRequests_;
  ASSERT_TRUE(desktop_->Click(at.x(), at.y(), 3));
  ASSERT_TRUE(SettleUntil([&] { return menuRequests_ > requests; })) << "the right click reached the icon";
  EXPECT_EQ(shell_->openMenu(), nullptr);
}

TEST(TrayTexts, LongTextsAreCutWithoutSplittingACharacter) {
  EXPECT_EQ(CutText(u"abc", 5), u"abc");
  EXPECT_EQ(CutText(u"abcdef", 3), u"abc");
  // U+1F600 is a surrogate pair; a cut between its halves drops the whole.
  EXPECT_EQ(CutText(u"ab\U0001F600", 3), u"ab");
  EXPECT_EQ(CutText(u"ab\U0001F600", 4), u"ab\U0001F600");
}

}  // namespace
}  // namespace center
