#include "reader/controls/dialog_base.h"

#include "platform/log.h"
#include "platform/message_box.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/new_frame.h"
#include "reader/controls/window_place.h"

CDialogBase::CDialogBase(int templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) {
  // What opens from the dialog (a drop-down list, a menu) opens where the
  // dialog really is.
  ctl::KeepWindowPositionTrue(this);
}

bool CDialogBase::EnsureInitialized() {
  if (initialized_) return true;
  initialized_ = true;
  // The window is made: the skinned menus' module may stand in front of a
  // dialog that does not handle its menus itself.
  CNewMenuTempHandler::OnWindowCreated(this);
  return OnInitDialog();
}

int CDialogBase::DoModal() {
  if (auto answer = plat::HeadlessAnswer(templateId_)) {
    const int result = plat::ResultOfAnswer(*answer);
    plat::LogInfo("controls", "dialog %d answered headlessly: %s", templateId_, answer->c_str());
    return result ? result : plat::IDCANCEL;
  }
  EnsureInitialized();
  return exec();
}

bool CDialogBase::WindowProc(ctl::UINT, ctl::WPARAM, ctl::LPARAM, ctl::LRESULT*) { return false; }

bool CDialogBase::event(QEvent* e) {
  if (e->type() == ctl::MessageEvent::EventType()) {
    auto* m = static_cast<ctl::MessageEvent*>(e);
    ctl::LRESULT result = 0;
    m->handled = WindowProc(m->message, m->wParam, m->lParam, &result);
    m->result = result;
    return true;
  }
  return QDialog::event(e);
}

void CDialogBase::showEvent(QShowEvent* e) {
  EnsureInitialized();
  QDialog::showEvent(e);
}
