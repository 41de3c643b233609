#include "plugins/clock/reminders.h"

#include <atomic>

#include "platform/log.h"
#include "platform/text.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/task_list.h"
#include "plugins/clock/text_utils.h"

namespace chronotal {

namespace {

constexpr char16_t kTaskVariable[] = u"%S";
constexpr char16_t kSpanVariable[] = u"%s";

std::atomic<int> g_nextPopupEvent{kFirstPopupEvent};

std::u16string ReplaceFirst(std::u16string text, const std::u16string& what, const std::u16string& with) {
  const size_t at = text.find(what);
  if (at != std::u16string::npos) text.replace(at, what.size(), with);
  return text;
}

}  // namespace

Time FarFuture() { return BuildLocalTime(3000, 12, 31, 23, 59, 59); }

void ReminderScheduler::ScheduleNextTask() {
  host_.CancelTimer(kTaskTimerId);
  if (!CTaskList::HasInstance() || CTaskList::Instance().IsEmpty()) return;
  const Time next = FireDueAlarms();
  if (next >= FarFuture()) return;
  host_.ArmTimerSeconds(kTaskTimerId, next - Now());
}

int ReminderScheduler::FireBetween(Time from, Time to) {
  CTaskList& list = CTaskList::Instance();
  // Collected first: a popup's host call may reach back into the plug-in.
  std::vector<int64_t> due;
  for (const auto& category : list.categories()) {
    if (!category->active) continue;
    for (const auto& task : category->datedTasks())
      if (task->DueTime() >= from && task->DueTime() <= to) due.push_back(task->id());
    for (const auto& task : category->recurringTasks()) {
      const auto [found, at] = task->NextOccurrence(from - 1);
      const bool snoozed = task->snoozeUntil >= from && task->snoozeUntil <= to;
      if ((found && at <= to) || snoozed) due.push_back(task->id());
      if (snoozed) task->snoozeUntil = 0;
    }
  }
  int fired = 0;
  for (int64_t id : due)
    if (Task* task = list.FindTask(id)) {
      ShowAlarmPopup(*task);
      ++fired;
    }
  return fired;
}

void ReminderScheduler::AdvanceRecentAlarm(Time now) {
  recentAlarm = now + 1;
  host_.WriteInt64(keys::kRecentAlarm, recentAlarm);
}

Time ReminderScheduler::FireDueAlarms() {
  const Time now = Now();
  // recentAlarm is now + 1 after a check in this same second: nothing is left
  // to ring. Further ahead, the clock was set back: then only now counts.
  if (recentAlarm <= now)
    FireBetween(recentAlarm, now);
  else if (recentAlarm > now + 1)
    FireBetween(now, now);
  Time next = FarFuture();
  for (const auto& category : CTaskList::Instance().categories()) {
    if (!category->active) continue;
    for (const auto& task : category->datedTasks())
      if (task->DueTime() > now && task->DueTime() < next) next = task->DueTime();
    for (const auto& task : category->recurringTasks()) {
      const auto [found, at] = task->NextOccurrence(now);
      if (found && at < next) next = at;
      if (task->snoozeUntil > now && task->snoozeUntil < next) next = task->snoozeUntil;
    }
  }
  AdvanceRecentAlarm(now);
  return next;
}

void ReminderScheduler::FireMissedAlarms() {
  const Time now = Now();
  if (recentAlarm < now) FireBetween(recentAlarm, now - 1);
  AdvanceRecentAlarm(now - 1);
}

void ReminderScheduler::ShowAlarmPopup(Task& task) {
  const ReminderSettings s = settings_;
  const std::u16string readText = ReplaceFirst(s.remindFormat, kTaskVariable, task.text);
  const int minutes = SnoozeMinutesAt(s.remindAfterMin);
  const std::u16string content = ReplaceFirst(LoadString(kStrRemindMeAfter, language_), kSpanVariable,
                                              FormatSnoozeDuration(int64_t(minutes) * 60, language_));
  HostApiClient::Popup popup;
  popup.title = task.text;
  popup.content = content;
  popup.contentClickId = RegisterPopupCallback(task.id(), kSnoozeClicked);
  popup.contentClosesOnClick = true;
  popup.readText = readText;
  // Closing this popup forgets its own snooze line, not another popup's of
  // the same task (a repeating task's earlier popup can still be showing).
  popup.closeId = RegisterPopupCallback(task.id(), kClosed, popup.contentClickId);
  // An alarm stays on the screen until the user closes or snoozes it: gone
  // after its few seconds' turn it would be missed by anyone away from the
  // screen when it rang.
  popup.pinned = true;
  ++popupsShown;
  plat::LogDebug(kComponent, "alarm: %s", plat::U16ToUtf8(task.text).c_str());
  host_.ShowPopup(popup);
}

int ReminderScheduler::RegisterPopupCallback(int64_t taskId, int kind, int snoozeLine) {
  const int number = g_nextPopupEvent.fetch_add(1);
  popups_[number] = {taskId, kind, snoozeLine};
  return number;
}

bool ReminderScheduler::HandlePopupCallback(int number) {
  auto it = popups_.find(number);
  if (it == popups_.end()) return false;
  const Entry entry = it->second;
  if (entry.kind == kClosed) {
    if (entry.snoozeLine != 0) popups_.erase(entry.snoozeLine);
    popups_.erase(number);
    return true;
  }
  if (entry.kind != kSnoozeClicked) return false;
  // A task deleted while its popup was shown is not snoozed.
  Task* task = CTaskList::HasInstance() ? CTaskList::Instance().FindTask(entry.taskId) : nullptr;
  if (!task) {
    plat::LogInfo(kComponent, "snooze of a task that no longer exists; ignored");
    return true;
  }
  task->SnoozeUntil(Now() + int64_t(SnoozeMinutesAt(settings_.remindAfterMin)) * 60);
  if (onTaskChanged_) onTaskChanged_();
  ScheduleNextTask();
  return true;
}

}  // namespace chronotal
