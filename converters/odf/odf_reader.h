// OdfTextReader: the text of an OpenDocument Text or StarOffice XML Writer
// document. Both are zip archives whose "content.xml" holds the body and
// whose "styles.xml" holds the named styles. A pass over "styles.xml"
// collects list styles, a pass over "content.xml" writes paragraphs and
// headings one line each, with list numbers, tabs and line breaks. It is a
// byte-level tokenizer over a fixed table of tag names, not an XML parser:
// unknown tags are skipped and their content read as usual.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "converters/common/document_reader.h"
#include "converters/odf/odf_lists.h"
#include "converters/odf/zip_archive.h"

namespace conv {

enum class OdfVariant { OpenDocument, StarOffice };

// Reader codes of this reader (below the shared -2 and -3).
constexpr int ODF_ERR_NO_SUCH_MEMBER = -4;  // the archive has no member of that name
constexpr int ODF_ERR_NO_MEMBER_OPEN = -5;  // reading or closing with no member open
constexpr int ODF_ERR_MEMBER_OPEN = -6;     // opening a member while another is open
constexpr int ODF_ERR_TOO_LARGE = -9;       // a member or the text passes the limits
constexpr int ODF_ERR_ENCRYPTED = -10;      // the body is encrypted (a password-protected document)

// What one document may make the reader do. A zip bomb meets these long
// before it exhausts memory or time.
struct OdfLimits {
  uint64_t maxMemberBytes = uint64_t{512} << 20;  // decompressed bytes of one member
  uint64_t maxOutputUnits = uint64_t{128} << 20;  // UTF-16 units written
};

class OdfTextReader : public DocumentReader {
 public:
  OdfTextReader(ByteInput& input, OdfVariant variant, OdfLimits limits = {});
  int convert(Utf16Output& out) override;

 private:
  using Handler = int (OdfTextReader::*)(int state);
  struct TagHandlerEntry {
    std::string name;
    Handler handler;
  };

  // Member access.
  int openMember(const char* name);
  int readByte();
  void unreadByte(int c) { pushback_ = c; }
  int closeMember();
  // True when the package's manifest says "content.xml" is encrypted.
  bool contentEncrypted();

  // Tokenizer.
  int readTagName(std::string& name);
  int dispatchTag();
  int skipToTagEnd(bool* empty = nullptr);
  int skipSpace(std::string& name);
  int readAttribute(std::string& name, std::u16string& value);
  // Reads the attributes of a tag whose name ended with state 0: calls `on`
  // for each; 1 when the tag ends with ">", 2 with "/>", or a code.
  using AttributeFn = std::function<void(const std::string& name, const std::u16string& value)>;
  int readAttributes(const AttributeFn& on);
  int decodeChar(int c, std::u16string& text);
  int readEntity(std::u16string& text);

  // Output.
  int emit(char16_t unit);
  int emit(const std::u16string& text);

  // Handlers of the tag table.
  int onTableStart(int state);
  int onRowOrTableEnd(int state);
  int onLineBreak(int state);
  int onParagraphEnd(int state);
  int onTab(int state);
  int onSpaces(int state);
  int skipElement(int state);
  int onListStyle(int state);
  int onListStart(int state);
  int onListItem(int state);
  int onParagraphStart(int state);
  int onListEnd(int state);
  int readListLevel(const std::string& name, int state, ListStyle& style);
  void writeNumber(ListStyle& s, int d);

  ByteInput& input_;
  OdfVariant variant_;
  OdfLimits limits_;
  ZipArchive zip_;
  int openError_ = 0;

  // The open member.
  bool memberOpen_ = false;
  uint64_t memberSize_ = 0, delivered_ = 0;
  bool memberEnded_ = false;
  unsigned char buffer_[1024];
  size_t bufPos_ = 0, bufLen_ = 0;
  int pushback_ = -1;

  std::vector<TagHandlerEntry> tags_;
  std::string tagName_;  // name of the tag being handled

  Utf16Output* out_ = nullptr;  // null in the styles pass: output discarded
  uint64_t count_ = 0;
  int paragraphDepth_ = 0;  // text is written inside paragraphs and headings
  ListState lists_;
};

}  // namespace conv
