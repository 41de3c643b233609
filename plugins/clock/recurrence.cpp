// When a repeating task falls: whether its rule hits a given local date, and
// its first occurrence after a moment. Both work on local calendar dates; the
// task's `time` gives the first day and the time of day. COUNT and UNTIL of an
// imported rule are not consulted: a rule repeats without end.
//
// Day steps keep the clock time of the task across daylight-saving changes
// (a 09:00 reminder stays at 09:00), and every search is bounded, so a rule
// that can never match finds nothing instead of searching for ever.
#include <algorithm>

#include "plugins/clock/task.h"

namespace chronotal {

namespace {

// No search walks further than this many candidate days (over 130 years).
constexpr int kMaxSearchSteps = 50000;

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
int64_t DayNumber(int year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
int64_t DayNumber(const LocalFields& f) { return DayNumber(f.year, f.month, f.day); }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

// The day number of the Monday of the week of a date.
int64_t MondayOf(const LocalFields& f) { return DayNumber(f) - (f.weekday + 5) % 7; }

bool WeekMatches(const LocalFields& s, const LocalFields& x, int interval) {
  const int64_t weeks = (MondayOf(x) - MondayOf(s)) / 7;
  return weeks % interval == 0;
}

bool MonthMatches(const LocalFields& s, const LocalFields& x, int interval) {
  return ((x.year - s.year) * 12 + x.month - s.month) % interval == 0;
}

bool YearMatches(const LocalFields& s, const LocalFields& x, int interval) {
  return (x.year - s.year) % interval == 0;
}

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

bool Task::OccursOn(Time x) const {
  LocalFields xf, sf;
  if (!ToLocal(x, xf) || !ToLocal(time, sf)) return false;
  const int64_t d = DayNumber(xf), d0 = DayNumber(sf);
  if (d < d0) return false;
  const int interval = rule.EffectiveInterval();
  switch (rule.freq) {
    case kDaily:
      return (d - d0) % interval == 0;
    case kWeekly:
      if (interval != 1 && !WeekMatches(sf, xf, interval)) return false;
      if (rule.byDay.empty()) return sf.weekday == xf.weekday;
      return Contains(rule.byDay, xf.weekday);
    case kMonthly: {
      if (interval != 1 && !MonthMatches(sf, xf, interval)) return false;
      if (!rule.byDay.empty()) {
        const int last = DaysInMonth(xf.year, xf.month);
        for (int v : rule.byDay) {
          if (v > 0) {
            if ((v - 1) % 7 + 1 == xf.weekday && (v - 1) / 7 == (xf.day - 1) / 7) return true;
          } else {
            const int w = -v;
            if ((w - 1) % 7 + 1 == xf.weekday && (last - xf.day) / 7 == (w - 1) / 7) return true;
          }
        }
        return false;
      }
      if (!rule.byMonthDay.empty()) return Contains(rule.byMonthDay, xf.day);
      return xf.day == sf.day;
    }
    case kYearly:
      if (interval != 1 && !YearMatches(sf, xf, interval)) return false;
      return xf.day == sf.day && xf.month == sf.month;
  }
  return false;
}

std::pair<bool, Time> Task::NextOccurrence(Time from) const {
  LocalFields sf;
  if (!ToLocal(time, sf)) return {false, time};
  // Nothing occurs before the start: the search begins at the start itself.
  if (from < time) from = time - 1;
  LocalFields ff;
  if (!ToLocal(from, ff)) return {false, time};
  const int interval = rule.EffectiveInterval();
  Time c = 0;
  auto at = [&](int year, int month, int day) {
    return BuildLocalTime(year, month, day, sf.hour, sf.minute, 0);
  };
  try {
    if (rule.freq == kYearly) {
      c = at(ff.year, sf.month, sf.day);
      if (c <= from) c = at(ff.year + 1, sf.month, sf.day);
      for (int steps = 0; !YearMatches(sf, Local(c), interval); ++steps) {
        if (steps > kMaxSearchSteps) return {false, c};
        c = at(Local(c).year + 1, sf.month, sf.day);
      }
      return {true, c};
    }
    if (rule.freq != kDaily && rule.freq != kWeekly && rule.freq != kMonthly) return {false, time};

    c = at(ff.year, ff.month, ff.day);
    if (c <= from) c = AddLocalDays(c, 1);
    if (rule.freq == kDaily) {
      if (interval == 1) return {true, c};
      for (int i = 0; i <= interval; ++i, c = AddLocalDays(c, 1))
        if (OccursOn(c)) return {true, c};
      return {false, c};
    }

    const bool weekly = rule.freq == kWeekly;
    auto periodMatches = [&](Time t) {
      const LocalFields f = Local(t);
      return weekly ? WeekMatches(sf, f, interval) : MonthMatches(sf, f, interval);
    };
    int steps = 0;
    // The rest of the current period, day by day.
    while (periodMatches(c)) {
      if (OccursOn(c)) return {true, c};
      if (++steps > kMaxSearchSteps) return {false, c};
      c = AddLocalDays(c, 1);
    }
    // On to the next period of the rule, and through it from its first day;
    // a period without an occurrence (a month without its 31st) passes on to
    // the one after it.
    for (;;) {
      while (!periodMatches(c)) {
        if (++steps > kMaxSearchSteps) return {false, c};
        if (weekly) {
          c = AddLocalDays(c, 7);
        } else {
          const LocalFields f = Local(c);
          c = f.month == 12 ? at(f.year + 1, 1, 1) : at(f.year, f.month + 1, 1);
        }
      }
      if (weekly) {
        while (Local(c).weekday != kMonday) c = AddLocalDays(c, -1);
      } else {
        const LocalFields f = Local(c);
        c = at(f.year, f.month, 1);
      }
      while (periodMatches(c)) {
        if (OccursOn(c)) return {true, c};
        if (++steps > kMaxSearchSteps) return {false, c};
        c = AddLocalDays(c, 1);
      }
    }
  } catch (const TimeFieldError&) {
    return {false, c};
  }
}

}  // namespace chronotal
