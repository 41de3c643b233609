/*
 * Holds the language rows and answers look-ups by row, by Windows id and by code. The code look-up
 * is a binary search, so the rows must stay in ascending code order, as the comparison helper sees
 * it. The id look-up scans from the top, so row order also decides which of two rows with the same
 * id wins. Other code refers to languages by row number, which means that inserting a row shifts
 * the numbers of those after it.
 */
#include "reader/speech/voices/language_table.h"

#include "platform/text.h"

namespace {

// Ids are the Windows primary language identifiers, so croatian and serbian
// share 0x1A (the first of them, croatian, answers a look-up by id).
const LanguageRow kLanguages[kLanguageCount] = {
    {u"afrikaans", u"af", 0x36},       {u"arabic", u"ar", 0x01},
    {u"assamese", u"as", 0x4D},        {u"azerbaijani", u"az", 0x2C},
    {u"byelorussian", u"be", 0x23},    {u"bulgarian", u"bg", 0x02},
    {u"bengali, bangla", u"bn", 0x45}, {u"catalan", u"ca", 0x03},
    {u"czech", u"cs", 0x05},           {u"danish", u"da", 0x06},
    {u"german", u"de", 0x07},          {u"divehi", u"dv", 0x65},
    {u"greek", u"el", 0x08},           {u"english", u"en", 0x09},
    {u"spanish", u"es", 0x0A},         {u"estonian", u"et", 0x25},
    {u"basque", u"eu", 0x2D},          {u"persian (farsi)", u"fa", 0x29},
    {u"finnish", u"fi", 0x0B},         {u"faroese", u"fo", 0x38},
    {u"french", u"fr", 0x0C},          {u"galician", u"gl", 0x56},
    {u"gujarati", u"gu", 0x47},        {u"hebrew", u"he", 0x0D},
    {u"hindi", u"hi", 0x39},           {u"croatian", u"hr", 0x1A},
    {u"hungarian", u"hu", 0x0E},       {u"armenian", u"hy", 0x2B},
    {u"indonesian", u"id", 0x21},      {u"icelandic", u"is", 0x0F},
    {u"italian", u"it", 0x10},         {u"japanese", u"ja", 0x11},
    {u"georgian", u"ka", 0x37},        {u"kazakh", u"kk", 0x3F},
    {u"kannada", u"kn", 0x4B},         {u"korean", u"ko", 0x12},
    {u"konkani", u"kok", 0x57},        {u"kashmiri", u"ks", 0x60},
    {u"kirghiz", u"ky", 0x40},         {u"lithuanian", u"lt", 0x27},
    {u"latvian;lettish", u"lv", 0x26}, {u"macedonian", u"mk", 0x2F},
    {u"malayalam", u"ml", 0x4C},       {u"mongolian", u"mn", 0x50},
    {u"manipuri", u"mni", 0x58},       {u"marathi", u"mr", 0x4E},
    {u"malay", u"ms", 0x3E},           {u"nepali", u"ne", 0x61},
    {u"dutch", u"nl", 0x13},           {u"norwegian", u"no", 0x14},
    {u"oriya", u"or", 0x48},           {u"punjabi", u"pa", 0x46},
    {u"polish", u"pl", 0x15},          {u"portuguese", u"pt", 0x16},
    {u"romanian", u"ro", 0x18},        {u"russian", u"ru", 0x19},
    {u"sanskrit", u"sa", 0x4F},        {u"sindhi", u"sd", 0x59},
    {u"slovak", u"sk", 0x1B},          {u"slovenian", u"sl", 0x24},
    {u"albanian", u"sq", 0x1C},        {u"serbian", u"sr", 0x1A},
    {u"swedish", u"sv", 0x1D},         {u"swahili", u"sw", 0x41},
    {u"syriac", u"syr", 0x5A},         {u"tamil", u"ta", 0x49},
    {u"telugu", u"te", 0x4A},          {u"thai", u"th", 0x1E},
    {u"turkish", u"tr", 0x1F},         {u"tatar", u"tt", 0x44},
    {u"ukrainian", u"uk", 0x22},       {u"urdu", u"ur", 0x20},
    {u"uzbek", u"uz", 0x43},           {u"vietnamese", u"vi", 0x2A},
    {u"chinese", u"zh", 0x04},
};

// Orders by the first differing character after ASCII lowering; if one text is the start of the
// other, the shorter comes first. That is why "ko" stands before "kok" and "mn" before "mni" in
// the table.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = plat::AsciiLower(a[i]), y = plat::AsciiLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// No range check: the caller must already know that the index is valid, for instance from a
// non-null LanguageCode.
const LanguageRow& LanguageAt(int index) { return kLanguages[index]; }

const char16_t* LanguageCode(int index) {
  return index >= 0 && index < kLanguageCount ? kLanguages[index].code : nullptr;
}

const char16_t* FindLanguageByLangId(unsigned langId, int* index) {
  // The low 10 bits are the primary language and the bits above them the regional variant. 0x0409
  // becomes 0x09 and finds english, row 13; 0x081A becomes 0x1A and finds croatian, row 25, before
  // the scan can reach serbian.
  const unsigned primary = langId & 0x3FF;
  for (int i = 0; i < kLanguageCount; ++i) {
    if (kLanguages[i].langId == primary) {
      if (index) *index = i;
      return kLanguages[i].code;
    }
  }
  if (index) *index = -1;
  return nullptr;
}

// For "en" the search probes rows 37 (ks), 18 (fi), 8 (cs) and 13 (en). Only a complete code
// matches, so "en-US" finds nothing, and neither does an empty text, which sorts before every row.
const char16_t* FindLanguageByCode(std::u16string_view code, int* index) {
  int lo = 0, hi = kLanguageCount - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = CompareNoCase(code, kLanguages[mid].code);
    if (c == 0) {
      if (index) *index = mid;
      return kLanguages[mid].name;
    }
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (index) *index = -1;
  return nullptr;
}
