/*
 * Receives the host's events and turns each into speech, a timer, a window or a change of the task
 * list. The init event runs StartUp, which loads the list, takes over old alarms, reads the
 * settings, arms the timers and registers the actions; the destroy event undoes this in ShutDown.
 * In between, the clock timer re-arms itself after every tick, while changes to the task list come
 * back through OnTaskListChanged, which saves the list and schedules the next task. The order of
 * the start-up steps matters, as later ones use what earlier ones have read.
 */
#include "plugins/clock/chronotal_app.h"

#include "platform/log.h"
#include "platform/text.h"
#include "plugins/clock/category_update.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/legacy_import.h"
#include "plugins/clock/spoken_time.h"
#include "plugins/clock/text_utils.h"

namespace chronotal {

namespace {

// The timer's id is also the event number under which DispatchEvent handles its tick.
constexpr int kClockTimerId = kTimerClockTick;
// A tick is never armed sooner than this many seconds away.
constexpr int kMinTickSeconds = 5;
// Hot keys of the actions: Ctrl+G tells the time, Ctrl+R opens the reminder.
constexpr PluginHotKey kTellTimeKey = {'G', false, true, false};
constexpr PluginHotKey kReminderKey = {'R', false, true, false};

}  // namespace

// The members are built in the order of their declaration, so the host client and the reminder
// settings exist before the scheduler receives them. English serves until StartUp asks the host
// for its language.
CChronotalApp::CChronotalApp(HostCallbackSlots slots) : host_(slots), scheduler_(host_, reminders) {
  SetLanguage(kLangEnglishUs);
  scheduler_.SetOnTaskChanged([] {
    if (CTaskList::HasInstance()) CTaskList::Instance().Notify(kTaskChanged);
  });
}

CChronotalApp::~CChronotalApp() {
  // Covers an object that ends without a destroy event; otherwise the list would keep a pointer to
  // a dead observer.
  if (CTaskList::HasInstance()) CTaskList::Instance().Detach(this);
}

void CChronotalApp::SetLanguage(uint16_t language) {
  language_ = language;
  displayName_ = LoadString(kStrPluginName, language);
  description_ = LoadString(kStrPluginDescription, language);
  host_.SetDisplayName(displayName_);
  scheduler_.SetLanguage(language);
}

void CChronotalApp::DispatchEvent(int pluginNumber, intptr_t parameter, int event) {
  host_.SetPluginNumber(pluginNumber);
  hostWindow = parameter;
  switch (event) {
    case kEventDestroy:
      if (started_)
        ShutDown();
      else
        plat::LogDebug(kComponent, "Got PLUGIN_DESTROY event, but i'm not started!");
      return;
    // The configuration event and the configuration action share the number 3, so this case serves
    // both.
    case kEventConfig:
      ShowConfigurationDialog(0, false);
      return;
    case kEventInit:
      if (started_)
        plat::LogDebug(kComponent, "Got PLUGIN_INIT event, but i'm already started!");
      else
        StartUp();
      return;
    case kActionTellTime:
      SpeakTimeNow();
      return;
    case kTimerClockTick:
      if (clock.tellTime) SpeakTimeNow();
      ScheduleClockTick();
      return;
    case kActionReminder:
      if (windows_) windows_->ShowScheduleWindow();
      return;
    case kTimerTask:
      scheduler_.ScheduleNextTask();
      AfterTaskTimer();
      return;
  }
  // Any number not handled above may belong to a popup's callback; it is logged if the scheduler
  // does not know it either.
  if (!scheduler_.HandlePopupCallback(event)) plat::LogDebug(kComponent, "Unwanted event number %d", event);
}

void CChronotalApp::StartUp() {
  SetLanguage(host_.GetLanguage());
  SetSpokenTimeLanguage(language_);
  started_ = true;
  CTaskList& list = CTaskList::Instance();
  list.SetLanguage(language_);
  list.Load();
  // The last alarm check is known before anything can fire.
  if (!host_.ReadInt64(keys::kRecentAlarm, scheduler_.recentAlarm)) {
    // Without a stored value the present moment is taken and written at once, so the next start
    // finds one.
    scheduler_.recentAlarm = Now();
    host_.WriteInt64(keys::kRecentAlarm, scheduler_.recentAlarm);
  }
  ImportLegacyAlarms();
  InitializeFromSettings();
  if (clock.tellTime) SpeakTimeNow();
}

void CChronotalApp::ImportLegacyAlarms() {
  LegacyAlarmImport import(host_);
  if (import.ReadLegacyAlarms(Now()) == 0) return;
  const std::u16string baseName = LoadString(kStrImportedTasks, language_);
  auto category = std::make_unique<TaskCategory>(baseName);
  import.AddLegacyAlarmsTo(*category);
  // AddCategory takes over the pointer, so the address is kept here for the removal after a failed
  // save.
  TaskCategory* added = category.get();
  CTaskList& list = CTaskList::Instance();
  // A refused category stays with the caller and is tried under a new name: the base name, then
  // the base name with 0, with 1 and so on.
  for (int counter = 0; !list.AddCategory(category); ++counter)
    category->name = baseName + u" " + IntToText(counter);
  // The old alarms leave the settings only once the new file holds them.
  if (!list.Save()) {
    plat::LogWarning(kComponent, "the imported alarms could not be saved; they stay in the settings");
    list.RemoveCategory(added);
    return;
  }
  import.EraseVectors();
  // The alarms among them that fell due while nothing ran ring with the
  // start-up's catch-up, once the reminder settings are read.
}

// Each timer is armed after the settings it depends on are read, and missed alarms are handled
// before the next task is scheduled.
void CChronotalApp::InitializeFromSettings() {
  SeedCategoryColours(uint32_t(Now()));
  hostVersion.Read();
  CTaskList::Instance().Attach(this);
  const SpokenLanguage spoken = CurrentSpokenLanguage();
  ReadClockSettings(host_, spoken, clock);
  ScheduleClockTick();
  ReadReminderSettings(host_, language_, reminders);
  if (windows_) windows_->SetClipboardMonitoring(reminders.remindCbmonON);
  scheduler_.FireMissedAlarms();
  scheduler_.ScheduleNextTask();
  RegisterActions();
}

void CChronotalApp::RegisterActions() {
  host_.RegisterAction(kActionConfig, LoadString(kStrConfigurationAction, language_), nullptr);
  host_.RegisterAction(kActionTellTime, LoadString(kStrTellTimeAction, language_), &kTellTimeKey);
  host_.RegisterAction(kActionReminder, LoadString(kStrReminderAction, language_), &kReminderKey);
}

void CChronotalApp::AfterTaskTimer() {
  CTaskList& list = CTaskList::Instance();
  list.RemoveOldTasks(Now());
  list.Save();
  list.Notify(kTaskDeleted, this);
}

void CChronotalApp::OnTaskListChanged(int kind) {
  if (kind < kTaskAdded || kind > kCategoryEdited) return;
  CTaskList::Instance().Save();
  scheduler_.ScheduleNextTask();
}

// Works with a serial instead of a pointer because the category may have been removed while the
// message was under way; such a result is dropped. The notification then leads to
// OnTaskListChanged, which saves and reschedules.
void CChronotalApp::OnCategoryUpdated(uint64_t serial) {
  if (!CTaskList::HasInstance()) return;
  CTaskList& list = CTaskList::Instance();
  TaskCategory* category = list.FindBySerial(serial);
  if (!category) return;
  category->ImportDownloaded();
  list.Notify(kCategoryEdited);
}

// The windows close while the list still exists, and the observer is detached before the list is
// destroyed.
void CChronotalApp::ShutDown() {
  started_ = false;
  if (windows_) windows_->CloseAllWindows();
  if (CTaskList::HasInstance()) {
    CTaskList::Instance().Detach(this);
    CTaskList::DestroyInstance();
  }
}

void CChronotalApp::SpeakTimeNow() {
  host_.Speak(ComposeSpokenTime(Now(), clock.timeText, clock.Switches(), language_));
}

// Aims at the next multiple of the interval in local time. With 900 seconds at 10:07:30, the
// second of the day is 36450, the remainder 450 and the delay 450, which gives 10:15:00.
void CChronotalApp::ScheduleClockTick() {
  if (!clock.tellTime) {
    host_.CancelTimer(kClockTimerId);
    return;
  }
  const int interval = clock.IntervalSeconds();
  LocalFields f;
  int secondOfDay = -1;
  if (ToLocal(Now(), f)) secondOfDay = f.hour * 3600 + f.minute * 60 + f.second;
  // The second modulo keeps the remainder from being negative when the local time is unknown and
  // secondOfDay is -1.
  int delay = interval - ((secondOfDay % interval) + interval) % interval;
  // At 10:14:57 the delay would be 3, so it becomes 903 and the next tick is at 10:30. A tick that
  // comes slightly early is thus not repeated.
  if (delay < kMinTickSeconds) delay += interval;
  host_.ArmTimerSeconds(kClockTimerId, delay);
}

void CChronotalApp::ShowConfigurationDialog(int page, bool fromOwnWindow) {
  if (!windows_) return;
  if (windows_->ConfigurationDialogOpen()) {
    windows_->RaiseConfigurationDialog();
    return;
  }
  // The host waits for its event: it is let go before the dialog runs.
  if (!fromOwnWindow && releaseCaller_) releaseCaller_();
  // Every result but 0 goes on to write the settings; the pages change them on OK alone.
  if (windows_->RunConfigurationDialog(page, fromOwnWindow) == 0) return;
  WriteAllSettings(host_, CurrentSpokenLanguage(), language_, clock, reminders);
  windows_->SetClipboardMonitoring(reminders.remindCbmonON);
  ScheduleClockTick();
}

void CChronotalApp::SetRemindCbmonMode(int mode) {
  reminders.remindCbmonMode = mode;
  host_.WriteInt(keys::kRemindCbmonMode, mode);
}

}  // namespace chronotal
