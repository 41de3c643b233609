#include <algorithm>
#include <climits>
#include <cstdint>

#include "reader/speech/dictionaries/dictionary.h"
#include "reader/speech/dictionaries/wide_ctype.h"

namespace {

// The automaton's steps on this thread (CDictReplace::Steps).
thread_local uint64_t g_dictSteps = 0;

bool IsWordEdge(char16_t c) { return speech::IsSpaceChar(c) || speech::IsPunctChar(c); }

// Two keys in the order of their UTF-16LE bytes: the low byte of a unit
// before its high byte.
bool LessInBytes(const std::u16string& a, const std::u16string& b) {
  const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (y == b.end()) return false;
  if (x == a.end()) return true;
  return (*x & 0xFF) != (*y & 0xFF) ? (*x & 0xFF) < (*y & 0xFF) : *x < *y;
}

// The non-empty keys in the order of their bytes, equal keys in rule order,
// their bytes laid end to end: the keys below one node of the trie are then
// one run of them, and the runs of its children follow each other in the
// order of their bytes.
struct SortedKeys {
  std::vector<int> rule;     // the rule of each key
  std::vector<size_t> from;  // where each key's bytes begin, and where the last ends
  std::string bytes;

  explicit SortedKeys(const std::vector<DictRule>& rules) {
    // The first 16 bytes of each key as two numbers that compare as the
    // bytes do sort most keys without reading their texts again.
    struct Item {
      uint64_t head[2];
      int rule;
    };
    std::vector<Item> items;
    items.reserve(rules.size());
    size_t total = 0;
    for (int i = 0; i < int(rules.size()); ++i) {
      const std::u16string& key = rules[i].from;
      if (key.empty()) continue;
      Item item{{0, 0}, i};
      for (size_t c = 0; c < 8; ++c) {
        const uint64_t unit = c < key.size() ? key[c] : 0;
        item.head[c / 4] |= ((unit & 0xFF) << 8 | unit >> 8) << (48 - 16 * (c % 4));
      }
      items.push_back(item);
      total += 2 * key.size();
    }
    std::sort(items.begin(), items.end(), [&rules](const Item& a, const Item& b) {
      ++g_dictSteps;
      if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
      if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
      if (LessInBytes(rules[a.rule].from, rules[b.rule].from)) return true;
      return !LessInBytes(rules[b.rule].from, rules[a.rule].from) && a.rule < b.rule;
    });
    rule.reserve(items.size());
    from.reserve(items.size() + 1);
    bytes.resize(total);
    size_t at = 0;
    for (const Item& item : items) {
      rule.push_back(item.rule);
      from.push_back(at);
      for (char16_t c : rules[item.rule].from) {
        bytes[at++] = char(c & 0xFF);
        bytes[at++] = char(c >> 8);
      }
    }
    from.push_back(at);
  }
  int Count() const { return int(rule.size()); }
  size_t Length(int k) const { return from[k + 1] - from[k]; }
  unsigned char Byte(int k, size_t i) const { return (unsigned char)bytes[from[k] + i]; }
  // The nodes of the trie: every key adds those of the bytes it does not
  // share with the key before it.
  size_t NodeCount() const {
    size_t count = 1;
    for (int k = 0; k < Count(); ++k) {
      size_t shared = 0;
      if (k > 0)
        while (shared < Length(k) && shared < Length(k - 1) && Byte(k, shared) == Byte(k - 1, shared))
          ++shared;
      count += Length(k) - shared;
    }
    return count;
  }
};

}  // namespace

// The trie that inserting the keys in rule order makes, whose nodes are the
// keys' prefixes, laid out level by level from the sorted keys.
void CDictReplace::BuildTrie(const std::vector<DictRule>& rules) {
  const SortedKeys keys(rules);
  if (keys.Count() == 0) return;
  const size_t count = keys.NodeCount();
  nodes_.reserve(count + 1);
  labels_.reserve(count);
  hasOutput_.reserve(count);

  struct Run {
    int begin, end;  // the keys below one node
  };
  std::vector<Run> level = {{0, keys.Count()}}, next;
  nodes_.emplace_back();
  labels_.push_back(0);
  hasOutput_.push_back(false);
  int node = 0;
  for (size_t depth = 0; !level.empty(); ++depth) {
    next.clear();
    for (const Run& run : level) {
      nodes_[node].firstChild = int(nodes_.size());
      // Inserted in rule order, a key whose whole path is already there is
      // ignored: the first of the keys that end here keeps the node unless a
      // key before it in rule order runs through the node.
      int lowest = INT_MAX;
      for (int k = run.begin; k < run.end; ++k) lowest = std::min(lowest, keys.rule[k]);
      g_dictSteps += uint64_t(run.end - run.begin);
      if (keys.Length(run.begin) == depth && keys.rule[run.begin] == lowest) {
        hasOutput_[node] = true;
        outputs_.emplace_back(node, lowest);
      }
      ++node;
      int k = run.begin;
      while (k < run.end && keys.Length(k) == depth) ++k;
      while (k < run.end) {
        const unsigned char b = keys.Byte(k, depth);
        int e = k + 1;
        while (e < run.end && keys.Byte(e, depth) == b) ++e;
        nodes_.emplace_back();
        labels_.push_back(b);
        hasOutput_.push_back(false);
        next.push_back({k, e});
        k = e;
      }
    }
    level.swap(next);
  }
  nodes_.push_back({int(nodes_.size()), 0});
}

