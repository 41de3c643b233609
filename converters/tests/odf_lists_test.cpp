// List styles and numbering of the ODF reader: number formats, nesting,
// bullets, start values, continued numbering, and clamped hostile values.
#include <gtest/gtest.h>

#include <string>

#include "converters/odf/odf_lists.h"
#include "converters/odf/odf_reader.h"
#include "converters/tests/test_support.h"

namespace {

using conv::NumberFormat;

// The text the reader gives for an OpenDocument Text of `body` and `styles`.
std::string OdtText(const std::string& body, const std::string& styles = "") {
  // Only the text is kept and the result code is dropped, so in these tests a failed run shows up
  // only as wrong or missing text.
  return convtest::Odt(body, styles).text;
}

// The default name L1 is the one List() refers to, so a style and a list built with defaults
// belong together. The extra attributes are pasted right after the name and need a leading space.
std::string Style(const std::string& levels, const std::string& name = "L1", const std::string& extra = "") {
  return "<text:list-style style:name=\"" + name + "\"" + extra + ">" + levels + "</text:list-style>";
}
// The attributes are pasted in as XML, quotes included. Levels count from 1, as in the file
// format.
std::string Level(int level, const std::string& attrs) {
  return "<text:list-level-style-number text:level=\"" + std::to_string(level) + "\" " + attrs + "/>";
}
// One item with one paragraph for each text. The texts are not escaped, so they may contain markup
// but no bare < or &.
std::string Items(const std::vector<std::string>& texts) {
  std::string s;
  for (const std::string& t : texts) s += "<text:list-item><text:p>" + t + "</text:p></text:list-item>";
  return s;
}
// Passing "" for attrs makes a list that names no style: at the top it gets the reader's default
// numbering, and inside another list it goes on with the outer list's style. Other attributes need
// a leading space, as they follow the tag name directly.
std::string List(const std::string& inner, const std::string& attrs = " text:style-name=\"L1\"") {
  return "<text:list" + attrs + ">" + inner + "</text:list>";
}

TEST(OdfLists, NumberFormatsOfALevel) {
  struct Case {
    std::string attrs, expected;
  } cases[] = {
      {"style:num-format=\"1\" style:num-suffix=\".\"", "1. a\r\n2. b\r\n3. c\r\n"},
      {"style:num-format=\"i\" style:num-suffix=\".\"", "i. a\r\nii. b\r\niii. c\r\n"},
      {"style:num-format=\"I\" style:num-prefix=\"(\" style:num-suffix=\")\"",
       "(I) a\r\n(II) b\r\n(III) c\r\n"},
      {"style:num-format=\"a\"", "a a\r\nb b\r\nc c\r\n"},
      {"style:num-format=\"\"", "a\r\nb\r\nc\r\n"},
  };
  // Three items show that the number advances. With an empty format, the space that otherwise
  // follows the number disappears too.
  for (const Case& c : cases)
    EXPECT_EQ(OdtText(Style(Level(1, c.attrs)) + List(Items({"a", "b", "c"}))), c.expected) << c.attrs;
}

TEST(OdfLists, LetterSyncRepeatsOneLetter) {
  // Both ways of counting write 27 as AA, so the first item cannot tell them apart. The second
  // can: 28 is BB when one letter is repeated and AB when the letters count like digits.
  std::string items =
      "<text:list-item text:start-value=\"27\"><text:p>x</text:p></text:list-item>" + Items({"y"});
  EXPECT_EQ(OdtText(Style(Level(1, "style:num-format=\"A\" style:num-letter-sync=\"true\"")) + List(items)),
            "AA x\r\nBB y\r\n");
  EXPECT_EQ(OdtText(Style(Level(1, "style:num-format=\"A\"")) + List(items)), "AA x\r\nAB y\r\n");
}

TEST(OdfLists, NestedLevelShowsItsParentsNumberAndRestartsUnderEachItem) {
  std::string style = Style(Level(1, "style:num-suffix=\".\"") +
                            Level(2, "style:num-suffix=\".\" text:display-levels=\"2\""));
  // The inner list names no style, yet its items show the suffix and the two display levels of
  // level 2 of L1. The same inner list is used under both items, so 2.1 after 1.2 shows that the
  // count starts again under each parent.
  std::string inner = List(Items({"x", "y"}), "");
  std::string body = List("<text:list-item><text:p>A</text:p>" + inner + "</text:list-item>" +
                          "<text:list-item><text:p>B</text:p>" + inner + "</text:list-item>");
  EXPECT_EQ(OdtText(style + body), "1. A\r\n\t1.1. x\r\n\t1.2. y\r\n2. B\r\n\t2.1. x\r\n\t2.2. y\r\n");
}

TEST(OdfLists, BulletsAndSecondParagraphs) {
  std::string style = Style("<text:list-level-style-bullet text:level=\"1\"/>");
  std::string body =
      List("<text:list-item><text:p>a</text:p><text:p>more</text:p></text:list-item>" + Items({"b"}));
  // Without a bullet character in the style, U+2022 is used. The second paragraph of an item gets
  // no bullet but two spaces, the width of the bullet and its space, so that its text lines up
  // with the first.
  EXPECT_EQ(OdtText(style + body), "\xe2\x80\xa2 a\r\n  more\r\n\xe2\x80\xa2 b\r\n");
  std::string custom = Style("<text:list-level-style-bullet text:level=\"1\" text:bullet-char=\"-\"/>");
  EXPECT_EQ(OdtText(custom + List(Items({"a"}))), "- a\r\n");
}

TEST(OdfLists, DefaultStyleStartValuesAndContinuedNumbering) {
  EXPECT_EQ(OdtText(List(Items({"a", "b"}), "")), "1 a\r\n2 b\r\n");
  std::string five =
      "<text:list-item text:start-value=\"5\"><text:p>a</text:p></text:list-item>" + Items({"b"});
  // A start value holds for its own item, and the following items count on from it.
  EXPECT_EQ(OdtText(List(five, "")), "5 a\r\n6 b\r\n");
  std::string style = Style(Level(1, "style:num-suffix=\".\""));
  std::string body = List(Items({"a", "b"})) + "<text:p>between</text:p>" +
                     List(Items({"c"}), " text:style-name=\"L1\" text:continue-numbering=\"true\"") +
                     List(Items({"d"}));
  // The third list continues at 3 although a paragraph stands between. The last one uses the same
  // style without asking to continue, so sharing a style is not enough and it starts at 1.
  EXPECT_EQ(OdtText(style + body), "1. a\r\n2. b\r\nbetween\r\n3. c\r\n1. d\r\n");
}

TEST(OdfLists, StylesFromStylesXmlAreUsedInTheBody) {
  // Here the style is passed as the second argument instead of in front of the body, so the list
  // has to find it across two members of the package.
  std::string styles = Style(Level(1, "style:num-format=\"i\" style:num-suffix=\")\""));
  EXPECT_EQ(OdtText(List(Items({"a"})), styles), "i) a\r\n");
}

TEST(OdfLists, EmptyParagraphInAListAndLineBreaks) {
  std::string body =
      List("<text:list-item><text:p/></text:list-item>" +
               std::string("<text:list-item><text:p>a<text:line-break/>b</text:p></text:list-item>"),
           "");
  // An empty item still takes a number and its space, so the next one is 2. After a line break the
  // text is indented by two spaces, the width of "2 ".
  EXPECT_EQ(OdtText(body), "1 \r\n2 a\r\n  b\r\n");
}

TEST(OdfLists, MoreThanTenLevelsWriteAtTheTenth) {
  std::string open, close;
  // Levels 11 and 12 have no place of their own, but their end tags must still be matched: the
  // paragraph after the lists comes out with neither tab nor number.
  for (int i = 0; i < 12; ++i) {
    open += "<text:list><text:list-item>";
    close += "</text:list-item></text:list>";
  }
  std::string text = OdtText(open + "<text:p>deep</text:p>" + close + "<text:p>after</text:p>");
  EXPECT_EQ(text, std::string(9, '\t') + "1 deep\r\nafter\r\n");
}

TEST(OdfLists, HostileNumbersAreClamped) {
  // Level 2 is never used by the list; its negative display-levels value only has to be read
  // without harm to level 1.
  std::string style = Style(Level(1,
                                  "text:start-value=\"99999999999999\" style:num-format=\"A\" "
                                  "style:num-letter-sync=\"true\"") +
                            Level(2, "text:display-levels=\"-5\" style:num-format=\"i\""));
  std::string text = OdtText(style + List(Items({"a"})));
  // The start value is clamped, and a letter run that long falls back to digits.
  EXPECT_EQ(text, "1000000000 a\r\n");
  std::string roman = Style(Level(1, "style:num-format=\"i\" text:start-value=\"4000\""));
  // Roman numbers end at 3999, so 4000 is written in digits.
  EXPECT_EQ(OdtText(roman + List(Items({"a"}))), "4000 a\r\n");
}

TEST(OdfLists, NumberTextTable) {
  // Letters and Roman numbers have no zero, so 0 is written as 1 would be, while decimal writes 0
  // for zero and for negative values. Alphabetic 53 is 2 * 26 + 1, hence BA; with one repeated
  // letter, 52 / 26 + 1 gives three letters and 52 % 26 gives a. The largest int needs just seven
  // letters in the alphabetic format but falls back to digits where a letter would be repeated.
  struct Case {
    int n;
    NumberFormat format;
    std::u16string text;
  } cases[] = {
      {0, NumberFormat::Decimal, u"0"},
      {-3, NumberFormat::Decimal, u"0"},
      {42, NumberFormat::Decimal, u"42"},
      {1, NumberFormat::LowerAlpha, u"a"},
      {26, NumberFormat::LowerAlpha, u"z"},
      {27, NumberFormat::LowerAlpha, u"aa"},
      {28, NumberFormat::LowerAlpha, u"ab"},
      {53, NumberFormat::UpperAlpha, u"BA"},
      {0, NumberFormat::LowerAlpha, u"a"},
      {1, NumberFormat::LowerLetterSync, u"a"},
      {26, NumberFormat::LowerLetterSync, u"z"},
      {27, NumberFormat::LowerLetterSync, u"aa"},
      {28, NumberFormat::UpperLetterSync, u"BB"},
      {53, NumberFormat::LowerLetterSync, u"aaa"},
      {4, NumberFormat::LowerRoman, u"iv"},
      {1994, NumberFormat::LowerRoman, u"mcmxciv"},
      {3000, NumberFormat::UpperRoman, u"MMM"},
      {3999, NumberFormat::UpperRoman, u"MMMCMXCIX"},
      {4000, NumberFormat::LowerRoman, u"4000"},
      {0, NumberFormat::LowerRoman, u"i"},
      {2147483647, NumberFormat::LowerLetterSync, u"2147483647"},
      {2147483647, NumberFormat::UpperAlpha, u"FXSHRXW"},
  };
  // FormatNumber is called directly here, without the reader's clamping of start values, so it
  // must cope with the full range of int by itself.
  for (const Case& c : cases) EXPECT_EQ(conv::FormatNumber(c.n, c.format), c.text) << c.n;
}

}  // namespace
