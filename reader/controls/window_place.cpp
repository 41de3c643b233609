/*
 * Asks the X server where a window is and corrects the toolkit when it believes something else.
 * KeepWindowPositionTrue attaches a PositionKeeper, whose event filter calls SyncWindowPosition at
 * set moments after a showing and on activation; that in turn compares ServerPosition with the
 * window handle.
 */
#include "reader/controls/window_place.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

#include "platform/log.h"

namespace ctl {
namespace {

// The moments after a showing at which the window manager is done with it.
constexpr int kSettleChecksMs[] = {50, 250, 1000};

class PositionKeeper : public QObject {
 public:
  explicit PositionKeeper(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != window_) return false;
    if (e->type() == QEvent::Show) {
      for (int ms : kSettleChecksMs) {
        QPointer<QWidget> w = window_.data();
        // The window may be hidden or destroyed before the delay is over, hence the guarded
        // pointer and the visibility check.
        QTimer::singleShot(ms, this, [w] {
          if (w && w->isVisible()) SyncWindowPosition(w);
        });
      }
    } else if (e->type() == QEvent::WindowActivate) {
      SyncWindowPosition(window_);
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
};

}  // namespace

std::optional<QPoint> ServerPosition(const QWidget* window) {
  if (!window || !window->isWindow() || !window->windowHandle()) return std::nullopt;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return std::nullopt;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return std::nullopt;
  // Translating the window's point 0,0 into the root window's coordinates gives its place on the
  // screen. The reply call waits for the server, returns null on an error, and hands over memory
  // that has to be freed with free().
  const xcb_translate_coordinates_cookie_t cookie =
      xcb_translate_coordinates(connection, xcb_window_t(window->internalWinId()), screen->root, 0, 0);
  xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(connection, cookie, nullptr);
  if (!reply) return std::nullopt;
  const QPoint at(reply->dst_x, reply->dst_y);
  std::free(reply);
  // The server counts in device pixels.
  const qreal ratio = window->devicePixelRatioF();
  // A reply of 300,150 at ratio 1.5 becomes 200,100.
  return ratio > 0 ? QPoint(qRound(at.x() / ratio), qRound(at.y() / ratio)) : at;
}

bool SyncWindowPosition(QWidget* window) {
  if (!window || !(window->windowFlags() & Qt::FramelessWindowHint)) return false;
  QWindow* handle = window->windowHandle();
  const std::optional<QPoint> real = ServerPosition(window);
  if (!handle || !real || handle->position() == *real) return false;
  plat::LogDebug("windows", "window at %d,%d taken for %d,%d: put right", real->x(), real->y(), handle->x(),
                 handle->y());
  // Asked where it already is, the window stays; the toolkit takes the place.
  handle->setPosition(*real);
  return true;
}

void KeepWindowPositionTrue(QWidget* window) {
  if (!window) return;
  for (const QObject* child : window->children())
    if (dynamic_cast<const PositionKeeper*>(child)) return;
  // The window is the keeper's parent and deletes it. The loop above keeps a second call from
  // adding another one, which would double the checks. Called after the showing, the keeper first
  // acts at the next Show or activation.
  new PositionKeeper(window);
}

}  // namespace ctl
