/*
 * Checks how the raw bytes of a text file become the reader's UTF-16 text. A byte order mark
 * decides first, then well-formed UTF-8, then the ANSI code page, which the tests fix at 1250
 * through the environment. NULs turn into blanks on the way, and a separate step makes one CR of
 * each line end.
 */
#include "reader/core/text_file.h"

#include <gtest/gtest.h>

#include "platform/testing/scratch.h"
#include "reader/core/line_ends.h"

TEST(TextFile, Utf8IsRecognisedOnlyWhenWellFormed) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"ascii", true},
      {"\xc5\xbc\xc3\xb3\xc5\x82", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xc5", false},              // cut short
      {"\xb9\x9c\xbf", false},      // cp1250 bytes
      {"\xf4\x90\x80\x80", false},  // beyond the last plane
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(IsValidUtf8(bytes), valid) << bytes;
}

TEST(TextFile, TheMarkThenUtf8ThenTheAnsiCodePage) {
  plat::test::ScopedEnv acp("LECTAVO_ACP", "1250");
  bool bom = false;
  EXPECT_EQ(DecodeTextFile(std::string("\xfe\xff\x01\x05", 4), &bom), u"ą");
  EXPECT_TRUE(bom);
  EXPECT_EQ(DecodeTextFile("\xc4\x85", &bom), u"ą");
  // The earlier call set bom to true; a text without a mark must set it back.
  EXPECT_FALSE(bom);
  EXPECT_EQ(DecodeTextFile("\xb9"), u"ą");
}

TEST(TextFile, NulsAreReadAsBlanksInEveryEncoding) {
  plat::test::ScopedEnv acp("LECTAVO_ACP", "1250");
  struct Case {
    const char* what;
    // Built with explicit lengths, since a plain literal would end at its first NUL.
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"UTF-8", std::string("Ala ma kota.\0Kot ma Al\xc4\x99.", 25), u"Ala ma kota. Kot ma Alę."},
      {"ANSI", std::string("Kot\0\0ma Al\xea.", 12), u"Kot  ma Alę."},
      {"UTF-16 with its mark",
       std::string("\xff\xfe"
                   "A\0\0\0B\0",
                   8),
       u"A B"},
      {"UTF-16 without its mark", std::string("O\0k\0.\0", 6), u"O k . "},
      {"NULs alone", std::string(3, '\0'), u"   "},
  };
  for (const Case& c : cases) {
    const std::u16string text = DecodeTextFile(c.bytes);
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(text.find(u'\0'), std::u16string::npos) << c.what;
  }
}

TEST(LineEnds, EveryLineEndBecomesOneBreakAlsoAcrossBlocks) {
  EXPECT_EQ(NormalizeLineEnds(u"a\nb\r\nc\rd\r\n\r\ne"), u"a\rb\rc\rd\r\re");
  // One object takes the blocks in turn because a CR that ends one and the LF that opens the next
  // are a single line end.
  CLineEndNormalizer n;
  EXPECT_EQ(n.Feed(u"one\r") + n.Feed(u"\ntwo\n") + n.Feed(u"\r") + n.Feed(u"three"), u"one\rtwo\r\rthree");
}
