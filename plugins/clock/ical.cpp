/*
 * Turns the bytes of an iCalendar document into tasks appended to a category. The text is cut once
 * into line views, and ParseICalendar walks them with a single index that the unfolding helper
 * also moves forward. Each event gathers its start, rule and summary in an EventState, and its
 * task is appended only after the event's end line has been seen. Start times and UNTIL values
 * share one date parser, which works in a named zone, in UTC or in local time. An event with a bad
 * date or rule costs only itself, but a missing end line makes the whole read return false.
 */
#include "plugins/clock/ical.h"

#include <QDateTime>
#include <QTimeZone>
#include <ctime>

#include "platform/log.h"
#include "platform/text.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/task_list.h"
#include "plugins/clock/text_utils.h"

namespace chronotal {

namespace {

// The largest BYDAY position a rule can hold (the 53rd week of a year).
constexpr int kMaxByDayPosition = 53;
constexpr std::string_view kBeginCalendar = "BEGIN:VCALENDAR";
constexpr std::string_view kEndCalendar = "END:VCALENDAR";
constexpr std::string_view kBeginEvent = "BEGIN:VEVENT";
constexpr std::string_view kEndEvent = "END:VEVENT";
constexpr std::string_view kDtStart = "DTSTART";
constexpr std::string_view kRRule = "RRULE";
constexpr std::string_view kSummary = "SUMMARY";
constexpr std::string_view kBegin = "BEGIN:";
constexpr std::string_view kEnd = "END:";
// A moment this long before a skipped wall time is before the skip.
constexpr int kSecondsBeforeGap = 12 * 3600;
// Windows zone names end in this; the zone table keeps them without it.
constexpr std::string_view kStandardTime = " Standard Time";

// A prefix test, so "DTSTART" matches both "DTSTART:2024..." and "DTSTART;TZID=...". A line
// shorter than the keyword simply compares unequal, and case matters.
bool StartsWith(std::string_view line, std::string_view keyword) {
  return line.substr(0, keyword.size()) == keyword;
}

// The document as lines: each ends at a line feed, without a carriage return
// right before it.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  // The views point into `bytes`, which must outlive them. Text after the last line feed still
  // counts as a line, and an empty line gives an empty view.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    const size_t next = end == bytes.npos ? bytes.size() : end + 1;
    if (end == bytes.npos) end = bytes.size();
    size_t stop = end;
    // The test against `start` keeps an empty line from looking at a byte of the line before it.
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    lines.push_back(bytes.substr(start, stop - start));
    start = next;
  }
  return lines;
}

