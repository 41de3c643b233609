// One offscreen QApplication for a whole test program of windows, with this
// thread installed as the platform's UI thread (so messages, timers and boxes
// meet Qt's loop as in the programs). Register it once per test program:
//   [[maybe_unused]] auto* const kQt = testing::AddGlobalTestEnvironment(
//       new plat::test::OffscreenQtEnvironment("my_tests", [] { /* after start */ }));
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <functional>
#include <memory>

#include "platform/ui/ui_thread.h"

namespace plat::test {

class OffscreenQtEnvironment : public testing::Environment {
 public:
  // `afterStart` runs once the application exists (loading a language pack,
  // say); `beforeEnd` before it goes.
  explicit OffscreenQtEnvironment(const char* programName, std::function<void()> afterStart = {},
                                  std::function<void()> beforeEnd = {})
      : afterStart_(std::move(afterStart)), beforeEnd_(std::move(beforeEnd)) {
    name_ = programName;
  }
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    argv_[0] = name_.data();
    app_ = std::make_unique<QApplication>(argc_, argv_);
    plat::ui::InstallUiThread();
    if (afterStart_) afterStart_();
  }
  void TearDown() override {
    if (beforeEnd_) beforeEnd_();
    plat::ui::UninstallUiThread();
    app_.reset();
  }

 private:
  std::string name_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::function<void()> afterStart_, beforeEnd_;
  std::unique_ptr<QApplication> app_;
};

}  // namespace plat::test
