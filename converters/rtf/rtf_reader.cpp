#include "converters/rtf/rtf_reader.h"

#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>

#include "converters/common/code_page_decoder.h"

namespace conv {

extern const int kRtfSpecialBin, kRtfSpecialHex, kRtfSpecialFontTable, kRtfSpecialSkipUnknown;
extern const int kRtfPropertyNone, kRtfPropertyFont, kRtfPropertyAnsiCodePage, kRtfPropertyCharset,
    kRtfPropertyUnicodeSkip, kRtfPropertyCharacterSet;

namespace {

constexpr size_t kMaxNameLength = 31;
// \ucN beyond this is no real writer's; it would only let one \u swallow
// the rest of a group's text.
constexpr int kMaxUnicodeSkip = 16;
constexpr size_t kMaxFonts = 32768;
// A font's entry for "the document's code page", looked up when the font is
// chosen, so that it follows \ansicpg wherever that stands.
constexpr int kDocumentPage = -1;

const RtfKeyword* FindKeyword(std::string_view name) {
  static const std::unordered_map<std::string_view, const RtfKeyword*> index = [] {
    std::unordered_map<std::string_view, const RtfKeyword*> m;
    for (const RtfKeyword& k : RtfKeywordTable()) m.emplace(k.name, &k);
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

struct CharsetPage {
  int charset, codePage;
};

// \fcharset values and the code page of each: the Windows character sets,
// then Apple's (77 to 89, for fonts of documents written on a Mac).
constexpr CharsetPage kCharsetPages[] = {
    {0, 1252},   {77, 10000}, {78, 10001}, {79, 10003}, {80, 10008}, {81, 10002}, {83, 10005},
    {84, 10004}, {85, 10006}, {86, 10081}, {87, 10021}, {88, 10029}, {89, 10007}, {128, 932},
    {129, 949},  {130, 1361}, {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258},
    {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250},
};

int CodePageOfCharset(int charset, int fallback) {
  for (const CharsetPage& c : kCharsetPages)
    if (c.charset == charset) return c.codePage;
  return fallback;
}

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int RtfReader::convert(Utf16Output& out) {
  int r = parse(out);
  run_ = Run::Finished;
  if (r != READER_ERR_READ && out.Failed()) return READER_ERR_WRITE;
  return r;
}

int RtfReader::parse(Utf16Output& out) {
  if (run_ == Run::Finished) return RTF_ERR_FINISHED;
  if (run_ == Run::NotStarted) {
    char head[6];
    size_t got = input_.Read(head, sizeof head);
    if (got != sizeof head || std::memcmp(head, "{\\rtf1", 6) != 0) {
      run_ = Run::Finished;
      return RTF_ERR_NOT_RTF;
    }
    if (int r = pushGroup()) return r;
  }
  if (input_.Fail()) return READER_ERR_READ;
  run_ = Run::Started;
  count_ = 0;

  bool documentClosed = false;
  while (!documentClosed) {
    int c = input_.Get();
    if (c < 0) break;
    if (out.Failed()) return READER_ERR_WRITE;
    int r = 0;
    if (binaryCount_ > 0) {
      // Binary data is taken byte for byte, braces and backslashes included.
      --binaryCount_;
      parseChar(out, static_cast<uint8_t>(c));
      continue;
    }
    switch (c) {
      case '\n':
      case '\r':
        break;
      case '\\':
        r = parseKeyword(out);
        break;
      case '{':
        // Fallback text of \u never reaches over a brace.
        fallbackLeft_ = 0;
        r = pushGroup();
        break;
      case '}':
        fallbackLeft_ = 0;
        r = popGroup();
        // The outermost group has closed: the document has ended. Writers
        // that close one group too many, or leave bytes after the end, make
        // documents every other reader opens; what follows is not read.
        if (r == 0 && depth_ == 0) documentClosed = true;
        break;
      default:
        if (!consumeFallback()) parseChar(out, static_cast<uint8_t>(c));
        break;
    }
    if (r != 0) return r;
  }
  if (input_.Bad()) return READER_ERR_READ;
  // A character cut off by the end of the input is not dropped silently.
  char16_t units[2];
  if (decoder_.Finish(units)) printChar(out, units[0]);
  if (depth_ < 0) return RTF_ERR_STACK_UNDERFLOW;
  if (depth_ > 0) return RTF_ERR_UNMATCHED_BRACE;
  return count_;
}

bool RtfReader::consumeFallback() {
  if (fallbackLeft_ <= 0) return false;
  --fallbackLeft_;
  return true;
}

int RtfReader::pushGroup() {
  if (depth_ >= kRtfMaxDepth) return RTF_ERR_STACK_OVERFLOW;
  stack_.push_back(cur_);
  ++depth_;
  return 0;
}

int RtfReader::popGroup() {
  if (stack_.empty()) return RTF_ERR_STACK_UNDERFLOW;
  cur_ = stack_.back();
  stack_.pop_back();
  --depth_;
  return 0;
}

int RtfReader::parseKeyword(Utf16Output& out) {
  int c = input_.Get();
  // A backslash as the last byte of the input: an empty control symbol,
  // ignored; the end-of-input checks then apply.
  if (c < 0) return 0;
  char name[kMaxNameLength + 1];
  size_t len = 0;
  int param = 0;
  bool hasParam = false;
  if (!IsLetter(c)) {
    name[len++] = static_cast<char>(c);
  } else {
    while (IsLetter(c)) {
      if (len < kMaxNameLength) name[len++] = static_cast<char>(c);
      c = input_.Get();
    }
    bool negative = false;
    if (c == '-') {
      negative = true;
      c = input_.Get();
      if (c < 0) return RTF_ERR_END_OF_FILE;
    }
    // Saturate instead of overflowing: a hostile parameter of any length
    // ends as INT_MIN or INT_MAX.
    int64_t value = 0;
    while (c >= '0' && c <= '9') {
      hasParam = true;
      value = value * 10 + (c - '0');
      if (value > int64_t{INT_MAX} + 1) value = int64_t{INT_MAX} + 1;
      c = input_.Get();
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    param = static_cast<int>(value);
    // The delimiter: a space belongs to the keyword, anything else is input.
    if (c >= 0 && c != ' ') input_.Seek(input_.Tell() - 1);
  }
  std::string_view keyword(name, len);

  if (keyword == "'") {
    if (cur_.destination == RtfDestination::Skip) return 0;  // the digits are dropped as text
    return parseHexByte(out);
  }
  if (keyword == "bin") {
    fallbackLeft_ = 0;
  } else if (consumeFallback()) {
    return 0;  // a keyword inside \u's fallback counts as one character
  }
  return translateKeyword(out, keyword, param, hasParam);
}

int RtfReader::parseHexByte(Utf16Output& out) {
  int value = 0;
  for (int digits = 0; digits < 2;) {
    int c = input_.Get();
    if (c < 0) return RTF_ERR_END_OF_FILE;
    if (c == '\n' || c == '\r') continue;
    int v = HexValue(c);
    if (v < 0) return RTF_ERR_INVALID_HEX;
    value = value * 16 + v;
    ++digits;
  }
  if (!consumeFallback()) parseChar(out, static_cast<uint8_t>(value));
  return 0;
}

int RtfReader::translateKeyword(Utf16Output& out, std::string_view name, int param, bool hasParam) {
  const RtfKeyword* k = FindKeyword(name);
  if (!k) {
    if (skipIfUnknown_) cur_.destination = RtfDestination::Skip;
    skipIfUnknown_ = false;
    return 0;
  }
  skipIfUnknown_ = false;
  switch (k->kind) {
    case RtfKeywordKind::Char:
      if (cur_.destination == RtfDestination::Normal) printChar(out, k->index);
      return 0;
    case RtfKeywordKind::Unicode: {
      fallbackLeft_ = cur_.unicodeSkip;
      // Writers store units above 32767 as negative numbers.
      int unit = param < 0 ? param + 65536 : param;
      if (cur_.destination == RtfDestination::Normal && unit > 0 && unit <= 0xFFFF) printChar(out, unit);
      return 0;
    }
    case RtfKeywordKind::Destination:
      if (cur_.destination != RtfDestination::Skip)
        cur_.destination = k->index == 1 ? RtfDestination::Skip : RtfDestination::Normal;
      return 0;
    case RtfKeywordKind::Property:
      applyProperty(k->index, (k->useDefault || !hasParam) ? k->defaultValue : param);
      return 0;
    case RtfKeywordKind::Special:
      return parseSpecial(out, k->index, param, hasParam);
  }
  return RTF_ERR_BAD_TABLE;
}

int RtfReader::parseSpecial(Utf16Output&, int index, int param, bool hasParam) {
  if (index == kRtfSpecialBin) {
    // \bin without digits announces no data.
    binaryCount_ = hasParam && param > 0 ? param : 0;
    return 0;
  }
  if (cur_.destination == RtfDestination::Skip) return 0;
  if (index == kRtfSpecialFontTable) {
    cur_.destination = RtfDestination::FontTable;
  } else if (index == kRtfSpecialSkipUnknown) {
    skipIfUnknown_ = true;
  } else {
    return RTF_ERR_BAD_TABLE;
  }
  return 0;
}

void RtfReader::applyProperty(int index, int value) {
  if (cur_.destination == RtfDestination::Skip) return;
  if (index == kRtfPropertyFont) {
    if (cur_.destination == RtfDestination::FontTable) {
      cur_.codePageSlot = value;
      // A font without a character set of its own is in the document's page.
      recordFontPage(value, kDocumentPage);
    } else {
      auto it = fontCodePages_.find(value);
      cur_.codePageSlot = it == fontCodePages_.end() ? 0 : it->second;
      if (cur_.codePageSlot == kDocumentPage) cur_.codePageSlot = defaultCodePage_;
    }
  } else if (index == kRtfPropertyAnsiCodePage || index == kRtfPropertyCharacterSet) {
    cur_.codePageSlot = value;
    defaultCodePage_ = value;
  } else if (index == kRtfPropertyCharset) {
    // Only a font table's \fcharset belongs to a font (the one its \f named).
    if (cur_.destination == RtfDestination::FontTable)
      recordFontPage(cur_.codePageSlot, CodePageOfCharset(value, kDocumentPage));
  } else if (index == kRtfPropertyUnicodeSkip) {
    cur_.unicodeSkip = value < 0 ? 0 : (value > kMaxUnicodeSkip ? kMaxUnicodeSkip : value);
  }
}

void RtfReader::recordFontPage(int font, int codePage) {
  // Font tables of real documents hold dozens of fonts; the cap keeps a
  // hostile one from turning every few bytes into a map entry.
  if (fontCodePages_.size() < kMaxFonts || fontCodePages_.count(font)) fontCodePages_[font] = codePage;
}

void RtfReader::parseChar(Utf16Output& out, uint8_t byte) {
  if (cur_.destination != RtfDestination::Normal) return;
  char16_t units[2];
  int n = decoder_.Decode(cur_.codePageSlot, byte, units);
  for (int i = 0; i < n; ++i) printChar(out, units[i]);
}

void RtfReader::printChar(Utf16Output& out, int unit) {
  if (unit <= 0) return;
  out.Put(static_cast<char16_t>(unit));
  if (count_ < INT_MAX) ++count_;
}

}  // namespace conv
