/*
 * Keeps the tray icon and a queue of balloons that show one at a time, once as plain state with a
 * report and a timer, once on a desktop shell. In both managers the balloon on screen is the front
 * of the queue and stays there until it ends; then its clicked signal fires and the next one is
 * shown. Both hold a background-level token while the icon is needed: the first works that out
 * from the wish and the queue, the second counts users.
 */
#include "center/app/tray.h"

#include <string>

#include "center/app/framework/message_loop.h"
#include "center/app/framework/text.h"
#include "center/app/framework/timer.h"
#include "center/app/task_tracker.h"
#include "platform/log.h"
#include "platform/text.h"

namespace center {

namespace {

// Through the logger, which never waits for whoever reads stderr.
void WriteBalloonLine(const TrayBaloon& balloon) {
  plat::LogLine(plat::LogLevel::kInfo, "",
                "balloon\t" + std::to_string(static_cast<int>(balloon.icon)) + "\t" +
                    plat::U16ToUtf8(balloon.title) + "\t" + plat::U16ToUtf8(balloon.text));
}

}  // namespace

HeadlessTrayManager::HeadlessTrayManager(TaskTracker& tracker, Report report)
    : tracker_(tracker),
      report_(report ? std::move(report) : Report(WriteBalloonLine)),
      timer_(std::make_unique<Timer>()) {
  timer_->elapsed.connect([this] { finishBalloon(false); });
}

HeadlessTrayManager::~HeadlessTrayManager() {
  // The timer goes first, so no timeout can reach the manager while the rest is taken down.
  // Balloons still queued go without their clicked signal.
  timer_.reset();
  queue_.clear();
  iconToken_.reset();
}

void HeadlessTrayManager::setIconVisible(bool visible) {
  wanted_ = visible;
  updateIcon();
}

void HeadlessTrayManager::updateIcon() {
  const bool needed = wanted_ || !queue_.empty();
  if (needed && !iconToken_)
    iconToken_ = tracker_.track(kBackgroundLevel);
  else if (!needed && iconToken_)
    iconToken_.reset();
}

void HeadlessTrayManager::showBalloon(const std::shared_ptr<TrayBaloon>& balloon) {
  for (const auto& queued : queue_)
    if (ToLowerCopy(queued->title) == ToLowerCopy(balloon->title) &&
        ToLowerCopy(queued->text) == ToLowerCopy(balloon->text))
      return;
  balloon->queued = true;
  queue_.push_back(balloon);
  updateIcon();
  showNext();
}

std::shared_ptr<TrayBaloon> HeadlessTrayManager::balloonOnScreen() const {
  return !queue_.empty() && queue_.front()->onScreen ? queue_.front() : nullptr;
}

void HeadlessTrayManager::showNext() {
  if (queue_.empty() || queue_.front()->onScreen) return;
  std::shared_ptr<TrayBaloon> balloon = queue_.front();
  balloon->onScreen = true;
  report_(*balloon);
  balloon->shown();
  timer_->startSingleShot(static_cast<unsigned>(balloon->timeout.count()));
}

void HeadlessTrayManager::finishBalloon(bool clicked) {
  if (queue_.empty() || !queue_.front()->onScreen) return;
  // Stopped so that the timeout of a balloon ended by a click cannot end the next one early.
  timer_->stop();
  std::shared_ptr<TrayBaloon> balloon = queue_.front();
  queue_.pop_front();
  balloon->queued = false;
  balloon->onScreen = false;
  // Fired with the balloon already out of the queue, so a slot may queue the same text again; the
  // icon is updated afterwards and then counts that balloon.
  balloon->clicked(clicked);
  updateIcon();
  showNext();
}

}  // namespace center

