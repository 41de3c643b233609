// CodePageDecoder against iconv: every two bytes that iconv reads as
// characters of a double-byte page are read alike, and every pair iconv
// refuses gives U+FFFD without taking an ASCII byte along.
#include "converters/common/code_page_decoder.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/text.h"

namespace {

// No double-byte page takes a byte below this as the second of a pair.
constexpr int kLowestTrail = 0x31;

// Two bytes through iconv directly; false when iconv refuses them.
bool IconvPair(iconv_t cd, uint8_t a, uint8_t b, std::u16string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {static_cast<char>(a), static_cast<char>(b)};
  char16_t buf[8];
  char* ip = in;
  char* op = reinterpret_cast<char*>(buf);
  size_t il = 2, ol = sizeof buf;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return false;
  out.assign(buf, (sizeof buf - ol) / 2);
  return true;
}

std::u16string DecodePair(conv::CodePageDecoder& d, int cp, uint8_t a, uint8_t b) {
  std::u16string out;
  char16_t units[2];
  for (uint8_t byte : {a, b}) {
    int n = d.Decode(cp, byte, units);
    out.append(units, n);
  }
  int n = d.Finish(units);
  out.append(units, n);
  return out;
}

TEST(CodePageDecoder, DoubleBytePagesReadEveryPairAsIconvDoes) {
  for (int cp : {932, 936, 949, 950, 1361}) {
    ASSERT_TRUE(plat::IsCodePageSupported(cp)) << cp;
    iconv_t cd = iconv_open("UTF-16LE", plat::IconvNameOfCodePage(cp));
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << cp;
    conv::CodePageDecoder d;
    int mismatches = 0;
    for (int a = 0x81; a <= 0xFF; ++a) {
      for (int b = 0x20; b <= 0xFF; ++b) {
        std::u16string ref;
        std::u16string ours = DecodePair(d, cp, static_cast<uint8_t>(a), static_cast<uint8_t>(b));
        if (IconvPair(cd, static_cast<uint8_t>(a), static_cast<uint8_t>(b), ref)) {
          if (ours != ref && ++mismatches <= 5)
            ADD_FAILURE() << cp << ": " << std::hex << a << " " << b << " read as " << plat::U16ToUtf8(ours)
                          << ", iconv " << plat::U16ToUtf8(ref);
        } else {
          // Refused: replaced; a blank, digit or sign below every page's
          // trail bytes survives.
          bool ok = ours.find(u'\uFFFD') != std::u16string::npos &&
                    (b >= kLowestTrail || ours.back() == static_cast<char16_t>(b));
          if (!ok && ++mismatches <= 5)
            ADD_FAILURE() << cp << ": " << std::hex << a << " " << b << " read as " << plat::U16ToUtf8(ours)
                          << ", iconv refuses it";
        }
      }
    }
    iconv_close(cd);
    EXPECT_EQ(mismatches, 0) << cp;
  }
}

TEST(CodePageDecoder, PagesWithoutAConverterReadThroughTheirNearestOrAs1252) {
  struct Case {
    int asked, read;
  } cases[] = {
      {10000, 10000}, {10001, 932}, {10002, 950},  {10003, 949},  {10008, 936},
      {10081, 10000}, {1252, 1252}, {99999, 1252}, {57002, 1252}, {plat::CP_UTF16LE, 1252},
  };
  for (const Case& c : cases) EXPECT_EQ(conv::CodePageDecoder::EffectivePage(c.asked), c.read) << c.asked;
}

}  // namespace
