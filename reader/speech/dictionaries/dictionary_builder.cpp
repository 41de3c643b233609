#include "reader/speech/dictionaries/dictionary_builder.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"
#include "reader/speech/dictionaries/dictionary_files.h"
#include "reader/speech/dictionaries/wide_ctype.h"
#include "reader/speech/thread/speech_env.h"
#include "reader/speech/voices/language_manager.h"

namespace {

void ReadRules(const XmlConfigElement& parent, std::vector<DictRule>& rules) {
  for (XmlConfigElement r = parent.GetChild(0); r.IsValid(); r = r.GetNextSibling()) {
    DictRule rule;
    // A rule without a pattern would match the empty string everywhere;
    // one without a template has nothing to say.
    if (!r.GetString(u"rule", &rule.from) || !r.GetString(u"transform", &rule.to) || rule.from.empty())
      continue;
    rules.push_back(rule);
  }
}

}  // namespace

CDictionaryBuilder::CDictionaryBuilder(CLanguageManager* manager, CDictionarySet* set,
                                       std::vector<std::u16string>* abbreviations,
                                       std::vector<DictRule>* words)
    : manager_(manager), set_(set), abbreviations_(abbreviations), words_(words) {}

bool CDictionaryBuilder::IsExactMode() const {
  if (!manager_) return false;
  std::u16string mode;
  if (!manager_->DictionaryDocument().GetRoot().GetString(u"mode", &mode)) return false;
  return plat::EqualsNoCaseAscii(mode, u"exact");
}

bool CDictionaryBuilder::Build(int mode, XmlConfig* document) {
  if (!document && manager_) document = &manager_->DictionaryDocument();
  if (!document) return false;
  XmlConfigElement root = document->GetRoot();
  if (!root.IsValid() || (!set_ && !words_)) return false;

  if (abbreviations_ && (set_ || words_)) BuildWords(root);
  if (!set_) return true;

  std::vector<DictRule> rules;
  LoadPhrases(manager_ ? manager_->Environment().data : nullptr, &rules, nullptr);

  XmlConfigElement custom = root.GetElement(u"customRules", false);
  if (!custom.IsValid())
    root.AddChild(u"customRules");
  else
    ReadRules(custom, rules);

  CollectReadingRules(root, mode, rules);

  XmlConfigElement skip = root.GetElement(u"skipChars", false);
  const std::vector<SkipCharRow>& table = GetSpecialCharTable(manager_ ? &manager_->Environment() : nullptr);
  for (XmlConfigElement c = skip.GetChild(0); c.IsValid(); c = c.GetNextSibling()) {
    int check = 0;
    if (!c.GetInt(u"check", &check) || check < 1) continue;
    const std::u16string name = c.GetName();
    auto row = std::find_if(table.begin(), table.end(), [&](const SkipCharRow& r) { return name == r.key; });
    if (row == table.end()) continue;
    std::u16string escaped;
    EscapeRegexWord(row->characters, escaped, kRegexSpecials);
    rules.push_back({u"[" + escaped + u"]", u" "});
  }

  for (const DictRule& rule : rules) set_->AddRegexRule(rule);
  set_->RebuildRegexRules();
  return true;
}

void CDictionaryBuilder::BuildWords(XmlConfigElement& root) {
  // The lists of the last build are let go before the new ones are made.
  *abbreviations_ = std::vector<std::u16string>();
  if (words_) *words_ = std::vector<DictRule>();
  XmlConfigElement words = root.GetElement(u"words", false);
  const int count = words.GetChildCount();
  if (count == 0) {
    // No words: the set holds no replacement dictionary at all.
    if (set_) set_->DropReplacements();
    return;
  }
  std::vector<DictRule> list;
  list.reserve(size_t(count));
  // Read without making the list's nodes (the dictionary document keeps it
  // as text).
  words.ReadAttributePairs(u"from", u"to", [this, &list](std::u16string& from, std::u16string& to) {
    if (from.find(u'.') != std::u16string::npos) abbreviations_->push_back(from);
    for (char16_t& c : from) c = speech::LowerChar(c);
    list.push_back({std::move(from), std::move(to)});
  });
  // Shorter keys first, so no key is inserted after a longer one it
  // prefixes; of equal lengths document order stays (the first one wins).
  // The order is sorted, not the pairs: they are moved once, into place.
  std::vector<int> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::stable_sort(order.begin(), order.end(), [&list](int a, int b) {
    return list[size_t(a)].from.size() < list[size_t(b)].from.size();
  });
  // Without a caller's list the sorted one lives only while the automaton is
  // compiled from it.
  std::vector<DictRule> sorted;
  std::vector<DictRule>& target = words_ ? *words_ : sorted;
  target.reserve(list.size());
  for (int i : order) target.push_back(std::move(list[size_t(i)]));
  list = std::vector<DictRule>();
  // The automaton is compiled from the word list itself, not from a copy.
  if (set_) set_->RebuildReplacements(target);
}

void CDictionaryBuilder::CollectReadingRules(XmlConfigElement& root, int mode, std::vector<DictRule>& rules) {
  XmlConfigElement reading = root.GetElement(u"radozoRules", false);
  if (reading.GetChildCount() == 0 && manager_ && manager_->GetLanguageCode()) {
    const std::string file =
        plat::JoinPath(manager_->Environment().programDir,
                       "radozo_rules_" + plat::U16ToUtf8(manager_->GetLanguageCode()) + ".xml");
    XmlConfig shipped;
    XmlConfigElement shippedRoot;
    if (shipped.Load(plat::FromNativePath(file))) shippedRoot = shipped.GetRoot();
    // Only a file of the right form with rules in it is copied in: anything
    // else would be copied again on every build and never be read.
    if (shippedRoot.GetName() == u"radozoRules" && shippedRoot.GetChildCount() > 0) {
      if (reading.IsValid()) root.RemoveChild(u"radozoRules");
      root.AppendCopy(shippedRoot);
      reading = root.GetElement(u"radozoRules", false);
    }
  }
  if (reading.GetChildCount() == 0) return;
  if (mode == kModeWithReadingRules || (mode == kModeByDocument && !IsExactMode())) ReadRules(reading, rules);
}
