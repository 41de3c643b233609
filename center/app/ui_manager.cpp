/*
 * Keeps the main window and the updates window as state and reports what is asked of them as
 * events. The stored decision doubles as the sign that the updates window is open, and one
 * window-level token covers both.
 */
#include "center/app/ui_manager.h"

#include <string>

#include "center/app/task_tracker.h"
#include "platform/log.h"

namespace center {

HeadlessUIManager::HeadlessUIManager(TaskTracker& tracker, Report report)
    : tracker_(tracker), report_(report ? std::move(report) : Report([](const std::string& event) {
        // Through the logger, which never waits for whoever reads stderr.
        plat::LogLine(plat::LogLevel::kInfo, "", "form\t" + event);
      })) {}

void HeadlessUIManager::updateToken() {
  const bool open = mainOpen_ || decision_;
  if (open && !formToken_)
    formToken_ = tracker_.track(kWindowLevel);
  else if (!open)
    formToken_.reset();
}

void HeadlessUIManager::showRerizadOdizuzForm() {
  mainOpen_ = true;
  updateToken();
  report_("main");
}

void HeadlessUIManager::showUpdatesPanel() { report_("main updates-panel"); }

void HeadlessUIManager::refreshRerizadOdizuzForm() {
  if (mainOpen_) report_("main refresh");
}

bool HeadlessUIManager::createProductUpdatesForm(std::function<void(bool)> decision) {
  if (decision_) return false;
  decision_ = std::move(decision);
  updateToken();
  report_("updates");
  return true;
}

void HeadlessUIManager::setLanguage(uint16_t langId) { language_ = langId; }

void HeadlessUIManager::decideUpdates(bool approve) {
  if (!decision_) return;
  // Moved out before the call, so the callback finds the window closed and may open another. The
  // token is updated only after the call, so giving the answer does not drop it first.
  std::function<void(bool)> decision = std::move(decision_);
  decision_ = nullptr;
  decision(approve);
  updateToken();
}

void HeadlessUIManager::closeForms() {
  mainOpen_ = false;
  // Dropped without being called: closing gives no answer.
  decision_ = nullptr;
  updateToken();
}

}  // namespace center
