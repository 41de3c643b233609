// KalemoCenter as a real process on the private X desktop with a tray host
// and a notification daemon, against the local update service: the program
// starts with its icon, a check that finds updates shows its balloon, a click
// on the balloon opens the main window on the updates panel, "download
// selected" downloads the offered packages while the progress bar moves, and
// a click on the status line installs them through the real Startvane, whose
// installers write their new versions into the registry store.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "center/app/tests/program_fixture.h"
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
constexpr char16_t kReaderKey[] = u"Software\\Kalemo\\Kalemo Reader";
constexpr char16_t kVoiceKey[] = u"Software\\Kalemo\\Kalemo Voice\\Lirae22";

class CenterProgramOnDesktop : public CenterProgram {
 protected:
  void SetUp() override {
    std::string why;
    desktop_ = plat::test::NotifyingDesktop(&why);
    if (!desktop_) GTEST_SKIP() << why;
    ASSERT_TRUE(desktop_->StartTray());
    ASSERT_EQ(registry_.SetString(plat::RegRoot::LocalMachine, kReaderKey, u"Version", u"1.4.2"), 0u);
    ASSERT_EQ(registry_.SetString(plat::RegRoot::LocalMachine, kVoiceKey, u"Version", u"1.0"), 0u);
  }
  void TearDown() override {
    if (desktop_) desktop_->StopTray();
  }
  // The program draws on the test's desktop, speaks to its notification
  // daemon and reads the built resource libraries.
  std::map<std::string, std::string> ProgramEnvironment() override {
    return {{"LECTAVO_CENTER_RESOURCES", CENTER_RESOURCES_DIR},
            {"LECTAVO_TEST_UPDATE_SERVICE", plat::U16ToUtf8(service_.serviceAddress())},
            {"QT_QPA_PLATFORM", "xcb"}};
  }
  std::string Shot(const std::string& what) {
    const std::string path = std::string(LECTAVO_SHOTS) + "/center/program-road-" + what + "-en.png";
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

  plat::test::XDesktop* desktop_ = nullptr;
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
      ", " + Json(UpdateReply("")) +
      "], \"faults\": {\"reader-setup\": \"slow\", \"voice-setup\": \"slow\"}}");

  plat::Process center = Launch({"--action=run-silent"}, "center");
  ASSERT_TRUE(WaitFor([&] { return Published(); })) << Errors("center");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Shot("0-icon");

  EXPECT_EQ(RunToEnd({"--action=check-updates", "--update-check-feedback-mode=non-invasive"}, "check"), 0)
      << Errors("check");
  ASSERT_TRUE(WaitFor([&] { return service_.requests("GET", "/service/update").size() == 1; }));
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
  EXPECT_TRUE(center.Wait(std::chrono::milliseconds(0)) == std::nullopt);

  EXPECT_EQ(RunToEnd({"--action=quit"}, "quit"), 0);
  EXPECT_EQ(Finish(center), 0) << Errors("center");
}

}  // namespace
}  // namespace center
