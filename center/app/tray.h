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

#include "center/app/framework/invokable.h"

namespace center {

class MessageLoop;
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

// What the tray manager needs of the desktop: its icon, its balloons and the
// icon's menu. The shell reports back through the manager's
// onBalloonFinished, onMenuRequested, onActivated and onMenuCommand, on the
// GUI thread.
class ITrayShell {
 public:
  virtual ~ITrayShell() = default;
  // Puts the icon into the notification area; false when that failed.
  virtual bool addIcon() = 0;
  virtual bool removeIcon() = 0;
  // Puts the balloon on screen (its end is reported later).
  virtual void showBalloon(const TrayBaloon& balloon) = 0;
  // Shows the icon's menu at the pointer, with the player's item greyed
  // when no player is installed; a chosen command comes back through
  // onMenuCommand.
  virtual void showMenu(bool playerInstalled) = 0;
};

// The icon in the notification area with its users, its queued balloons and
// its menu. The icon is shown while it has users: the user's wish to see it
// (one user at most) and each balloon from the moment it is on screen until
// it ends; while shown it holds a background-level token. Balloons show one
// at a time; one with the same title and text as a queued one (case
// ignored) is dropped. All of it lives on the GUI thread: a balloon handed
// over on another thread is passed to the GUI thread first.
class TrayManager : public ITrayManager {
 public:
  struct Environment {
    // The GUI thread's loop; null: every call comes on the GUI thread.
    MessageLoop* guiThread = nullptr;
    // False in the updates-only mode, which has no menu.
    std::function<bool()> menuAllowed;
    // Re-reads the installed products before the menu opens.
    std::function<void()> refreshProducts;
    std::function<bool()> playerInstalled;
  };

  TrayManager(TaskTracker& tracker, Environment environment);
  // Removes the icon.
  ~TrayManager() override;
  TrayManager(const TrayManager&) = delete;
  TrayManager& operator=(const TrayManager&) = delete;

  // The desktop's side; the icon users counted before it comes are shown
  // then. Null detaches it (the icon is removed first).
  void setShell(ITrayShell* shell);

  void setIconVisible(bool visible) override;
  bool isIconShown() const override { return iconAdded_; }
  void showBalloon(const std::shared_ptr<TrayBaloon>& balloon) override;

  // Reports of the shell.
  void onBalloonFinished(bool clicked);
  void onMenuRequested();
  void onActivated() { activated(); }
  void onMenuCommand(int commandId) { menuCommand(commandId); }

  int iconUsers() const { return users_; }
  size_t queuedBalloons() const { return queue_.size(); }
  // The balloon on screen, or null.
  std::shared_ptr<TrayBaloon> balloonOnScreen() const;

  boost::signals2::signal<void()> iconAdded;
  boost::signals2::signal<void()> iconRemoved;

 private:
  void acquireIcon();
  void releaseIcon();
  void addIcon();
  void removeIcon();
  void showNextBalloon();
  void queueBalloon(const std::shared_ptr<TrayBaloon>& balloon);

  TaskTracker& tracker_;
  Environment environment_;
  ITrayShell* shell_ = nullptr;
  int users_ = 0;
  bool wanted_ = false;
  bool iconAdded_ = false;
  bool balloonOnScreen_ = false;
  std::deque<std::shared_ptr<TrayBaloon>> queue_;
  std::shared_ptr<TrackedTask> iconToken_;
  // Cuts balloons handed over from other threads loose once the manager is
  // gone.
  Lifeline lifeline_;
};

}  // namespace center
