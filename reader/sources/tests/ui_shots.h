// Screenshots of the text sources' windows (offscreen) for build/shots/.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace {

// Shows `w` without putting it on a screen and saves what it draws.
inline void Shot(QWidget& w, const char* name) {
  QDir().mkpath(SOURCES_SHOTS_DIR);
  w.setAttribute(Qt::WA_DontShowOnScreen);
  w.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.grab().save(QString(SOURCES_SHOTS_DIR) + "/" + name));
}

}  // namespace
