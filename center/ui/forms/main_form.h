// The main window as the UIManager's form: makes the window when it is first shown, passes
// refreshes and language changes on, and reports the window gone once it has been closed.
#pragma once

#include <QPointer>

#include "center/app/forms.h"
#include "center/ui/forms/rerizad_odizuz_form.h"

namespace center {

class RerizadOdizuzMainForm : public MainForm {
 public:
  RerizadOdizuzMainForm(UIManager& manager, IResourceManager& resources, IMainWindowServices& services);
  // Closes a window that is still open, without reporting it.
  ~RerizadOdizuzMainForm() override;

  void show() override;
  void showUpdatesPanel() override;
  void refresh() override;
  void onLanguageChanged() override;
  void destroyWindow() override;
  bool hasWindow() const override { return window_ != nullptr; }
  void bringToFront() override;

  // The window, or null before it is shown and after it has gone.
  RerizadOdizuzForm* window() const { return window_; }

 private:
  IResourceManager& resources_;
  IMainWindowServices& services_;
  QPointer<RerizadOdizuzForm> window_;
  QMetaObject::Connection gone_;
};

}  // namespace center
