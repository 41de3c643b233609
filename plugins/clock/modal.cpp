/*
 * Keeps a stack of the modal runs in progress, the innermost last. Each run pushes its entry
 * before it blocks and pops it through Leave once it has returned. EndAll only asks the runs to
 * close, innermost first, and their entries go as the blocked calls unwind.
 */
#include "plugins/clock/modal.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include "platform/message_box.h"
#include "reader/controls/dialog_base.h"

namespace chronotal {

ModalTracker& ModalTracker::Instance() {
  static ModalTracker tracker;
  return tracker;
}

int ModalTracker::Run(CDialogBase& dialog) {
  stack_.push_back(&dialog);
  const int result = dialog.DoModal();
  Leave();
  return result;
}

int ModalTracker::MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type,
                             int textId) {
  stack_.push_back(nullptr);
  const int result = plat::MessageBox(text, caption, type, textId);
  Leave();
  return result;
}

QAction* ModalTracker::RunMenu(QMenu& menu, const QPoint& at) {
  stack_.push_back(&menu);
  QAction* chosen = menu.exec(at);
  Leave();
  return chosen;
}

void ModalTracker::Leave() {
  stack_.pop_back();
  // The callback runs after the pop, so depth() is already 0 inside it; the end of a nested run
  // does not trigger it.
  if (stack_.empty() && onIdle_) onIdle_();
}

void ModalTracker::EndAll() {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (*it) {
      if (auto* dialog = qobject_cast<QDialog*>(it->data())) dialog->done(plat::IDCANCEL);
      if (auto* menu = qobject_cast<QMenu*>(it->data())) menu->close();
    } else if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      // A box of ours is the innermost modal window while it runs.
      box->reject();
    }
  }
}

}  // namespace chronotal
