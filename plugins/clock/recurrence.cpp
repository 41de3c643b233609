// When a repeating task falls: whether its rule hits a given local date, and
// its first occurrence after a moment. Both work on local calendar dates; the
// task's `time` gives the first day and the time of day. COUNT and UNTIL of an
// imported rule are not consulted: a rule repeats without end.
//
// Dates are counted as day numbers, so the search jumps straight to the next
// day, week, month or year of the rule instead of walking there: an interval
// of two billion costs as little as an interval of one. Each candidate is
// built afresh from its date and the start's clock time, so a 09:00 reminder
// stays at 09:00 across daylight-saving changes. Nothing is searched past the
// end of year kLastYear, and the day-by-day part of a search is bounded, so a
// rule that can never match finds nothing instead of searching for ever.
#include <algorithm>

#include "plugins/clock/task.h"

namespace chronotal {

namespace {

// No search walks further than this many candidate days (over 130 years).
constexpr int kMaxSearchSteps = 50000;

thread_local uint64_t g_daysLookedAt = 0;

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
int64_t DayNumber(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
int64_t DayNumber(const LocalFields& f) { return DayNumber(f.year, f.month, f.day); }

// The last day any search reaches.
const int64_t kLastDay = DayNumber(kLastYear, 12, 31);

// The civil date and weekday of a day number (time of day left at 0).
LocalFields DateOf(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  LocalFields f;
  f.day = int(doy - (153 * mp + 2) / 5 + 1);
  f.month = int(mp < 10 ? mp + 3 : mp - 9);
  f.year = int(yoe + era * 400 + (f.month <= 2));
  // 1970-01-01 was a Thursday.
  f.weekday = int(((days - 719468) % 7 + 7 + 4) % 7) + 1;
  return f;
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

// The day number of the Monday of the week of a date.
int64_t MondayOf(const LocalFields& f) { return DayNumber(f) - (f.weekday + 5) % 7; }

// The smallest multiple of `interval` not below n (n >= 0).
int64_t RoundUp(int64_t n, int64_t interval) { return (n + interval - 1) / interval * interval; }

// Whole weeks, months and years from the start's to x's.
int64_t WeeksBetween(const LocalFields& s, const LocalFields& x) { return (MondayOf(x) - MondayOf(s)) / 7; }
int64_t MonthsBetween(const LocalFields& s, const LocalFields& x) {
  return (int64_t(x.year) - s.year) * 12 + x.month - s.month;
}

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Whether the rule hits date x; s is the start's date.
bool RuleHits(const RRule& rule, const LocalFields& s, const LocalFields& x) {
  const int64_t d = DayNumber(x), d0 = DayNumber(s);
  if (d < d0) return false;
  const int64_t interval = rule.EffectiveInterval();
  switch (rule.freq) {
    case kDaily:
      return (d - d0) % interval == 0;
    case kWeekly:
      if (WeeksBetween(s, x) % interval != 0) return false;
      if (rule.byDay.empty()) return s.weekday == x.weekday;
      return Contains(rule.byDay, x.weekday);
    case kMonthly: {
      if (MonthsBetween(s, x) % interval != 0) return false;
      if (!rule.byDay.empty()) {
        const int last = DaysInMonth(x.year, x.month);
        for (int v : rule.byDay) {
          if (v > 0) {
            if ((v - 1) % 7 + 1 == x.weekday && (v - 1) / 7 == (x.day - 1) / 7) return true;
          } else {
            const int w = -v;
            if ((w - 1) % 7 + 1 == x.weekday && (last - x.day) / 7 == (w - 1) / 7) return true;
          }
        }
        return false;
      }
      if (!rule.byMonthDay.empty()) return Contains(rule.byMonthDay, x.day);
      return x.day == s.day;
    }
    case kYearly:
      if ((int64_t(x.year) - s.year) % interval != 0) return false;
      return x.day == s.day && x.month == s.month;
  }
  return false;
}

}  // namespace

bool Task::OccursOn(Time x) const {
  LocalFields xf, sf;
  if (!ToLocal(x, xf) || !ToLocal(time, sf)) return false;
  return RuleHits(rule, sf, xf);
}

uint64_t Task::DaysLookedAt() { return g_daysLookedAt; }

std::pair<bool, Time> Task::NextOccurrence(Time from) const {
  ++g_daysLookedAt;
  LocalFields sf;
  if (!ToLocal(time, sf)) return {false, time};
  // Nothing occurs before the start: the search begins at the start itself.
  if (from < time) from = time - 1;
  LocalFields ff;
  if (!ToLocal(from, ff)) return {false, time};
  const int64_t interval = rule.EffectiveInterval();
  const int64_t d0 = DayNumber(sf);
  Time c = time;
  // The start's clock time on a day; on the start's own day the start
  // itself, which also settles an hour that comes twice there.
  auto at = [&](int64_t day) {
    if (day == d0) return time;
    const LocalFields f = DateOf(day);
    return BuildLocalTime(f.year, f.month, f.day, sf.hour, sf.minute, 0);
  };
  try {
    if (rule.freq == kYearly) {
      // 29 February in a common year is built as 1 March.
      auto inYear = [&](int64_t year) {
        return year == sf.year ? time : BuildLocalTime(int(year), sf.month, sf.day, sf.hour, sf.minute, 0);
      };
      int64_t year = ff.year;
      c = inYear(year);
      if (c <= from) ++year;
      year = sf.year + RoundUp(std::max<int64_t>(year - sf.year, 0), interval);
      if (year > kLastYear) return {false, c};
      return {true, inYear(year)};
    }
    if (rule.freq != kDaily && rule.freq != kWeekly && rule.freq != kMonthly) return {false, time};

    // The first candidate day: from's own date when the clock time is still
    // ahead there, else the day after.
    int64_t day = DayNumber(ff);
    c = at(day);
    if (c <= from) ++day;
    day = std::max(day, d0);

    if (rule.freq == kDaily) {
      day = d0 + RoundUp(day - d0, interval);
      if (day > kLastDay) return {false, c};
      return {true, at(day)};
    }

    // Weekly and monthly: through the rest of a period of the rule day by
    // day; a day in a period the rule skips jumps to the first day of the
    // rule's next period. A period without an occurrence (a month without
    // its 31st) passes on to the one after it.
    const int64_t firstMonday = MondayOf(sf);
    for (int steps = 0; day <= kLastDay; ++steps, ++g_daysLookedAt) {
      if (steps > kMaxSearchSteps) return {false, c};
      const LocalFields x = DateOf(day);
      if (rule.freq == kWeekly) {
        const int64_t weeks = WeeksBetween(sf, x);
        if (weeks % interval != 0) {
          day = firstMonday + 7 * RoundUp(weeks, interval);
          continue;
        }
      } else {
        const int64_t months = MonthsBetween(sf, x);
        if (months % interval != 0) {
          const int64_t target = sf.month - 1 + RoundUp(months, interval);
          const int64_t year = sf.year + target / 12;
          if (year > kLastYear) break;
          day = DayNumber(year, int(target % 12) + 1, 1);
          continue;
        }
      }
      if (RuleHits(rule, sf, x)) return {true, at(day)};
      ++day;
    }
    return {false, c};
  } catch (const TimeFieldError&) {
    return {false, c};
  }
}

}  // namespace chronotal
