// WordDocReader: the main text of a Word 97-and-later document (and the text
// boxes it anchors), read through the compound file: the FIB, the piece
// table in the table stream, then the characters, which a text pass turns
// into lines. RTF content goes to RtfReader; older Word formats are refused.
// A Word document whose text needs a key (encrypted, obfuscated) or that has
// no piece table to find its text by is refused as one that cannot be read.
// A file that is none of these is told apart by what it could still be:
// text saved with a .doc name is left to the host, which offers to open it as
// text; another compound file, one cut short, or bytes that are no text are
// refused as a document that cannot be read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "converters/common/document_reader.h"
#include "converters/doc/compound_storage.h"

namespace conv {

// What a file named .doc holds. Unknown is what may be text (or is empty):
// refused as unsupported (-1), which the host offers to open as text.
// OtherCompound is a compound file without a readable "WordDocument" stream
// (a workbook, a document cut short within its header or its tables);
// Binary is bytes that are neither a known kind nor text. Both are refused as
// documents that cannot be read (kDocNotReadable), as the OpenDocument
// reader refuses a file that is no zip archive, so that nobody is offered
// their bytes as text.
enum class DocFileKind {
  Unknown = 0,
  WordBinary = 1,
  Rtf = 2,
  Write = 3,
  Word2 = 4,
  OtherCompound = 5,
  Binary = 6
};

// The reader's answer for OtherCompound and Binary files, and for a Word
// document it cannot read (encrypted, obfuscated, no piece table); the frame
// reports it as CONV_ERR_READ.
constexpr int kDocNotReadable = READER_ERR_READ;
// The first bytes of the compound signature that, with nothing after them,
// are a compound file cut short rather than text.
constexpr size_t kCompoundPrefixBytes = 4;

// FIB flags that make the text unreadable without a key.
constexpr uint16_t kFibEncrypted = 0x0100;
constexpr uint16_t kFibObfuscated = 0x8000;
constexpr uint16_t kFibWhichTable = 0x0200;
constexpr size_t kFibSize = 898;
// Longest line written at once; longer paragraphs are written in parts.
constexpr size_t kLineUnits = 16383;
// Code page of the text of 8-bit pieces.
constexpr int kCompressedCodePage = 1252;

struct Piece {
  uint16_t flags = 0;
  uint64_t start = 0;  // byte offset in "WordDocument"
  uint16_t prm = 0;
  bool unicode = false;
  uint32_t length = 0;   // characters
  uint64_t firstCp = 0;  // character position of its first character
};

struct TextBoxRange {
  uint32_t start = 0, end = 0;  // within the text-box story
  bool written = false;
};

struct FibInfo {
  uint16_t flags = 0;
  uint32_t ccpText = 0, ccpFtn = 0, ccpHdr = 0, ccpMcr = 0, ccpAtn = 0, ccpEdn = 0, ccpTxbx = 0;
  uint32_t fcClx = 0, lcbClx = 0;
  uint32_t fcPlcftxbxTxt = 0, lcbPlcftxbxTxt = 0;
  uint64_t textBoxStoryStart = 0;
  std::vector<Piece> pieces;
  std::vector<TextBoxRange> textBoxes;

  void parse(const uint8_t* fib);
};

class WordDocReader : public DocumentReader {
 public:
  explicit WordDocReader(ByteInput& input);
  int convert(Utf16Output& out) override;
  DocFileKind kind() const { return kind_; }
  const FibInfo& fib() const { return fib_; }

 private:
  DocFileKind detectKind();
  bool sampleLooksLikeText();
  bool openStreams();
  int convertWord(Utf16Output& out);
  int readPieceTable();
  void readTextBoxes(CompoundStream& table);
  int seekToCp(uint64_t cp);
  int nextChar();
  uint64_t textPass(Utf16Output& out, uint64_t limit);
  int writeNextTextBox(Utf16Output& out);
  void writeLine(Utf16Output& out, const char16_t* line, size_t length);
  bool loadChunk();

  ByteInput& input_;
  bool readError_ = false, writeError_ = false;
  std::unique_ptr<CompoundStorage> storage_;
  CompoundStream wordDocument_, table0_, table1_;
  FibInfo fib_;
  DocFileKind kind_ = DocFileKind::Unknown;

  // Characters of the current piece, read a chunk at a time.
  size_t pieceIndex_ = 0;
  uint32_t posInPiece_ = 0;
  size_t chunkPiece_ = SIZE_MAX;
  uint32_t chunkStart_ = 0, chunkLength_ = 0;
  char16_t chunk_[256];
  const std::u16string* compressedTable_ = nullptr;
  // A text box's own drawn-object marks write no further boxes.
  bool inTextBox_ = false;
};

}  // namespace conv
