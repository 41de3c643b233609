// The names the voice and language choosers show for the table's languages,
// and the order they list them in. A language's name is the interface
// pack's string for it; a pack without one shows the table's English name,
// tidied ("latvian;lettish" shows as "Latvian").
#pragma once

#include <functional>
#include <string>
#include <vector>

// String kStrLanguageNames + row: the language's name in the interface language.
constexpr int kStrLanguageNames = 1400;
// The choosers' entry for the voices whose language the table lacks.
constexpr int kStrOtherLanguages = 1390;

// The name of a language row; empty for an index outside the table.
std::u16string LanguageShownName(int language);
// The table's English name as a chooser shows it: its first name,
// capitalised ("bengali, bangla" -> "Bengali").
std::u16string TidyEnglishName(const std::u16string& tableName);

// The chooser's order of `languages`: those `hasVoices` accepts first, then
// the rest, each group by shown name as `less` orders names (letter case
// ignored when none is given), equal names by index.
struct CVoiceDescription;

using NameLess = std::function<bool(const std::u16string&, const std::u16string&)>;
std::vector<int> OrderForChooser(std::vector<int> languages, const std::function<bool(int)>& hasVoices,
                                 const NameLess& less = {});

// The names a voice chooser shows for `voices`, in their order: each voice's
// name, and for voices that share their name with another of the list, in
// brackets what tells them apart: the first word of their descriptions that
// differs between all of them ("Sorelle (1.4)", "Sorelle (1.3)"), else the
// whole description, else their place among them.
std::vector<std::u16string> VoiceShownNames(const std::vector<CVoiceDescription>& voices);