int CDictReplace::Output(int node) const {
  const auto p = std::lower_bound(outputs_.begin(), outputs_.end(), std::make_pair(node, -1));
  return p->second;
}

inline int CDictReplace::Child(int node, unsigned char b) const {
  if (node == 0) return rootChild_[b];
  const unsigned char* first = labels_.data() + nodes_[node].firstChild;
  const unsigned char* last = labels_.data() + nodes_[node + 1].firstChild;
  // Most nodes have one child or none (the high byte of a Latin letter);
  // the labels of a node's children are in order.
  if (last - first <= 8) {
    for (const unsigned char* p = first; p < last && *p <= b; ++p)
      if (*p == b) return int(p - labels_.data());
    return -1;
  }
  const unsigned char* p = std::lower_bound(first, last, b);
  return p != last && *p == b ? int(p - labels_.data()) : -1;
}

// Failure links breadth first, in node order: the failure of the child by
// byte b is the b-child of the first node on its parent's failure chain that
// has one, the root having one for every byte.
void CDictReplace::LinkFailures() {
  std::fill(std::begin(rootChild_), std::end(rootChild_), 0);
  if (nodes_.empty()) return;
  for (int c = nodes_[0].firstChild; c < nodes_[1].firstChild; ++c) rootChild_[labels_[c]] = c;
  const int count = NodeCount();
  for (int parent = 1; parent < count; ++parent) {
    for (int c = nodes_[parent].firstChild; c < nodes_[parent + 1].firstChild; ++c) {
      int f = nodes_[parent].failure;
      int target;
      for (;; f = nodes_[f].failure) {
        ++g_dictSteps;
        if ((target = Child(f, labels_[c])) >= 0) break;
      }
      nodes_[c].failure = target;
    }
  }
}

uint64_t CDictReplace::Steps() { return g_dictSteps; }

int CDictReplace::Build(const std::vector<DictRule>& rules) {
  // What was built before is released, not only emptied.
  nodes_ = std::vector<MatchNode>();
  labels_ = std::vector<unsigned char>();
  hasOutput_ = std::vector<bool>();
  outputs_ = std::vector<std::pair<int, int>>();
  entries_ = std::vector<ReplacementEntry>();
  replacements_ = std::u16string();
  size_t total = 0;
  for (const DictRule& rule : rules) total += rule.to.size();
  entries_.reserve(rules.size());
  replacements_.reserve(total);
  for (const DictRule& rule : rules) {
    entries_.push_back({replacements_.size(), int(rule.to.size()), int(2 * rule.from.size())});
    replacements_ += rule.to;
  }
  BuildTrie(rules);
  LinkFailures();
  return int(rules.size());
}

MappedText* CDictReplace::Apply(MappedText* out, const char16_t* text) const {
  out->Clear();
  const std::u16string input(text ? text : u"");
  if (nodes_.empty()) {
    out->text = input;
    return out;
  }
  std::u16string lower(input);
  for (char16_t& c : lower) c = speech::LowerChar(c);

  const int n = int(input.size());
  const int byteCount = 2 * n;
  int copied = 0;
  int state = 0;
  for (int i = 0; i < byteCount; ++i) {
    const unsigned char b = (i & 1) ? (lower[i / 2] >> 8) : (lower[i / 2] & 0xFF);
    int next;
    for (;; state = nodes_[state].failure) {
      ++g_dictSteps;
      if ((next = Child(state, b)) >= 0) break;
    }
    state = next;
    // Only the node reached is tested, not keys that are suffixes of the
    // path: the key whose end comes first wins.
    if (!hasOutput_[state]) continue;
    const int end = i;             // byte index of the match's last byte
    if ((end & 1) == 0) continue;  // ends inside a character
    const ReplacementEntry& e = entries_[Output(state)];
    const int start = (end - e.fromBytes + 1) / 2;
    const int after = (end + 1) / 2;
    if (start > 0 && !IsWordEdge(input[start - 1])) continue;
    if (after < n && !IsWordEdge(input[after])) continue;
    // Also refuse a match that starts inside text already replaced.
    if (start < copied) continue;
    out->text.append(input, copied, start - copied);
    out->RecordEdit(e.toLength, after - start);
    out->text.append(replacements_, e.toBegin, size_t(e.toLength));
    copied = after;
    state = 0;
  }
  out->text.append(input, copied, std::u16string::npos);
  return out;
}
