// The plug-in's windows as its application object drives them: the schedule
// window, the configuration dialog and the clipboard monitor.
#pragma once

#include <memory>

#include "plugins/clock/chronotal_app.h"

namespace chronotal {

std::unique_ptr<ClockWindows> MakeClockWindows(CChronotalApp& app);

}  // namespace chronotal
