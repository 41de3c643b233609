// Screenshots of windows for the picture checks of the window tests: the
// window is shown off-screen when it is not shown yet, its pending events are
// handled, and its picture is written to a PNG file (folders made as needed).
// A picture that cannot be written fails the test.
//   plat::test::Shot(dialog, LECTAVO_SHOTS "/options/options-window.png");
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QWidget>
#include <string>
#include <vector>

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

// The texts of the window's visible labels and buttons that their widgets cut
// off: a one-line plain label narrower than its text, a button narrower than
// what its text (with its icon, its indicator or its frame) needs. Each as "text (width of the widget < width
// needed)".
inline std::vector<std::string> ClippedTexts(QWidget& window) {
  std::vector<std::string> clipped;
  auto note = [&](const QString& text, int has, int needs) {
    if (has < needs)
      clipped.push_back(text.toStdString() + " (" + std::to_string(has) + " < " + std::to_string(needs) +
                        ")");
  };
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&window) || label->wordWrap() || label->text().isEmpty() ||
        label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()) ||
        label->text().contains('\n'))
      continue;
    QString text = label->text();
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    note(label->text(), label->contentsRect().width(), label->fontMetrics().horizontalAdvance(text));
  }
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(&window) || button->text().isEmpty()) continue;
    if (auto* push = qobject_cast<QPushButton*>(button)) {
      // A push button's size hint has a least width of the style's; what its
      // text needs is the text, its icon and the frame's margins.
      QString text = push->text();
      text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
      const QStyle* style = push->style();
      int needs = push->fontMetrics().horizontalAdvance(text) +
                  style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push) +
                  2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push);
      if (!push->icon().isNull()) needs += push->iconSize().width() + 4;
      note(push->text(), push->width(), needs);
    } else {
      note(button->text(), button->width(), button->sizeHint().width());
    }
  }
  return clipped;
}

}  // namespace plat::test
