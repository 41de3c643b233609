// Alarms of an older version of the plug-in, kept in the reader's settings
// as five parallel vectors: turned once into tasks of a new category. The
// vectors are erased only after the task list holding the new tasks has been
// saved, so a failed save leaves them for the next start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/clock/clock_time.h"
#include "plugins/clock/host_api.h"

namespace chronotal {

class Task;
class TaskCategory;

struct LegacyAlarm {
  Time time = 0;
  std::u16string text;
  int repeat = -1;
  bool closed = false;
  int64_t relativeDelay = 0;
  bool relative = false;
};

class LegacyAlarmImport {
 public:
  explicit LegacyAlarmImport(HostApiClient& host) : host_(host) {}

  // Reads the vectors; the number of alarms held (0 when any vector is
  // missing, which leaves them all in the settings).
  size_t ReadLegacyAlarms(Time now);
  void ConvertLegacyAlarm(const LegacyAlarm& alarm, Task& task) const;
  void AddLegacyAlarmsTo(TaskCategory& category) const;
  // Removes the five vectors from the settings.
  void EraseVectors();

  const std::vector<LegacyAlarm>& alarms() const { return alarms_; }

 private:
  HostApiClient& host_;
  std::vector<LegacyAlarm> alarms_;
};

}  // namespace chronotal
