// The compound file's directory: 128-byte entries naming storages and
// streams, linked into sibling trees under their parents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace conv {

constexpr size_t kDirectoryEntrySize = 128;

struct DirectoryEntry {
  bool valid = false;  // type 1, 2 or 5 and a name length other than 0
  std::string name;    // low bytes of the UTF-16 name
  bool is_dir = true;  // everything but a stream
  uint32_t stream_size = 0;
  uint32_t start_block = 0xFFFFFFFF;
  uint32_t left_sibling = 0xFFFFFFFF;
  uint32_t right_sibling = 0xFFFFFFFF;
  uint32_t child = 0xFFFFFFFF;
};

class DirectoryTree {
 public:
  DirectoryTree() { reset(); }
  // One root entry, "Root Entry", without children.
  void reset();
  // Decodes length / 128 entries, replacing all entries.
  void load(const uint8_t* bytes, size_t length);
  size_t size() const { return entries_.size(); }
  const DirectoryEntry* entry(size_t index) const;
  // The entries of the child tree of `index`: each entry, then what its left
  // sibling reaches, then what its right sibling reaches. Every index is
  // listed once, so looping links end; an invalid entry ends its branch.
  std::vector<uint32_t> children(size_t index) const;
  // A "/"-separated path from the root; names compare exactly.
  const DirectoryEntry* find(std::string_view path) const;

 private:
  std::vector<DirectoryEntry> entries_;
};

}  // namespace conv
