/*
 * Moves alarms from five parallel settings vectors into tasks in three steps: read them into
 * memory, add them to a category, erase the vectors. The steps are separate calls, so the caller
 * can save the new tasks before the originals go.
 */
#include "plugins/clock/legacy_import.h"

#include <algorithm>

#include "plugins/clock/task_list.h"

namespace chronotal {

namespace {

constexpr char16_t kTexts[] = u"texts";
constexpr char16_t kTimes[] = u"times";
constexpr char16_t kRepeats[] = u"repeats";
constexpr char16_t kClosed[] = u"closed";
constexpr char16_t kRelative[] = u"relative";

// The old repeat codes by range, as repeat presets.
int PresetOfRepeat(int repeat) {
  if (repeat >= 0 && repeat <= 14) return 1;   // daily
  if (repeat >= 15 && repeat <= 17) return 5;  // weekly
  if (repeat >= 18 && repeat <= 23) return 6;  // monthly
  if (repeat == 24) return 7;                  // yearly
  return 0;
}

}  // namespace

size_t LegacyAlarmImport::ReadLegacyAlarms(Time now) {
  // Cleared before reading, so a failed read leaves no alarms of an earlier one behind.
  alarms_.clear();
  std::vector<std::u16string> texts;
  std::vector<int64_t> times;
  std::vector<int> repeats, closed, relative;
  if (!host_.ReadTextVector(kTexts, texts) || !host_.ReadInt64Vector(kTimes, times) ||
      !host_.ReadIntVector(kRepeats, repeats) || !host_.ReadIntVector(kClosed, closed) ||
      !host_.ReadIntVector(kRelative, relative))
    return 0;
  // An index is one alarm across all five vectors; the shortest bounds the loop, and surplus
  // entries of longer ones are ignored.
  const size_t n = std::min({texts.size(), times.size(), repeats.size(), closed.size(), relative.size()});
  for (size_t i = 0; i < n; ++i) {
    LegacyAlarm a;
    a.text = texts[i];
    a.time = times[i];
    a.repeat = repeats[i];
    a.closed = closed[i] != 0;
    a.relative = relative[i] != 0;
    if (a.relative) {
      // The alarm keeps its time of day within the next 24 hours.
      a.repeat = -1;
      int64_t d = a.time - now;
      // Whole days are taken off both the time and the delay: an alarm two days and 3600 seconds
      // ahead becomes one 3600 seconds ahead. One less than a day ahead is unchanged.
      const int64_t days = d / kSecondsPerDay;
      if (days > 0) {
        a.time -= days * kSecondsPerDay;
        d -= days * kSecondsPerDay;
      }
      a.relativeDelay = d;
    }
    alarms_.push_back(a);
  }
  return alarms_.size();
}

void LegacyAlarmImport::ConvertLegacyAlarm(const LegacyAlarm& alarm, Task& task) const {
  task.text = alarm.text;
  if (alarm.relative) {
    task.mode = kRelativeTask;
    task.intervalTime = alarm.relativeDelay;
  }
  task.SetTime(alarm.time);
  if (alarm.repeat != -1) task.SetRecurrence(RRule::FromPreset(PresetOfRepeat(alarm.repeat)));
}

void LegacyAlarmImport::AddLegacyAlarmsTo(TaskCategory& category) const {
  for (const LegacyAlarm& alarm : alarms_) {
    // A fresh task for each alarm, so the mode and interval of a relative one do not carry over to
    // the next.
    Task task;
    ConvertLegacyAlarm(alarm, task);
    category.AddTask(task);
  }
}

// Touches only the settings; the alarms already read stay in memory.
void LegacyAlarmImport::EraseVectors() {
  for (const char16_t* name : {kTexts, kTimes, kRepeats, kClosed, kRelative}) host_.EraseVectorSetting(name);
}

}  // namespace chronotal
