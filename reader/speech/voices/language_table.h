// The fixed table of 75 languages, in ascending order of ISO 639 code. A
// language is referred to by its row (the language index); -1 means none.
#pragma once

#include <string>
#include <string_view>

struct LanguageRow {
  const char16_t* name;  // English name
  const char16_t* code;  // ISO 639 code
  unsigned langId;       // Windows primary language identifier
};

constexpr int kLanguageCount = 75;
// The id an engine gives a voice whose language it knows but the table
// lacks: a primary id of the range Windows leaves to custom languages, which
// no row has, so such a voice has no language (-1) rather than the
// interface's.
constexpr unsigned kLangIdUnlisted = 0x3FF;
const LanguageRow& LanguageAt(int index);  // index in 0 .. kLanguageCount - 1

// The first row whose id equals the low 10 bits of langId: its code, or null.
const char16_t* FindLanguageByLangId(unsigned langId, int* index);
// Binary search by code ignoring case: the English name, or null (index -1).
const char16_t* FindLanguageByCode(std::u16string_view code, int* index);
// The code of a language index, or null for one outside the table.
const char16_t* LanguageCode(int index);
