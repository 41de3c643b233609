/*
 * Converts between Time and local calendar fields through localtime_r and mktime, and supplies the
 * current time from a replaceable source. MidnightOf and AddLocalDays break a time down with
 * Local, change the fields and have mktime build the moment again, so the result follows the
 * calendar instead of a fixed number of seconds. ToLocal and TryBuildLocalTime answer false on
 * failure; Local and BuildLocalTime turn that answer into a TimeFieldError. The clock source is
 * the only shared state, guarded by one mutex.
 */
#include "plugins/clock/clock_time.h"

#include <ctime>
#include <mutex>
#include <string>

namespace chronotal {

namespace {

std::mutex g_clockLock;
std::function<Time()> g_clock;

}  // namespace

bool ToLocal(Time t, LocalFields& out) {
  const time_t value = static_cast<time_t>(t);
  tm fields{};
  if (!localtime_r(&value, &fields)) return false;
  out.year = fields.tm_year + 1900;
  out.month = fields.tm_mon + 1;
  out.day = fields.tm_mday;
  // tm_wday counts from 0 for Sunday, the task model from 1.
  out.weekday = fields.tm_wday + 1;
  out.hour = fields.tm_hour;
  out.minute = fields.tm_min;
  out.second = fields.tm_sec;
  return true;
}

LocalFields Local(Time t) {
  LocalFields f;
  if (!ToLocal(t, f)) throw TimeFieldError("time " + std::to_string(t) + " has no local date");
  return f;
}

bool TryBuildLocalTime(int year, int month, int day, int hour, int minute, int second, Time& out) {
  // The check knows no month lengths: 31 April passes, and mktime makes it 1 May.
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return false;
  tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // A negative value lets mktime find out whether daylight saving applies; the 0 from
  // initialisation would declare standard time and shift summer times by an hour.
  fields.tm_isdst = -1;
  const time_t t = mktime(&fields);
  // mktime answers -1 for a moment it cannot represent; one second before
  // 1970 is also -1, and then the fields it normalised say so.
  if (t == static_cast<time_t>(-1) && !(fields.tm_year == 69 && fields.tm_mon == 11 && fields.tm_mday == 31 &&
                                        fields.tm_hour == 23 && fields.tm_min == 59 && fields.tm_sec == 59))
    return false;
  out = static_cast<Time>(t);
  return true;
}

Time BuildLocalTime(int year, int month, int day, int hour, int minute, int second) {
  Time t = 0;
  if (!TryBuildLocalTime(year, month, day, hour, minute, second, t))
    throw TimeFieldError("no local time " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                         std::to_string(day) + " " + std::to_string(hour) + ":" + std::to_string(minute) +
                         ":" + std::to_string(second));
  return t;
}

Time MidnightOf(Time t) {
  const LocalFields f = Local(t);
  return BuildLocalTime(f.year, f.month, f.day, 0, 0, 0);
}

Time AddLocalDays(Time t, int days) {
  const LocalFields f = Local(t);
  tm fields{};
  fields.tm_year = f.year - 1900;
  fields.tm_mon = f.month - 1;
  // The day may leave its month in either direction: 30 January plus 3 gives 33, which mktime
  // carries to 2 February.
  fields.tm_mday = f.day + days;
  fields.tm_hour = f.hour;
  fields.tm_min = f.minute;
  fields.tm_sec = f.second;
  fields.tm_isdst = -1;
  const time_t r = mktime(&fields);
  if (r == static_cast<time_t>(-1))
    throw TimeFieldError("no local time " + std::to_string(days) + " days on");
  return static_cast<Time>(r);
}

Time Now() {
  {
    // The lock stays held while the source runs, so a source must not call Now or SetClockSource:
    // the mutex is not recursive.
    std::lock_guard<std::mutex> hold(g_clockLock);
    if (g_clock) return g_clock();
  }
  return static_cast<Time>(time(nullptr));
}

void SetClockSource(std::function<Time()> source) {
  std::lock_guard<std::mutex> hold(g_clockLock);
  g_clock = std::move(source);
}

}  // namespace chronotal
