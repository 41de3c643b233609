// The texts a program shows, by number (or phrase name) and interface
// language, and the one rule by which every program of the suite picks the
// text it shows: the text in the asked language; where that language lacks it
// (or holds it empty), the US English text, with one warning line in the log
// for that number; where English lacks it too, an empty text, logged the same
// way. A language of which the table holds nothing at all reads English with
// one line for the whole language instead of one per number.
//
// The reader's language packs, the plug-ins', the report sender's, the
// add-ins', the converters' and the control center's tables all look up
// through here. A table is filled once and read from any thread afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// The suite's interface languages, as Windows language ids.
inline constexpr uint16_t kLangEnglishUs = 1033;
inline constexpr uint16_t kLangPolish = 1045;
inline constexpr uint16_t kLangRomanian = 1048;
inline constexpr uint16_t kLangJapanese = 1041;

// Writes the warning that `key` of `table` is missing in `language`, once per
// table, language and key for the life of the process (a language the table
// does not hold at all: once per table and language). `englishToo`: not even
// the English text exists. The number of remembered notes is bounded; past it
// one last line says that further misses go unlogged.
void NoteMissingText(std::string_view table, uint16_t language, std::string_view key, bool englishToo,
                     bool languageHeld);

// The key as the log line names it.
std::string StringKeyText(int key);
std::string StringKeyText(const std::u16string& key);

template <class Key>
class BasicStringTable {
 public:
  // `name` names the table in the log ("postolan", "reader pack").
  explicit BasicStringTable(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }

  // Adds a text; false, keeping the first, when the key already has a text in
  // that language.
  bool Add(uint16_t language, const Key& key, std::u16string text) {
    return texts_[language].emplace(key, std::move(text)).second;
  }
  void Clear() { texts_.clear(); }

  // The text in exactly `language`; null when missing or empty.
  const std::u16string* Find(const Key& key, uint16_t language) const {
    const auto texts = texts_.find(language);
    if (texts == texts_.end()) return nullptr;
    const auto text = texts->second.find(key);
    return text == texts->second.end() || text->second.empty() ? nullptr : &text->second;
  }

  // The suite's rule (see the top of this file).
  std::u16string Text(const Key& key, uint16_t language) const {
    if (const std::u16string* text = Find(key, language)) return *text;
    const std::u16string* english = language == kLangEnglishUs ? nullptr : Find(key, kLangEnglishUs);
    NoteMissingText(name_, language, StringKeyText(key), english == nullptr, HasLanguage(language));
    return english ? *english : std::u16string();
  }

  bool HasLanguage(uint16_t language) const { return texts_.count(language) != 0; }
  // The languages the table holds, ascending.
  std::vector<uint16_t> Languages() const {
    std::vector<uint16_t> out;
    for (const auto& [language, texts] : texts_) out.push_back(language);
    return out;
  }
  // The keys of a language, in order.
  std::vector<Key> Keys(uint16_t language) const {
    std::vector<Key> out;
    if (const auto texts = texts_.find(language); texts != texts_.end())
      for (const auto& [key, text] : texts->second) out.push_back(key);
    return out;
  }

 private:
  std::string name_;
  std::map<uint16_t, std::map<Key, std::u16string>> texts_;
};

using StringTable = BasicStringTable<int>;
using PhraseTable = BasicStringTable<std::u16string>;

// One row of a table written in code: a number and its text in each language
// of the row's table (UTF-16 literals; null for a text the language lacks).
struct StringRow {
  int id;
  const char16_t* texts[4];
};
// Adds rows whose texts are in `languages`, in that order (at most four).
template <size_t N>
void AddStringRows(StringTable& table, const std::vector<uint16_t>& languages, const StringRow (&rows)[N]) {
  for (const StringRow& row : rows)
    for (size_t i = 0; i < languages.size() && i < 4; ++i)
      if (row.texts[i]) table.Add(languages[i], row.id, row.texts[i]);
}
// A table of such rows (English among the languages).
template <size_t N>
StringTable MakeStringTable(std::string name, const std::vector<uint16_t>& languages,
                            const StringRow (&rows)[N]) {
  StringTable table(std::move(name));
  AddStringRows(table, languages, rows);
  return table;
}

}  // namespace plat
