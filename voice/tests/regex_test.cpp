// Character classes and case folding of the dictionary's expressions over
// ISO-8859-2 bytes, checked byte by byte through the real regex engine.
#include <gtest/gtest.h>
#include <locale.h>
#include <string.h>

#include <string>

#include "voice/v_regex.h"

namespace {

// Checks the regex engine against a model of the character classes written out by hand. Expected
// says which class a byte belongs to, and Matches compiles, runs and frees one pattern for the
// tests that need a single answer. The Polish letters are kept as raw bytes in two strings that
// both the model and the case-folding test read. The fixture sets a UTF-8 locale around each test
// and puts the old one back afterwards.
const std::string kPlLower = "\xB1\xEA\xB6\xE6\xF1\xF3\xBF\xBC\xB3";
// Index i here is the capital of index i in kPlLower. The folding test pairs the strings by
// position, so a letter added to one needs its partner at the same place in the other.
const std::string kPlUpper = "\xA1\xCA\xA6\xC6\xD1\xD3\xAF\xAC\xA3";

// Takes a byte value from 1 to 255. Above 0x7F just the listed Polish letters belong to a class;
// any other high byte is in none, not even "cntrl" or "space", so a negated class has to match it.
bool Expected(const std::string& cls, int c) {
  bool pl_lower = c > 0x7F && kPlLower.find(static_cast<char>(c)) != std::string::npos;
  bool pl_upper = c > 0x7F && kPlUpper.find(static_cast<char>(c)) != std::string::npos;
  bool upper = (c >= 'A' && c <= 'Z') || pl_upper;
  bool lower = (c >= 'a' && c <= 'z') || pl_lower;
  bool digit = c >= '0' && c <= '9';
  // The range check comes first, so isalnum sees ASCII values alone and its answer does not depend
  // on the locale.
  bool punct = c > 0x20 && c < 0x7F && !isalnum(c);
  if (cls == "alpha") return upper || lower;
  if (cls == "alnum") return upper || lower || digit;
  if (cls == "upper") return upper;
  if (cls == "lower") return lower;
  if (cls == "digit") return digit;
  if (cls == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  if (cls == "punct") return punct;
  if (cls == "graph") return upper || lower || digit || punct;
  if (cls == "print") return upper || lower || digit || punct || c == ' ';
  if (cls == "space") return c == ' ' || (c >= 9 && c <= 13);
  if (cls == "blank") return c == ' ' || c == '\t';
  if (cls == "cntrl") return c < 0x20 || c == 0x7F;
  // A class name the model does not know fails the test instead of passing for an empty class.
  ADD_FAILURE() << cls;
  return false;
}

bool Matches(const std::string& pattern, bool icase, const std::string& text) {
  regex_t re;
  EXPECT_EQ(vre_compile(&re, pattern.c_str(), icase), 0) << pattern;
  bool matched = vre_exec(&re, text.c_str(), 0, nullptr, 0) == 0;
  vre_free(&re);
  return matched;
}

class RegexTest : public ::testing::Test {
 protected:
  // The process runs in a UTF-8 locale, where glibc alone would read the
  // Polish bytes as broken sequences; the engine must not depend on it.
  void SetUp() override {
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    previous_ = setlocale(LC_ALL, nullptr);
    setlocale(LC_ALL, "C.UTF-8");
  }
  void TearDown() override { setlocale(LC_ALL, previous_.c_str()); }
  std::string previous_;
};

TEST_F(RegexTest, EveryClassHoldsExactlyItsBytes) {
  for (const char* cls : {"alpha", "alnum", "upper", "lower", "digit", "xdigit", "punct", "graph", "print",
                          "space", "blank", "cntrl"}) {
    regex_t plain, negated;
    // The anchors make the single byte the whole match.
    ASSERT_EQ(vre_compile(&plain, (std::string("^[[:") + cls + ":]]$").c_str(), false), 0);
    ASSERT_EQ(vre_compile(&negated, (std::string("^[^[:") + cls + ":]]$").c_str(), false), 0);
    // Starts at 1 because a zero byte would end the string and leave nothing to match.
    for (int c = 1; c < 256; ++c) {
      char text[2] = {static_cast<char>(c), 0};
      EXPECT_EQ(vre_exec(&plain, text, 0, nullptr, 0) == 0, Expected(cls, c)) << cls << " byte " << c;
      // Newline is among these bytes, so a negated class must match it like any other byte outside
      // the class.
      EXPECT_EQ(vre_exec(&negated, text, 0, nullptr, 0) == 0, !Expected(cls, c))
          << "negated " << cls << " " << c;
    }
    vre_free(&plain);
    vre_free(&negated);
  }
  // Passing nullptr just asks for the current locale. Compiling and matching must leave it as
  // SetUp set it.
  EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C.UTF-8") << "the process locale changed";
}

// Each pair is tried as a plain letter, in a bracket and after a backslash. The negated bracket
// must refuse the partner too, and without icase the two cases stay distinct.
TEST_F(RegexTest, CaseFoldingPairsPolishLettersEverywhere) {
  for (size_t i = 0; i < kPlLower.size(); ++i) {
    std::string lower(1, kPlLower[i]), upper(1, kPlUpper[i]);
    EXPECT_TRUE(Matches("^" + lower + "$", true, upper)) << i;
    EXPECT_TRUE(Matches("^" + upper + "$", true, lower)) << i;
    EXPECT_TRUE(Matches("^[" + lower + "]$", true, upper)) << i;
    EXPECT_TRUE(Matches("^\\" + lower + "$", true, upper)) << i;
    EXPECT_FALSE(Matches("^[^" + lower + "]$", true, upper)) << i;
    EXPECT_FALSE(Matches("^" + lower + "$", false, upper)) << i;
    // Only its own partner: the next letter of the list does not match.
    std::string other(1, kPlUpper[(i + 1) % kPlUpper.size()]);
    EXPECT_FALSE(Matches("^" + lower + "$", true, other)) << i;
  }
  EXPECT_TRUE(Matches("^[a-c]+$", true, "AbC"));
  // With icase the lower class also takes capitals, Polish and ASCII. The literal is split because
  // "B" would otherwise be read as part of the hex escape.
  EXPECT_TRUE(Matches("^[[:lower:]]+$", true,
                      "\xA1"
                      "B"));
}

TEST_F(RegexTest, BracketSpecialsSurviveRewriting) {
  // A "]" is literal when it comes first, also after the negating "^"; a "-" is literal at the
  // end, and a "^" anywhere but first. A backslash inside brackets is an ordinary character, so
  // "[\^]" holds both of its characters. "[.a.]" can start a range, which is why "b" falls within
  // "[[.a.]-c]".
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"^[]a]$", "]", true},      {"^[]a]$", "a", true},    {"^[a-]$", "-", true},   {"^[^^]$", "^", false},
      {"^[^^]$", "x", true},      {"^[^]x]$", "]", false},  {"^[\\^]$", "\\", true}, {"^[[]$", "[", true},
      {"^[[.a.]-c]$", "b", true}, {"^[[=e=]]$", "e", true}, {"^[.]$", "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Matches(c.pattern, false, c.text), c.matches) << c.pattern << " " << c.text;
}

TEST_F(RegexTest, MalformedBracketsAreRefused) {
  // In order: a bracket never closed, one where only the inner class is closed, an unknown class
  // name, a range running backwards, a collating element of two letters and a backslash with
  // nothing after it.
  for (const char* bad : {"[a", "[[:alpha:]", "[[:alfa:]]", "[z-a]", "[[.ab.]]", "a\\"}) {
    regex_t re;
    int error = vre_compile(&re, bad, true);
    EXPECT_NE(error, 0) << bad;
    // Only a pattern that compiled owns something to free.
    if (error == 0) vre_free(&re);
  }
}

}  // namespace
