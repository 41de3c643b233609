// Reminder firing: which tasks are due, the alarm popup of each (spoken by
// the host), the task timer (host timer 13) kept armed for the next due
// moment, the catch-up of alarms that fell due while the plug-in was not
// running, and the popup's snooze click and closing.
//
// Every check looks at the whole stretch since the last one (recentAlarm), so
// a timer that fires late, a machine that slept or a reader that was closed
// misses nothing; each task rings once per check however many of its
// occurrences the stretch holds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "plugins/clock/clock_time.h"
#include "plugins/clock/host_api.h"
#include "plugins/clock/settings.h"

namespace chronotal {

class Task;

constexpr int kTaskTimerId = 13;
// Popup event numbers start here and are never reused while the plug-in is loaded.
constexpr int kFirstPopupEvent = 100;

// Nothing is due: the local time 3000-12-31 23:59:59.
Time FarFuture();

class ReminderScheduler {
 public:
  ReminderScheduler(HostApiClient& host, const ReminderSettings& settings)
      : host_(host), settings_(settings) {}

  void SetLanguage(uint16_t language) { language_ = language; }
  // What a snooze changed, for the plug-in to save and show.
  void SetOnTaskChanged(std::function<void()> f) { onTaskChanged_ = std::move(f); }

  // The time up to which alarms have been handled (the setting recentAlarm).
  Time recentAlarm = 0;

  // Fires what is due and re-arms the task timer for the next due moment.
  void ScheduleNextTask();
  // Fires every alarm due from recentAlarm to now; the next due moment (or
  // FarFuture). recentAlarm becomes now + 1 and is written.
  Time FireDueAlarms();
  // At start-up: the same catch-up over the time the plug-in was not running.
  void FireMissedAlarms();
  void ShowAlarmPopup(Task& task);

  // A popup's event number; a close names the snooze line of its own popup,
  // which goes with it.
  int RegisterPopupCallback(int64_t taskId, int kind, int snoozeLine = 0);
  // A click or close of an alarm popup; false for a number it never gave.
  bool HandlePopupCallback(int number);
  size_t PendingPopupEntries() const { return popups_.size(); }

  // Popups shown so far (tests and logs).
  int popupsShown = 0;

 private:
  enum Kind { kSnoozeClicked = 0, kClosed = 1 };
  struct Entry {
    int64_t taskId;
    int kind;
    int snoozeLine;  // a close's: the number of its popup's snooze line, 0 for none
  };
  // Fires everything due in [from, to]; the count.
  int FireBetween(Time from, Time to);
  void AdvanceRecentAlarm(Time now);

  HostApiClient& host_;
  const ReminderSettings& settings_;
  uint16_t language_ = 1033;
  std::function<void()> onTaskChanged_;
  std::map<int, Entry> popups_;
};

}  // namespace chronotal
