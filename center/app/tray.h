// The notification-area presence the application drives: the icon, queued
// balloons and the signals of the icon. The desktop's tray window comes with
// the control center's windows; until then HeadlessTrayManager stands in for
// it (a stand-in that reports each balloon instead of showing it).
#pragma once

#include <boost/signals2.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace center {

class TaskTracker;
class TrackedTask;
class Timer;

enum class BalloonIcon : int { None = 0, Product = 1, Information = 2, Warning = 3, Error = 4 };

// How long a balloon stays on screen.
inline constexpr std::chrono::milliseconds kBalloonTimeout{15000};

struct TrayBaloon {
  TrayBaloon(std::u16string title, std::u16string text, BalloonIcon icon,
             std::chrono::milliseconds timeout = kBalloonTimeout)
      : title(std::move(title)), text(std::move(text)), icon(icon), timeout(timeout) {}

  std::u16string title;
  std::u16string text;
  BalloonIcon icon;
  std::chrono::milliseconds timeout;
  bool queued = false;
  bool onScreen = false;
  boost::signals2::signal<void()> shown;
  // Fired when the balloon goes away: true when the user clicked it.
  boost::signals2::signal<void(bool clicked)> clicked;
};

class ITrayManager {
 public:
  virtual ~ITrayManager() = default;
  // The user's wish to see the icon; balloons show it too while they last.
  virtual void setIconVisible(bool visible) = 0;
  virtual bool isIconShown() const = 0;
  // Queues the balloon unless one with the same title and text (case
  // ignored) is queued already.
  virtual void showBalloon(const std::shared_ptr<TrayBaloon>& balloon) = 0;

  // The icon's double-click.
  boost::signals2::signal<void()> activated;
  // A command of the icon's menu.
  boost::signals2::signal<void(int commandId)> menuCommand;
};

// Stand-in for the desktop's tray until the control center's windows exist:
// the icon and the balloons are kept as state with the same tokens and
// signals, each balloon put "on screen" is handed to `report`, and a balloon
// ends after its timeout (on the GUI thread's timers) or through
// finishBalloon().
class HeadlessTrayManager : public ITrayManager {
 public:
  using Report = std::function<void(const TrayBaloon&)>;
  // `report` empty: balloons are written to stderr, one line each.
  HeadlessTrayManager(TaskTracker& tracker, Report report = {});
  ~HeadlessTrayManager() override;

  void setIconVisible(bool visible) override;
  bool isIconShown() const override { return iconToken_ != nullptr; }
  void showBalloon(const std::shared_ptr<TrayBaloon>& balloon) override;

  // The balloon on screen, or null.
  std::shared_ptr<TrayBaloon> balloonOnScreen() const;
  size_t queuedBalloons() const { return queue_.size(); }
  // Ends the balloon on screen as a click or a close would.
  void finishBalloon(bool clicked);

 private:
  void updateIcon();
  void showNext();

  TaskTracker& tracker_;
  Report report_;
  bool wanted_ = false;
  std::shared_ptr<TrackedTask> iconToken_;
  std::deque<std::shared_ptr<TrayBaloon>> queue_;
  std::unique_ptr<Timer> timer_;
};

}  // namespace center