// Reads exactly `count` decimal digits, with no sign or blank accepted. Text that is too short
// fails before anything is read; after a failure on a character, `out` holds a partial number and
// must not be used.
bool Digits(std::string_view text, size_t at, size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

bool ValidDate(int year, int month, int day) {
  // February has 29 here so that the table passes a leap day; the last line then refuses it in
  // common years. 20240229 passes, while 20230229 and 19000229 do not, since 1900 divides by 100
  // but not by 400.
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1900 || month < 1 || month > 12 || day < 1) return false;
  if (day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

// The zone of a TZID: an Olson zone of the system's database, or the Olson
// zone of a Windows zone name, or (for a zone the database lacks) the table's
// standard offset. Invalid when nothing names a zone.
QTimeZone ZoneOf(std::string_view tzid) {
  QTimeZone zone(QByteArray(tzid.data(), qsizetype(tzid.size())));
  if (zone.isValid()) return zone;
  const ZoneRow* row = FindZoneByTzid(tzid);
  if (!row) {
    // "Tokyo Standard Time" is looked up as "Tokyo". The suffix goes only when something stands
    // before it, so the name never becomes empty here.
    std::string_view windows = tzid;
    if (windows.size() > kStandardTime.size() &&
        windows.substr(windows.size() - kStandardTime.size()) == kStandardTime)
      windows.remove_suffix(kStandardTime.size());
    row = FindZoneByWindowsName(windows);
    if (row) {
      QTimeZone olson(QByteArray(row->tzid));
      if (olson.isValid()) return olson;
    }
  }
  if (!row) return {};
  // A fixed offset in seconds, without daylight saving. The row's minutes carry no sign of their
  // own and take that of the hours: 5 and 30 give 19800, while -3 and 30 give -12600.
  return QTimeZone(row->hours * 3600 + (row->hours < 0 ? -row->minutes : row->minutes) * 60);
}

// The zone of the last TZID asked for: a calendar names the same zone in
// event after event, and looking a zone up in the database is costly.
QTimeZone CachedZoneOf(std::string_view tzid) {
  thread_local std::string lastTzid;
  thread_local QTimeZone lastZone;
  // Tells an empty cache from one that holds the empty name. A name that resolved to no zone is
  // remembered too, so it is not searched for again while it repeats.
  thread_local bool known = false;
  if (!known || tzid != lastTzid) {
    lastZone = ZoneOf(tzid);
    lastTzid = tzid;
    known = true;
  }
  return lastZone;
}

// What is known of the event being read. `skip` is never cleared once set, so a later good line
// cannot rescue an event with a bad start or rule; `hasStart` catches an event without any
// DTSTART.
struct EventState {
  Task task;
  bool hasStart = false;
  bool skip = false;
};

// The content line of a DTSTART, RRULE or SUMMARY at `i`, with the
// continuation lines that follow it (a leading blank or tab) appended.
std::string Unfold(const std::vector<std::string_view>& lines, size_t& i) {
  // A copy is needed because the joined text is not contiguous in the document. `i` is left on the
  // last line consumed, so the caller's own increment moves on to the next property.
  std::string line(lines[i]);
  while (i + 1 < lines.size() && !lines[i + 1].empty() &&
         (lines[i + 1][0] == ' ' || lines[i + 1][0] == '\t')) {
    line.append(lines[i + 1].substr(1));
    ++i;
  }
  return line;
}

// Skips the property name and any parameters before the first colon. The result is a view into
// `line`, and it is empty when there is no colon.
std::string_view AfterColon(std::string_view line) {
  const size_t colon = line.find(':');
  return colon == line.npos ? std::string_view() : line.substr(colon + 1);
}

// Splits a line such as "DTSTART;TZID=Europe/Paris:20240105T090000" into its parameters and its
// value. A line without a colon or with an impossible date marks the event to be left out instead
// of stopping the read.
void HandleStart(const std::string& line, EventState& event) {
  const size_t colon = line.find(':');
  if (colon == line.npos) {
    event.skip = true;
    return;
  }
  std::string tzid;
  const size_t semicolon = FindUnescapedSemicolon(line, 1);
  // A semicolon after the colon belongs to the value, so only one before it starts the parameters.
  if (semicolon != std::string::npos && semicolon < colon) {
    const auto parameters =
        ParseICalParameters(std::string_view(line).substr(semicolon + 1, colon - semicolon - 1));
    if (auto it = parameters.find("TZID"); it != parameters.end()) tzid = it->second;
  }
  Time t = 0;
  if (!ParseICalDateTime(std::string_view(line).substr(colon + 1), tzid, t)) {
    event.skip = true;
    return;
  }
  event.task.SetTime(t);
  event.hasStart = true;
}

}  // namespace

size_t FindUnescapedSemicolon(std::string_view text, size_t start) {
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] != ';') continue;
    // A backslash that is itself preceded by a backslash is a literal one and does not escape the
    // semicolon.
    const bool escaped = i >= 1 && text[i - 1] == '\\' && !(i >= 2 && text[i - 2] == '\\');
    if (!escaped) return i;
  }
  return std::string_view::npos;
}

// Serves both the parameters of a DTSTART and the parts of an RRULE. A segment without "=" is
// ignored, and when a name occurs twice the later value wins.
std::map<std::string, std::string> ParseICalParameters(std::string_view text) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = FindUnescapedSemicolon(text, start);
    const std::string_view segment = text.substr(start, end == text.npos ? text.npos : end - start);
    const size_t equals = segment.find('=');
    if (equals != segment.npos) {
      std::string value(segment.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      out[std::string(segment.substr(0, equals))] = value;
    }
    if (end == text.npos) return out;
    start = end + 1;
  }
}

