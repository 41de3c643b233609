/*
 * Moves word and phrase rules between the XML documents and plain DictRule lists, and offers the
 * operations on those lists. Words are trimmed as they are read, so what is looked up, merged and
 * written back has no blanks at its ends unless a caller adds a pair that does. Lookup and merging
 * ignore case by the same unit-by-unit folding. The skip-character tables are the only state kept
 * between calls, and a lock guards them.
 */
#include "reader/speech/dictionaries/dictionary_files.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "reader/core/xml_config.h"
#include "reader/speech/dictionaries/wide_ctype.h"
#include "reader/speech/thread/speech_env.h"

namespace {

using speech::EqualsNoCase;
using speech::LessNoCase;

// Narrows the half-open range [b, e) from both ends: "  ab " gives b = 2, e = 4 and so "ab". In a
// text of blanks b reaches e, the second loop does not run and the result is empty.
std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && speech::IsSpaceChar(s[b])) ++b;
  while (e > b && speech::IsSpaceChar(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

namespace {

// The rows without their display texts, in the order the editors list them.
constexpr struct {
  const char16_t* key;
  const char16_t* characters;
  int stringId;
} kSkipCharRows[] = {
    {u"dash", u"-", 396},
    {u"roundBrackets", u"()", 397},
    {u"squareBrackets", u"[]", 398},
    {u"curlyBrackets", u"{}", 399},
    {u"tilde", u"~", 400},
    {u"apostrophe1", u"'", 401},
    {u"apostrophe2", u"`", 402},
    {u"angleBrackets", u"<>", 403},
    {u"slash", u"/", 404},
    {u"backSlash", u"\\", 405},
    {u"colon", u":", 406},
    {u"semicolon", u";", 407},
    {u"hash", u"#", 408},
    {u"underscore", u"_", 409},
    {u"at", u"@", 410},
    {u"dollar", u"$", 411},
    {u"percent", u"%", 412},
    {u"caret", u"^", 413},
    {u"ampersand", u"&", 414},
    {u"verticalBar", u"|", 415},
    {u"asterisk", u"*", 416},
    {u"equal", u"=", 417},
    {u"quotation", u"\"\u201E\u201D", 535},
};

}  // namespace

const std::vector<SkipCharRow>& GetSpecialCharTable(const SpeechEnvironment* env) {
  // One table per interface language (and one without texts for callers
  // without language resources). A table is filled once under the lock and
  // never changed afterwards, so the reference handed out may be read on any
  // thread while other languages' tables are made.
  using Key = std::pair<bool, std::u16string>;
  static std::mutex lock;
  static std::map<Key, std::unique_ptr<const std::vector<SkipCharRow>>> tables;
  const bool withTexts = env && env->languageString;
  // The flag keeps the table without texts apart from that of a language whose code is empty.
  const Key key{withTexts, withTexts ? env->UiLanguageCode() : std::u16string()};
  std::lock_guard<std::mutex> hold(lock);
  std::unique_ptr<const std::vector<SkipCharRow>>& table = tables[key];
  if (!table) {
    auto rows = std::make_unique<std::vector<SkipCharRow>>();
    for (const auto& row : kSkipCharRows)
      rows->push_back({row.key, withTexts ? env->LanguageString(row.stringId) : std::u16string(),
                       row.characters, row.stringId});
    table = std::move(rows);
  }
  // The reference outlives the lock because entries are never erased and each vector sits behind
  // its own pointer, which later insertions into the map leave alone.
  return *table;
}

// With kRegexSpecials, "a  b.c" becomes "a[[:space:]]+b\.c": the second blank finds afterBlank set
// and adds nothing, and the dot gets its backslash. Blanks are treated this way only when
// `specials` contains the blank; otherwise they are copied.
bool EscapeRegexWord(const std::u16string& word, std::u16string& out, const char16_t* specials) {
  const std::u16string_view special(specials);
  if (word.find_first_of(special) == std::u16string::npos) {
    out = word;
    return true;
  }
  bool afterBlank = false;
  for (char16_t c : word) {
    if (special.find(c) == std::u16string_view::npos) {
      out += c;
      afterBlank = false;
    } else if (c == u' ') {
      if (!afterBlank) out += u"[[:space:]]+";
      afterBlank = true;
    } else {
      out += u'\\';
      out += c;
      afterBlank = false;
    }
  }
  return true;
}

// Both outputs are appended to, never cleared, so rules already collected by the caller stay in
// front.
bool LoadPhrases(XmlConfig* data, std::vector<DictRule>* rules, std::vector<PhraseEntry>* phrases) {
  if (!data) return false;
  XmlConfigElement all = data->GetRoot().GetElement(u"dict\\phrases", false);
  if (!all.IsValid()) return false;
  for (XmlConfigElement dict = all.GetChild(0); dict.IsValid(); dict = dict.GetNextSibling()) {
    PhraseEntry entry;
    if (!dict.GetString(u"name", &entry.name) || entry.name.empty()) continue;
    dict.GetInt(u"on", &entry.on);
    // Listed before the test of "on", so that dictionaries switched off appear too.
    if (phrases) phrases->push_back(entry);
    if (!rules || entry.on != 1) continue;
    for (XmlConfigElement r = dict.GetChild(0); r.IsValid(); r = r.GetNextSibling()) {
      DictRule rule;
      // A rule without a pattern would match the empty string everywhere.
      if (!r.GetString(u"rule", &rule.from) || !r.GetString(u"transform", &rule.to) || rule.from.empty())
        continue;
      rules->push_back(rule);
    }
  }
  return true;
}

void LoadWordList(std::vector<DictRule>& list, const XmlConfigElement& words) {
  list = std::vector<DictRule>();
  list.reserve(size_t(words.GetChildCount()));
  words.ReadAttributePairs(u"from", u"to", [&list](std::u16string& from, std::u16string& to) {
    // Trimming comes before the test, so a word of blanks alone is dropped as well; an empty
    // replacement is kept.
    DictRule pair{Trim(from), Trim(to)};
    if (!pair.from.empty()) list.push_back(std::move(pair));
  });
}

// The callback hands out one pair per call and answers false once `next` reaches the end, at the
// first call for an empty list. It passes pointers into `list`, not copies.
void SaveWordList(const std::vector<DictRule>& list, const XmlConfigElement& words) {
  size_t next = 0;
  words.SetAttributePairs(u"word", u"from", u"to",
                          [&](const std::u16string*& from, const std::u16string*& to) {
                            if (next == list.size()) return false;
                            from = &list[next].from;
                            to = &list[next].to;
                            ++next;
                            return true;
                          });
}

// A linear scan, so the list need not be sorted. Without a match neither `pair` nor `found` is
// touched.
bool FindWordPair(const std::vector<DictRule>& list, DictRule& pair, size_t* found) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (EqualsNoCase(list[i].from, pair.from)) {
      pair.to = list[i].to;
      if (found) *found = i;
      return true;
    }
  }
  return false;
}

bool AddWordPair(std::vector<DictRule>& list, const DictRule& pair, bool replaceExisting) {
  // A copy, because FindWordPair overwrites the replacement of the pair it is given.
  DictRule probe = pair;
  size_t at = 0;
  if (replaceExisting && FindWordPair(list, probe, &at)) {
    // Only the replacement changes: adding "cat" over a stored "Cat" keeps the spelling "Cat", and
    // the order stays valid without a sort.
    list[at].to = pair.to;
    return true;
  }
  list.push_back(pair);
  // Sorting must come first, since std::unique compares neighbours only. Positions obtained
  // earlier from FindWordPair may no longer hold afterwards.
  std::sort(list.begin(), list.end(),
            [](const DictRule& a, const DictRule& b) { return LessNoCase(a.from, b.from); });
  auto last = std::unique(list.begin(), list.end(),
                          [](const DictRule& a, const DictRule& b) { return EqualsNoCase(a.from, b.from); });
  list.erase(last, list.end());
  return true;
}