namespace center {

TrayManager::TrayManager(TaskTracker& tracker, Environment environment)
    : tracker_(tracker), environment_(std::move(environment)) {}

TrayManager::~TrayManager() {
  // Cut first, so a balloon posted from another thread no longer reaches queueBalloon.
  lifeline_.cut();
  removeIcon();
  queue_.clear();
  iconToken_.reset();
}

void TrayManager::setShell(ITrayShell* shell) {
  if (shell == shell_) return;
  // Runs while shell_ is still the old shell, which has to take its icon away.
  removeIcon();
  shell_ = shell;
  if (users_ > 0) addIcon();
}

void TrayManager::setIconVisible(bool visible) {
  if (visible == wanted_) return;
  wanted_ = visible;
  if (visible)
    acquireIcon();
  else
    releaseIcon();
}

void TrayManager::acquireIcon() {
  // Only the step from 0 to 1 adds the icon: the wish and one balloon make 2 users but one icon.
  if (++users_ != 1) return;
  iconToken_ = tracker_.track(kBackgroundLevel);
  addIcon();
}

void TrayManager::releaseIcon() {
  if (users_ == 0 || --users_ != 0) return;
  removeIcon();
  iconToken_.reset();  // may end the program
}

void TrayManager::addIcon() {
  if (iconAdded_ || !shell_ || !shell_->addIcon()) return;
  iconAdded_ = true;
  iconAdded();
}

void TrayManager::removeIcon() {
  if (!iconAdded_ || !shell_ || !shell_->removeIcon()) return;
  iconAdded_ = false;
  iconRemoved();
}

void TrayManager::showBalloon(const std::shared_ptr<TrayBaloon>& balloon) {
  if (!balloon) return;
  MessageLoop* gui = environment_.guiThread;
  if (gui && gui->isOtherThread()) {
    // Posted before the duplicate check, so the queue is read and changed on the GUI thread.
    lifeline_.post(*gui, [this, balloon] { queueBalloon(balloon); });
    return;
  }
  queueBalloon(balloon);
}

void TrayManager::queueBalloon(const std::shared_ptr<TrayBaloon>& balloon) {
  const std::u16string title = ToLowerCopy(balloon->title), text = ToLowerCopy(balloon->text);
  for (const auto& queued : queue_)
    if (ToLowerCopy(queued->title) == title && ToLowerCopy(queued->text) == text) return;
  queue_.push_back(balloon);
  balloon->queued = true;
  showNextBalloon();
}

std::shared_ptr<TrayBaloon> TrayManager::balloonOnScreen() const {
  return balloonOnScreen_ ? queue_.front() : nullptr;
}

void TrayManager::showNextBalloon() {
  if (queue_.empty() || balloonOnScreen_) return;
  std::shared_ptr<TrayBaloon> balloon = queue_.front();
  acquireIcon();  // each balloon on screen is one user of the icon
  if (shell_) shell_->showBalloon(*balloon);
  balloonOnScreen_ = true;
  balloon->onScreen = true;
  balloon->shown();
}

void TrayManager::onBalloonFinished(bool clicked) {
  if (queue_.empty() || !balloonOnScreen_) return;
  std::shared_ptr<TrayBaloon> balloon = queue_.front();
  queue_.pop_front();
  balloon->queued = false;
  balloon->onScreen = false;
  balloonOnScreen_ = false;
  balloon->clicked(clicked);
  // The next balloon takes its user before this one's is given back. With no wish to see the icon
  // the count goes 1, 2, 1; releasing first would reach 0 and drop the icon and the token between
  // two balloons.
  showNextBalloon();
  releaseIcon();  // the user this balloon added
}

void TrayManager::onMenuRequested() {
  if (!shell_) return;
  if (environment_.menuAllowed && !environment_.menuAllowed()) return;
  // Comes before the player is asked for, so the menu reflects the products just read. An empty
  // menuAllowed allows the menu, and an empty playerInstalled counts as no player.
  if (environment_.refreshProducts) environment_.refreshProducts();
  const bool player = environment_.playerInstalled ? environment_.playerInstalled() : false;
  shell_->showMenu(player);
}

}  // namespace center
