// The MIME reader: builds a tree of parts (RFC 822 headers, RFC 2045/2046
// structure) from a message's bytes held in memory: the header lines with
// continuations joined, the values of the MIME headers, the charset of text
// parts and the decoded body lines. The mail monitor reads the top part's
// "From:" and "Subject:" lines and its charset out of a header block that
// TOP fetched.
//
// Glossary: kind 0 text, 1 HTML, 2 an embedded message, 3 anything else;
// encoding 0 none given, 1 7bit/8bit, 2 quoted-printable, 4 base64, 5 x-uue.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reader/core/charset_table.h"

namespace postolan {

enum MimeKind : int32_t { kKindText = 0, kKindHtml = 1, kKindMessage = 2, kKindOther = 3 };
enum MimeEncoding : int32_t {
  kEncNone = 0,
  kEncPlain = 1,
  kEncQuotedPrintable = 2,
  kEncBase64 = 4,
  kEncUue = 5,
};
// Keys of MimePart::values.
enum MimeValueKey : int32_t {
  kValueContentType = 1,
  kValueTransferEncoding = 2,
  kValueDisposition = 3,
  kValueBoundary = 5,
};
// What reading a part ended with.
enum MimeReadResult : int32_t {
  kReadFailed = 0,  // a child without MIME-Version ended the input: no usable tree
  kReadInputEnded = 1,
  kReadNextPart = 2,    // a boundary of the enclosing multipart, or a mailbox "From " line
  kReadPartsEnded = 3,  // the closing boundary, or an embedded message ended
};

// Parts nested deeper than this are not made: their lines are passed over,
// so a hostile message cannot exhaust the stack.
constexpr int kMaxMimeNesting = 32;
// Lines are read at most this many bytes at a time; a longer line arrives as
// several.
constexpr size_t kMaxMimeLine = 4095;

struct MimePart {
  bool mimeVersion = false;
  bool isChild = false;
  bool hasBoundary = false;
  std::map<int32_t, std::string> values;
  const CharsetCodePage* charset = nullptr;
  int32_t kind = kKindOther;
  int32_t encoding = kEncNone;
  std::vector<std::string> headerLines;  // with their line ends
  std::vector<std::string> bodyLines;
  MimePart* parent = nullptr;
  std::vector<std::unique_ptr<MimePart>> children;
};

// The top part of the message in `bytes`, or null when reading failed;
// `result` receives the reading's result when given.
std::unique_ptr<MimePart> ParseMessage(std::string_view bytes, int32_t* result = nullptr);

// The first row of the charset table whose name is a prefix of `text`
// (ASCII case ignored), or null. The text needs no end at the name: a
// closing quote or a line end after it is simply not compared.
const CharsetCodePage* LookupCharset(std::string_view text);

// The line decoders. Base64 also decodes the "B" words of headers.
std::string DecodeBase64(std::string_view text);
std::string DecodeUueLine(std::string_view line);

}  // namespace postolan
