// The clock plug-in's application object: the host's events and what each
// starts (the talking clock, the reminders, the schedule window, the
// configuration), the start-up and shut-down sequences, and the settings in
// memory. It runs on the plug-in's main thread (the reader's user-interface
// thread, main_thread.h); its windows are reached through ClockWindows so that
// everything here also runs without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "plugins/clock/host_api.h"
#include "plugins/clock/host_version.h"
#include "plugins/clock/reminders.h"
#include "plugins/clock/settings.h"
#include "plugins/clock/task_list.h"

namespace chronotal {

// Host events and the plug-in's own actions and timers.
enum ClockEvent {
  kEventDestroy = 0,
  kEventConfig = 3,
  kEventInit = 4,
  kActionConfig = 3,
  kActionTellTime = 10,
  kTimerClockTick = 11,
  kActionReminder = 12,
  kTimerTask = 13,
  kTimerShow = 14,
};

// The plug-in's windows, as the application object drives them.
class ClockWindows {
 public:
  virtual ~ClockWindows() = default;
  virtual void ShowScheduleWindow() = 0;
  // Runs the configuration dialog modally on a page (0 talking clock, 1
  // reminder); its result, 0 when it could not be shown.
  virtual int RunConfigurationDialog(int page, bool fromOwnWindow) = 0;
  virtual bool ConfigurationDialogOpen() const = 0;
  virtual void RaiseConfigurationDialog() = 0;
  // Ends every modal dialog of the plug-in with Cancel (shut-down).
  virtual void EndModalDialogs() = 0;
  virtual void CloseAllWindows() = 0;
  // Starts (with the reminder settings of the moment) or stops the clipboard monitor.
  virtual void SetClipboardMonitoring(bool on) = 0;
};

class CChronotalApp : public Observer {
 public:
  explicit CChronotalApp(HostCallbackSlots slots);
  ~CChronotalApp() override;

  HostApiClient& host() { return host_; }
  ReminderScheduler& scheduler() { return scheduler_; }
  void SetWindows(ClockWindows* windows) { windows_ = windows; }
  ClockWindows* windows() const { return windows_; }
  // Lets the host's thread go while an event still runs (the configuration
  // dialog the host asked for).
  void SetReleaseCaller(std::function<void()> release) { releaseCaller_ = std::move(release); }

  // getInfoW: the interface language and the texts of the information record.
  void SetLanguage(uint16_t language);
  uint16_t language() const { return language_; }
  const std::u16string& displayName() const { return displayName_; }
  const std::u16string& description() const { return description_; }
  bool started() const { return started_; }

  // One host event, on the main thread.
  void DispatchEvent(int pluginNumber, intptr_t parameter, int event);
  // A category's worker finished a fetch (thread message 1039).
  void OnCategoryUpdated(uint64_t serial);
  void OnTaskListChanged(int kind) override;

  void SpeakTimeNow();
  void ScheduleClockTick();
  void ShowConfigurationDialog(int page, bool fromOwnWindow);
  void SetRemindCbmonMode(int mode);

  ClockSettings clock;
  ReminderSettings reminders;
  HostVersion hostVersion;
  // The parameter of the last event (the host's window for the plug-in).
  intptr_t hostWindow = 0;

 private:
  void StartUp();
  void ImportLegacyAlarms();
  void InitializeFromSettings();
  void RegisterActions();
  void AfterTaskTimer();
  void ShutDown();

  HostApiClient host_;
  ReminderScheduler scheduler_;
  ClockWindows* windows_ = nullptr;
  std::function<void()> releaseCaller_;
  uint16_t language_ = 1033;
  std::u16string displayName_, description_;
  bool started_ = false;
};

}  // namespace chronotal
