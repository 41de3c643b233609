// What the clock plug-in's tests share: the time zone they run in (Europe/
// Warsaw, whose two daylight-saving changes of a year fall inside the tested
// ranges), local times built from fields, and a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/testing/scratch.h"
#include "platform/testing/utf8.h"
#include "platform/text.h"
#include "plugins/clock/clock_time.h"

namespace clocktest {

inline constexpr char kZone[] = "Europe/Warsaw";

// Sets TZ for the scope and makes the C library read it.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone = kZone) : env_("TZ", zone) { tzset(); }
  ~ScopedZone() { tzset(); }

 private:
  plat::test::ScopedEnv env_;
};

inline chronotal::Time At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return chronotal::BuildLocalTime(year, month, day, hour, minute, second);
}

// "2026-03-29 09:00:00" in local time, for readable failures.
inline std::string Show(chronotal::Time t) {
  chronotal::LocalFields f;
  if (!chronotal::ToLocal(t, f)) return "<no time>";
  char text[40];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
           f.second);
  return text;
}

// The plug-in's clock, set by the test for the scope.
class FixedClock {
 public:
  explicit FixedClock(chronotal::Time now) : now_(now) {
    chronotal::SetClockSource([this] { return now_; });
  }
  ~FixedClock() { chronotal::SetClockSource({}); }
  void Set(chronotal::Time now) { now_ = now; }
  void Advance(chronotal::Time seconds) { now_ += seconds; }
  chronotal::Time now() const { return now_; }

 private:
  chronotal::Time now_;
};

using plat::test::U8;

// A calendar of `events` events at times out of order over fifty years,
// every tenth a weekly one, as a large calendar of the Internet is.
inline std::string LargeCalendar(int events) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lectavo tests//EN\r\n";
  char line[160];
  for (int i = 0; i < events; ++i) {
    snprintf(line, sizeof line,
             "BEGIN:VEVENT\r\nUID:%d@tests\r\nDTSTART:%04d%02d%02dT%02d%02d00\r\nSUMMARY:Event %d\r\n%s"
             "END:VEVENT\r\n",
             i, 2000 + (i * 7) % 50, 1 + (i * 5) % 12, 1 + (i * 13) % 28, 8 + i % 12, (i * 7) % 60, i,
             i % 10 == 0 ? "RRULE:FREQ=WEEKLY\r\n" : "");
    text += line;
  }
  return text + "END:VCALENDAR\r\n";
}

}  // namespace clocktest
