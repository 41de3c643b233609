// The add-ins' own string tables: each add-in carries its texts in US English
// (1033), Polish (1045), Romanian (1048) and Japanese (1041) under its own
// string numbers, and looks a string up by the suite's rule (plat::StringTable):
// in the user's language first, then in US English. An empty entry counts as
// missing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/string_table.h"

namespace addins {

inline constexpr uint16_t kLangEnglishUS = plat::kLangEnglishUs;
inline constexpr uint16_t kLangPolish = plat::kLangPolish;
inline constexpr uint16_t kLangRomanian = plat::kLangRomanian;
inline constexpr uint16_t kLangJapanese = plat::kLangJapanese;

// One entry of an add-in's string table (UTF-8 text).
struct ModuleString {
  uint16_t language;
  int id;
  const char* text;
};

// The texts the add-ins share, by meaning.
enum class AddinText { ReadAloudTip, AddToPanelTip, SaveTip, ReadLabel, AppendLabel, SaveLabel };

// The shared text in one of the four languages (UTF-8); null for another
// language. A few add-ins word one text differently; they carry that entry
// in their own table.
const char* SharedText(AddinText text, uint16_t language);

// String `id` in `language`, else in US English; nullopt when neither table
// has a non-empty entry. Of two entries for one number and language the first
// counts.
std::optional<std::u16string> LoadModuleString(std::span<const ModuleString> table, int id,
                                               uint16_t language);

// The user's language as a Windows language id, from the locale variables
// (LC_ALL, LC_MESSAGES, LANG): "pl_PL.UTF-8" gives 1045; anything not known
// gives 1033.
uint16_t UserDefaultLanguage();

}  // namespace addins

namespace addins {

// An add-in's table made of the shared texts: each (id, text) pair in all
// four languages, after the add-in's `own` entries (which so come first).
struct StringNumber {
  int id;
  AddinText text;
};
std::vector<ModuleString> SharedTable(std::span<const StringNumber> numbers,
                                      std::span<const ModuleString> own = {});

}  // namespace addins
