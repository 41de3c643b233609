// The control center's tests on the private desktop: a tray host and the
// notification daemon up, the reader and a voice installed in the test's
// registry store. `Base` is the fixture that runs the control center (in
// the test's process or as a program).
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QPoint>
#include <cstdlib>
#include <string>

#include "center/app/update/tests/update_service.h"
#include "platform/testing/notification_session.h"
#include "platform/testing/x_desktop.h"

namespace center::test {

// The notification daemon of these tests shows its notifications at a fixed
// place, so a test can click them as a person would.
constexpr int kBalloonLeft = 300, kBalloonTop = 300;
inline const std::string kDaemonSettings =
    "[global]\n  monitor = 0\n  follow = none\n  origin = top-left\n  offset = " +
    std::to_string(kBalloonLeft) + "x" + std::to_string(kBalloonTop) +
    "\n  width = 360\n"
    "  font = DejaVu Sans 11\n  show_indicators = no\n  mouse_left_click = do_action, close_current\n" +
    std::string(plat::test::kDaemonIconLookup);

// Where a test clicks the balloon.
constexpr int kBalloonClickX = kBalloonLeft + 60, kBalloonClickY = kBalloonTop + 15;

// The main window's page: a point of its caption's background, below its texts (from the window's
// top left corner, margin included), and the caption's blue.
const QPoint kCaption(321, 100);
constexpr QRgb kCaptionBlue = 0x24426e;

// The colour is `want` within the little a picture's rounding gives.
inline bool Near(QColor c, QRgb want) {
  return std::abs(c.red() - qRed(want)) < 12 && std::abs(c.green() - qGreen(want)) < 12 &&
         std::abs(c.blue() - qBlue(want)) < 12;
}

template <class Base>
class DesktopWithProducts : public Base {
 protected:
  void SetUp() override {
    std::string why;
    desktop_ = plat::test::NotifyingDesktop(&why);
    if (!desktop_) GTEST_SKIP() << why;
    ASSERT_TRUE(desktop_->StartTray());
    ASSERT_TRUE(InstallReaderAndVoice(this->registry_));
  }
  void TearDown() override {
    if (desktop_) desktop_->StopTray();
  }
  // The notification daemon shows a balloon where the tests click it.
  bool BalloonOnScreen() const { return desktop_->PopupAt(kBalloonClickX, kBalloonClickY) != 0; }

  plat::test::XDesktop* desktop_ = nullptr;
};

}  // namespace center::test
