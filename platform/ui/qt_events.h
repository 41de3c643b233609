// Qt's waiting events served from a wait of the suite's own (the plug-in
// host's wait for plug-ins to end): on the thread that runs Qt's loop they
// are handled and the answer is true; on any other thread nothing happens.
#pragma once

#include <QCoreApplication>
#include <QThread>

namespace plat::ui {

inline bool ServeQtEventsHere() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || app->thread() != QThread::currentThread()) return false;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return true;
}

}  // namespace plat::ui
