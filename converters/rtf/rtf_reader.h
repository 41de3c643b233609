// RtfReader: the plain text of a Rich Text Format document's body, with
// paragraph marks as line feeds. A small table-driven tokenizer: a stack of
// group states, a destination that decides whether text is written, a keyword
// table, and text bytes converted from the current code page to UTF-16.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "converters/common/code_page_decoder.h"
#include "converters/common/document_reader.h"

namespace conv {

// Reader codes of this reader (below the shared -2 and -3).
constexpr int RTF_ERR_STACK_UNDERFLOW = -11;  // "}" with no open group
constexpr int RTF_ERR_STACK_OVERFLOW = -12;   // groups nested deeper than kRtfMaxDepth
constexpr int RTF_ERR_UNMATCHED_BRACE = -13;  // groups still open at the end
constexpr int RTF_ERR_INVALID_HEX = -14;      // not a hexadecimal digit after \'
constexpr int RTF_ERR_BAD_TABLE = -15;        // keyword table row of an unknown kind
constexpr int RTF_ERR_END_OF_FILE = -17;      // input ends inside a keyword
constexpr int RTF_ERR_FINISHED = -18;         // parse called again after it finished
constexpr int RTF_ERR_NOT_RTF = -19;          // the input does not begin with "{\rtf1"

// Deeper nesting than any writer produces; bounds the memory a hostile
// document can make the group stack take.
constexpr int kRtfMaxDepth = 4096;

enum class RtfDestination : uint8_t { Normal, FontTable, Skip };
enum class RtfKeywordKind : uint8_t { Char, Unicode, Destination, Property, Special };

struct RtfKeyword {
  std::string_view name;
  int defaultValue;
  bool useDefault;
  RtfKeywordKind kind;
  int index;
};

// The keyword table, exposed for tests.
const std::vector<RtfKeyword>& RtfKeywordTable();

class RtfReader : public DocumentReader {
 public:
  explicit RtfReader(ByteInput& input) : input_(input) {}
  int convert(Utf16Output& out) override;
  int parse(Utf16Output& out);

 private:
  // Values saved on "{" and restored on "}".
  struct GroupState {
    int codePageSlot;  // current code page; in the font table, the font being defined
    RtfDestination destination;
    int unicodeSkip;  // \ucN: fallback characters after \u
  };

  int pushGroup();
  int popGroup();
  int parseKeyword(Utf16Output& out);
  int translateKeyword(Utf16Output& out, std::string_view name, int param, bool hasParam);
  int parseSpecial(Utf16Output& out, int index, int param, bool hasParam);
  void applyProperty(int index, int value);
  void recordFontPage(int font, int codePage);
  int parseHexByte(Utf16Output& out);
  void parseChar(Utf16Output& out, uint8_t byte);
  void printChar(Utf16Output& out, int unit);
  // True when the token about to be handled is fallback text of \u, which
  // is then dropped.
  bool consumeFallback();

  ByteInput& input_;
  std::vector<GroupState> stack_;
  GroupState cur_{1252, RtfDestination::Normal, 1};
  int depth_ = 0;
  bool skipIfUnknown_ = false;
  int binaryCount_ = 0;
  int fallbackLeft_ = 0;  // fallback characters of the last \u still to skip
  int defaultCodePage_ = 1252;
  std::map<int, int> fontCodePages_;
  int count_ = 0;
  enum class Run { NotStarted, Started, Finished } run_ = Run::NotStarted;

  // Text bytes to UTF-16, with the bytes of a multi-byte character seen so
  // far. Kept per reader: bytes left over by one document must not change the
  // first character of the next.
  CodePageDecoder decoder_;
};

}  // namespace conv
