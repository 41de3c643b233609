// Writers of small compound files and Word documents for tests, fixtures and
// the benchmark. They write what the format's readers expect (header, BAT
// with MBAT blocks when needed, SBAT and mini stream, a balanced directory
// tree), so the same documents can be handed to other readers for
// comparison.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace convgen {

// Where the parts of a built compound file lie (block indices).
struct CompoundLayout {
  uint32_t batStart = 0, batCount = 0;
  uint32_t mbatStart = 0, mbatCount = 0;
  uint32_t directoryStart = 0, directoryCount = 0;
  uint32_t sbatStart = 0, sbatCount = 0;
  uint32_t containerStart = 0, containerCount = 0;
  // Directory index of each added stream, in the order added.
  std::vector<uint32_t> entryIndex;
};

class CompoundFileBuilder {
 public:
  void AddStream(const std::string& name, std::string data) { streams_.push_back({name, std::move(data)}); }
  std::string Build(CompoundLayout* layout = nullptr) const;

 private:
  std::vector<std::pair<std::string, std::string>> streams_;
};

// Byte offset of big block `block` (512-byte blocks) and of directory entry
// `index` in a file built above.
uint64_t BlockOffset(uint32_t block);
uint64_t DirectoryEntryOffset(const CompoundLayout& layout, uint32_t index);

struct WordPiece {
  std::u16string text;
  bool eightBit = false;  // stored one byte a character, in code page 1252
};

// A Word 97 document: the story is the concatenation of the pieces; the
// first `ccpText` characters are the main text, and the text-box story
// starts right after it.
struct WordDocSpec {
  std::vector<WordPiece> pieces;
  uint32_t ccpText = 0;
  uint32_t ccpTxbx = 0;
  // Text boxes: character positions within the text-box story, n + 1 of them.
  std::vector<uint32_t> textBoxCps;
  // Property entries (type 1) before the piece table in the Clx.
  int propertyEntries = 0;
  uint16_t extraFlags = 0;  // e.g. 0x0100 encrypted
  bool oneTable = true;     // table stream "1Table" (else "0Table")
  bool withTableStream = true;
};

// Builds a WordDocument stream and its table stream.
void BuildWordStreams(const WordDocSpec& spec, std::string& wordDocument, std::string& table);
// The whole .doc file.
std::string BuildWordDocument(const WordDocSpec& spec);
// A document whose main text is `text` (paragraphs end with "\r"), in one
// 16-bit piece or one 8-bit piece.
std::string SimpleWordDocument(const std::u16string& text, bool eightBit = false);

}  // namespace convgen
