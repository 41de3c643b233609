#include <algorithm>
#include <queue>

#include "reader/speech/dictionaries/dictionary.h"
#include "reader/speech/dictionaries/wide_ctype.h"

namespace {

std::string Utf16LeBytes(const std::u16string& s) {
  std::string bytes;
  bytes.reserve(s.size() * 2);
  for (char16_t c : s) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return bytes;
}

bool IsWordEdge(char16_t c) { return speech::IsSpaceChar(c) || speech::IsPunctChar(c); }

}  // namespace

int CDictReplace::NewNode(int depth) {
  MatchNode node;
  node.depth = depth;
  std::fill(std::begin(node.child), std::end(node.child), -1);
  nodes_.push_back(node);
  return int(nodes_.size()) - 1;
}

void CDictReplace::Insert(int entry) {
  const std::string& key = entries_[entry].from;
  if (key.empty()) return;
  if (nodes_.empty()) NewNode(0);
  int node = 0;
  bool created = false;
  for (unsigned char b : key) {
    int next = nodes_[node].child[b];
    if (next < 0) {
      next = NewNode(nodes_[node].depth + 1);
      nodes_[node].child[b] = next;
      created = true;
    }
    node = next;
  }
  // A key that already exists as a path is ignored: the first of two equal
  // keys wins. The builder inserts shorter keys first, so no key is a prefix
  // of one inserted before it.
  if (created) nodes_[node].output = entry;
}

void CDictReplace::LinkFailures() {
  if (nodes_.empty()) return;
  std::queue<int> queue;
  MatchNode& root = nodes_[0];
  for (int b = 0; b < 256; ++b) {
    if (root.child[b] < 0) {
      root.child[b] = 0;
    } else {
      nodes_[root.child[b]].failure = 0;
      queue.push(root.child[b]);
    }
  }
  while (!queue.empty()) {
    const int parent = queue.front();
    queue.pop();
    for (int b = 0; b < 256; ++b) {
      const int c = nodes_[parent].child[b];
      if (c < 0) continue;
      queue.push(c);
      int f = nodes_[parent].failure;
      while (nodes_[f].child[b] < 0) f = nodes_[f].failure;
      nodes_[c].failure = nodes_[f].child[b];
    }
  }
}

int CDictReplace::Build(const std::vector<DictRule>& rules) {
  nodes_.clear();
  entries_.clear();
  entries_.reserve(rules.size());
  for (const DictRule& rule : rules) entries_.push_back({Utf16LeBytes(rule.from), rule.to});
  for (int i = 0; i < int(entries_.size()); ++i) Insert(i);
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
    while (nodes_[state].child[b] < 0) state = nodes_[state].failure;
    state = nodes_[state].child[b];
    // Only the node reached is tested, not keys that are suffixes of the
    // path: the key whose end comes first wins.
    const int entry = nodes_[state].output;
    if (entry < 0) continue;
    const int end = i;             // byte index of the match's last byte
    if ((end & 1) == 0) continue;  // ends inside a character
    const ReplacementEntry& e = entries_[entry];
    const int start = (end - int(e.from.size()) + 1) / 2;
    const int after = (end + 1) / 2;
    if (start > 0 && !IsWordEdge(input[start - 1])) continue;
    if (after < n && !IsWordEdge(input[after])) continue;
    // Also refuse a match that starts inside text already replaced.
    if (start < copied) continue;
    out->text.append(input, copied, start - copied);
    out->RecordEdit(int(e.to.size()), after - start);
    out->text += e.to;
    copied = after;
    state = 0;
  }
  out->text.append(input, copied, std::u16string::npos);
  return out;
}
