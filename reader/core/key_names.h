// Keys as the reader shows them: the name of a virtual key in a menu ("F5",
// "Del", "A"), and a whole key combination as the plug-in menu and the
// shortcut settings write it ("Alt + Ctrl + Shift + H").
#pragma once

#include <string>

#include "platform/win_constants.h"

// The name of a virtual key as menus show it; empty for a key without one.
std::u16string KeyName(int virtualKey);
// Alt, Ctrl and Shift as set, then the key, joined by " + ".
std::u16string FormatHotKeyText(const plat::ACCEL& key);
