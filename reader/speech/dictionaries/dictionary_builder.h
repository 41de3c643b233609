// Fills a dictionary set from a user's dictionary document: its words go to
// the replacement dictionary; the phrase dictionaries that are on, the
// user's own rules, the reading rules of the language (unless left out) and
// the skipped special characters go to the regex dictionary, in that order.
#pragma once

#include <string>
#include <vector>

#include "reader/speech/dictionaries/dictionary.h"

class CLanguageManager;
class XmlConfig;

// Modes of Build: take the reading rules unless the user's dictionary is in
// "exact" mode, always, or never.
enum DictionaryMode { kModeByDocument = -1, kModeWithReadingRules = 0, kModeWithoutReadingRules = 1 };

class CDictionaryBuilder {
 public:
  // `manager` stands for the application: its dictionary document is used
  // when Build gets none, its "mode" decides mode -1, and its current
  // language names the reading-rule file. Any of the three outputs may be
  // null; the words are read when the abbreviations are given, and kept in
  // `words` (sorted as the automaton takes them) only when it is given too:
  // without it the list goes once the automaton is built.
  CDictionaryBuilder(CLanguageManager* manager, CDictionarySet* set,
                     std::vector<std::u16string>* abbreviations, std::vector<DictRule>* words);

  // Rebuilds from the root of `document` (the manager's when null). False,
  // with the set unchanged, when there is no root or nothing to fill.
  bool Build(int mode, XmlConfig* document);
  // The manager's dictionary is in "exact" mode (case ignored).
  bool IsExactMode() const;

 private:
  void BuildWords(class XmlConfigElement& root);
  void CollectReadingRules(XmlConfigElement& root, int mode, std::vector<DictRule>& rules);

  CLanguageManager* manager_;
  CDictionarySet* set_;
  std::vector<std::u16string>* abbreviations_;
  std::vector<DictRule>* words_;
};
