// Which tasks ring at a check of the reminders: everything due from the last
// check up to now, once per task, whatever kind of task it is, around the
// spring change of Warsaw's clocks.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "clock_test_support.h"
#include "plugins/clock/reminders.h"
#include "plugins/clock/task_list.h"

using namespace chronotal;
using clocktest::At;
using clocktest::Show;

namespace {

// The host is not there: the scheduler's popups and timers go nowhere and
// are counted by the scheduler itself.
class ReminderWindowTest : public ::testing::Test {
 protected:
  ReminderWindowTest() : clock_(0), host_(HostCallbackSlots{}), scheduler_(host_, settings_) {
    CTaskList::DestroyInstance();
    CTaskList::Instance().SetPath("");
    CTaskList::Instance().ClearCategories();
    auto category = std::make_unique<TaskCategory>(u"Home");
    home_ = category.get();
    CTaskList::Instance().AddCategory(category);
  }
  ~ReminderWindowTest() override { CTaskList::DestroyInstance(); }

  clocktest::ScopedZone zone_;
  clocktest::FixedClock clock_;
  ReminderSettings settings_;
  HostApiClient host_;
  ReminderScheduler scheduler_;
  TaskCategory* home_ = nullptr;
};

TEST_F(ReminderWindowTest, EverythingDueSinceTheLastCheckRingsOnce) {
  struct Case {
    const char* name;
    Time lastCheck;  // recentAlarm before the check
    Time time;
    int preset = 0;        // repeat preset (0 none, 1 daily, 5 weekly on the start's day)
    int64_t after = 0;     // a dated task's postponement
    Time snoozeUntil = 0;  // a repeating task's snooze
    bool active = true;
    int rings;
    std::optional<Time> next = std::nullopt;  // the next due moment after the check
  };
  // 10:00 on the day the clocks go forward (02:00 became 03:00).
  const Time kNow = At(2026, 3, 29, 10, 0, 0);
  clock_.Set(kNow);
  const Time minuteAgo = kNow - 60;
  const Case cases[] = {
      {"due at the last check", minuteAgo, minuteAgo, 0, 0, 0, true, 1},
      {"due a second before the last check", minuteAgo, minuteAgo - 1, 0, 0, 0, true, 0},
      {"due between the checks", minuteAgo, kNow - 30, 0, 0, 0, true, 1},
      {"due now", minuteAgo, kNow, 0, 0, 0, true, 1},
      {"due a second from now", minuteAgo, kNow + 1, 0, 0, 0, true, 0, kNow + 1},
      {"postponed into the stretch", minuteAgo, At(2026, 3, 29, 9, 0), 0, 3590, 0, true, 1},
      {"postponed past now", minuteAgo, kNow - 30, 0, 600, 0, true, 0, kNow + 570},
      {"in a category that is off", minuteAgo, kNow - 30, 0, 0, 0, false, 0},
      {"daily, its time in the stretch", minuteAgo, At(2026, 3, 1, 9, 59), 1, 0, 0, true, 1,
       At(2026, 3, 30, 9, 59)},
      {"daily, earlier in the day", minuteAgo, At(2026, 3, 1, 9, 0), 1, 0, 0, true, 0, At(2026, 3, 30, 9, 0)},
      {"daily, snoozed into the stretch", minuteAgo, At(2026, 3, 1, 8, 0), 1, 0, kNow - 15, true, 1},
      {"daily, snoozed past now", minuteAgo, At(2026, 3, 1, 8, 0), 1, 0, kNow + 300, true, 0, kNow + 300},
      {"daily at 02:30, a day that has no 02:30", At(2026, 3, 29, 1, 0), At(2026, 3, 1, 2, 30), 1, 0, 0, true,
       1},
      {"daily, off for three days: once", kNow - 3 * 86400, At(2026, 3, 1, 9, 0), 1, 0, 0, true, 1},
      {"weekly, off for three weeks: once", kNow - 21 * 86400, At(2026, 3, 1, 11, 0), 5, 0, 0, true, 1},
      {"clock set back: only now counts", kNow + 3600, kNow - 30, 0, 0, 0, true, 0},
      {"clock set back, due now", kNow + 3600, kNow, 0, 0, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home_->active = c.active;
    Task task;
    task.text = u"Call home";
    task.time = c.time;
    task.SetRecurrence(RRule::FromPreset(c.preset));
    Task* stored = home_->AddTask(task);
    stored->Postpone(c.after);
    stored->snoozeUntil = c.snoozeUntil;
    ASSERT_EQ(c.preset != 0, stored->IsRecurring());
    scheduler_.recentAlarm = c.lastCheck;
    const int before = scheduler_.popupsShown;
    const Time next = scheduler_.FireDueAlarms();
    EXPECT_EQ(c.rings, scheduler_.popupsShown - before);
    EXPECT_EQ(kNow + 1, scheduler_.recentAlarm) << "the next check starts after now";
    if (c.next) {
      EXPECT_EQ(Show(*c.next), Show(next));
    }
    if (c.snoozeUntil != 0 && c.rings == 1) {
      EXPECT_EQ(0, stored->snoozeUntil) << "a snooze rings once";
    }
    // The same moment checked again rings nothing more.
    EXPECT_EQ(next, scheduler_.FireDueAlarms());
    EXPECT_EQ(c.rings, scheduler_.popupsShown - before);
    home_->RemoveTask(stored);
  }
}

TEST_F(ReminderWindowTest, SnoozingARepeatingTaskRingsItOnceMoreAndKeepsItsRule) {
  const Time start = At(2026, 3, 29, 10, 0, 0);
  clock_.Set(start);
  settings_.remindAfterMin = 2;  // 15 minutes
  Task task;
  task.text = u"Pills";
  task.time = At(2026, 3, 1, 10, 0);
  task.SetRecurrence(RRule::FromPreset(1));
  Task* pills = home_->AddTask(task);
  scheduler_.recentAlarm = start - 60;
  // Popup numbers are handed out in order: the next popup's snooze is probe + 1.
  const int probe = scheduler_.RegisterPopupCallback(pills->id(), 1);
  ASSERT_TRUE(scheduler_.HandlePopupCallback(probe));
  scheduler_.FireDueAlarms();
  ASSERT_EQ(1, scheduler_.popupsShown);
  clock_.Advance(37);
  ASSERT_TRUE(scheduler_.HandlePopupCallback(probe + 1)) << "the snooze line clicked at 10:00:37";
  EXPECT_EQ(Show(start + 37 + 900), Show(pills->snoozeUntil));
  EXPECT_EQ(Show(task.time), Show(pills->time)) << "the rule and its start stay";
  EXPECT_TRUE(pills->IsRecurring());
  clock_.Set(start + 37 + 899);
  EXPECT_EQ(Show(start + 37 + 900), Show(scheduler_.FireDueAlarms())) << "the timer waits for the snooze";
  EXPECT_EQ(1, scheduler_.popupsShown);
  clock_.Advance(1);
  EXPECT_EQ(Show(At(2026, 3, 30, 10, 0)), Show(scheduler_.FireDueAlarms()));
  EXPECT_EQ(2, scheduler_.popupsShown);
  clock_.Set(At(2026, 3, 30, 10, 0));
  scheduler_.FireDueAlarms();
  EXPECT_EQ(3, scheduler_.popupsShown) << "and the next day it rings at its time";
}

TEST_F(ReminderWindowTest, EachPopupOfARepeatingTaskKeepsItsOwnSnoozeLine) {
  // A daily task rang yesterday and today; yesterday's popup, pinned, is
  // still on the screen when today's is snoozed and closed.
  const Time yesterday = At(2026, 3, 19, 10, 0, 0), today = At(2026, 3, 20, 10, 0, 0);
  settings_.remindAfterMin = 2;  // 15 minutes
  Task task;
  task.text = u"Pills";
  task.time = At(2026, 3, 1, 10, 0);
  task.SetRecurrence(RRule::FromPreset(1));
  Task* pills = home_->AddTask(task);
  // Popup numbers are handed out in order: each popup takes its snooze line's, then its close's.
  const int probe = scheduler_.RegisterPopupCallback(pills->id(), 1);
  ASSERT_TRUE(scheduler_.HandlePopupCallback(probe));
  const int yesterdaySnooze = probe + 1, yesterdayClose = probe + 2;
  const int todaySnooze = probe + 3, todayClose = probe + 4;
  clock_.Set(yesterday);
  scheduler_.recentAlarm = yesterday - 60;
  scheduler_.FireDueAlarms();
  clock_.Set(today);
  scheduler_.FireDueAlarms();
  ASSERT_EQ(2, scheduler_.popupsShown);
  ASSERT_EQ(4u, scheduler_.PendingPopupEntries());

  // Today's snoozed: its line clicked, then the popup closes.
  ASSERT_TRUE(scheduler_.HandlePopupCallback(todaySnooze));
  ASSERT_TRUE(scheduler_.HandlePopupCallback(todayClose));
  EXPECT_EQ(Show(today + 900), Show(pills->snoozeUntil));
  // Yesterday's snooze line still snoozes, from the moment it is clicked.
  clock_.Advance(60);
  EXPECT_TRUE(scheduler_.HandlePopupCallback(yesterdaySnooze)) << "yesterday's snooze line lost its task";
  EXPECT_EQ(Show(today + 60 + 900), Show(pills->snoozeUntil));
  ASSERT_TRUE(scheduler_.HandlePopupCallback(yesterdayClose));
  EXPECT_EQ(0u, scheduler_.PendingPopupEntries()) << "a closed popup leaves none of its numbers behind";
}

}  // namespace
