// The user's pronunciation dictionary files and what the editors do with
// their word lists: reading and writing the "words" element, finding and
// adding pairs, escaping a word for a regex, the table of special
// characters that can be skipped, and the phrase dictionaries of the data
// document.
#pragma once

#include <string>
#include <vector>

#include "reader/speech/dictionaries/dictionary.h"

class XmlConfig;
class XmlConfigElement;
struct SpeechEnvironment;

// One row of the special characters a user may have read as a blank.
struct SkipCharRow {
  const char16_t* key;         // element name under "skipChars"
  std::u16string display;      // language string `stringId`
  const char16_t* characters;  // the characters of the row
  int stringId;
};

// The 23 rows with their display texts in the interface language of `env`
// (empty texts without `env` or its language strings). Each language's table
// is made once and kept; any thread may ask and read it.
const std::vector<SkipCharRow>& GetSpecialCharTable(const SpeechEnvironment* env);

// The characters the builder escapes when it turns a word into a pattern.
inline constexpr const char16_t* kRegexSpecials = u"^.[]$()|*+?{}\\ ";

// Escapes each special of `word` with a backslash; a run of blanks becomes
// one "[[:space:]]+". A word without specials is copied. Returns true.
bool EscapeRegexWord(const std::u16string& word, std::u16string& out, const char16_t* specials);

struct PhraseEntry {
  int on = 0;
  std::u16string name;
};

// Reads "dict\phrases" of the data document: every phrase dictionary with a
// non-empty "name" goes to `phrases`, the rules of those with "on" = 1 to
// `rules` (either may be null). False when the document has no such element.
bool LoadPhrases(XmlConfig* data, std::vector<DictRule>* rules, std::vector<PhraseEntry>* phrases);

// Children of "words" with both "from" and "to", trimmed; empty words skipped.
void LoadWordList(std::vector<DictRule>& list, const XmlConfigElement& words);
// Replaces the children of "words" by one "word" element per pair.
void SaveWordList(const std::vector<DictRule>& list, const XmlConfigElement& words);
// The first pair whose word equals pair.from ignoring case: copies its
// replacement into pair.to and gives its position.
bool FindWordPair(const std::vector<DictRule>& list, DictRule& pair, size_t* found);
// Replaces an existing pair's replacement (with replaceExisting), or appends
// the pair, sorts by word ignoring case and drops words equal to their
// predecessor ignoring case. Returns true.
bool AddWordPair(std::vector<DictRule>& list, const DictRule& pair, bool replaceExisting);
