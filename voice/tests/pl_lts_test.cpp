// Polish letter-to-sound: the rule tables, exceptions, syllables and stress,
// word by word, and words far longer than any fixed buffer would hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voice/polish/pl_lts.h"
#include "voice/polish/pl_text.h"

namespace {

// Turns words into phone strings and compares them with written-out answers, from whole words down
// to single rules and stress marks. Lts passes the word and the word after it through pl_iso,
// calls pl_lts_word and joins the phones with blanks. The second argument matters because a
// consonant can change with what follows it; "0" is passed when a case names no next word. The
// lower-level tests skip that path and hand "#"-framed words or "|"-separated phones straight to
// the rule and stress functions.
std::string Lts(const std::string& word, const std::string& next = "0") {
  std::string out;
  for (const std::string& p : pl_lts_word(pl_iso(word), pl_iso(next))) out += (out.empty() ? "" : " ") + p;
  return out;
}

TEST(PlLts, RuleTablesHaveAllTheirRules) {
  EXPECT_EQ(pl_lts_rules_letters().size(), 242u);
  EXPECT_EQ(pl_lts_rules_syllables().size(), 268u);
  EXPECT_EQ(kPlLtsExceptionCount, 27);
}

struct LtsCase {
  const char* word;
  const char* next;
  const char* phones;
};

TEST(PlLts, WordsGiveTheirPhonesSyllablesAndStress) {
  // In the answers "!" opens the stressed syllable and "-" opens an unstressed one, except that an
  // unstressed first syllable has no mark: "samochody" is s a, -m o, !h o, -d y.
  const LtsCase cases[] = {
      {"kot", "0", "!k o t"},
      {"woda", "0", "!w o -d a"},
      {"samochody", "0", "s a -m o !h o -d y"},
      {"matematyka", "0", "m a -t e !m a -t y -k a"},  // -yka: antepenultimate
      {"zrobilibyśmy", "0", "z r o !b i -l i -b y si -m y"},
      {"robiliście", "0", "r o !b i -l i -si ci e"},
      {"przez", "0", "!p sz e s"},  // word-final devoicing
      {"babka", "0", "!b a p -k a"},
      {"tarzan", "0", "!t a r -z a n"},  // exception: no digraph rz
      {"tarzanem", "0", "t a r !z a -n e m"},
      {"kot!ek", "0", "k o !t e k"},  // stress mark
      {"dąb", "0", "!d o m p"},
      {"ręka", "0", "!r ee -k a"},
      {"pięciset", "0", "p j e ni !ci i -s e t"},
      {"odzew", "0", "!o d -z e f"},
      {"marzną", "0", "!m a r z -n aa"},  // exception 4 splits "rz"
      {"yeti", "0", "!j e -t i"},
      {"w", "domu", "!w"},
      {"w", "polu", "!f"},
      {"z", "adamem", "!z"},
      {"z", "iwoną", "!s"},
      {"z", "0", "!s"},
      {"lectavo", "0", "l e k !t a -w o"},
  };
  for (const LtsCase& c : cases) EXPECT_EQ(Lts(c.word, c.next), c.phones) << c.word;
}

TEST(PlLts, AnApostropheSplitsADigraph) {
  std::string split, joined;
  // The apostrophe leaves no unit of its own in the result; it only keeps "r" and "z" from being
  // taken together as "rz".
  pl_lts_apply_rules("#mar'zn#", pl_lts_rules_letters(), &split);
  pl_lts_apply_rules("#marzn#", pl_lts_rules_letters(), &joined);
  EXPECT_EQ(split, "#|m|a|r|z|n|#|");
  EXPECT_EQ(joined, "#|m|a|rz|n|#|");
  // A one-unit word has no boundary marks.
  std::string single;
  pl_lts_apply_rules("#a#", pl_lts_rules_letters(), &single);
  EXPECT_EQ(single, "a|");
}

TEST(PlLts, LetterUnitsHaveTheirOwnPhones) {
  EXPECT_EQ(Lts("Sa"), "!Sa");
  EXPECT_EQ(Lts("Sł"), "!Sll");
  EXPECT_EQ(Lts("Są"), "!Saa");
}

TEST(PlLts, SymbolsWithoutRulesGiveNoPhones) {
  EXPECT_EQ(Lts("%%"), "");
  EXPECT_EQ(Lts(""), "");
  EXPECT_EQ(Lts("!"), "");
}

TEST(PlLts, StressHelpers) {
  EXPECT_EQ(pl_count_syllables("a|-b|a|"), 2);
  // A leading "-" opens the first syllable and does not add another.
  EXPECT_EQ(pl_count_syllables("-a|"), 1);
  EXPECT_EQ(pl_stress_penultimate("k|o|t|"), "!k|o|t|");
  EXPECT_EQ(pl_stress_penultimate("a|-b|a|-c|a|"), "a|!b|a|-c|a|");
  // With only two syllables there is no antepenultimate one, so the stress falls on the first.
  EXPECT_EQ(pl_stress_antepenultimate("a|-b|a|"), "!a|-b|a|");
  EXPECT_EQ(pl_stress_antepenultimate("a|-b|a|-c|a|"), "!a|-b|a|-c|a|");
  EXPECT_EQ(pl_stress_antepenultimate("a|-b|a|-c|a|-d|a|"), "a|!b|a|-c|a|-d|a|");
  // The number picks a phone, but the mark goes to the start of that phone's syllable, replacing
  // its "-" if it has one.
  EXPECT_EQ(pl_stress_at_phone("k|o|-t|e|k|", 3), "k|o|!t|e|k|");
  EXPECT_EQ(pl_stress_at_phone("k|o|-t|e|k|", 1), "!k|o|-t|e|k|");
}

TEST(PlLts, ARightContextWithAStarNeverMatches) {
  pl_lts_rule rule;
  rule.focus = "a";
  rule.right.slots = {{"b"}};
  rule.right.star = true;
  // The capture must start before the call, since the message is written during matching.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(pl_lts_rule_matches(rule, "ab", 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "voice: nie mozna uzywac '*' w prawym kontekscie !\n");
}

TEST(PlLts, VeryLongWordsAreReadWhole) {
  // Far past what 1000-byte phone buffers could hold: every letter is read.
  std::string word;
  for (int i = 0; i < 1000; ++i) word += "ta";
  std::vector<std::string> phones = pl_lts_word(word, "0");
  ASSERT_EQ(phones.size(), 2000u);
  // Each "ta" gives two phones, so syllable n, counted from 0, starts at index 2n; the last but
  // one of 1000 is number 998, at index 1996.
  EXPECT_EQ(phones[1996], "!t");  // penultimate syllable
  EXPECT_EQ(phones.back(), "a");
  std::string url = "http://www.example.com/" + std::string(3000, 'x') + ".html";
  EXPECT_FALSE(pl_lts_word(url, "0").empty());
}

}  // namespace
