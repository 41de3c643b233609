// The plug-in's windows on Qt: the schedule window (made once, then shown and
// hidden), the configuration dialog (while it runs) and the clipboard monitor
// (while monitoring is on).
#include "plugins/clock/clock_windows.h"
#include "platform/message_box.h"

#include <QPointer>

#include "plugins/clock/cfg_dialog.h"
#include "plugins/clock/clipboard_window.h"
#include "plugins/clock/modal.h"
#include "plugins/clock/schedule_dialog.h"

namespace chronotal {

namespace {

// The two dialogs are watched through QPointer, which turns null when Qt destroys its object, so a
// plain null test tells whether a dialog still exists. The monitor is owned outright.
class ClockWindowsQt : public ClockWindows {
 public:
  explicit ClockWindowsQt(CChronotalApp& app) : app_(app) {}
  ~ClockWindowsQt() override { CloseAllWindows(); }

  void ShowScheduleWindow() override {
    if (!schedule_) schedule_ = new ScheduleDialog(app_);
    schedule_->show();
    schedule_->raise();
    schedule_->activateWindow();
  }

  int RunConfigurationDialog(int page, bool fromOwnWindow) override {
    // The dialog lives on this stack frame and config_ points at it just while Run blocks, which
    // is what ConfigurationDialogOpen reports. It gets the schedule window as parent when opened
    // from there, and no parent otherwise.
    CCfgDlg dialog(app_, page, fromOwnWindow ? schedule_.data() : nullptr);
    config_ = &dialog;
    const int result = ModalTracker::Instance().Run(dialog);
    config_ = nullptr;
    return result;
  }

  bool ConfigurationDialogOpen() const override { return config_ != nullptr; }

  void RaiseConfigurationDialog() override {
    if (!config_) return;
    config_->raise();
    config_->activateWindow();
  }

  void EndModalDialogs() override { ModalTracker::Instance().EndAll(); }

  void CloseAllWindows() override {
    SetClipboardMonitoring(false);
    if (config_) config_->done(plat::IDCANCEL);
    delete schedule_.data();
  }

  void SetClipboardMonitoring(bool on) override {
    if (!on) {
      monitor_.reset();
      return;
    }
    // Switching on again keeps the existing monitor but repeats Configure and SetInViewerChain;
    // switching off destroys it, so the next start begins with a new one.
    if (!monitor_) monitor_ = std::make_unique<CClipbrdMonWnd>(app_);
    monitor_->Configure();
    monitor_->SetInViewerChain(true);
  }

 private:
  CChronotalApp& app_;
  QPointer<ScheduleDialog> schedule_;
  QPointer<CCfgDlg> config_;
  std::unique_ptr<CClipbrdMonWnd> monitor_;
};

}  // namespace

std::unique_ptr<ClockWindows> MakeClockWindows(CChronotalApp& app) {
  return std::make_unique<ClockWindowsQt>(app);
}

}  // namespace chronotal
