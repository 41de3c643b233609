#include "converters/common/code_page_decoder.h"

#include <iterator>
#include <string_view>

#include "platform/text.h"

namespace conv {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
// The page of text whose own page cannot be read here.
constexpr int kFallbackPage = 1252;
// Units one call of Decode may write.
constexpr int kMaxUnits = 2;

}  // namespace

struct ByteRange {
  uint8_t from, to;
};

struct DoubleBytePage {
  int codePage;
  int leadCount;
  ByteRange leads[3];  // bytes that start a two-byte character
  int trailCount;
  ByteRange trails[3];  // bytes that may follow a lead byte
};

namespace {

// Lead and trail bytes of the double-byte Windows pages, as the pages define
// them (Shift JIS, GBK, Unified Hangul Code, Big5, Johab). A byte outside the
// trail ranges after a lead byte is not part of the character: a blank or a
// letter after a stray lead byte stays text.
constexpr DoubleBytePage kDoubleBytePages[] = {
    {932, 2, {{0x81, 0x9F}, {0xE0, 0xFC}}, 2, {{0x40, 0x7E}, {0x80, 0xFC}}},
    {936, 1, {{0x81, 0xFE}}, 2, {{0x40, 0x7E}, {0x80, 0xFE}}},
    {949, 1, {{0x81, 0xFE}}, 3, {{0x41, 0x5A}, {0x61, 0x7A}, {0x81, 0xFE}}},
    {950, 1, {{0x81, 0xFE}}, 2, {{0x40, 0x7E}, {0xA1, 0xFE}}},
    {1361, 3, {{0x84, 0xD3}, {0xD8, 0xDE}, {0xE0, 0xF9}}, 2, {{0x31, 0x7E}, {0x81, 0xFE}}},
};

struct StandIn {
  int codePage, readAs;
};

// Pages this system has no converter for, read through the page whose
// characters they share: Apple's Japanese, Chinese and Korean pages extend the
// character sets of the Windows pages named here, and Apple's Romanian,
// Turkish and Croatian pages differ from Mac Roman in a few letters only.
constexpr StandIn kStandIns[] = {
    {10001, 932}, {10002, 950}, {10003, 949}, {10008, 936}, {10010, 10000}, {10081, 10000}, {10082, 10000},
};

bool InRanges(const ByteRange* ranges, int count, uint8_t byte) {
  for (int i = 0; i < count; ++i)
    if (byte >= ranges[i].from && byte <= ranges[i].to) return true;
  return false;
}

const DoubleBytePage* FindDoubleBytePage(int cp) {
  for (const DoubleBytePage& p : kDoubleBytePages)
    if (p.codePage == cp) return &p;
  return nullptr;
}

bool CanRead(int cp) {
  if (cp == plat::CP_UTF8) return true;
  if (plat::IsSingleByteCodePage(cp)) return !plat::SingleByteTable(cp).empty();
  return FindDoubleBytePage(cp) && plat::IsCodePageSupported(cp);
}

}  // namespace

int CodePageDecoder::EffectivePage(int codePage) {
  const int cp = plat::ResolveCodePage(codePage);
  if (CanRead(cp)) return cp;
  for (const StandIn& s : kStandIns)
    if (s.codePage == cp && CanRead(s.readAs)) return s.readAs;
  return kFallbackPage;
}

void CodePageDecoder::Select(int codePage) {
  selected_ = true;
  codePage_ = codePage;
  effective_ = EffectivePage(codePage);
  table_ = nullptr;
  doubleByte_ = nullptr;
  if (effective_ == plat::CP_UTF8) {
    kind_ = Kind::Utf8;
  } else if ((doubleByte_ = FindDoubleBytePage(effective_))) {
    kind_ = Kind::DoubleByte;
  } else if (!plat::SingleByteTable(effective_).empty()) {
    kind_ = Kind::SingleByte;
    table_ = &plat::SingleByteTable(effective_);
  } else {
    kind_ = Kind::Unsupported;  // only when not even the fallback page converts
  }
}

int CodePageDecoder::SequenceLength(uint8_t lead) const {
  if (lead < 0x80) return 1;
  if (kind_ == Kind::Utf8) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
  }
  // Any other high byte stands alone (Shift JIS's half-width katakana, the
  // euro sign of GBK); the converter decides whether it is a character.
  return InRanges(doubleByte_->leads, doubleByte_->leadCount, lead) ? 2 : 1;
}

bool CodePageDecoder::Continues(uint8_t byte) const {
  if (kind_ == Kind::DoubleByte) return InRanges(doubleByte_->trails, doubleByte_->trailCount, byte);
  if (pendingLen_ == 1) {
    // The second byte of UTF-8 also rules out overlong forms, surrogates
    // and values beyond U+10FFFF.
    switch (pending_[0]) {
      case 0xE0:
        return byte >= 0xA0 && byte <= 0xBF;
      case 0xED:
        return byte >= 0x80 && byte <= 0x9F;
      case 0xF0:
        return byte >= 0x90 && byte <= 0xBF;
      case 0xF4:
        return byte >= 0x80 && byte <= 0x8F;
      default:
        break;
    }
  }
  return byte >= 0x80 && byte <= 0xBF;
}

int CodePageDecoder::Flush(char16_t* units, int room) {
  std::u16string wide;
  plat::NarrowToWide(std::string_view(reinterpret_cast<const char*>(pending_), pendingLen_), effective_,
                     wide);
  pendingLen_ = 0;
  if (wide.empty() || wide.size() > static_cast<size_t>(room) ||
      wide.find(kReplacement) != std::u16string::npos) {
    units[0] = kReplacement;
    return 1;
  }
  for (size_t i = 0; i < wide.size(); ++i) units[i] = wide[i];
  return static_cast<int>(wide.size());
}

int CodePageDecoder::Start(uint8_t byte, char16_t* units, int room) {
  if (byte == 0) return 0;
  if (byte < 0x80) {
    units[0] = byte;
    return 1;
  }
  const int len = SequenceLength(byte);
  if (len == 0) {
    units[0] = kReplacement;
    return 1;
  }
  pending_[0] = byte;
  pendingLen_ = 1;
  needed_ = len;
  return len == 1 ? Flush(units, room) : 0;
}

int CodePageDecoder::Decode(int codePage, uint8_t byte, char16_t* units) {
  int n = 0;
  if (!selected_ || codePage != codePage_) {
    // Bytes collected under another page cannot complete a character now.
    if (pendingLen_ > 0) units[n++] = kReplacement;
    pendingLen_ = 0;
    Select(codePage);
  }
  switch (kind_) {
    case Kind::SingleByte:
      if (byte != 0) units[n++] = (*table_)[byte];
      return n;
    case Kind::Unsupported:
      if (byte != 0) units[n++] = kReplacement;
      return n;
    case Kind::Utf8:
    case Kind::DoubleByte:
      break;
  }
  if (pendingLen_ > 0) {
    if (Continues(byte)) {
      pending_[pendingLen_++] = byte;
      return pendingLen_ < needed_ ? 0 : Flush(units, kMaxUnits);
    }
    // The character begun before ends here; this byte starts afresh.
    pendingLen_ = 0;
    units[n++] = kReplacement;
  }
  return n + Start(byte, units + n, kMaxUnits - n);
}

}  // namespace conv
