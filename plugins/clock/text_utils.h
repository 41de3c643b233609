// Small conversions the whole plug-in shares: numbers to and from decimal
// text, durations in words (the snooze choices), the HH:MM text of the hour
// controls, and the clean-ups of popup markup, clipboard texts and calendar
// imports. They keep no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chronotal {

std::u16string IntToText(int value);
std::u16string Int64ToText(int64_t value);
// The C library's decimal reading: leading white space, an optional sign,
// digits up to the first other character; 0 when there are none. Values past
// the type's range are clamped to it.
int TextToInt(std::u16string_view text);
int64_t TextToInt64(std::u16string_view text);
int TextToInt(std::string_view text);
int64_t TextToInt64(std::string_view text);

// "1 day, 2 hours, 3 minutes and 4 seconds" in the interface language, with
// the and-word of the spoken language; empty for 0 seconds.
std::u16string FormatDuration(int64_t seconds, uint16_t language);
// As FormatDuration, but exactly one day reads "tomorrow at the same time".
std::u16string FormatSnoozeDuration(int64_t seconds, uint16_t language);

// Minutes as "HH:MM" (n div 60, n mod 60, two digits each).
std::u16string FormatClockText(int minutes);
// "H:M" to hours x 60 + minutes; without a colon both parts are the whole text.
int ParseClockText(std::u16string_view text);

// CR, LF and TAB become blanks.
std::u16string FlattenWhitespace(std::u16string text);
// Without leading and trailing blanks, tabs, CR, LF, VT and FF.
std::u16string TrimSpaces(std::u16string_view text);
// The pieces between separators, always including the piece after the last.
std::vector<std::string> SplitAtChar(std::string_view text, char separator);

}  // namespace chronotal
