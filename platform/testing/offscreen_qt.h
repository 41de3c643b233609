// One offscreen QApplication for a whole test program of windows, with this
// thread installed as the platform's UI thread (so messages, timers and boxes
// meet Qt's loop as in the programs), and the windows' pictures saved for the
// gallery of shots. Register the application once per test program:
//   [[maybe_unused]] auto* const kQt = testing::AddGlobalTestEnvironment(
//       new plat::test::OffscreenQtEnvironment("my_tests", [] { /* after start */ }));
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/testing/timing.h"
#include "platform/ui/ui_thread.h"

namespace plat::test {

class OffscreenQtEnvironment : public testing::Environment {
 public:
  // `afterStart` runs once the application exists (loading a language pack,
  // say); `beforeEnd` before it goes. `platform` is Qt's platform plug-in:
  // "xcb" for the tests that run on a real X server (Xvfb).
  explicit OffscreenQtEnvironment(const char* programName, std::function<void()> afterStart = {},
                                  std::function<void()> beforeEnd = {}, const char* platform = "offscreen")
      : platform_(platform), afterStart_(std::move(afterStart)), beforeEnd_(std::move(beforeEnd)) {
    name_ = programName;
  }
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", platform_.c_str(), 1);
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
  std::string name_, platform_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::function<void()> afterStart_, beforeEnd_;
  std::unique_ptr<QApplication> app_;
};

// Lets Qt's loop handle what is waiting (layouts, paints, posted events) for
// a few rounds.
inline void Settle(int rounds = 5) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Lets Qt's loop run (deferred deletions included) until `done` holds or `ms` have passed; by
// default only a hang reaches the bound (the window manager and the X server are other processes
// on a busy machine). Returns the answer of `done` that ended the wait (a look at the screen may
// answer otherwise a moment later).
inline bool SettleUntil(const std::function<bool()>& done, int ms = plat::test::kEventDeadlineMs) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    if (done()) return true;
    if (t.elapsed() >= ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Outside a running loop deferred deletions wait for this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Sends `widget` the press of `key` as a person's typing would.
inline void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &press);
}

// Draws the widget with its children, as shown, into `folder`/`name`.png (the
// folder is made when missing). False when the picture could not be written.
inline bool SaveShot(QWidget* widget, const std::string& folder, const std::string& name) {
  Settle();
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return image.save(QString::fromStdString(folder + "/" + name + ".png"));
}

// Shows the window without putting it on a screen and lets it lay itself out.
inline void ShowOffscreen(QWidget* widget, int rounds = 5) {
  widget->setAttribute(Qt::WA_DontShowOnScreen);
  widget->show();
  Settle(rounds);
}

// Saves what the widget draws (QWidget::grab) as the PNG file `path`, making
// its folder when missing. False when the picture could not be written.
inline bool GrabShot(QWidget* widget, const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return widget->grab().save(QString::fromStdString(path));
}

}  // namespace plat::test
