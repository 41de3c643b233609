// The iCalendar reader of imported categories (RFC 5545, a small subset):
// the events of one calendar, and of each event its start (DTSTART, with a
// TZID parameter, in UTC or floating), its recurrence rule (RRULE) and its
// summary (SUMMARY). Everything else is skipped. Files come from anywhere,
// so the reader trusts nothing: an event with a date that cannot be, or a
// rule that can never match, is left out and the rest of the calendar is
// still read.
//
// Times become local times of the computer through the system's time-zone
// database: a TZID names an Olson zone, or a Windows zone name that the zone
// table below maps to one.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/clock/task.h"

namespace chronotal {

class TaskCategory;

// The events one calendar may bring; the rest of a larger one is left out
// (and the log says so), so that a huge calendar cannot take the memory.
constexpr int kMaxCalendarEvents = 100000;

// Reads a whole document into `target` (whose tasks it appends to, sorted
// once at the end: the time is linear in the document's size): true when
// the calendar was read to its END:VCALENDAR. When `stop` is given and
// becomes true, reading ends at once with false.
bool ParseICalendar(std::string_view bytes, TaskCategory& target, const std::atomic<bool>* stop = nullptr);
// The lines of calendars ParseICalendar has read on this thread so far: its
// work.
uint64_t ICalLinesRead();

// A DTSTART or UNTIL value: "YYYYMMDD" (local midnight), "YYYYMMDDTHHMMSS"
// (in the zone `tzid`, else floating local time) or with a final "Z" (UTC).
// False for a value whose fields cannot be a date and time.
bool ParseICalDateTime(std::string_view text, std::string_view tzid, Time& out);
RRule ParseICalRRule(std::string_view text);
// One BYDAY entry ("MO", "2TU", "-1FR") as a day code; 0 for an entry that
// names no weekday or the position 0.
int ParseICalByDay(std::string_view entry);
// name=value segments separated by unescaped ";" (double quotes around a
// value are removed).
std::map<std::string, std::string> ParseICalParameters(std::string_view text);
// The first ";" at or after `start` that no single backslash escapes, or npos.
size_t FindUnescapedSemicolon(std::string_view text, size_t start);
// SUMMARY text with its escapes undone (\, \; \\ and \n).
std::string UnescapeICalText(std::string_view text);

// The zone table: Windows zone names (without " Standard Time") with an
// Olson zone and the zone's standard offset from UTC.
struct ZoneRow {
  const char* windowsName;
  const char* tzid;
  int hours, minutes;
};
const std::vector<ZoneRow>& ZoneTable();
const ZoneRow* FindZoneByTzid(std::string_view tzid);
const ZoneRow* FindZoneByWindowsName(std::string_view name);

}  // namespace chronotal
