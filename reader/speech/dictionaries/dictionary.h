// Replacement dictionaries: a list of regex rules and a list of whole-word
// replacements that rewrite a sentence before it reaches a voice. Every
// rewrite is recorded, so that a position in the rewritten text (the word a
// voice reports) maps back to the user's own text.
//
// Characters are UTF-16 code units; positions and lengths count them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct DictRule {
  std::u16string from;  // a word, or a pattern
  std::u16string to;    // its replacement, or a template with \0 .. \9
  bool operator==(const DictRule&) const = default;
};

// One rewrite of one pass: the replacement starts at `position` of the pass's
// output and is `length` long; `delta` = matched length - `length`.
struct EditRecord {
  int position = 0;
  int length = 0;
  int delta = 0;
  bool operator==(const EditRecord&) const = default;
};

// The output of one pass with that pass's edits, newest (rightmost) first.
class MappedText {
 public:
  std::u16string text;

  void Clear();
  // Called with the output built up to a match, before the replacement is
  // appended.
  void RecordEdit(int replacementLength, int matchLength) {
    AddEdit({int(text.size()), replacementLength, matchLength - replacementLength});
  }
  // Records an edit whose position is given (a pass that builds its output
  // elsewhere than in `text`).
  void AddEdit(const EditRecord& edit);
  // The position in this pass's input for a position in its output. The
  // reader asks this for every spoken word: it costs a binary search per run
  // of edits (a pass, or one regex rule), not a walk over every edit.
  int MapBack(int position) const;
  // The edits MapBack has looked at on this thread so far: its work, a few
  // for each run of edits.
  static uint64_t MapSteps();
  // The edits, newest first.
  const std::deque<EditRecord>& Edits() const { return edits_; }
  std::u16string CopyText() const { return text; }

 private:
  // Edit `i` counted from the oldest.
  const EditRecord& Oldest(int i) const { return edits_[edits_.size() - 1 - size_t(i)]; }
  int MapRun(int position, int begin, int end) const;

  std::deque<EditRecord> edits_;
  // The edits fall into runs in which each lies right of the one before (the
  // edits of one pass, or of one regex rule): where each run begins (counted
  // from the oldest edit), and for every edit the sum of the deltas of its
  // run up to and including it.
  std::vector<int> runStarts_;
  std::vector<int> deltaSums_;
};

struct DictionaryOutput {
  MappedText final;      // after all passes, with the last pass's edits
  MappedText firstPass;  // the regex pass when both ran; empty otherwise
  // A position in final.text to one in the sentence given to ApplyDictionary.
  int MapOffset(int position) const { return firstPass.MapBack(final.MapBack(position)); }
};

class CDictionary {
 public:
  virtual ~CDictionary() = default;
  // Discards what was compiled before and compiles `rules` in order.
  virtual int Build(const std::vector<DictRule>& rules) = 0;
  MappedText* ApplyString(MappedText* out, const std::u16string& text) const {
    return Apply(out, text.c_str());
  }
  // Clears `out`, rewrites the zero-terminated `text` into it, returns out.
  // Applying never changes the dictionary, so one compiled dictionary may be
  // applied on several threads at once.
  virtual MappedText* Apply(MappedText* out, const char16_t* text) const = 0;
};

// Regex rules over PCRE2 in UTF-8 mode. Each rule sees the text produced by
// the rules before it; all matches of one rule are found in the text as it
// stood before that rule.
class CDictRegex : public CDictionary {
 public:
  CDictRegex() = default;
  ~CDictRegex() override;
  CDictRegex(const CDictRegex&) = delete;
  CDictRegex& operator=(const CDictRegex&) = delete;

  // A pattern that does not compile stays in the list but is never applied.
  // Returns 0.
  int Build(const std::vector<DictRule>& rules) override;
  MappedText* Apply(MappedText* out, const char16_t* text) const override;

  int GetCount() const { return int(entries_.size()); }
  bool IsUsable(int i) const { return i >= 0 && i < GetCount() && entries_[i].code; }

 private:
  struct RegexRuleEntry {
    void* code = nullptr;  // pcre2_code_8*, released with pcre2_code_free_8
    std::u16string pattern;
    std::u16string replacement;
  };
  void Free();

  std::vector<RegexRuleEntry> entries_;
  // A rule left out for making a sentence too long is logged once.
  mutable std::atomic<bool> warnedTooLong_{false};
};

