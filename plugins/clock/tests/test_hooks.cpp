// Test-only exports of the tests' build of the plug-in (Chronotal_test.so,
// never shipped): the test sets the plug-in's clock, so that a test host can
// put it at any moment and move it together with the host's message clock,
// and reads the plug-in's count of the calendar lines read on its thread.
#include <cstdint>

#include "plugins/clock/clock_time.h"
#include "plugins/clock/ical.h"

extern "C" __attribute__((visibility("default"))) void chronotalTestSetNow(int64_t now) {
  chronotal::SetClockSource([now] { return chronotal::Time(now); });
}

extern "C" __attribute__((visibility("default"))) uint64_t chronotalTestLinesRead() {
  return chronotal::ICalLinesRead();
}
