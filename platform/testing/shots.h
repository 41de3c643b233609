// Screenshots of windows for the picture checks of the window tests: the
// window is shown off-screen when it is not shown yet, its pending events are
// handled, and its picture is written to a PNG file (folders made as needed).
// A picture that cannot be written fails the test.
//   plat::test::Shot(dialog, LECTAVO_SHOTS "/options/options-window.png");
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <string>

#include "platform/files.h"
#include "platform/testing/offscreen_qt.h"

namespace plat::test {

// Writes a picture to `path`; false (with the reason in the test's output)
// when it is empty or cannot be written.
inline ::testing::AssertionResult SavePicture(const QImage& picture, const std::string& path) {
  if (picture.isNull()) return ::testing::AssertionFailure() << "empty picture for " << path;
  std::string error;
  if (!plat::MakeDirs(plat::DirName(path), 0755, &error))
    return ::testing::AssertionFailure() << "cannot make the folder of " << path << ": " << error;
  if (!picture.save(QString::fromStdString(path), "PNG"))
    return ::testing::AssertionFailure() << "cannot write " << path;
  return ::testing::AssertionSuccess();
}

// "-200" on a screen of twice the pixels of Qt's units (QT_SCALE_FACTOR=2),
// so that a picture taken at 200 % sits beside the one at 100 %; else "".
inline std::string ScaleSuffix() { return qApp->devicePixelRatio() > 1.5 ? "-200" : ""; }

// The window's picture as `path`.
inline void Shot(QWidget& window, const std::string& path) {
  if (!window.isVisible()) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
  }
  Settle(10);
  EXPECT_TRUE(SavePicture(window.grab().toImage(), path));
}

// The window drawn at twice its size, as a 200 % desktop draws it (its shape left aside, so the
// picture keeps its margin).
inline QImage DoubleSizePicture(QWidget& window) {
  QImage big(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
  big.setDevicePixelRatio(2);
  big.fill(Qt::transparent);
  const QRegion shape = window.mask();
  window.clearMask();
  window.render(&big, QPoint(), QRegion(window.rect()), QWidget::DrawChildren);
  window.setMask(shape);
  return big;
}

}  // namespace plat::test
