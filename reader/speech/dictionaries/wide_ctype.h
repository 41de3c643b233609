// Character classes and lower-casing of UTF-16 units under the user's
// locale, without touching the process locale. Dictionaries lower their
// keys and the texts they scan with these, so both sides agree.
#pragma once

#include <algorithm>
#include <string>

namespace speech {

// The unit lower-cased as the C library's wide functions do under the user's
// default locale (from the environment). When that locale is the plain "C"
// one, whose wide tables know only ASCII, C.UTF-8 is used instead so that
// letters such as Polish "Ł" still fold. Surrogate units are returned as
// they are.
char16_t LowerChar(char16_t c);
bool IsSpaceChar(char16_t c);
bool IsPunctChar(char16_t c);
// A letter or a digit (iswalnum); a surrogate half of a letter outside the
// basic plane counts as one.
bool IsAlnumChar(char16_t c);

// Texts compared unit by unit after LowerChar: equal, and ordered (a text
// that is the start of another comes first).
inline bool EqualsNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}
inline bool LessNoCase(const std::u16string& a, const std::u16string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = LowerChar(a[i]), y = LowerChar(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace speech
