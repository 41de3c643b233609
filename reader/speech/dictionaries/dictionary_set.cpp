#include "reader/speech/dictionaries/dictionary.h"

std::shared_ptr<const CDictionarySet::Snapshot> CDictionarySet::Current() const {
  std::lock_guard<std::mutex> hold(lock_);
  return current_;
}

void CDictionarySet::Publish(std::shared_ptr<const Snapshot> next) {
  std::shared_ptr<const Snapshot> previous;
  {
    std::lock_guard<std::mutex> hold(lock_);
    previous = std::move(current_);
    current_ = std::move(next);
  }
  // `previous` is released here, outside the lock; its dictionaries live on
  // for as long as an apply still holds that snapshot.
}

void CDictionarySet::RebuildReplacements() {
  RebuildReplacements(pendingReplacements_);
  pendingReplacements_ = std::vector<DictRule>();
}

void CDictionarySet::RebuildReplacements(const std::vector<DictRule>& rules) {
  auto dict = std::make_shared<CDictReplace>();
  dict->Build(rules);
  auto next = std::make_shared<Snapshot>(*Current());
  next->replacements = std::move(dict);
  Publish(std::move(next));
}

void CDictionarySet::RebuildRegexRules() {
  auto dict = std::make_shared<CDictRegex>();
  dict->Build(pendingRegexRules_);
  pendingRegexRules_.clear();
  auto next = std::make_shared<Snapshot>(*Current());
  next->regex = std::move(dict);
  Publish(std::move(next));
}

void CDictionarySet::DropReplacements() {
  auto next = std::make_shared<Snapshot>(*Current());
  next->replacements.reset();
  Publish(std::move(next));
}

std::unique_ptr<DictionaryOutput> ApplyDictionary(const CDictionarySet::Snapshot& snapshot,
                                                  const std::u16string& sentence) {
  auto out = std::make_unique<DictionaryOutput>();
  if (snapshot.regex && snapshot.replacements) {
    snapshot.regex->ApplyString(&out->firstPass, sentence);
    snapshot.replacements->ApplyString(&out->final, out->firstPass.text);
  } else if (snapshot.regex) {
    snapshot.regex->ApplyString(&out->final, sentence);
  } else if (snapshot.replacements) {
    snapshot.replacements->ApplyString(&out->final, sentence);
  } else {
    // No dictionary yet: the sentence is spoken as it stands.
    out->final.text = sentence;
  }
  return out;
}

std::unique_ptr<DictionaryOutput> ApplyDictionary(const CDictionarySet& set, const std::u16string& sentence) {
  // The snapshot is held to the end of the apply, whatever a rebuild does.
  std::shared_ptr<const CDictionarySet::Snapshot> snapshot = set.Current();
  return ApplyDictionary(*snapshot, sentence);
}
