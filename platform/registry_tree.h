// The registry's in-memory tree and its text file format (internal to the
// registry; see registry.h for the public interface).
//
// A store file is UTF-8 text, one item a line:
//
//   TARN-REGISTRY 1 HKCU 5d1c0e2a9b7f4410      format, root, write stamp
//   [SOFTWARE\tarn\Lectavo]                     a key, by its full path
//   "language"=sz:"pl"                          values of the key above
//   "count"=dword:0000002a
//   "blob"=hex:01,ff
//   "paths"=expand_sz:"%HOME%\\docs"
//   "list"=multi_sz:"a","b"
//   END 6 8c2f41d0                              lines before, CRC-32 of their bytes
//
// Keys are listed parents first, every key (also an empty one) on its own
// line, the root as "[]" when it holds values. In key lines a "%" followed by
// four hex digits stands for a control character, a lone surrogate or "%"
// itself. Quoted texts use \\ \" \n \r \t and \uXXXX (other control
// characters, lone surrogates). The write stamp is random per save, so a
// reader can tell two saves apart even when the file system reuses an inode
// and the coarse modification time does not move. The END line makes a file
// cut short or altered detectable.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry.h"

namespace plat::regtree {

// The comparison form of a key or value name (simple upper-case mapping).
std::u16string Fold(std::u16string_view name);

struct Key {
  std::u16string name;                                     // as first written
  std::vector<RegNamedValue> values;                       // in first-written order
  std::unordered_map<std::u16string, size_t> valueIndex;   // folded name -> place in `values`
  std::map<std::u16string, std::unique_ptr<Key>> subkeys;  // by folded name

  RegNamedValue* FindValue(std::u16string_view valueName);
  // Sets or replaces; a replaced value keeps its name's first case and place.
  void SetValue(std::u16string_view valueName, const RegValue& value);
  // Appends a value whose name is not taken yet; false when it is.
  bool AddValue(RegNamedValue value);
  bool RemoveValue(std::u16string_view valueName);
  Key* Child(std::u16string_view childName);
  Key& ChildOrCreate(std::u16string_view childName);
};

// Splits a "\"-separated path. False for an empty component (a leading,
// trailing or doubled "\"); the empty path is the root (no parts).
bool SplitPath(std::u16string_view path, std::vector<std::u16string_view>& parts);

// The key at `parts` below `root`, or nullptr.
Key* Find(Key& root, const std::vector<std::u16string_view>& parts);

std::string Serialize(const Key& root, std::string_view rootName, uint64_t stamp);

// Parses a whole store file into `root` (which must be empty). On failure
// returns false with a short reason in `error` ("checksum mismatch", ...).
bool Parse(std::string_view text, std::string_view rootName, Key& root, uint64_t& stamp, std::string& error);

// Reads the write stamp from the header line alone (the start of a file).
bool ParseStamp(std::string_view start, std::string_view rootName, uint64_t& stamp);

uint32_t Crc32(std::string_view bytes);

}  // namespace plat::regtree