// Whole-word replacements found in one left-to-right pass by a byte automaton
// over the text's UTF-16LE bytes. Keys are matched against the lower-cased
// text, so keys stored in lower case match in any case; replacements are
// inserted exactly as written.
class CDictReplace : public CDictionary {
 public:
  // Returns the number of rules given. Of two equal keys the first wins; an
  // empty key is ignored.
  int Build(const std::vector<DictRule>& rules) override;
  MappedText* Apply(MappedText* out, const char16_t* text) const override;

  int NodeCount() const { return nodes_.empty() ? 0 : int(nodes_.size()) - 1; }
  // The automaton's steps on this thread so far: keys compared as they are
  // sorted, keys gone through at each depth of the trie, links tried as the
  // failure links are made and as a text is matched. Its work, which grows
  // with the keys' bytes and the text's.
  static uint64_t Steps();

 private:
  // A rule as the automaton keeps it: the length of its key in bytes (the
  // automaton holds the key's bytes) and where its replacement lies in
  // replacements_.
  struct ReplacementEntry {
    size_t toBegin;
    int toLength;
    int fromBytes;
  };
  // The nodes are numbered breadth first, and the children of a node in the
  // order of their bytes. The children of node i are then the nodes from
  // nodes_[i].firstChild up to nodes_[i + 1].firstChild, and a child link
  // costs one byte, the label of the node it leads to, instead of a table of
  // 256 links in every node (a gigabyte for a large word list).
  struct MatchNode {
    int firstChild = 0;
    int failure = 0;  // node index
  };
  void BuildTrie(const std::vector<DictRule>& rules);
  void LinkFailures();
  // The node that `b` leads to from `node`, or -1. The root has a link for
  // every byte: an absent one leads back to the root.
  int Child(int node, unsigned char b) const;
  // The entry whose key ends at a node of hasOutput_.
  int Output(int node) const;

  std::vector<ReplacementEntry> entries_;
  std::u16string replacements_;  // the replacements end to end
  // The nodes, the root first, and one more whose firstChild ends the
  // children of the last; empty when no key was inserted.
  std::vector<MatchNode> nodes_;
  std::vector<unsigned char> labels_;  // the byte that leads to each node
  int rootChild_[256] = {};
  // Few nodes end a key: which ones, and {node, entry} in node order.
  std::vector<bool> hasOutput_;
  std::vector<std::pair<int, int>> outputs_;
};

// The pair of compiled dictionaries and the rule lists they are rebuilt from.
//
// The speaking thread applies the set while the main thread rebuilds it, so
// the compiled pair is an immutable snapshot behind a shared pointer: an
// apply takes the snapshot and keeps it alive to its end; a rebuild compiles
// a new dictionary and swaps in a new snapshot. Nothing frees a dictionary
// that an apply is still using. The pending lists belong to the thread that
// rebuilds.
class CDictionarySet {
 public:
  struct Snapshot {
    std::shared_ptr<const CDictRegex> regex;
    std::shared_ptr<const CDictReplace> replacements;
  };

  void AddReplacement(const DictRule& rule) { pendingReplacements_.push_back(rule); }
  void AddRegexRule(const DictRule& rule) { pendingRegexRules_.push_back(rule); }
  // Compile the pending list into a new dictionary, publish it and empty the list.
  void RebuildReplacements();
  void RebuildRegexRules();
  // Compiles `rules` instead of the pending list (which stays as it is).
  void RebuildReplacements(const std::vector<DictRule>& rules);
  // Publishes a snapshot without a replacement dictionary.
  void DropReplacements();

  std::shared_ptr<const Snapshot> Current() const;

  const std::vector<DictRule>& PendingReplacements() const { return pendingReplacements_; }
  const std::vector<DictRule>& PendingRegexRules() const { return pendingRegexRules_; }

 private:
  void Publish(std::shared_ptr<const Snapshot> next);

  mutable std::mutex lock_;  // guards only the exchange of the pointer
  std::shared_ptr<const Snapshot> current_ = std::make_shared<Snapshot>();
  std::vector<DictRule> pendingReplacements_;
  std::vector<DictRule> pendingRegexRules_;
};

// Runs the regex pass and then the replacement pass over one sentence. With
// only one dictionary, final holds its output and firstPass stays empty.
std::unique_ptr<DictionaryOutput> ApplyDictionary(const CDictionarySet& set, const std::u16string& sentence);
std::unique_ptr<DictionaryOutput> ApplyDictionary(const CDictionarySet::Snapshot& snapshot,
                                                  const std::u16string& sentence);
