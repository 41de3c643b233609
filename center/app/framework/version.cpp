/*
 * Turns dotted version text into four numbers and back. Parsing is strict and throws on the first
 * bad part, while printing can stop early or drop trailing zeros.
 */
#include "center/app/framework/version.h"

#include <charconv>

#include "center/app/framework/exceptions.h"
#include "platform/text.h"

namespace center {

namespace {

int32_t ParsePart(std::u16string_view part) {
  std::string digits;
  for (char16_t c : part) {
    // Checked before the narrowing cast, which would otherwise turn U+0131 into 0x31, the digit
    // `1`.
    if (c > 0x7F) throw FormatException();
    digits.push_back(static_cast<char>(c));
  }
  int32_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, 10);
  // `stop != end` refuses trailing characters as in `1a`; `error` covers values beyond 32 bits,
  // such as 2147483648.
  if (digits.empty() || error != std::errc() || stop != end || value < 0) throw FormatException();
  return value;
}

}  // namespace

std::u16string VersionNumber::toString(int count) const {
  const auto all = parts();
  std::u16string text;
  for (int i = 0; i < count && i < 4; ++i) {
    if (i) text += u'.';
    text += plat::U16(std::to_string(all[i]));
  }
  return text;
}

std::u16string VersionNumber::toTrimmedString() const {
  const auto all = parts();
  int count = 4;
  while (count > 0 && all[count - 1] == 0) --count;
  return toString(count);
}

VersionNumber ParseVersionString(std::u16string_view text) {
  int32_t parts[4] = {0, 0, 0, 0};
  size_t index = 0, from = 0;
  for (;;) {
    const size_t dot = text.find(u'.', from);
    // Tested before the write, so a fifth part cannot run past the array.
    if (index == 4) throw FormatException();
    parts[index++] = ParsePart(text.substr(from, dot == std::u16string_view::npos ? dot : dot - from));
    if (dot == std::u16string_view::npos) break;
    from = dot + 1;
  }
  return VersionNumber{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace center
