/*
 * Reads the interface language id and strings from the loaded language pack; an id of zero or an
 * empty string counts as missing.
 */
#include "reader/sources/sources_common.h"

#include "reader/core/language.h"

namespace {
constexpr uint16_t kUsEnglish = 1033;
}

uint16_t SourcesUiLanguageId() {
  const LanguagePack* pack = CurrentLanguagePack();
  return pack && pack->Manifest().languageId ? pack->Manifest().languageId : kUsEnglish;
}

std::u16string SourcesString(int id, const char16_t* fallback) {
  std::u16string s = LoadLanguageString(id);
  return s.empty() ? std::u16string(fallback) : s;
}
