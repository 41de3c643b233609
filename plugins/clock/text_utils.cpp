/*
 * Converts between numbers and text for the clock: integers, durations in words, "hh:mm" clock
 * times, plus small whitespace and splitting helpers. Parsing goes through one template that
 * accepts narrow and UTF-16 text and does not report errors, so bad input yields a number too.
 * Duration text is built from the largest unit down, with unit words loaded for the given
 * language. The functions keep no state, though joining the seconds reads the current spoken
 * language.
 */
#include "plugins/clock/text_utils.h"

#include <limits>

#include "plugins/clock/clock_texts.h"
#include "plugins/clock/spoken_time.h"

namespace chronotal {

namespace {

template <class Char>
bool IsCSpace(Char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips leading whitespace, takes one optional sign and stops at the first non-digit, so "12ab"
// gives 12 and text without digits gives 0. Values out of range are clamped to the limits of Int.
template <class Int, class Char>
Int ParseDecimal(std::basic_string_view<Char> text) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulated as a negative number, whose range is the larger one.
  Int value = 0;
  bool clamped = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const Int digit = Int(text[i] - '0');
    // Tests before multiplying, since signed overflow is undefined. For a 32-bit int holding
    // -214748364, a next digit 8 still fits exactly, while 9 makes the bound -214748363 and
    // clamps.
    if (value < (std::numeric_limits<Int>::min() + digit) / 10) {
      clamped = true;
      value = std::numeric_limits<Int>::min();
      break;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  // The minimum has no positive counterpart, so "2147483648" reaches it without clamping and must
  // still become the maximum instead of being negated.
  if (clamped || value == std::numeric_limits<Int>::min()) return std::numeric_limits<Int>::max();
  return -value;
}

std::u16string Decimal(int64_t value) {
  const std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

// The unit word of a count by the last-digit rule of minutes and seconds;
// Romanian takes its "de" form when the last two digits are 0 or 20 and up.
int CountWord(int64_t n, int one, int few, int many, uint16_t language) {
  if (n == 1) return one;
  if ((language & 0x3FF) == kPrimaryRomanian) {
    const int64_t lastTwo = n % 100;
    return lastTwo >= 1 && lastTwo <= 19 ? few : many;
  }
  if (n >= 2 && n <= 4) return few;
  // Catches 12 to 14, which would otherwise take the few form by their last digit: 12 is many, 22
  // is few.
  if (n <= 20) return many;
  const int64_t last = n % 10;
  return last >= 2 && last <= 4 ? few : many;
}

}  // namespace

std::u16string IntToText(int value) { return Decimal(value); }
std::u16string Int64ToText(int64_t value) { return Decimal(value); }
int TextToInt(std::u16string_view text) { return ParseDecimal<int>(text); }
int64_t TextToInt64(std::u16string_view text) { return ParseDecimal<int64_t>(text); }
int TextToInt(std::string_view text) { return ParseDecimal<int>(text); }
int64_t TextToInt64(std::string_view text) { return ParseDecimal<int64_t>(text); }

// Units that are zero are left out, so a zero or negative duration gives empty text. For example,
// 93784 seconds splits into 1 day, 2 hours, 3 minutes and 4 seconds.
std::u16string FormatDuration(int64_t s, uint16_t language) {
  const int64_t days = s / 86400;
  const int64_t hours = s / 3600 - 24 * days;
  const int64_t minutes = s / 60 - 60 * (s / 3600);
  const int64_t secs = s - 60 * (s / 60);
  auto word = [language](int id) { return LoadString(id, language); };
  std::u16string text;
  if (days > 0) text += Decimal(days) + word(days == 1 ? kStrOneDay : kStrDays);
  if (hours > 0) {
    if (!text.empty()) text += u", ";
    const int id = (language & 0x3FF) == kPrimaryRomanian
                       ? CountWord(hours, kStrOneHour, kStrHoursFew, kStrHoursMany, language)
                   : hours == 1 ? kStrOneHour
                   : hours <= 4 ? kStrHoursFew
                                : kStrHoursMany;
    text += Decimal(hours) + word(id);
  }
  if (minutes > 0) {
    if (!text.empty()) text += u", ";
    text +=
        Decimal(minutes) + word(CountWord(minutes, kStrOneMinute, kStrMinutesFew, kStrMinutesMany, language));
  }
  if (secs > 0) {
    if (!text.empty()) text += CurrentSpokenLanguage().andWord;
    text += Decimal(secs) + word(CountWord(secs, kStrOneSecond, kStrSecondsFew, kStrSecondsMany, language));
  }
  return text;
}

std::u16string FormatSnoozeDuration(int64_t seconds, uint16_t language) {
  if (seconds / 86400 == 1) return LoadString(kStrTomorrowSameTime, language);
  return FormatDuration(seconds, language);
}

// Minutes since midnight to text, 605 giving "10:05"; hours are not wrapped at 24.
std::u16string FormatClockText(int minutes) {
  auto two = [](int n) {
    std::u16string s = Decimal(n);
    return n < 10 && n >= 0 ? u"0" + s : s;
  };
  return two(minutes / 60) + u":" + two(minutes % 60);
}

// Reads "10:05" back as 605, without checking that hours or minutes are in range.
int ParseClockText(std::u16string_view text) {
  const size_t colon = text.find(u':');
  const std::u16string_view hours = colon == text.npos ? text : text.substr(0, colon);
  const std::u16string_view minutes = colon == text.npos ? text : text.substr(colon + 1);
  return TextToInt(hours) * 60 + TextToInt(minutes);
}

// Replaces one for one, so the length stays the same and "\r\n" becomes two spaces.
std::u16string FlattenWhitespace(std::u16string text) {
  for (char16_t& c : text)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  return text;
}

std::u16string TrimSpaces(std::u16string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsCSpace(text[begin])) ++begin;
  while (end > begin && IsCSpace(text[end - 1])) --end;
  return std::u16string(text.substr(begin, end - begin));
}

// Keeps empty pieces: "a,,b" gives three, and empty text gives one empty piece, so the result is
// never empty.
std::vector<std::string> SplitAtChar(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == text.npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace chronotal
