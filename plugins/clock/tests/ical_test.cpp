// The iCalendar reader on .ics files of our own: the events' times in and
// out of time zones, their rules, and everything an untrusted file may hold.
// python3-icalendar with dateutil's rrule reads the same files as the
// oracle, and the next occurrences are compared over two years, daylight-
// saving changes included.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <sstream>

#include "clock_test_support.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/testing/timing.h"
#include "plugins/clock/ical.h"
#include "plugins/clock/task_list.h"

using namespace chronotal;
using clocktest::At;
using clocktest::Show;
using clocktest::U8;

namespace {

// Feeds calendar texts to the iCalendar reader and checks the tasks that come out in a
// TaskCategory, dated ones and recurring ones apart. For whole files, Oracle runs a Python script
// and Ours walks the category's tasks; both give a map from summary to a list of local times, so
// that two maps can be compared directly. Smaller tests call the parsers of dates, rules, weekdays
// and parameters on their own. The last ones measure work and limits with counters that run on
// through the process, so they compare a value taken before with one taken after.
std::string Data(const std::string& name) {
  return plat::test::ReadFileBytes(std::string(CLOCK_TEST_DATA) + "/" + name);
}

// Cuts the seconds off and puts a T in place of the blank: "2026-03-29 09:00:00" becomes
// "2026-03-29T09:00", the form in which the oracle's times are compared.
std::string Wall(Time t) {
  std::string s = Show(t).substr(0, 16);
  s[10] = 'T';
  return s;
}

using Occurrences = std::map<std::string, std::string>;

// The oracle's occurrences of every event of a file, by summary.
Occurrences Oracle(const std::string& file, const std::string& from, const std::string& to,
                   const plat::test::ScratchFolder& dir) {
  const std::string out = dir / "oracle.txt";
  // The script gets the same TZ as the tests, since both sides are compared as local wall times.
  auto p = plat::Process::Start({"/usr/bin/python3", std::string(CLOCK_TEST_DATA) + "/../ical_oracle.py",
                                 std::string(CLOCK_TEST_DATA) + "/" + file, from, to, out},
                                {{}, {{"TZ", clocktest::kZone}}});
  // EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal form.
  EXPECT_TRUE(p && p->Wait() == 0) << "the oracle did not run";
  Occurrences result;
  std::istringstream lines(plat::test::ReadFileBytes(out));
  for (std::string line; std::getline(lines, line);) {
    // Each result line is a summary, a tab and the times; lines without a tab are passed over.
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) result[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return result;
}

// Ours: one-time tasks by their time, repeating ones by NextOccurrence.
Occurrences Ours(const TaskCategory& c, Time from, Time to) {
  Occurrences result;
  for (const auto& t : c.datedTasks())
    result[U8(t->text)] = t->time >= from && t->time <= to ? Wall(t->time) : "";
  for (const auto& t : c.recurringTasks()) {
    std::string list;
    // NextOccurrence looks strictly after the time it is given. Starting one second before the
    // range therefore includes an occurrence exactly at its start, and passing the last hit back
    // in moves on to the next one.
    for (auto [found, at] = t->NextOccurrence(from - 1); found && at <= to;
         std::tie(found, at) = t->NextOccurrence(at))
      list += (list.empty() ? "" : " ") + Wall(at);
    // A rule without occurrences in the range still gets its entry, with an empty text, so that a
    // lost event differs from one that merely falls outside.
    result[U8(t->text)] = list;
  }
  return result;
}

class ICalTest : public ::testing::Test {
 protected:
  clocktest::ScopedZone zone_;
  plat::test::ScratchFolder dir_;
};

TEST_F(ICalTest, WeeklyAndMonthlyRulesMatchDateutilOverTwoYears) {
  TaskCategory c(u"oracle");
  ASSERT_TRUE(ParseICalendar(Data("oracle_rules.ics"), c));
  ASSERT_EQ(10u, c.recurringTasks().size());
  const Occurrences expected = Oracle("oracle_rules.ics", "2026-01-01 00:00", "2027-12-31 23:59", dir_);
  const Occurrences ours = Ours(c, At(2026, 1, 1), At(2027, 12, 31, 23, 59));
  ASSERT_EQ(expected.size(), ours.size());
  for (const auto& [summary, times] : expected) {
    // Two empty lists would agree without proving anything, so every rule must have occurrences in
    // the range.
    EXPECT_FALSE(times.empty()) << summary;
    EXPECT_EQ(times, ours.at(summary)) << summary;
  }
}

TEST_F(ICalTest, HugeIntervalsAgreeWithDateutilAndEndAtOnce) {
  // INTERVAL=2000000000 for each frequency (and one past the range of int):
  // read, cut to the longest interval kept, and searched without walking
  // the interval day by day.
  TaskCategory c(u"huge");
  ASSERT_TRUE(ParseICalendar(Data("huge_intervals.ics"), c));
  ASSERT_EQ(5u, c.recurringTasks().size());
  // All five intervals, the one past the range of int included, end up at the same upper limit.
  for (const auto& t : c.recurringTasks()) EXPECT_EQ(kMaxInterval, t->rule.interval) << U8(t->text);
  const Occurrences expected = Oracle("huge_intervals.ics", "2026-01-01 00:00", "2027-12-31 23:59", dir_);
  Occurrences ours;
  const uint64_t daysBefore = Task::DaysLookedAt();
  const double seconds =
      plat::test::ThreadCpuSeconds([&] { ours = Ours(c, At(2026, 1, 1), At(2027, 12, 31, 23, 59)); });
  EXPECT_EQ(expected, ours);
  // The first week of the rule still counts in full: Monday, Wednesday and Friday from 2 March.
  // The next week it allows lies far beyond the two years.
  EXPECT_EQ("2026-03-02T09:15 2026-03-04T09:15 2026-03-06T09:15", ours.at("weekly every two billion weeks"));
  // A few days looked at for each occurrence, where walking the interval
  // would look at the search's whole budget of days.
  EXPECT_LT(Task::DaysLookedAt() - daysBefore, 200u) << "candidate days looked at";
  plat::test::ExpectSecondsBackstop(seconds, 0.05, "searching the huge intervals");
}

TEST_F(ICalTest, TeamCalendarAgreesWithTheOracleAndLeavesOutWhatCannotBe) {
  TaskCategory c(u"team");
  ASSERT_TRUE(ParseICalendar(Data("team.ics"), c));
  Occurrences expected = Oracle("team.ics", "2026-01-01 00:00", "2026-12-31 23:59", dir_);
  // What we leave out: dates that cannot be, an event without a start, and a
  // rule (the last day of a month) the task model cannot hold.
  for (const char* dropped : {"A date that cannot be", "No start at all", "Last day of the month"})
    EXPECT_EQ(1u, expected.erase(dropped)) << dropped;
  // Compared as whole maps, so an event of ours that the oracle does not know fails as well as a
  // missing or shifted one.
  const Occurrences ours = Ours(c, At(2026, 1, 1), At(2026, 12, 31, 23, 59));
  EXPECT_EQ(expected, ours);
  // The spellings the oracle also reads: an escaped comma, a folded summary,
  // the event's own summary beside its alarm's, a quoted zone, a UTC time in
  // summer at the true local hour, and a UTC time late at night on the next day.
  EXPECT_EQ("2026-01-10T15:00", ours.at("Call with New York"));
  // 09:00 UTC is 11:00 in Warsaw's summer time; with the winter offset it would come out as 10:00.
  EXPECT_EQ("2026-07-10T11:00", ours.at("UTC in summer"));
  EXPECT_EQ("2026-01-11T00:30", ours.at("Late UTC call"));
  EXPECT_EQ("2026-03-20T14:00", ours.at("Dentist"));
  ASSERT_EQ(1u, ours.count("Teammeeting"));
  const Task* folded = nullptr;
  for (const auto& t : c.recurringTasks())
    if (t->text == u"Teammeeting") folded = t.get();
  ASSERT_TRUE(folded);
  EXPECT_EQ(5, folded->rule.count);
  EXPECT_EQ(At(2026, 4, 5), folded->rule.untilTime) << "UNTIL of a date is its local midnight";
  EXPECT_EQ(kPresetFromICalendar, folded->rule.rkind);
}

TEST_F(ICalTest, LineEndsDoNotMatter) {
  std::string lf = Data("team.ics");
  // Takes out the carriage returns, which leaves the same calendar with bare line feeds.
  std::erase(lf, '\r');
  TaskCategory crlf(u"crlf"), plain(u"lf");
  ASSERT_TRUE(ParseICalendar(Data("team.ics"), crlf));
  ASSERT_TRUE(ParseICalendar(lf, plain));
  EXPECT_EQ(Ours(crlf, At(2026, 1, 1), At(2026, 6, 1)), Ours(plain, At(2026, 1, 1), At(2026, 6, 1)));
}

TEST_F(ICalTest, DateTimes) {
  struct Case {
    const char* text;
    const char* tzid;
    const char* expected;  // null: refused
  };
  // Results are in Warsaw time. 09:00 in New York is 14:00 UTC in January and 13:00 UTC in July,
  // and 15:00 in Warsaw both times. A bare date is local midnight whatever its zone says, and a
  // time in an unknown zone is read as local. A leap second is cut to 59. In the skipped hour of 8
  // March, 02:30 in New York is taken at five hours behind UTC, so 07:30 UTC and 08:30 in Warsaw.
  const Case cases[] = {
      {"20260110T090000", "America/New_York", "2026-01-10 15:00:00"},
      {"20260710T090000", "America/New_York", "2026-07-10 15:00:00"},
      {"20260110T090000Z", "", "2026-01-10 10:00:00"},
      {"20260710T090000Z", "", "2026-07-10 11:00:00"},
      {"20260110T233000Z", "", "2026-01-11 00:30:00"},
      {"20260110T010000", "Asia/Tokyo", "2026-01-09 17:00:00"},
      {"20260315", "", "2026-03-15 00:00:00"},
      {"20260315", "Asia/Tokyo", "2026-03-15 00:00:00"},
      {"20260601T080000", "Central European Standard Time", "2026-06-01 08:00:00"},
      {"20260601T080000", "Nowhere/Else", "2026-06-01 08:00:00"},
      {"20260601T080000", "Asia/Calcutta", "2026-06-01 04:30:00"},
      {"20261231T235960Z", "", "2027-01-01 00:59:59"},
      {"20260329T023000", "", "2026-03-29 03:30:00"},
      // Wall times the clocks skip: read with the offset before the skip.
      {"20260329T023000", "Europe/Warsaw", "2026-03-29 03:30:00"},
      {"20260308T023000", "America/New_York", "2026-03-08 08:30:00"},
      {"20261004T021500", "Australia/Sydney", "2026-10-03 18:15:00"},
      {"2026011", "", nullptr},
      {"20261345", "", nullptr},
      {"20260230", "", nullptr},
      {"20260101T250000", "", nullptr},
      {"20260101T1200", "", nullptr},
      {"18991231", "", nullptr},
      {"2026O101", "", nullptr},
  };
  for (const Case& c : cases) {
    Time t = 0;
    const bool ok = ParseICalDateTime(c.text, c.tzid, t);
    // A null expectation means the text must be refused, so this compares success itself before
    // any time is looked at.
    EXPECT_EQ(c.expected != nullptr, ok) << c.text << " " << c.tzid;
    if (ok && c.expected) {
      EXPECT_EQ(c.expected, Show(t)) << c.text << " " << c.tzid;
    }
  }
}

TEST_F(ICalTest, RulesAndWeekdayCodes) {
  const RRule weekly = ParseICalRRule("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE");
  EXPECT_EQ(kWeekly, weekly.freq);
  EXPECT_EQ(2, weekly.interval);
  EXPECT_EQ((std::vector<int>{2, 4}), weekly.byDay);
  EXPECT_EQ(kPresetFromICalendar, weekly.rkind);
  EXPECT_EQ(std::vector<int>{-6}, ParseICalRRule("FREQ=MONTHLY;BYDAY=-1FR").byDay);
  EXPECT_EQ((std::vector<int>{1, 15}), ParseICalRRule("FREQ=MONTHLY;BYMONTHDAY=1,15").byMonthDay);
  EXPECT_TRUE(ParseICalRRule("FREQ=DAILY;BYDAY=MO").byDay.empty())
      << "BY parts of other frequencies are ignored";
  // A frequency the tasks do not model, or none at all, gives a rule that does not repeat.
  EXPECT_EQ(kNoRepeat, ParseICalRRule("FREQ=HOURLY").freq);
  EXPECT_EQ(kNoRepeat, ParseICalRRule("INTERVAL=2").freq);
  const RRule daily = ParseICalRRule("FREQ=DAILY;COUNT=5;UNTIL=20260405T120000Z");
  EXPECT_EQ(5, daily.count);
  // UNTIL is converted like any other time: 12:00 UTC on 5 April is 14:00 in Warsaw, a week after
  // the change to summer time.
  EXPECT_EQ(At(2026, 4, 5, 14), daily.untilTime);

  // Days run from SU = 1 to SA = 7, and each position beyond the first adds 7: 2TU is 3 + 7 = 10,
  // 53SU is 1 + 52 * 7 = 365. Positions counted from the end give the same number negated, so -2FR
  // is -(6 + 7) = -13. A day without a position has the code of the first one, letters after the
  // two of the day are ignored, and 0 means refused.
  const std::pair<const char*, int> days[] = {{"MO", 2},
                                              {"2TU", 10},
                                              {"-1MO", -2},
                                              {"-2FR", -13},
                                              {"+3SA", 21},
                                              {"MONDAY", 2},
                                              {"SU", 1},
                                              {"XX", 0},
                                              {"0MO", 0},
                                              {"", 0},
                                              {"53SU", 365},
                                              {"-53SA", -371},
                                              // Positions no year has, some beyond any int.
                                              {"54MO", 0},
                                              {"2147483646MO", 0},
                                              {"-2147483647MO", 0},
                                              {"99999999999MO", 0}};
  for (const auto& [entry, code] : days) EXPECT_EQ(code, ParseICalByDay(entry)) << entry;
}

TEST_F(ICalTest, ParametersAndEscapedSemicolons) {
  // The escaped semicolon in X must not end the value, and its backslash stays in; unescaping is a
  // separate step.
  auto p = ParseICalParameters("TZID=\"Europe/Warsaw\";VALUE=DATE-TIME;X=a\\;b;NOEQUALS;TZID=Asia/Tokyo");
  EXPECT_EQ("Asia/Tokyo", p["TZID"]) << "a later parameter replaces an earlier one";
  EXPECT_EQ("a\\;b", p["X"]);
  EXPECT_EQ(0u, p.count("NOEQUALS"));
  // The text is a, two backslashes, a semicolon and b. The backslashes escape each other, which
  // leaves the semicolon at index 3 as a real separator.
  EXPECT_EQ(3u, FindUnescapedSemicolon("a\\\\;b", 0)) << "a semicolon after two backslashes counts";
  EXPECT_EQ(std::string_view::npos, FindUnescapedSemicolon("a\\;b", 0));
  // An escaped n, a line break in iCalendar, becomes a blank, so the result fits on one line.
  EXPECT_EQ("Lunch, then; a\\b c", UnescapeICalText("Lunch\\, then\\; a\\\\b\\nc"));
}

TEST_F(ICalTest, DocumentsThatEndTooEarly) {
  // In turn: no calendar at all, an event that is never closed, and a closed event in a calendar
  // that is not.
  const char* documents[] = {
      "just some text\n",
      "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:20260101T100000\nSUMMARY:cut\n",
      "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:20260101T100000\nEND:VEVENT\n",
  };
  for (const char* d : documents) {
    TaskCategory c(u"c");
    EXPECT_FALSE(ParseICalendar(d, c)) << d;
  }
  TaskCategory c(u"c");
  // A complete calendar without events is a success, so false stands for a broken document and not
  // for an empty one.
  EXPECT_TRUE(ParseICalendar("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", c));
  EXPECT_EQ(0u, c.datedTasks().size());
}

TEST_F(ICalTest, AFailedImportKeepsTheTasksAndASuccessfulOneReplacesThem) {
  TaskCategory c(u"c");
  c.imported = kFileCategory;
  Task old;
  old.text = u"old";
  c.AddTask(old);
  // The event has a start and a summary but no end, so a reader that wrote straight into the
  // category would leave traces of it here.
  EXPECT_EQ(-1, c.ImportFromBytes("BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:20260101T100000\nSUMMARY:new\n"));
  EXPECT_EQ(kUpdateBadContent, c.lastError.load());
  ASSERT_EQ(1u, c.datedTasks().size());
  EXPECT_EQ(u"old", c.datedTasks()[0]->text);
  EXPECT_EQ(0, c.ImportFromBytes(Data("team.ics")));
  // Nine tasks are what the file yields; a tenth would mean that the old one had survived.
  EXPECT_EQ(9u, c.datedTasks().size() + c.recurringTasks().size());
  // The tasks must point back to the category that now holds them.
  for (const auto& t : c.datedTasks()) EXPECT_EQ(&c, t->category);
}

TEST_F(ICalTest, FileCategoriesReadTheirFile) {
  TaskCategory c(u"c");
  c.imported = kFileCategory;
  EXPECT_FALSE(c.Update());
  EXPECT_EQ(kUpdateBadSource, c.lastError.load()) << "an empty location";
  c.location = plat::Utf8ToU16(dir_ / "missing.ics");
  EXPECT_FALSE(c.Update());
  EXPECT_EQ(kUpdateBadSource, c.lastError.load());
  // The temporary stream is closed at the end of the statement, so the text is on disk before
  // Update reads it.
  std::ofstream(dir_ / "notes.ics") << "not a calendar";
  c.location = plat::Utf8ToU16(dir_ / "notes.ics");
  EXPECT_FALSE(c.Update());
  EXPECT_EQ(kUpdateBadContent, c.lastError.load());
  c.location = plat::Utf8ToU16(std::string(CLOCK_TEST_DATA) + "/oracle_rules.ics");
  EXPECT_TRUE(c.Update());
  EXPECT_EQ(10u, c.recurringTasks().size());
  // The location still names a good calendar, so the unknown kind is the one thing that can fail.
  c.imported = 5;
  EXPECT_FALSE(c.Update());
  EXPECT_EQ(kUpdateBadKind, c.lastError.load());
}

}  // namespace

namespace {

TEST_F(ICalTest, ARecurringEventThatStartsInASkippedHourIsKeptAndShifted) {
  TaskCategory c(u"c");
  ASSERT_TRUE(
      ParseICalendar("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n"
                     "DTSTART;TZID=Europe/Warsaw:20260329T023000\r\nRRULE:FREQ=WEEKLY\r\n"
                     "SUMMARY:Night shift\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                     c));
  ASSERT_EQ(1u, c.recurringTasks().size()) << "not dropped as impossible";
  const Task& t = *c.recurringTasks()[0];
  EXPECT_EQ("2026-03-29 03:30:00", Show(t.time));
  // Asking from the task's own time must give the following week, not the start again.
  const auto [found, next] = t.NextOccurrence(t.time);
  ASSERT_TRUE(found);
  // Only the date is checked; the hour of the later occurrences is left open here.
  EXPECT_EQ("2026-04-05", Show(next).substr(0, 10));
}

TEST_F(ICalTest, ImportingTakesTimeInProportionToTheCalendar) {
  // Every event used to re-sort all dated tasks: a hundred thousand events
  // took minutes.
  // From 4,000 to 64,000 events: sixteen times the calendar, where sorting
  // again at each event costs hundreds of times, so that a busy machine
  // cannot blur the two.
  // The reader's count of its work (the lines read and the steps of keeping
  // the tasks in order) and its processor time.
  plat::test::ExpectLinearWork(
      "importing a calendar", 4000,
      [](size_t events) {
        const std::string calendar = clocktest::LargeCalendar(int(events));
        TaskCategory c(u"net");
        plat::test::MeasuredWork work;
        // Both counters are running totals, so the work of this import is the difference. The
        // calendar is built beforehand to keep its cost out of the measured time.
        const uint64_t before = ICalLinesRead() + TaskCategory::OrderingSteps();
        work.seconds = plat::test::ThreadCpuSeconds([&] { EXPECT_EQ(0, c.ImportFromBytes(calendar)); });
        work.count = ICalLinesRead() + TaskCategory::OrderingSteps() - before;
        // Guards the measurement: an import that dropped events or left them unsorted would look
        // cheap.
        EXPECT_EQ(events, c.datedTasks().size() + c.recurringTasks().size());
        EXPECT_TRUE(std::is_sorted(c.datedTasks().begin(), c.datedTasks().end(),
                                   [](const auto& a, const auto& b) { return a->time < b->time; }));
        return work;
      },
      0.02, 16);
}

TEST_F(ICalTest, ACalendarBeyondTheLimitKeepsItsFirstEventsAndSaysSo) {
  std::vector<std::string> warnings;
  // SetLogSink hands back the sink it replaces. It has to be restored before the test ends,
  // because the lambda refers to the local vector of warnings.
  const plat::LogSink previous =
      plat::SetLogSink([&](plat::LogLevel level, std::string_view, std::string_view t) {
        if (level == plat::LogLevel::kWarning) warnings.emplace_back(t);
      });
  TaskCategory c(u"net");
  // Seven events too many still count as a successful import.
  EXPECT_EQ(0, c.ImportFromBytes(clocktest::LargeCalendar(kMaxCalendarEvents + 7)));
  plat::SetLogSink(previous);
  EXPECT_EQ(size_t(kMaxCalendarEvents), c.datedTasks().size() + c.recurringTasks().size());
  // One warning for the whole import, not one for each event left out.
  ASSERT_EQ(1u, warnings.size());
  EXPECT_NE(warnings[0].find("7 more left out"), std::string::npos) << warnings[0];
}

TEST_F(ICalTest, AStopEndsTheReadingAtOnce) {
  const std::string calendar = clocktest::LargeCalendar(20000);
  // Already set when the reading begins, so the result does not depend on the timing of a second
  // thread.
  std::atomic<bool> stop{true};
  TaskCategory c(u"net");
  const uint64_t linesBefore = ICalLinesRead();
  const double seconds =
      plat::test::ThreadCpuSeconds([&] { EXPECT_FALSE(ParseICalendar(calendar, c, &stop)); });
  // The calendar has more than 100,000 lines, at least five for each event, so two at most shows
  // that the flag is looked at right from the start.
  EXPECT_LE(ICalLinesRead() - linesBefore, 2u) << "lines read after the stop";
  EXPECT_TRUE(c.datedTasks().empty());
  plat::test::ExpectSecondsBackstop(seconds, 0.2, "the reading's end");
}

}  // namespace