bool ParseICalDateTime(std::string_view text, std::string_view tzid, Time& out) {
  int year, month, day;
  if (!Digits(text, 0, 4, year) || !Digits(text, 4, 2, month) || !Digits(text, 6, 2, day)) return false;
  if (!ValidDate(year, month, day)) return false;
  // Without a "T" right after the eight date digits the value is a plain date: it becomes local
  // midnight, and `tzid` is not consulted.
  if (text.size() < 9 || text[8] != 'T') return TryBuildLocalTime(year, month, day, 0, 0, 0, out);
  int hour, minute, second;
  if (!Digits(text, 9, 2, hour) || !Digits(text, 11, 2, minute) || !Digits(text, 13, 2, second)) return false;
  if (second == 60) second = 59;  // a leap second
  if (hour > 23 || minute > 59 || second > 59) return false;
  if (!tzid.empty()) {
    const QTimeZone zone = CachedZoneOf(tzid);
    if (zone.isValid()) {
      const QDateTime moment(QDate(year, month, day), QTime(hour, minute, second), zone);
      if (moment.isValid()) {
        out = moment.toSecsSinceEpoch();
        return true;
      }
      // A wall time the clocks skip (a daylight-saving gap): read with the
      // offset from UTC in force before the gap, as RFC 5545 says, which
      // puts it the length of the gap later.
      const QDateTime asUtc(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
      if (!asUtc.isValid()) return false;
      const int offsetBefore = zone.offsetFromUtc(asUtc.addSecs(-kSecondsBeforeGap));
      out = asUtc.toSecsSinceEpoch() - offsetBefore;
      return true;
    }
    // A zone nobody knows: the time is read as the computer's own.
  } else if (text.size() > 15 && text[15] == 'Z') {
    // timegm reads the fields as UTC whatever zone the computer is in; `tm` counts years from 1900
    // and months from 0.
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    out = static_cast<Time>(timegm(&fields));
    return true;
  }
  return TryBuildLocalTime(year, month, day, hour, minute, second, out);
}

// The weekday gives 1 for SU to 7 for SA, and each further position adds 7 in its own direction.
// "MO" gives 2, "2TU" gives 7 + 3 = 10, "-1FR" gives -6 and "-2FR" gives -7 - 6 = -13. The sign
// thus tells counting from the start from counting from the end.
int ParseICalByDay(std::string_view entry) {
  size_t prefix = 0;
  while (prefix < entry.size() &&
         ((entry[prefix] >= '0' && entry[prefix] <= '9') || entry[prefix] == '+' || entry[prefix] == '-'))
    ++prefix;
  int n = 0, base = 0;
  if (prefix > 0) {
    n = TextToInt(entry.substr(0, prefix));
    // A position is a week of a year at most: anything beyond names no day
    // (and would overflow the code below).
    if (n == 0 || n > kMaxByDayPosition || n < -kMaxByDayPosition) return 0;
    base = n > 0 ? 7 * (n - 1) : 7 * (n + 1);
  }
  static const char* const kNames[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  const std::string_view name = entry.substr(prefix, 2);
  for (int d = 0; d < 7; ++d)
    if (name == kNames[d]) return n < 0 ? base - (d + 1) : base + (d + 1);
  return 0;
}

// Only collects the parts; whether the rule makes sense is decided by Sanitize in the caller. An
// absent part leaves the field at its default, and a BYDAY entry that names no day is still
// stored, as 0.
RRule ParseICalRRule(std::string_view text) {
  RRule rule;
  rule.rkind = kPresetFromICalendar;
  const auto parts = ParseICalParameters(text);
  auto value = [&parts](const char* name) -> const std::string* {
    auto it = parts.find(name);
    return it == parts.end() ? nullptr : &it->second;
  };
  const std::string* freq = value("FREQ");
  const std::string* byDay = value("BYDAY");
  if (freq && *freq == "DAILY") {
    rule.freq = kDaily;
  } else if (freq && (*freq == "WEEKLY" || *freq == "MONTHLY")) {
    rule.freq = *freq == "WEEKLY" ? kWeekly : kMonthly;
    if (byDay)
      for (const std::string& piece : SplitAtChar(*byDay, ',')) rule.byDay.push_back(ParseICalByDay(piece));
    if (rule.freq == kMonthly)
      if (const std::string* days = value("BYMONTHDAY"))
        for (const std::string& piece : SplitAtChar(*days, ',')) rule.byMonthDay.push_back(TextToInt(piece));
  } else if (freq && *freq == "YEARLY") {
    rule.freq = kYearly;
  }
  if (const std::string* interval = value("INTERVAL")) rule.interval = TextToInt(*interval);
  if (const std::string* count = value("COUNT")) rule.count = TextToInt(*count);
  if (const std::string* until = value("UNTIL")) {
    Time t = 0;
    // The empty zone name means that an UNTIL is read as UTC when it ends in "Z" and as local time
    // otherwise.
    if (ParseICalDateTime(*until, "", t)) rule.untilTime = t;
  }
  return rule;
}

std::string UnescapeICalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    // An escaped line break becomes a blank, so "a\nb" reads "a b"; any other escaped character
    // stands for itself.
    out += next == 'n' || next == 'N' ? ' ' : next;
  }
  return out;
}

