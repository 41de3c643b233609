/*
 * Finds the add-ins' texts by number and language. SharedTable joins an add-in's own entries with
 * rows drawn from the constant kShared, LoadModuleString looks a number up in such a table, and
 * UserDefaultLanguage gives a language id to ask for. The tables hold plain pointers to the texts,
 * so the texts must outlive them.
 */
#include "addins/common/module_strings.h"

#include <cstdlib>
#include <cstring>

#include "platform/string_table.h"
#include "platform/text.h"

namespace addins {

namespace {

struct SharedRow {
  uint16_t language;
  // AddinText values index this array directly, so a new enumerator needs a larger array and a
  // text at the same place in each row.
  const char* texts[6];  // in the order of AddinText
};

constexpr SharedRow kShared[] = {
    {kLangEnglishUS,
     {"Read aloud with Lectavo", "Add to temporary panel", "Read and save text to sound file", "Read",
      "Append", "Save"}},
    {kLangPolish,
     {"Odczytaj głosem", "Dopisz do panelu tymczasowego", "Zapisz mowę do pliku", "Odczytaj", "Dopisz",
      "Zapisz"}},
    {kLangRomanian,
     {"Citește cu Lectavo", "Adaugă la panoul temporar", "Citește și salvează textul ca fișier audio",
      "Citește", "Adaugă", "Salvează"}},
    {kLangJapanese,
     {"Lectavoで読み上げ", "テンポラリパネルに追加", "読み上げテキストをサウンドファイルに保存", "読み上げ",
      "付加", "保存"}},
};

// Locale name prefixes and their language ids.
constexpr struct {
  const char* prefix;
  uint16_t language;
} kLocales[] = {{"pl", kLangPolish}, {"ro", kLangRomanian}, {"ja", kLangJapanese}, {"en", kLangEnglishUS}};

}  // namespace

const char* SharedText(AddinText text, uint16_t language) {
  for (const SharedRow& row : kShared)
    if (row.language == language) return row.texts[int(text)];
  return nullptr;
}

std::optional<std::u16string> LoadModuleString(std::span<const ModuleString> table, int id,
                                               uint16_t language) {
  // The suite's one rule: the language's text, else the English one (a miss
  // is logged).
  plat::StringTable strings("add-in");
  for (const ModuleString& s : table)
    if (s.text) strings.Add(s.language, s.id, plat::Utf8ToU16(s.text));
  std::u16string text = strings.Text(id, language);
  // An empty text means a miss here, so an empty entry and no entry at all look the same to the
  // caller.
  if (text.empty()) return std::nullopt;
  return text;
}

uint16_t UserDefaultLanguage() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    value = std::getenv(name);
    // A variable set to nothing counts as unset, and the next one is asked.
    if (value && *value) break;
  }
  if (!value) return kLangEnglishUS;
  for (const auto& l : kLocales) {
    const size_t n = std::strlen(l.prefix);
    // The character after the prefix must end the language part: "pl_PL.UTF-8" has '_' at index 2
    // and matches, "plx" has 'x' there and gives English.
    if (std::strncmp(value, l.prefix, n) == 0 && (value[n] == '\0' || value[n] == '_' || value[n] == '.'))
      return l.language;
  }
  return kLangEnglishUS;
}

}  // namespace addins

namespace addins {

std::vector<ModuleString> SharedTable(std::span<const StringNumber> numbers,
                                      std::span<const ModuleString> own) {
  std::vector<ModuleString> table(own.begin(), own.end());
  for (const SharedRow& row : kShared)
    for (const StringNumber& n : numbers) table.push_back({row.language, n.id, row.texts[int(n.text)]});
  return table;
}

}  // namespace addins
