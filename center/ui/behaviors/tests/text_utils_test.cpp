// The behaviours' text utilities on tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "center/ui/behaviors/text_utils.h"

namespace {

using namespace htmlayout::utils;

// The tokenizer hands out views into `text`, so each piece is copied into a string of its own
// before the result leaves the function. The loop ends because `next` gives false on the call
// after the last token.
std::vector<std::u16string> tokens(std::u16string_view text, std::u16string_view delimiters) {
  std::vector<std::u16string> out;
  tokenizer t(text, delimiters);
  std::u16string_view piece;
  while (t.next(piece)) out.emplace_back(piece);
  return out;
}

// An empty stretch counts as a token wherever it stands: between two delimiters, after a trailing
// one, or as the whole of an empty text. Blanks around a piece stay, as in " #a ", because the
// tokenizer leaves trimming to its caller.
TEST(Tokenizer, SplitsAtEveryDelimiter) {
  struct Case {
    std::u16string text, delimiters;
    std::vector<std::u16string> tokens;
  } cases[] = {
      {u"alert:Hello:World", u":", {u"alert", u"Hello", u"World"}},
      {u"copy-state:disabled:#ok:!checked:#agree",
       u":,",
       {u"copy-state", u"disabled", u"#ok", u"!checked", u"#agree"}},
      {u"copy-value: #a , #b", u":,", {u"copy-value", u" #a ", u" #b"}},
      {u"copy-value:", u":,", {u"copy-value", u""}},
      {u"a::b", u":", {u"a", u"", u"b"}},
      {u"", u":", {u""}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text, c.delimiters), c.tokens);
}

TEST(Trim, RemovesWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim(u" \t #a \r\n"), u"#a");
  EXPECT_EQ(trim(u"   "), u"");
  EXPECT_EQ(trim(u"a b"), u"a b");
}

// A match must cover the text from its first to its last character, which is why "xalert:" and
// "a.html.x" fail although they contain the pattern. "a.b.html" makes the star take more after the
// first "." turns out not to begin ".html".
TEST(Wildcard, MatchesWholeTexts) {
  struct Case {
    std::u16string pattern, text;
    bool match;
  } cases[] = {
      {u"alert:*", u"alert:", true},
      {u"alert:*", u"alert:x", true},
      {u"alert:*", u"xalert:", false},
      {u"copy-value:*", u"copy-values", false},
      {u"*.html", u"a.b.html", true},
      {u"*.html", u"a.html.x", false},
      {u"a*b*c", u"axxbyyc", true},
      {u"a*b*c", u"axxbyy", false},
      {u"v#.#", u"v1.2", true},
      {u"v#.#", u"v1.x", false},
      {u"??", u"ab", true},
      {u"??", u"abc", false},
      {u"[a-c]x", u"bx", true},
      {u"[a-c]x", u"dx", false},
      {u"[^a-c]x", u"dx", true},
      {u"[^a-c]x", u"ax", false},
      {u"[-+]1", u"-1", true},
      {u"[^-]1", u"-1", false},
      {u"", u"", true},
      {u"*", u"", true},
      {u"rgb(*)", u"rgb(1,2,3)", true},
      {u"rgb(*)", u"rgb(1,2,3", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.text) >= 0, c.match)
        << std::string(c.pattern.begin(), c.pattern.end()) << " ~ "
        << std::string(c.text.begin(), c.text.end());
}

