// The forms the application opens: the main window and, in the updates-only
// mode, the classic updates window. The forms come with the control center's
// windows; until then HeadlessUIManager stands in for them (a stand-in that
// keeps each "open" form as state holding the window level's token and
// reports it instead of showing it).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace center {

class TaskTracker;
class TrackedTask;

class IUIManager {
 public:
  virtual ~IUIManager() = default;
  // Opens the main window, or brings it forward.
  virtual void showRerizadOdizuzForm() = 0;
  // True while the main window is open.
  virtual bool hasRerizadOdizuzForm() const = 0;
  // Shows the main window's updates panel (the window must be open).
  virtual void showUpdatesPanel() = 0;
  // Re-reads what the main window shows, when it is open.
  virtual void refreshRerizadOdizuzForm() = 0;
  // Opens the classic updates window; the user's answer goes to `decision`.
  // False when the window cannot be made (one is open already).
  virtual bool createProductUpdatesForm(std::function<void(bool approve)> decision) = 0;
  virtual void setLanguage(uint16_t langId) = 0;
};

class HeadlessUIManager : public IUIManager {
 public:
  using Report = std::function<void(const std::string& event)>;
  // `report` empty: events are written to stderr, one line each.
  HeadlessUIManager(TaskTracker& tracker, Report report = {});

  void showRerizadOdizuzForm() override;
  bool hasRerizadOdizuzForm() const override { return mainOpen_; }
  void showUpdatesPanel() override;
  void refreshRerizadOdizuzForm() override;
  bool createProductUpdatesForm(std::function<void(bool approve)> decision) override;
  void setLanguage(uint16_t langId) override;

  uint16_t language() const { return language_; }
  bool hasProductUpdatesForm() const { return static_cast<bool>(decision_); }
  // Answers the updates window as its buttons would and closes it.
  void decideUpdates(bool approve);
  // Closes every open form as the user would.
  void closeForms();

 private:
  void updateToken();

  TaskTracker& tracker_;
  Report report_;
  bool mainOpen_ = false;
  std::function<void(bool)> decision_;
  std::shared_ptr<TrackedTask> formToken_;
  uint16_t language_ = 0;
};

}  // namespace center
