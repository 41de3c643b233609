// Keys as the reader shows them: the name of a virtual key in a menu ("F5",
// "Del", "A"), and a whole key combination as the plug-in menu and the
// shortcut settings write it ("Alt + Ctrl + Shift + H"). The names of the
// modifiers and of the keys that have words for names ("Up", "Space") come
// from the current language pack; without one, or where the pack has none,
// the English names are shown.
#pragma once

#include <string>
#include <string_view>

#include "platform/win_constants.h"

// The language pack's strings of the key names, in this order.
enum KeyNameString {
  kStrKeyAlt = 1480,
  kStrKeyCtrl,
  kStrKeyShift,
  kStrKeyBackspace,
  kStrKeyTab,
  kStrKeyEnter,
  kStrKeyEsc,
  kStrKeySpace,
  kStrKeyPageUp,
  kStrKeyPageDown,
  kStrKeyEnd,
  kStrKeyHome,
  kStrKeyLeft,
  kStrKeyUp,
  kStrKeyRight,
  kStrKeyDown,
  kStrKeyIns,
  kStrKeyDel,
  kStrKeyPause,
  kStrKeyNum,  // the numeric keypad's keys: "Num 5", "Num *"
};

// The name of a virtual key as menus show it; empty for a key without one.
std::u16string KeyName(int virtualKey);
// Alt, Ctrl and Shift as set, then the key (its name for a virtual key, the
// character itself otherwise), joined by `joiner`.
std::u16string KeyCombinationText(const plat::ACCEL& key, std::u16string_view joiner);
// The combination joined by " + ", as the shortcut settings show it.
std::u16string FormatHotKeyText(const plat::ACCEL& key);
