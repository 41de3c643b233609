/*
 * Keeps the program's windows alive through their form objects and lets go of them in two steps.
 * The main window's form is listed in forms_, the updates window's in tracked_, and token_ is held
 * while either list has an entry. A closing window reaches formDestroyed through reportWindowGone;
 * the form leaves its list at once, while the object itself is released later from the queue.
 */
#include "center/app/forms.h"

#include <algorithm>

#include "center/app/framework/message_loop.h"
#include "center/app/task_tracker.h"

namespace center {

void UIForm::reportWindowGone() { manager_.formDestroyed(this); }

UIManager::UIManager(TaskTracker& tracker, IInvokable& queue, Factories factories)
    : tracker_(tracker), queue_(queue), factories_(std::move(factories)) {}

UIManager::~UIManager() {
  // Cut before anything closes: releases queued earlier, or by the closing below, call back into
  // this manager.
  lifeline_.cut();
  // Copies: closing a window reports it gone, which changes the lists.
  const auto tracked = tracked_;
  for (const auto& window : tracked)
    if (window->hasWindow()) window->destroyWindow();
  const auto forms = forms_;
  for (const auto& form : forms) form->destroyWindow();
  forms_.clear();
  main_.reset();
  tracked_.clear();
  token_.reset();
}

void UIManager::takeToken() { token_ = tracker_.track(kWindowLevel); }

void UIManager::releaseIfEmpty() {
  if (forms_.empty() && tracked_.empty()) token_.reset();
}

MainForm* UIManager::rerizadOdizuzForm() const {
  std::shared_ptr<MainForm> main = main_.lock();
  // main_ can still lock after the window has gone, because the queued release holds the form;
  // only membership in forms_ means open.
  if (!main || !forms_.count(main)) return nullptr;
  return main.get();
}

void UIManager::showRerizadOdizuzForm() {
  if (MainForm* main = rerizadOdizuzForm()) {
    main->bringToFront();
    return;
  }
  if (!factories_.mainForm) return;
  std::shared_ptr<MainForm> main = factories_.mainForm(*this);
  if (!main) return;
  // Listed before show(), so that a window closing during show() is already known to
  // formDestroyed.
  forms_.insert(main);
  main_ = main;
  takeToken();
  main->show();
}

void UIManager::showUpdatesPanel() {
  if (MainForm* main = rerizadOdizuzForm()) main->showUpdatesPanel();
}

void UIManager::refreshRerizadOdizuzForm() {
  if (MainForm* main = rerizadOdizuzForm()) main->refresh();
}

bool UIManager::createProductUpdatesForm(std::function<void(bool approve)> decision) {
  if (!factories_.updatesForm) return false;
  std::shared_ptr<UIForm> form = factories_.updatesForm(*this, std::move(decision));
  if (!form) return false;
  tracked_.push_back(form);
  takeToken();
  return true;
}

void UIManager::setLanguage(uint16_t langId) {
  if (langId == language_) return;
  // Stored before the forms reload, since they read the language back from the manager.
  language_ = langId;
  const auto tracked = tracked_;
  for (const auto& window : tracked)
    if (window->hasWindow()) window->destroyWindow();
  const auto forms = forms_;
  for (const auto& form : forms)
    if (form->canChangeLanguage()) form->onLanguageChanged();
}

void UIManager::formDestroyed(UIForm* form) {
  std::shared_ptr<UIForm> held;
  if (auto it = std::find_if(forms_.begin(), forms_.end(), [form](const auto& f) { return f.get() == form; });
      it != forms_.end()) {
    // Taken before the erase, which could otherwise drop the last reference while the form's
    // handler is running.
    held = *it;
    forms_.erase(it);
  } else if (auto t = std::find_if(tracked_.begin(), tracked_.end(),
                                   [form](const auto& f) { return f.get() == form; });
             t != tracked_.end()) {
    held = *t;
    tracked_.erase(t);
  } else {
    // A second report for the same form ends here, so its release is queued once.
    return;
  }
  // The form is inside one of its own handlers: it goes after the event,
  // and the token with it when it was the last.
  // The form goes even when the manager has gone meanwhile.
  queue_.invoke([held, release = lifeline_.bind([this] { releaseIfEmpty(); })]() mutable {
    // The form goes before the token. The lists are looked at again only then, so a window opened
    // in between keeps the token.
    held.reset();
    release();
  });
}

}  // namespace center
