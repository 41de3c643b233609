// When repeating tasks fall: the next occurrence of every rule kind across
// both daylight-saving changes of Europe/Warsaw (29 March and 25 October
// 2026) and across month ends, and the days a rule hits.
#include <gtest/gtest.h>

#include <chrono>

#include "clock_test_support.h"
#include "platform/testing/timing.h"
#include "plugins/clock/task.h"

using namespace chronotal;
using clocktest::At;
using clocktest::Show;

namespace {

// Fills the rule's fields directly, without RRule::FromPreset or Sanitize, so a test can hand the
// search values that Sanitize would drop or change, such as interval 0 or weekday 8. An empty
// byDay or byMonthDay leaves the day to the start: its weekday in a weekly rule, its day of the
// month in a monthly one.
Task Repeating(Time start, int freq, std::vector<int> byDay = {}, int interval = 1,
               std::vector<int> byMonthDay = {}) {
  Task t;
  t.time = start;
  t.rule.freq = freq;
  t.rule.byDay = std::move(byDay);
  t.rule.interval = interval;
  t.rule.byMonthDay = std::move(byMonthDay);
  return t;
}

// Tests that turn dates into moments run on this fixture. The zone is a member, so it is set up
// before a test body calls At() and lasts until the body has ended; the expected texts hold in
// that zone only.
class RecurrenceTest : public ::testing::Test {
 protected:
  clocktest::ScopedZone zone_;
};

// The search is strict: an occurrence exactly at from is not returned. A daily 09:00 task asked
// from 29 March 09:00 answers 30 March. Intervals count from the period that holds the start, not
// from from.
TEST_F(RecurrenceTest, NextOccurrenceOfEveryKind) {
  struct Case {
    const char* what;
    Task task;
    Time from;
    const char* expected;
  };
  // In byDay 2 is Monday and 6 is Friday. A monthly rule adds 7 for each further week, so 9 (2 +
  // 7) is the second Monday, and a negative value counts from the month's end: -2 is the last
  // Monday, -6 the last Friday. Weeks are stepped as calendar weeks: with interval 2 and a start
  // on Wednesday 4 March, the next hit is Monday 16 March, only 12 days later, because the week of
  // 9 March is the one left out.
  const Case cases[] = {
      {"daily over the spring change keeps 09:00", Repeating(At(2026, 3, 1, 9), kDaily), At(2026, 3, 28, 10),
       "2026-03-29 09:00:00"},
      {"daily after an occurrence at from", Repeating(At(2026, 3, 1, 9), kDaily), At(2026, 3, 29, 9),
       "2026-03-30 09:00:00"},
      {"daily over the autumn change keeps 09:00", Repeating(At(2026, 3, 1, 9), kDaily),
       At(2026, 10, 24, 9, 30), "2026-10-25 09:00:00"},
      {"every third day tries Wednesday, gives Thursday", Repeating(At(2026, 3, 2, 8), kDaily, {}, 3),
       At(2026, 3, 3, 12), "2026-03-05 08:00:00"},
      {"a daily task starting in five days first rings at its start", Repeating(At(2026, 3, 15, 8), kDaily),
       At(2026, 3, 10, 12), "2026-03-15 08:00:00"},
      {"Mon/Wed/Fri from Wednesday 09:00 exactly", Repeating(At(2026, 3, 2, 9), kWeekly, {2, 4, 6}),
       At(2026, 3, 4, 9), "2026-03-06 09:00:00"},
      {"weekly on the start's weekday over the change", Repeating(At(2026, 3, 26, 9), kWeekly),
       At(2026, 3, 27), "2026-04-02 09:00:00"},
      {"every second week", Repeating(At(2026, 3, 2, 9), kWeekly, {}, 2), At(2026, 3, 3),
       "2026-03-16 09:00:00"},
      {"every second week, Mon and Wed", Repeating(At(2026, 3, 4, 9), kWeekly, {2, 4}, 2), At(2026, 3, 4, 10),
       "2026-03-16 09:00:00"},
      {"last Monday of the month over the change", Repeating(At(2026, 1, 26, 10), kMonthly, {-2}),
       At(2026, 3, 1), "2026-03-30 10:00:00"},
      {"second Monday", Repeating(At(2026, 1, 12, 10), kMonthly, {9}), At(2026, 3, 1), "2026-03-09 10:00:00"},
      {"first Monday", Repeating(At(2026, 1, 5, 10), kMonthly, {2}), At(2026, 3, 1), "2026-03-02 10:00:00"},
      {"last Friday into the next year", Repeating(At(2026, 1, 30, 7), kMonthly, {-6}), At(2026, 12, 26),
       "2027-01-29 07:00:00"},
      {"the 31st skips February", Repeating(At(2026, 1, 31, 10), kMonthly), At(2026, 2, 1),
       "2026-03-31 10:00:00"},
      {"the 31st skips April", Repeating(At(2026, 1, 31, 10), kMonthly), At(2026, 4, 1),
       "2026-05-31 10:00:00"},
      {"every third month", Repeating(At(2026, 1, 10, 10), kMonthly, {}, 3), At(2026, 1, 11),
       "2026-04-10 10:00:00"},
      {"every second month: from the 31st of a month between, the next month is not skipped",
       Repeating(At(2026, 1, 30, 10), kMonthly, {}, 2, {30}), At(2026, 10, 30, 12), "2026-11-30 10:00:00"},
      {"month days 1 and 15 over the autumn change", Repeating(At(2026, 1, 1, 6), kMonthly, {}, 1, {1, 15}),
       At(2026, 10, 20), "2026-11-01 06:00:00"},
      {"29 February in a common year is built as 1 March", Repeating(At(2024, 2, 29, 10), kYearly),
       At(2025, 1, 1), "2025-03-01 10:00:00"},
      {"29 February every fourth year", Repeating(At(2024, 2, 29, 10), kYearly, {}, 4), At(2025, 1, 1),
       "2028-02-29 10:00:00"},
      {"every second year", Repeating(At(2026, 5, 5, 10), kYearly, {}, 2), At(2026, 6, 1),
       "2028-05-05 10:00:00"},
      {"interval 0 counts as 1", Repeating(At(2026, 3, 2, 9), kWeekly, {}, 0), At(2026, 3, 3),
       "2026-03-09 09:00:00"},
  };
  for (const Case& c : cases) {
    // Both halves of the answer are checked, since the moment means something only when found is
    // true. The expectations do not stop the test, so one failing row still lets the others run.
    const auto [found, at] = c.task.NextOccurrence(c.from);
    EXPECT_TRUE(found) << c.what;
    EXPECT_EQ(c.expected, Show(at)) << c.what;
  }
}

// Guards the arithmetic as well as the speed: two billion weeks are 14 billion days, more than a
// 32-bit int can hold, so a step worked out in int would overflow.
TEST_F(RecurrenceTest, HugeIntervalsJumpStraightToTheirAnswer) {
  // An interval of two billion days, weeks, months or years leaves only the
  // first period of the rule inside the calendar; a search from later on
  // finds nothing, and every search ends at once. Long but reachable
  // intervals land on their exact date far ahead.
  constexpr int kHuge = 2'000'000'000;
  struct Case {
    const char* what;
    Task task;
    Time from;
    const char* expected;  // null: nothing found
  };
  // The rows come in pairs around the edge of the first period: Monday 2 March 10:00 still finds
  // Wednesday the 4th, while Friday 6 March 10:00 is past that week's last hit. The reachable ones
  // can be worked out by hand: 36,000 months are 3,000 years, so 2026 becomes 5026. A step of
  // 7,000 years lands in 9026 and is found; 8,000 years would give 10026 and is not.
  const Case cases[] = {
      {"daily, before the start", Repeating(At(2026, 3, 2, 9), kDaily, {}, kHuge), At(2026, 3, 1),
       "2026-03-02 09:00:00"},
      {"daily, after the start", Repeating(At(2026, 3, 2, 9), kDaily, {}, kHuge), At(2026, 3, 2, 10),
       nullptr},
      {"daily, the largest int", Repeating(At(2026, 3, 2, 9), kDaily, {}, 2147483647), At(2027, 1, 1),
       nullptr},
      {"weekly Mon/Wed/Fri, inside the first week", Repeating(At(2026, 3, 2, 9), kWeekly, {2, 4, 6}, kHuge),
       At(2026, 3, 2, 10), "2026-03-04 09:00:00"},
      {"weekly Mon/Wed/Fri, after the first week", Repeating(At(2026, 3, 2, 9), kWeekly, {2, 4, 6}, kHuge),
       At(2026, 3, 6, 10), nullptr},
      {"monthly on the 10th and 20th, inside the first month",
       Repeating(At(2026, 3, 10, 9), kMonthly, {}, kHuge, {10, 20}), At(2026, 3, 11), "2026-03-20 09:00:00"},
      {"monthly on the 10th and 20th, after the first month",
       Repeating(At(2026, 3, 10, 9), kMonthly, {}, kHuge, {10, 20}), At(2026, 3, 21), nullptr},
      {"monthly on the 31st from 30 April: no 31st in the first month",
       Repeating(At(2026, 4, 30, 9), kMonthly, {}, kHuge, {31}), At(2026, 4, 30, 10), nullptr},
      {"last Friday, inside the first month", Repeating(At(2026, 3, 2, 9), kMonthly, {-6}, kHuge),
       At(2026, 3, 2), "2026-03-27 09:00:00"},
      {"yearly, before the start", Repeating(At(2026, 5, 5, 10), kYearly, {}, kHuge), At(2025, 1, 1),
       "2026-05-05 10:00:00"},
      {"yearly, after the start", Repeating(At(2026, 5, 5, 10), kYearly, {}, kHuge), At(2026, 6, 1), nullptr},
      {"every 2,000,000 days", Repeating(At(2026, 3, 2, 9), kDaily, {}, 2'000'000), At(2026, 3, 3),
       "7501-12-25 09:00:00"},
      {"every 100,000 weeks", Repeating(At(2026, 3, 2, 9), kWeekly, {}, 100'000), At(2026, 3, 3),
       "3942-09-14 09:00:00"},
      {"every 36,000 months on the 10th", Repeating(At(2026, 3, 10, 9), kMonthly, {}, 36'000),
       At(2026, 3, 11), "5026-03-10 09:00:00"},
      {"every 7,000 years", Repeating(At(2026, 5, 5, 10), kYearly, {}, 7'000), At(2026, 6, 1),
       "9026-05-05 10:00:00"},
      {"every 8,000 years: past the last year searched", Repeating(At(2026, 5, 5, 10), kYearly, {}, 8'000),
       At(2026, 6, 1), nullptr},
      {"the longest interval kept, daily", Repeating(At(2026, 3, 2, 9), kDaily, {}, kMaxInterval),
       At(2026, 3, 3), nullptr},
  };
  // Each answer looks at a few candidate days; walking the periods one by one
  // would look at the search's whole budget of days for each.
  const uint64_t daysBefore = Task::DaysLookedAt();
  // Only the searches and their checks are inside the measured call; the table of tasks is built
  // before it.
  const double seconds = plat::test::ThreadCpuSeconds([&] {
    for (const Case& c : cases) {
      const auto [found, at] = c.task.NextOccurrence(c.from);
      EXPECT_EQ(c.expected != nullptr, found) << c.what;
      // A row with a null expected text must not reach the comparison below, which would read
      // through the null pointer. If such a row does find something, the check above has already
      // reported it.
      if (c.expected && found) {
        EXPECT_EQ(c.expected, Show(at)) << c.what;
      }
    }
  });
  // The counter is shared by all tasks and keeps growing, so only the difference counts. The limit
  // is for the table as a whole: 17 rows allow fewer than 340 days together, and a single row may
  // use more than 20 if others use less.
  EXPECT_LT(Task::DaysLookedAt() - daysBefore, 20 * std::size(cases)) << "candidate days looked at";
  // The count above gives the same result on any machine; the time limit is a second net for work
  // that the counter does not see.
  plat::test::ExpectSecondsBackstop(seconds, 0.05, "the searches");
}

TEST_F(RecurrenceTest, RulesThatFindNothing) {
  // No frequency, an unknown one, and a rule whose days can never come:
  // every search ends, and quickly.
  const Task none = Repeating(At(2026, 3, 2, 9), kNoRepeat);
  // 3 stands for a frequency that is none of the known kinds; the search must treat it like no
  // repeat instead of falling into another kind's branch.
  const Task unknown = Repeating(At(2026, 3, 2, 9), 3);
  // 37 is 2 + 5 * 7, the sixth Monday of a month. Even a month of 31 days has at most five, so
  // without a limit the search would go from month to month for ever.
  const Task sixthBlock = Repeating(At(2026, 3, 2, 9), kMonthly, {37});
  // None of these is a weekday in a weekly rule. The list is not empty, though, so the rule must
  // not fall back to the start's weekday as it does for an empty one.
  const Task noWeekday = Repeating(At(2026, 3, 2, 9), kWeekly, {8, 0, -1});
  for (const Task* t : {&none, &unknown, &sixthBlock, &noWeekday}) {
    EXPECT_FALSE(t->NextOccurrence(At(2026, 3, 3)).first);
    // 9 March is a Monday, exactly a week after the start, so a rule wrongly read as daily, or as
    // weekly on the start's weekday, would hit it and fail here.
    EXPECT_FALSE(t->OccursOn(At(2026, 3, 9)));
  }
}

// OccursOn asks about the calendar day of the moment it is given, not its time: a 09:00 task is
// hit at 23:59 and at 00:00 of its day alike.
TEST_F(RecurrenceTest, DaysARuleHits) {
  const Task fortnightly = Repeating(At(2026, 3, 2, 9), kWeekly, {}, 2);
  for (int day = 9; day <= 15; ++day) EXPECT_FALSE(fortnightly.OccursOn(At(2026, 3, day, 12))) << day;
  EXPECT_TRUE(fortnightly.OccursOn(At(2026, 3, 16, 23, 59)));
  EXPECT_FALSE(fortnightly.OccursOn(At(2026, 3, 17)));

  const Task weekly = Repeating(At(2026, 3, 4, 9), kWeekly);
  EXPECT_TRUE(weekly.OccursOn(At(2026, 3, 11)));
  EXPECT_FALSE(weekly.OccursOn(At(2026, 3, 12)));
  // 25 February is a Wednesday like the start, so only the check against the start's date can turn
  // it down.
  EXPECT_FALSE(weekly.OccursOn(At(2026, 2, 25))) << "before the start";

  const Task lastMonday = Repeating(At(2026, 1, 26, 10), kMonthly, {-2});
  EXPECT_TRUE(lastMonday.OccursOn(At(2026, 3, 30)));
  EXPECT_FALSE(lastMonday.OccursOn(At(2026, 3, 23)));
  // The 23rd is the last Monday in February, which has 28 days in 2026, but not in March, where
  // the 30th follows. The month's own length has to decide.
  EXPECT_TRUE(lastMonday.OccursOn(At(2026, 2, 23)));

  // The day of the month fits in all three calls; only the distance from January differs: 1 and 2
  // months are no multiple of 3, April is 3 away.
  const Task quarterly = Repeating(At(2026, 1, 10, 10), kMonthly, {}, 3);
  EXPECT_FALSE(quarterly.OccursOn(At(2026, 2, 10)));
  EXPECT_FALSE(quarterly.OccursOn(At(2026, 3, 10)));
  EXPECT_TRUE(quarterly.OccursOn(At(2026, 4, 10)));

  // A daily rule counts calendar days, also over the 23-hour spring day.
  const Task everyOther = Repeating(At(2026, 3, 27, 23, 30), kDaily, {}, 2);
  // From 27 March 23:30 to this moment only 24 hours and 45 minutes pass, yet the date is two days
  // on. Dividing the elapsed seconds by whole days would give 1 and miss it.
  EXPECT_TRUE(everyOther.OccursOn(At(2026, 3, 29, 0, 15)));
  EXPECT_FALSE(everyOther.OccursOn(At(2026, 3, 30, 0, 15)));
  EXPECT_TRUE(everyOther.OccursOn(At(2026, 3, 31, 0, 15)));

  Task counted = Repeating(At(2026, 3, 1, 8), kDaily);
  // Three daily occurrences from 1 March would end on the 3rd, yet the 20th is still a hit.
  counted.rule.count = 3;
  EXPECT_TRUE(counted.OccursOn(At(2026, 3, 20))) << "COUNT is kept, not consulted";
}

TEST(RRuleTest, PresetsAndTheirKinds) {
  struct Row {
    int preset, freq;
    std::vector<int> byDay;
  };
  // Preset 5 leaves byDay empty, so it repeats on the start's weekday. Preset 9 does not exist and
  // must come back as preset 0, in freq as well as in rkind.
  const Row rows[] = {{0, kNoRepeat, {}},      {1, kDaily, {}},      {2, kWeekly, {2, 3, 4, 5, 6}},
                      {3, kWeekly, {2, 4, 6}}, {4, kWeekly, {3, 5}}, {5, kWeekly, {}},
                      {6, kMonthly, {}},       {7, kYearly, {}},     {9, kNoRepeat, {}}};
  for (const Row& r : rows) {
    const RRule rule = RRule::FromPreset(r.preset);
    EXPECT_EQ(r.freq, rule.freq) << r.preset;
    EXPECT_EQ(r.byDay, rule.byDay) << r.preset;
    EXPECT_EQ(1, rule.interval);
    EXPECT_EQ(r.preset == 9 ? 0 : r.preset, rule.rkind);
  }
  Task t;
  EXPECT_TRUE(t.IsDated());
  t.SetRecurrence(RRule::FromPreset(2));
  EXPECT_TRUE(t.IsRecurring());
  // The rule set above stays in the task; the mode alone makes it count as dated again.
  t.mode = kRelativeTask;
  EXPECT_TRUE(t.IsDated()) << "a relative task never repeats";
}

// Sanitize drops impossible days in place and returns whether any usable rule is left. The return
// value matters because an emptied list would otherwise read as "the start's weekday" and repeat
// on a day nobody chose.
TEST(RRuleTest, SanitizeDropsDaysThatCanNeverCome) {
  RRule weekly;
  weekly.freq = kWeekly;
  // 9 is dropped here although it is a valid second Monday in a monthly rule: the limits depend on
  // freq, which has to be set first.
  weekly.byDay = {2, 9, 0};
  EXPECT_TRUE(weekly.Sanitize());
  EXPECT_EQ(std::vector<int>{2}, weekly.byDay);
  weekly.byDay = {9, -2};
  EXPECT_FALSE(weekly.Sanitize());

  RRule monthly;
  monthly.freq = kMonthly;
  monthly.interval = 0;
  monthly.byMonthDay = {-1, 15, 32};
  EXPECT_TRUE(monthly.Sanitize());
  EXPECT_EQ(std::vector<int>{15}, monthly.byMonthDay);
  EXPECT_EQ(1, monthly.interval);
  monthly.byMonthDay = {-1};
  EXPECT_FALSE(monthly.Sanitize());
  // -36 is -1 - 35, a sixth week back from the month's end, which no month has.
  monthly.byDay = {-36};
  EXPECT_FALSE(monthly.Sanitize());
}

// Ids are handed out one after another, and a copy keeps the id of its source, so a copy still
// stands for the same task.
TEST(TaskTest, IdsCopiesAndTimes) {
  Task a, b;
  EXPECT_EQ(a.id() + 1, b.id());
  Task copy = a;
  EXPECT_EQ(a.id(), copy.id());
  EXPECT_FALSE(a.IdDiffers(copy));
  a.time = 1000;
  a.after = 300;
  a.SetTime(2000);
  EXPECT_EQ(0, a.after) << "a new time clears the snooze";
  // SnoozeUntil takes a moment, not a delay: DueTime answers 2600, not 2000 + 2600.
  a.SnoozeUntil(2600);
  EXPECT_EQ(2600, a.DueTime());
}

}  // namespace
