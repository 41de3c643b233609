#include "converters/common/code_page_decoder.h"

#include <string_view>

#include "platform/text.h"

namespace conv {

namespace {
constexpr char16_t kReplacement = 0xFFFD;
}

void CodePageDecoder::Select(int codePage) {
  if (codePage == codePage_) return;
  codePage_ = codePage;
  int cp = plat::ResolveCodePage(codePage);
  table_ = nullptr;
  if (plat::IsSingleByteCodePage(cp) && !plat::SingleByteTable(cp).empty()) {
    kind_ = Kind::SingleByte;
    table_ = &plat::SingleByteTable(cp);
  } else if (cp == plat::CP_UTF8) {
    kind_ = Kind::Utf8;
  } else if ((cp == 932 || cp == 936 || cp == 949 || cp == 950) && plat::IsCodePageSupported(cp)) {
    kind_ = Kind::DoubleByte;
  } else {
    kind_ = Kind::Unsupported;
  }
  // Bytes collected under another code page cannot complete a character now.
  pendingLen_ = 0;
}

int CodePageDecoder::SequenceLength(uint8_t lead) const {
  if (kind_ == Kind::Utf8) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
  }
  // Double-byte pages: which bytes lead a two-byte character.
  if (lead < 0x80) return 1;
  if (plat::ResolveCodePage(codePage_) == 932) {
    if ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) return 2;
    return (lead >= 0xA1 && lead <= 0xDF) ? 1 : 0;  // half-width katakana
  }
  return (lead >= 0x81 && lead <= 0xFE) ? 2 : 0;
}

int CodePageDecoder::Flush(char16_t* units) {
  std::u16string wide;
  plat::NarrowToWide(std::string_view(reinterpret_cast<const char*>(pending_), pendingLen_),
                     plat::ResolveCodePage(codePage_), wide);
  pendingLen_ = 0;
  if (wide.empty() || wide.size() > 2 || wide.find(kReplacement) != std::u16string::npos) {
    units[0] = kReplacement;
    return 1;
  }
  for (size_t i = 0; i < wide.size(); ++i) units[i] = wide[i];
  return static_cast<int>(wide.size());
}

int CodePageDecoder::Decode(int codePage, uint8_t byte, char16_t* units) {
  Select(codePage);
  switch (kind_) {
    case Kind::SingleByte:
      if (byte == 0) return 0;
      units[0] = (*table_)[byte];
      return 1;
    case Kind::Unsupported:
      if (byte == 0) return 0;
      units[0] = kReplacement;
      return 1;
    case Kind::Utf8:
    case Kind::DoubleByte:
      break;
  }
  if (pendingLen_ == 0) {
    if (byte == 0) return 0;
    int len = SequenceLength(byte);
    if (len == 0) {
      units[0] = kReplacement;
      return 1;
    }
    if (len == 1 && byte < 0x80) {
      units[0] = byte;
      return 1;
    }
    pending_[pendingLen_++] = byte;
    if (len == 1) return Flush(units);
    return 0;
  }
  pending_[pendingLen_++] = byte;
  if (pendingLen_ < SequenceLength(pending_[0])) return 0;
  return Flush(units);
}

}  // namespace conv
