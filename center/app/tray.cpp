#include "center/app/tray.h"

#include <cstdio>

#include "center/app/framework/text.h"
#include "center/app/framework/timer.h"
#include "center/app/task_tracker.h"
#include "platform/text.h"

namespace center {

namespace {

void WriteBalloonLine(const TrayBaloon& balloon) {
  std::fprintf(stderr, "balloon\t%d\t%s\t%s\n", static_cast<int>(balloon.icon),
               plat::U16ToUtf8(balloon.title).c_str(), plat::U16ToUtf8(balloon.text).c_str());
  std::fflush(stderr);
}

}  // namespace

HeadlessTrayManager::HeadlessTrayManager(TaskTracker& tracker, Report report)
    : tracker_(tracker),
      report_(report ? std::move(report) : Report(WriteBalloonLine)),
      timer_(std::make_unique<Timer>()) {
  timer_->elapsed.connect([this] { finishBalloon(false); });
}

HeadlessTrayManager::~HeadlessTrayManager() {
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
  timer_->stop();
  std::shared_ptr<TrayBaloon> balloon = queue_.front();
  queue_.pop_front();
  balloon->queued = false;
  balloon->onScreen = false;
  balloon->clicked(clicked);
  updateIcon();
  showNext();
}

}  // namespace center
