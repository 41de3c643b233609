/*
 * Keeps at most one window alive through a QPointer, which turns null when Qt deletes the window.
 * Showing creates it on demand; closing deletes it, and its destroyed signal reports it gone, so a
 * later show starts anew.
 */
#include "center/ui/forms/main_form.h"

namespace center {

RerizadOdizuzMainForm::RerizadOdizuzMainForm(UIManager& manager, IResourceManager& resources,
                                             IMainWindowServices& services)
    : MainForm(manager), resources_(resources), services_(services) {}

RerizadOdizuzMainForm::~RerizadOdizuzMainForm() {
  // Cut before the delete: destroying the window emits destroyed, which would otherwise call
  // reportWindowGone on a form that is being torn down.
  QObject::disconnect(gone_);
  delete window_.data();
}

void RerizadOdizuzMainForm::show() {
  if (!window_) {
    window_ = new RerizadOdizuzForm(resources_, services_);
    window_->setAttribute(Qt::WA_DeleteOnClose);
    gone_ = QObject::connect(window_, &QObject::destroyed, [this] { reportWindowGone(); });
    window_->create();
  }
  window_->show();
  bringToFront();
}

void RerizadOdizuzMainForm::showUpdatesPanel() {
  if (!window_) return;
  window_->page().selectPanel(kUpdatesPanel);
  window_->pump();
}

void RerizadOdizuzMainForm::refresh() {
  if (!window_) return;
  window_->refresh();
  window_->pump();
}

void RerizadOdizuzMainForm::onLanguageChanged() {
  if (window_) window_->onLanguageChanged();
}

void RerizadOdizuzMainForm::destroyWindow() {
  if (window_) window_->close();
}

void RerizadOdizuzMainForm::bringToFront() {
  if (!window_) return;
  if (window_->isMinimized()) window_->showNormal();
  window_->raise();
  window_->activateWindow();
}

}  // namespace center
