// A reminder of the clock: a Task is a text due at a time, optionally
// repeating by its recurrence rule RRule. Tasks live in categories
// (task_list.h); this file holds the two records, their XML form in the task
// file, and the recurrence questions (does the rule hit a day, when does it
// next fire).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plugins/clock/clock_time.h"

class TiXmlElement;

namespace chronotal {

class TaskCategory;
class XmlOut;

// Rule frequencies.
enum Frequency { kNoRepeat = 0, kDaily = 4, kWeekly = 5, kMonthly = 6, kYearly = 7 };
// The repeat presets of the editors (RRule::FromPreset); 8 marks a rule read
// from an iCalendar file.
constexpr int kPresetCount = 8;
constexpr int kPresetFromICalendar = 8;

// The searches for occurrences end with this year.
constexpr int kLastYear = 9999;
// The longest interval a rule keeps. Starts lie in 1900 or later, so with
// this many days, weeks, months or years between occurrences the second one
// already falls after kLastYear: a longer interval (an .ics may say
// INTERVAL=2000000000) is cut to this one without changing any occurrence.
constexpr int kMaxInterval = 3'000'000;

// Task modes.
enum TaskMode { kAbsoluteTask = 0, kRelativeTask = 1 };

struct RRule {
  Time untilTime = 0;  // UNTIL of an imported rule; kept, not consulted
  int count = 0;       // COUNT of an imported rule; kept, not consulted
  int freq = kNoRepeat;
  int interval = 1;  // every `interval` days, weeks, months or years
  int rkind = 0;     // the preset the rule came from
  // Weekly: weekday codes 1 (Sunday) .. 7 (Saturday). Monthly: positional
  // codes: 7 x (n - 1) + d is weekday d in the n-th block of seven days from
  // the first of the month; the negative of such a code counts blocks back
  // from the month's last day.
  std::vector<int> byDay;
  std::vector<int> byMonthDay;  // monthly: days 1-31

  // A preset 0-7; any other number reads as 0 (does not repeat).
  static RRule FromPreset(int preset);
  // The interval the searches use: an interval below 1 counts as 1.
  int EffectiveInterval() const { return interval < 1 ? 1 : interval; }
  // Brings the interval into 1..kMaxInterval.
  void ClampInterval();
  // Clamps the interval, then answers true when at least one day can ever
  // match: weekday codes name a weekday, month days lie in 1-31, positional
  // codes fall in a month's 31 days. Entries that can never match are
  // dropped; a rule left with no possible day is not possible.
  bool Sanitize();
  bool operator==(const RRule&) const = default;
};

class Task {
 public:
  // Defaults; draws the next id of the process-wide counter.
  Task();
  // Copies every field, the id and the category included.
  Task(const Task&) = default;
  Task& operator=(const Task&) = default;

  int64_t id() const { return id_; }

  // time = t, after = 0; a dated task of a category is re-sorted there.
  void SetTime(Time t);
  // Adds to the postponement of a dated task.
  void Postpone(int64_t seconds) { after += seconds; }
  // The snooze: the task rings again at `moment`. A dated task moves its due
  // time there; a repeating task keeps its rule and rings once more then.
  void SnoozeUntil(Time moment);
  // Moves the task between its category's lists when it turns dated or
  // recurring, then copies the rule.
  void SetRecurrence(const RRule& rule);

  bool IsRecurring() const { return mode == kAbsoluteTask && rule.freq != kNoRepeat; }
  bool IsDated() const { return !IsRecurring(); }
  // A dated task's due moment.
  Time DueTime() const { return time + after; }

  bool IdDiffers(const Task& other) const { return id_ != other.id_; }
  bool SameContent(const Task& other) const { return text == other.text && time == other.time; }

  // The rule hits the local date of x (time of day ignored).
  bool OccursOn(Time x) const;
  // The first occurrence strictly later than `from`: (found, time). Every
  // search is bounded; a rule without a possible day finds nothing.
  std::pair<bool, Time> NextOccurrence(Time from) const;
  // The candidate days NextOccurrence has looked at on this thread so far:
  // its work, which jumps over the periods a rule skips.
  static uint64_t DaysLookedAt();

  // Writes the Task element with its RRule into the element open in `out`.
  void WriteXml(XmlOut& out) const;
  // Fills a default task from a Task element; false when it is not a valid one.
  bool ReadXml(const TiXmlElement& element);

  RRule rule;
  Time time = 0;      // due time of a one-time task; first day and time of a repeating one
  int64_t after = 0;  // postponement of a dated task (snooze)
  std::u16string text;
  int mode = kAbsoluteTask;
  int64_t intervalTime = 0;  // relative task: the delay from its creation to `time`
  // A repeating task's pending snooze: it rings once more at this moment (0: none).
  Time snoozeUntil = 0;
  TaskCategory* category = nullptr;  // the owner, not owned

 private:
  int64_t id_;
};

}  // namespace chronotal
