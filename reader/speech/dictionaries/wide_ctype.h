// Character classes and lower-casing of UTF-16 units under the user's
// locale, without touching the process locale. Dictionaries lower their
// keys and the texts they scan with these, so both sides agree.
#pragma once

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

}  // namespace speech
