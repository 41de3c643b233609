// The plug-in's settings, kept as attributes of its entry in the reader's
// configuration: the talking clock's and the reminders'. Read once at start
// (a missing key is written with its default), written back when the
// configuration dialog closes.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/clock/host_api.h"
#include "plugins/clock/spoken_time.h"

namespace chronotal {

// The talking clock's intervals in minutes, by everyMinutes.
constexpr int kIntervalMinutes[] = {5, 10, 15, 30, 60};
constexpr int kIntervalCount = 5;
constexpr int kDefaultIntervalIndex = 4;
// The snooze spans in minutes, by remindAfterMin.
constexpr int kSnoozeMinutes[] = {5, 10, 15, 30, 45, 60, 120, 1440};
constexpr int kSnoozeCount = 8;
// A stored snooze index outside the table reads as the first entry.
int SnoozeMinutesAt(int index);

struct ClockSettings {
  bool tellTime = true;
  int everyMinutes = kDefaultIntervalIndex;
  bool hours12 = true;
  bool descriptive = true;
  bool useMinutes = false;
  std::u16string timeText;

  TimeSwitches Switches() const { return {hours12, descriptive, useMinutes}; }
  int IntervalSeconds() const;
};

struct ReminderSettings {
  std::u16string remindFormat;
  int remindAfterMin = 0;
  bool remindCbmonON = true;
  int remindCbmonIW = 20;
  bool inUserCategory = false;
  std::u16string userCategory;
  int remindCbmonMode = 1;  // 1 ask, 2 add automatically
};

// The keys.
namespace keys {
inline constexpr char16_t kTellTime[] = u"tellTime";
inline constexpr char16_t kEveryMinutes[] = u"everyMinutes";
inline constexpr char16_t kDescriptive[] = u"descriptive";
inline constexpr char16_t kUseMinutes[] = u"useMinutes";
inline constexpr char16_t kRecentAlarm[] = u"recentAlarm";
inline constexpr char16_t kRemindFormat[] = u"remindFormat";
inline constexpr char16_t kRemindAfterMin[] = u"remindAfterMin";
inline constexpr char16_t kRemindCbmonOn[] = u"remindCbmonON";
inline constexpr char16_t kRemindCbmonMode[] = u"remindCbmonMode";
inline constexpr char16_t kInUserCategory[] = u"inUserCategory";
inline constexpr char16_t kUserCategory[] = u"userCategory";
inline constexpr char16_t kRemindCbmonIw[] = u"remindCbmonIW";
}  // namespace keys

// The language tag of the remindFormat key: "pl" for exactly 1045, "ro" for
// Romanian, else "en".
std::u16string ReminderFormatTag(uint16_t language);

// Reads every clock key (writing the missing ones), repairing an interval
// outside the table and an empty template.
void ReadClockSettings(HostApiClient& host, const SpokenLanguage& spoken, ClockSettings& out);
void ReadReminderSettings(HostApiClient& host, uint16_t language, ReminderSettings& out);
// Writes both groups back, in the order of the configuration dialog's close.
void WriteAllSettings(HostApiClient& host, const SpokenLanguage& spoken, uint16_t language,
                      const ClockSettings& clock, const ReminderSettings& reminders);

}  // namespace chronotal
