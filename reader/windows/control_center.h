// The control center, the family's separate tray program: found through the
// registry (its program and version, accepted from 1.0.2 on) or beside the
// reader, told the reader's interface language and started with the update
// check.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "reader/core/prompter.h"

// A dotted version as four numbers; missing or non-numeric parts are 0.
void ParseVersion(int parts[4], const std::u16string& text);
int CompareVersionParts(const int a[4], const int b[4]);
// The control center's program when it is registered in version 1.0.2 or
// later, or, while none is registered, "KalemoCenter" beside the reader.
bool FindControlCenter(std::u16string& path);
// How long a start is watched for an early failure, and the slices of that
// wait between which the caller is served.
inline constexpr std::chrono::milliseconds kControlCenterStartCheck{300};
inline constexpr std::chrono::milliseconds kControlCenterPumpSlice{50};
// Tells the control center the interface language and starts it with the
// update check. False, with the reason for the user, when it is not installed
// or cannot be started. While the start is watched, `pump` runs between the
// slices of the wait so the caller's windows stay responsive; without one the
// calling thread's waiting messages are handled.
COutcome LaunchControlCenter(int action, const std::u16string& languageName,
                             const std::function<void()>& pump = {});