// `stop` is the index where `end` must point. In "017" with base 0 the leading zero is itself read
// as an octal digit, so the value is 1 * 8 + 7 = 15 and all three characters are used. "x1" has no
// digit, so `end` goes back to the start.
TEST(IntegerParser, StopsAtTheFirstNonDigit) {
  struct Case {
    std::u16string text;
    int base;
    long value;
    size_t stop;
  } cases[] = {
      {u"  42px", 10, 42, 4}, {u"-7", 10, -7, 2}, {u"x1", 10, 0, 0},   {u"0x1F", 0, 31, 4},
      {u"017", 0, 15, 3},     {u"19", 0, 19, 2},  {u"ff", 16, 255, 2}, {u"", 10, 0, 0},
  };
  for (const Case& c : cases) {
    const char16_t* end = nullptr;
    EXPECT_EQ(parse_integer(c.text.c_str(), &end, c.base), c.value);
    EXPECT_EQ(static_cast<size_t>(end - c.text.c_str()), c.stop);
  }
}

// Percentages are scaled with integer division, so 50% gives 50 * 255 / 100 = 127, and values
// outside 0..255 are clamped, 300 to 255 and -5 to 0.
TEST(ColourParser, HexAndRgbForms) {
  const color fallback{1, 2, 3, 4};
  struct Case {
    std::u16string text;
    color expected;
  } cases[] = {
      {u"#abc", {0xAA, 0xBB, 0xCC, 0}},
      {u"#abcd", {0xAA, 0xBB, 0xCC, 0xDD}},
      {u"#102030", {0x10, 0x20, 0x30, 0}},
      {u"#10203040", {0x10, 0x20, 0x30, 0x40}},
      {u"#12345", fallback},
      {u"#ggg", fallback},
      {u"#", fallback},
      {u"rgb(50%, 100, 300)", {127, 100, 255, 0}},
      {u"rgb(1,2,3,4)", {1, 2, 3, 4}},
      {u"rgb(100%,0%,-5)", {255, 0, 0, 0}},
      {u"rgb(1,2", fallback},
      {u"red", fallback},
      {u"", fallback},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_color(c.text, fallback), c.expected) << std::string(c.text.begin(), c.text.end());
}

// Invalid sequences are marked byte by byte: the three bytes of the encoded surrogate give three
// "?", while a sequence cut off by the end gives one for all that is left. The text with a zero
// byte needs its explicit length of 5, or the string would already end at the zero.
TEST(Utf8, DecodesAndMarksWhatIsInvalid) {
  struct Case {
    std::string bytes;
    std::u16string text;
    bool invalid;
  } cases[] = {
      {"Zażółć", u"Zażółć", false},
      {"日本語", u"日本語", false},
      {"\xEF\xBB\xBFtext", u"text", false},
      {"a\xF0\x9F\x98\x80z", u"a\U0001F600z", false},
      {std::string("ab\0cd", 5), u"ab", false},
      {"a\xFFz", u"a?z", true},
      {"a\x80z", u"a?z", true},
      {"a\xC3", u"a?", true},  // cut off: "?" and the end
      {"a\xE6\x97", u"a?", true},
      {"\xC0\xAF", u"??", true},       // an overlong "/" is no "/"
      {"\xED\xA0\x80", u"???", true},  // an encoded surrogate
  };
  for (const Case& c : cases) {
    bool invalid = false;
    EXPECT_EQ(utf8_to_utf16(c.bytes, &invalid), c.text) << c.bytes;
    EXPECT_EQ(invalid, c.invalid) << c.bytes;
  }
  for (std::u16string s : {u"Zażółć gęślą jaźń", u"ăâîșț", u"日本語のテキスト", u"\U0001F600"})
    EXPECT_EQ(utf8_to_utf16(utf16_to_utf8(s)), s);
}

// The cut result has 2047 characters because the terminating zero takes the last place in the
// buffer.
TEST(Selectors, FormattingCutsAtTheBufferAndQuotingKeepsTheValue) {
  std::string long_value(3000, 'x');
  std::string s = format_selector("[id='%s']", long_value.c_str());
  EXPECT_EQ(s.size(), kSelectorCapacity - 1);
  EXPECT_EQ(format_selector("#%s", "ok"), "#ok");
  EXPECT_EQ(css_string(u"a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(css_string(u"Łódź"), "\"Łódź\"");
}

}  // namespace
