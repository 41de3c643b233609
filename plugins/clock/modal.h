// The plug-in's modal dialogs and message boxes, counted: a host event that
// ends the plug-in while one of them runs ends them first (with Cancel) and
// runs once the last has returned, so no window is destroyed under a dialog
// that still runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QPointer>

class CDialogBase;
class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace chronotal {

class ModalTracker {
 public:
  static ModalTracker& Instance();

  // Runs the dialog modally (DoModal: headless runs answer it by template).
  int Run(CDialogBase& dialog);
  // A message box through the platform (headless runs answer it by text id).
  int MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type, int textId);
  // A context menu at a point; the chosen action or null.
  QAction* RunMenu(QMenu& menu, const QPoint& at);
  int depth() const { return int(stack_.size()); }
  // Ends every running dialog and box with Cancel.
  void EndAll();
  // Called whenever the last modal run has returned.
  void SetOnIdle(std::function<void()> f) { onIdle_ = std::move(f); }

 private:
  void Leave();
  // A null entry is a message box.
  std::vector<QPointer<QWidget>> stack_;
  std::function<void()> onIdle_;
};

}  // namespace chronotal
