// Times of the clock plug-in: signed 64-bit seconds since 1970-01-01 UTC,
// broken down into calendar fields and built again in local time with the
// system's time-zone database (the TZ of the process). Building checks its
// fields; a day past the end of its month rolls into the next month.
//
// The current time comes from one place, so that tests and scripted runs can
// put the plug-in at any moment of the year.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace chronotal {

using Time = int64_t;

constexpr Time kSecondsPerDay = 86400;
constexpr Time kSecondsPerHour = 3600;
constexpr int kMinutesPerDay = 1440;

// Weekdays as the task model numbers them.
enum Weekday {
  kSunday = 1,
  kMonday = 2,
  kTuesday = 3,
  kWednesday = 4,
  kThursday = 5,
  kFriday = 6,
  kSaturday = 7
};

// A time broken down in local time.
struct LocalFields {
  int year = 0, month = 0, day = 0;  // month 1-12, day 1-31
  int weekday = 0;                   // 1 = Sunday ... 7 = Saturday
  int hour = 0, minute = 0, second = 0;
};

// Raised when a time is built from fields it cannot have.
class TimeFieldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The local fields of `t`; false when the system cannot represent it.
bool ToLocal(Time t, LocalFields& out);
// The local fields of `t`, raising TimeFieldError when there are none.
LocalFields Local(Time t);

// Builds a local time with daylight saving decided by the system. Raises
// TimeFieldError for a year below 1900, a month outside 1-12, a day outside
// 1-31, an hour outside 0-23, a minute or a second outside 0-59, and for a
// moment the system cannot represent.
Time BuildLocalTime(int year, int month, int day, int hour, int minute, int second);
// The same without raising: false for fields it would refuse.
bool TryBuildLocalTime(int year, int month, int day, int hour, int minute, int second, Time& out);

// Local midnight of the date of `t`.
Time MidnightOf(Time t);
// The same local time of day `days` calendar days later (or earlier): across a
// daylight-saving change the clock time stays and the distance in seconds
// differs from a multiple of 86,400. Used wherever the plug-in steps by days.
Time AddLocalDays(Time t, int days);

// The current time. By default the system's clock; SetClockSource replaces
// it (an empty function restores the system clock).
Time Now();
void SetClockSource(std::function<Time()> source);

}  // namespace chronotal
