// The control center's tests on the private desktop: a tray host and the
// notification daemon up, the reader and a voice installed in the test's
// registry store. `Base` is the fixture that runs the control center (in
// the test's process or as a program).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "center/app/update/tests/update_service.h"
#include "platform/testing/notification_session.h"
#include "platform/testing/x_desktop.h"

namespace center::test {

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

  plat::test::XDesktop* desktop_ = nullptr;
};

}  // namespace center::test
