// The private desktop (x_desktop.h), then the Qt application on it, for a whole test program:
//
//   [[maybe_unused]] testing::Environment* const kDesktop =
//       testing::AddGlobalTestEnvironment(new plat::test::XDesktopApplication("my_tests"));
//
// Tests skip with XDesktopApplication::Why() while Desktop() is null (a part is not installed).
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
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

// True when `widget` shows on the desktop as it paints itself now, where Qt has its window: its last
// change has reached the screen, and a click at a point Qt maps into it lands on it. A test waits for
// this before it clicks a widget or takes its picture.
inline bool ShownAsPainted(const XDesktop& desktop, QWidget& widget) {
  QWidget* top = widget.window();
  if (!top->windowHandle() || !top->windowHandle()->isExposed()) return false;
  const auto origin = desktop.Origin(top->winId());
  if (!origin) return false;
  // The X server counts device pixels; Qt's logical place, scaled, may round to the pixel beside.
  const qreal ratio = widget.devicePixelRatioF();
  const QPoint where(origin->first, origin->second), known = top->mapToGlobal(QPoint(0, 0)) * ratio;
  if (std::abs(known.x() - where.x()) > 1 || std::abs(known.y() - where.y()) > 1) return false;
  const QPoint at = where + widget.mapTo(top, QPoint(0, 0)) * ratio;
  return desktop.Shows(widget.grab().toImage(), at.x(), at.y());
}

}  // namespace plat::test
