// The private desktop (x_desktop.h), then the Qt application on it, for a whole test program:
//
//   [[maybe_unused]] testing::Environment* const kDesktop =
//       testing::AddGlobalTestEnvironment(new plat::test::XDesktopApplication("my_tests"));
//
// Tests skip with XDesktopApplication::Why() while Desktop() is null (a part is not installed).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/testing/offscreen_qt.h"
#include "platform/testing/x_desktop.h"

namespace plat::test {

class XDesktopApplication : public testing::Environment {
 public:
  explicit XDesktopApplication(const char* programName) : programName_(programName) {}
  void SetUp() override {
    desktop_ = std::make_unique<XDesktop>();
    if (!desktop_->Ready(&why_)) return;  // the tests skip
    qt_ = std::make_unique<OffscreenQtEnvironment>(programName_, std::function<void()>(),
                                                   std::function<void()>(), "xcb");
    qt_->SetUp();
  }
  void TearDown() override {
    if (qt_) qt_->TearDown();
    qt_.reset();
    desktop_.reset();
  }
  static XDesktop* Desktop() { return qt_ ? desktop_.get() : nullptr; }
  static const std::string& Why() { return why_; }

 private:
  const char* programName_;
  static inline std::unique_ptr<XDesktop> desktop_;
  static inline std::unique_ptr<OffscreenQtEnvironment> qt_;
  static inline std::string why_;
};

}  // namespace plat::test