namespace {
thread_local uint64_t g_linesRead = 0;
}  // namespace

uint64_t ICalLinesRead() { return g_linesRead; }

// Tasks are appended as the reading goes, so after a false return `target` may already hold some
// of them, not yet sorted by this function. The caller must be ready to discard them.
bool ParseICalendar(std::string_view bytes, TaskCategory& target, const std::atomic<bool>* stop) {
  const std::vector<std::string_view> lines = SplitLines(bytes);
  size_t i = 0;
  for (; i < lines.size() && !StartsWith(lines[i], kBeginCalendar); ++i) ++g_linesRead;
  if (i < lines.size()) ++i;
  int added = 0, skipped = 0, beyond = 0;
  for (; i < lines.size(); ++i) {
    ++g_linesRead;
    // Checked between events, not within one, so a stop request takes effect once the current
    // event has been read.
    if (stop && stop->load(std::memory_order_relaxed)) return false;
    if (StartsWith(lines[i], kEndCalendar)) {
      if (skipped)
        plat::LogWarning(kComponent, "calendar read: %d events, %d left out (impossible dates or rules)",
                         added, skipped);
      if (beyond)
        plat::LogWarning(kComponent,
                         "the calendar holds more than %d events: the first %d are kept, %d more left out",
                         kMaxCalendarEvents, kMaxCalendarEvents, beyond);
      target.SortDatedTasks();
      return true;
    }
    if (!StartsWith(lines[i], kBeginEvent)) continue;
    EventState event;
    // Components inside the event (alarms) are skipped whole.
    int nested = 0;
    bool ended = false;
    for (++i; i < lines.size(); ++i) {
      ++g_linesRead;
      const std::string_view line = lines[i];
      // While inside a nested component only BEGIN and END lines count, so the alarm's own
      // properties cannot replace the event's. Its END line lowers the depth and is not taken for
      // the end of the event.
      if (nested > 0) {
        if (StartsWith(line, kEnd))
          --nested;
        else if (StartsWith(line, kBegin))
          ++nested;
        continue;
      }
      if (StartsWith(line, kEndEvent)) {
        ended = true;
        break;
      }
      if (StartsWith(line, kBegin)) {
        ++nested;
      } else if (StartsWith(line, kDtStart)) {
        HandleStart(Unfold(lines, i), event);
      } else if (StartsWith(line, kRRule)) {
        // The view from AfterColon points into the temporary string of Unfold, which lives only
        // until the end of this statement, so the rule must be parsed right here.
        RRule rule = ParseICalRRule(AfterColon(Unfold(lines, i)));
        if (!rule.Sanitize()) event.skip = true;
        event.task.SetRecurrence(rule);
      } else if (StartsWith(line, kSummary)) {
        event.task.text = plat::Utf8ToU16(UnescapeICalText(AfterColon(Unfold(lines, i))));
      }
    }
    // The lines ran out inside an event, so the document is cut short and the read fails.
    if (!ended) return false;
    if (event.skip || !event.hasStart) {
      ++skipped;
      continue;
    }
    // Tested after the skip check, so left-out events do not use up the limit. Reading goes on
    // past it in order to count the surplus and to find the calendar's end.
    if (added >= kMaxCalendarEvents) {
      ++beyond;
      continue;
    }
    target.AppendTask(event.task);
    ++added;
  }
  return false;
}

}  // namespace chronotal
