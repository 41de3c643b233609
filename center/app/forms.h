// The control center's forms and their owner. A form is one window of the
// program's own (the main window, the classic updates window); the
// UIManager creates them through the factories the program gives it, passes
// language changes on, releases a form only after its window has gone (the
// release is queued, so no form is destroyed inside one of its own
// handlers) and holds a window-level token of the task tracker while any
// form is open. No widgets here: the windows behind the forms live with the
// program's windows.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "center/app/framework/invokable.h"
#include "center/app/ui_manager.h"

namespace center {

class UIManager;

class UIForm {
 public:
  explicit UIForm(UIManager& manager) : manager_(manager) {}
  virtual ~UIForm() = default;
  UIForm(const UIForm&) = delete;
  UIForm& operator=(const UIForm&) = delete;

  // Whether the form follows a language change in place (otherwise the
  // manager closes it).
  virtual bool canChangeLanguage() const { return true; }
  // Reloads the form's texts in the manager's current language.
  virtual void onLanguageChanged() {}
  // Closes the form's window; the form then reports it gone.
  virtual void destroyWindow() = 0;
  // True while the form's window exists.
  virtual bool hasWindow() const = 0;
  // Raises the window above the others and gives it the focus.
  virtual void bringToFront() = 0;

  UIManager& manager() const { return manager_; }

 protected:
  // Called by the form while its window is going: hands the form back to
  // its manager, which releases it after the current event.
  void reportWindowGone();

 private:
  UIManager& manager_;
};

// What the manager asks of the main window besides the form's own
// operations.
class MainForm : public UIForm {
 public:
  using UIForm::UIForm;
  // Creates the window when needed and shows it.
  virtual void show() = 0;
  virtual void showUpdatesPanel() = 0;
  // Re-reads what the window shows.
  virtual void refresh() = 0;
};

class UIManager : public IUIManager {
 public:
  struct Factories {
    // Makes the main window's form (its window not yet shown).
    std::function<std::shared_ptr<MainForm>(UIManager&)> mainForm;
    // Makes the classic updates window with its answer going to
    // `decision`, and shows it; null when one exists already (the existing
    // one is brought to the front).
    std::function<std::shared_ptr<UIForm>(UIManager&, std::function<void(bool approve)> decision)>
        updatesForm;
  };

  // `queue` runs the deferred releases on the GUI thread.
  UIManager(TaskTracker& tracker, IInvokable& queue, Factories factories);
  // Closes every window still open and drops every form and the token.
  ~UIManager() override;
  UIManager(const UIManager&) = delete;
  UIManager& operator=(const UIManager&) = delete;

  // IUIManager
  void showRerizadOdizuzForm() override;
  bool hasRerizadOdizuzForm() const override { return rerizadOdizuzForm() != nullptr; }
  void showUpdatesPanel() override;
  void refreshRerizadOdizuzForm() override;
  bool createProductUpdatesForm(std::function<void(bool approve)> decision) override;
  // Nothing when `langId` is the current language. Otherwise closes the
  // tracked windows (the updates window) and reloads the forms that can
  // follow the language.
  void setLanguage(uint16_t langId) override;

  uint16_t language() const { return language_; }
  // The main window while its form is open, else null.
  MainForm* rerizadOdizuzForm() const;
  // True while the window-level token is held.
  bool holdsToken() const { return token_ != nullptr; }
  size_t openForms() const { return forms_.size() + tracked_.size(); }

  // A form's or tracked window's window has gone: it is dropped from the
  // open ones now and released after the current event; the token goes with
  // the last one.
  void formDestroyed(UIForm* form);

 private:
  void takeToken();
  void releaseIfEmpty();

  TaskTracker& tracker_;
  IInvokable& queue_;
  Factories factories_;
  uint16_t language_ = 0;
  std::shared_ptr<TrackedTask> token_;
  std::vector<std::shared_ptr<UIForm>> tracked_;
  std::set<std::shared_ptr<UIForm>> forms_;
  std::weak_ptr<MainForm> main_;
  // Cuts queued releases loose once the manager is gone.
  Lifeline lifeline_;
};

}  // namespace center
