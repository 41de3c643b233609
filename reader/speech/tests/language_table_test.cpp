/*
 * Pins the language table by position and checks its lookups: the rows must sort strictly by code,
 * and a search by code or by language id must give the right row, or null with index -1. Both
 * tests hold literal row numbers, so inserting a row shifts the expected values after it.
 */
#include "reader/speech/voices/language_table.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/text.h"

namespace {

TEST(LanguageTable, SeventyFiveRowsInAscendingCodeOrder) {
  std::set<std::u16string> codes;
  for (int i = 0; i < kLanguageCount; ++i) {
    codes.insert(LanguageAt(i).code);
    if (i > 0) {
      // Strictly less also rules out duplicate codes; the string copies make this compare text,
      // not pointers.
      EXPECT_LT(std::u16string(LanguageAt(i - 1).code), std::u16string(LanguageAt(i).code)) << i;
    }
    // Every row is found by its own code, in capitals too.
    std::u16string upper = LanguageAt(i).code;
    for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    int index = -1;
    EXPECT_EQ(FindLanguageByCode(upper, &index), LanguageAt(i).name);
    EXPECT_EQ(index, i);
  }
  EXPECT_EQ(codes.size(), 75u);
  struct Row {
    int index;
    const char16_t* code;
    const char16_t* name;
  };
  const Row rows[] = {{0, u"af", u"afrikaans"}, {13, u"en", u"english"},         {25, u"hr", u"croatian"},
                      {36, u"kok", u"konkani"}, {40, u"lv", u"latvian;lettish"}, {52, u"pl", u"polish"},
                      {54, u"ro", u"romanian"}, {64, u"syr", u"syriac"},         {74, u"zh", u"chinese"}};
  for (const Row& r : rows) {
    EXPECT_EQ(std::u16string(LanguageAt(r.index).code), r.code);
    EXPECT_EQ(std::u16string(LanguageAt(r.index).name), r.name);
  }
}

TEST(LanguageTable, LookupsByCodeAndById) {
  struct CodeCase {
    const char16_t* code;
    int index;
  };
  // The misses sit around real codes: "aa" sorts before the first row, "zz" after the last, "zhx"
  // extends a code and "a" only begins one.
  const CodeCase codes[] = {{u"KOK", 36}, {u"pl", 52}, {u"Pl", 52}, {u"zz", -1}, {u"zh", 74},
                            {u"zhx", -1}, {u"", -1},   {u"a", -1},  {u"aa", -1}};
  for (const CodeCase& c : codes) {
    // 99 is neither an expected row nor -1, so a lookup that leaves the index unwritten fails.
    int index = 99;
    const char16_t* name = FindLanguageByCode(c.code, &index);
    EXPECT_EQ(index, c.index) << plat::U16ToUtf8(c.code);
    EXPECT_EQ(name == nullptr, c.index == -1);
  }
  struct IdCase {
    unsigned id;
    const char16_t* code;
  };
  // The low ten bits hold the primary language: 0x081A & 0x3FF is 0x1A, and 0x0809 and 0x409 both
  // give 0x09.
  const IdCase ids[] = {{0x1A, u"hr"},   {0x081A, u"hr"}, {0x415, u"pl"},  {0x409, u"en"},
                        {0x0809, u"en"}, {0x418, u"ro"},  {0x7F, nullptr}, {0, nullptr}};
  for (const IdCase& c : ids) {
    int index = 99;
    const char16_t* code = FindLanguageByLangId(c.id, &index);
    if (c.code) {
      ASSERT_NE(code, nullptr) << c.id;
      EXPECT_EQ(std::u16string(code), c.code);
      EXPECT_EQ(std::u16string(LanguageCode(index)), c.code);
    } else {
      EXPECT_EQ(code, nullptr);
      EXPECT_EQ(index, -1);
    }
  }
  EXPECT_EQ(LanguageCode(-1), nullptr);
  EXPECT_EQ(LanguageCode(75), nullptr);
}

}  // namespace
