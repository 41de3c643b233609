// Rows of the language table, found by their codes as the reader finds them,
// and the rows the tests of languages share.
#pragma once

#include "reader/speech/voices/language_table.h"

inline int Row(const char16_t* code) {
  int index = -1;
  FindLanguageByCode(code, &index);
  return index;
}

inline const int kPl = Row(u"pl"), kEn = Row(u"en"), kDe = Row(u"de");
