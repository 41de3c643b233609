/*
 * Turns language rows and voice descriptions into the texts a chooser lists, and puts languages in
 * their display order. A language name comes from the interface strings first and from the tidied
 * table name second, and the ordering sorts by that same shown name. Voice names are grouped
 * ignoring case, and a group of two or more gets a bracketed suffix. Nothing is kept between
 * calls.
 */
#include "reader/speech/voices/language_names.h"

#include <algorithm>
#include <set>

#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/speech/dictionaries/wide_ctype.h"
#include "reader/speech/voices/language_table.h"
#include "reader/speech/voices/voice_info.h"

std::u16string TidyEnglishName(const std::u16string& tableName) {
  // With none of the separators present, find_first_of gives npos and the whole name is kept.
  // "persian (farsi)" is cut to "persian " here, so the trailing space has to go before the result
  // reads "Persian".
  std::u16string name = tableName.substr(0, tableName.find_first_of(u";,("));
  while (!name.empty() && name.back() == u' ') name.pop_back();
  // The table's names are plain ASCII.
  if (!name.empty() && name[0] >= u'a' && name[0] <= u'z') name[0] = char16_t(name[0] - u'a' + u'A');
  return name;
}

std::u16string LanguageShownName(int language) {
  // This check must come first, because LanguageAt below indexes the table without testing the
  // range.
  if (!LanguageCode(language)) return {};
  std::u16string name = LoadLanguageString(kStrLanguageNames + language);
  return name.empty() ? TidyEnglishName(LanguageAt(language).name) : name;
}

std::vector<int> OrderForChooser(std::vector<int> languages, const std::function<bool(int)>& hasVoices,
                                 const NameLess& less) {
  struct Entry {
    int language;
    bool voices;
    std::u16string name;
  };
  std::vector<Entry> entries;
  // An empty hasVoices counts as false for every language, which leaves one group sorted by name
  // alone. Names are fetched once here rather than at each comparison.
  for (int language : languages)
    entries.push_back({language, hasVoices && hasVoices(language), LanguageShownName(language)});
  const NameLess before = less ? less : NameLess(speech::LessNoCase);
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.voices != b.voices) return a.voices;
    // Names that sort before each other in neither direction count as equal, and the row index
    // then decides.
    if (before(a.name, b.name)) return true;
    if (before(b.name, a.name)) return false;
    return a.language < b.language;
  });
  for (size_t i = 0; i < entries.size(); ++i) languages[i] = entries[i].language;
  return languages;
}

namespace {

std::u16string Trimmed(const std::u16string& s) {
  const size_t first = s.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  return s.substr(first, s.find_last_not_of(u' ') - first + 1);
}

std::vector<std::u16string> Words(const std::u16string& s) {
  std::vector<std::u16string> words;
  size_t at = 0;
  while (at < s.size()) {
    // After the last word find returns npos, so the end is capped at the text's size. A run of
    // spaces gives end == at, which adds no empty word.
    const size_t end = std::min(s.find(u' ', at), s.size());
    if (end > at) words.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// What tells the voices of one name apart, for each of them.
std::vector<std::u16string> Distinctions(const std::vector<const CVoiceDescription*>& group) {
  std::vector<std::vector<std::u16string>> words;
  size_t longest = 0;
  for (const CVoiceDescription* d : group) {
    words.push_back(Words(d->description));
    longest = std::max(longest, words.back().size());
  }
  // Compares exactly, letter case included, and stops at the first repeated value.
  const auto allDiffer = [&](const std::function<std::u16string(size_t)>& of) {
    std::set<std::u16string> seen;
    for (size_t i = 0; i < group.size(); ++i)
      if (!seen.insert(of(i)).second) return false;
    return true;
  };
  std::vector<std::u16string> out(group.size());
  for (size_t w = 0; w < longest; ++w) {
    // A description too short to have word w counts as an empty word there, so two such
    // descriptions rule the position out.
    const auto word = [&](size_t i) { return w < words[i].size() ? words[i][w] : std::u16string(); };
    if (!allDiffer(word)) continue;
    for (size_t i = 0; i < group.size(); ++i) out[i] = word(i);
    return out;
  }
  if (allDiffer([&](size_t i) { return Trimmed(group[i]->description); })) {
    for (size_t i = 0; i < group.size(); ++i) out[i] = Trimmed(group[i]->description);
    return out;
  }
  // Last resort when even the whole descriptions repeat: the place within the group, counted from
  // 1.
  for (size_t i = 0; i < group.size(); ++i) out[i] = plat::Utf8ToU16(std::to_string(i + 1));
  return out;
}

}  // namespace

std::vector<std::u16string> VoiceShownNames(const std::vector<CVoiceDescription>& voices) {
  std::vector<std::u16string> names;
  for (const CVoiceDescription& d : voices) names.push_back(Trimmed(d.name));
  std::vector<bool> done(voices.size());
  for (size_t i = 0; i < voices.size(); ++i) {
    if (done[i]) continue;
    std::vector<size_t> members;
    // Names already given a suffix are marked done and so are never compared again. For "Ana",
    // "Ben", "ana" the first round collects voices 0 and 2, and "Ben" stays alone without
    // brackets.
    for (size_t j = i; j < voices.size(); ++j)
      if (!done[j] && speech::EqualsNoCase(names[j], names[i])) members.push_back(j);
    for (size_t j : members) done[j] = true;
    if (members.size() < 2) continue;
    std::vector<const CVoiceDescription*> group;
    for (size_t j : members) group.push_back(&voices[j]);
    const std::vector<std::u16string> apart = Distinctions(group);
    for (size_t k = 0; k < members.size(); ++k) names[members[k]] += u" (" + apart[k] + u")";
  }
  return names;
}
