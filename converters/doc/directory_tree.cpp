/*
 * Turns raw directory bytes into a vector of entries and answers lookups by index or by path.
 * load() fills the vector, children() flattens one parent's sibling tree into a list of indices,
 * and find() calls it for one path component after another, starting at entry 0. Links are stored
 * as read and checked against the vector's size only when followed. Pointers handed out by entry()
 * and find() last until the next load() or reset().
 */
#include "converters/doc/directory_tree.h"

#include <algorithm>

#include "converters/doc/compound_header.h"

namespace conv {

void DirectoryTree::reset() {
  entries_.clear();
  DirectoryEntry root;
  root.valid = true;
  root.name = "Root Entry";
  root.is_dir = true;
  entries_.push_back(root);
}

void DirectoryTree::load(const uint8_t* bytes, size_t length) {
  entries_.clear();
  // A trailing partial entry is ignored: 300 bytes give 2 entries. Null gives none, not even a
  // root.
  size_t count = bytes ? length / kDirectoryEntrySize : 0;
  entries_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes + i * kDirectoryEntrySize;
    DirectoryEntry& d = entries_[i];
    uint16_t nameLength = ReadLe16(e + 0x40);
    size_t n = std::min<size_t>(nameLength, 64);
    for (size_t off = 0; off < n && e[off] != 0; off += 2) d.name.push_back(static_cast<char>(e[off]));
    // Names such as "\x05SummaryInformation" are held without their control
    // character.
    if (e[0] < 0x20 && !d.name.empty()) d.name.erase(0, 1);
    uint8_t type = e[0x42];
    d.valid = (type == 1 || type == 2 || type == 5) && nameLength != 0;
    d.is_dir = type != 2;
    d.left_sibling = ReadLe32(e + 0x44);
    d.right_sibling = ReadLe32(e + 0x48);
    d.child = ReadLe32(e + 0x4C);
    d.start_block = ReadLe32(e + 0x74);
    d.stream_size = ReadLe32(e + 0x78);
  }
}

const DirectoryEntry* DirectoryTree::entry(size_t index) const {
  return index < entries_.size() ? &entries_[index] : nullptr;
}

std::vector<uint32_t> DirectoryTree::children(size_t index) const {
  std::vector<uint32_t> result;
  const DirectoryEntry* parent = entry(index);
  if (!parent || !parent->valid || parent->child >= entries_.size()) return result;
  // Iterative pre-order walk (entry, left subtree, right subtree); a hostile
  // directory cannot make it recurse.
  std::vector<bool> listed(entries_.size(), false);
  std::vector<uint32_t> pending{parent->child};
  while (!pending.empty()) {
    uint32_t i = pending.back();
    pending.pop_back();
    if (i >= entries_.size() || listed[i] || !entries_[i].valid) continue;
    listed[i] = true;
    result.push_back(i);
    // The right link is pushed first, so the stack yields the whole left subtree before it.
    uint32_t l = entries_[i].left_sibling, r = entries_[i].right_sibling;
    // A link of 0 means none: entry 0 is the root and never a sibling.
    if (r > 0 && r < entries_.size() && !listed[r]) pending.push_back(r);
    if (l > 0 && l < entries_.size() && !listed[l]) pending.push_back(l);
  }
  return result;
}

const DirectoryEntry* DirectoryTree::find(std::string_view path) const {
  if (path.empty()) return nullptr;
  if (path == "/") return entry(0);
  if (path.front() == '/') path.remove_prefix(1);
  size_t current = 0;
  while (!path.empty()) {
    size_t cut = path.find('/');
    std::string_view component = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
    // 0 can mean no match because the root is never accepted as a component. Among equal names the
    // last one listed wins, and an empty component, as in "a//b", matches nothing.
    size_t match = 0;
    for (uint32_t c : children(current)) {
      const DirectoryEntry& e = entries_[c];
      if (e.valid && e.name.size() > 1 && e.name == component) match = c;
    }
    if (match == 0) return nullptr;
    current = match;
  }
  return entry(current);
}

}  // namespace conv
