// Spoken time in English, Polish and Romanian: the examples of the clock's
// word rules, as tables of (moment, switches, variable, expected words).
#include <gtest/gtest.h>

#include "clock_test_support.h"
#include "plugins/clock/spoken_time.h"

using namespace chronotal;
using clocktest::At;
using clocktest::U8;

namespace {

// One moment of the day with the three switches in the order in which TimeIn hands them on. The
// rows are filled by position, so swapping two of the bools would compile and quietly test
// something else.
struct SpokenCase {
  int hour, minute;
  bool hours12, descriptive, useMinutes;
  const char* expected;
};

// The template is "%T" alone, so the result is just the time phrase with nothing around it. The
// date is fixed; only the hour and minute come from the row.
std::string TimeIn(uint16_t lang, const SpokenCase& c) {
  return U8(ComposeSpokenTime(At(2026, 3, 12, c.hour, c.minute), u"%T",
                              {c.hours12, c.descriptive, c.useMinutes}, lang));
}

// The phrases are made from a moment, not from an hour and minute, so At() and ComposeSpokenTime
// have to work in the same zone; the member keeps it set for the whole test.
class SpokenTimeTest : public ::testing::Test {
 protected:
  clocktest::ScopedZone zone_;
};

// With descriptive on, minutes after the half hour are counted back from the next hour: 10:58 is
// 60 - 58 = 2, "two to eleven", and 23:45 names midnight as the coming hour. With it off, hour and
// minute are read as they are, with a spoken zero before a single digit. Hour 0 then depends on
// hours12: "twelve" with it, "twenty four" without.
TEST_F(SpokenTimeTest, EnglishTimePhrases) {
  const SpokenCase cases[] = {
      {10, 0, true, true, false, "ten o'clock"},
      {0, 0, true, true, false, "midnight o'clock"},
      {12, 0, true, true, false, "twelve o'clock"},
      {13, 0, false, true, false, "thirteen o'clock"},
      {13, 0, true, true, false, "one o'clock"},
      {10, 15, true, true, false, "quarter past ten"},
      {10, 30, true, true, false, "half past ten"},
      {10, 45, true, true, false, "quarter to eleven"},
      {23, 45, true, true, false, "quarter to midnight"},
      {0, 10, true, true, false, "ten past midnight"},
      {10, 1, true, true, false, "minute past ten"},
      {10, 2, true, true, false, "two past ten"},
      {10, 2, true, true, true, "two minutes past ten"},
      {10, 23, true, true, true, "twenty three minutes past ten"},
      {10, 21, true, true, true, "twenty one minutes past ten"},
      {10, 59, true, true, false, "minute to eleven"},
      {10, 58, true, true, false, "two to eleven"},
      {10, 5, true, false, false, "ten zero five"},
      {10, 0, true, false, false, "ten zero zero"},
      {0, 5, false, false, false, "twenty four zero five"},
      {0, 5, true, false, false, "twelve zero five"},
  };
  for (const SpokenCase& c : cases)
    EXPECT_EQ(c.expected, TimeIn(kLangEnglishUs, c)) << c.hour << ":" << c.minute;
}

// The half hour already names the coming hour: 10:30 is half to eleven, and 12:30 on the 12-hour
// clock goes on to one. The hour's ending changes with its place, "dziesiąta" alone but "po
// dziesiątej" after the minutes. The word for minutes follows the number: "dwie minuty" for 2 and
// 22, "minut" for 21 and 25.
TEST_F(SpokenTimeTest, PolishTimePhrases) {
  const SpokenCase cases[] = {
      {10, 0, true, true, false, "dziesiąta"},
      {10, 15, true, true, false, "kwadrans po dziesiątej"},
      {10, 30, true, true, false, "w pół do jedenastej"},
      {10, 45, true, true, false, "za kwadrans jedenasta"},
      {12, 30, true, true, false, "w pół do pierwszej"},
      {10, 50, true, true, false, "za dziesięć jedenasta"},
      {10, 50, true, true, true, "za dziesięć minut jedenasta"},
      {10, 59, true, true, false, "za minutę jedenasta"},
      {10, 59, true, true, true, "za minutę jedenasta"},
      {10, 1, true, true, false, "minuta po dziesiątej"},
      {10, 2, true, true, false, "dwie po dziesiątej"},
      {10, 2, true, true, true, "dwie minuty po dziesiątej"},
      {10, 21, true, true, true, "dwadzieścia jeden minut po dziesiątej"},
      {10, 22, true, true, true, "dwadzieścia dwie minuty po dziesiątej"},
      {10, 25, true, true, true, "dwadzieścia pięć minut po dziesiątej"},
      {0, 0, true, true, false, "północ"},
      {0, 10, true, true, false, "dziesięć po północy"},
      {23, 50, true, true, false, "za dziesięć północ"},
      {10, 5, true, false, false, "dziesiąta zero pięć"},
      {17, 40, false, true, true, "za dwadzieścia minut osiemnasta"},
  };
  for (const SpokenCase& c : cases)
    EXPECT_EQ(c.expected, TimeIn(kLangPolish, c)) << c.hour << ":" << c.minute;
}

// Minutes are added to the current hour, also after a quarter or a half. The hour word goes in
// front for 9 and 24 ("ora nouă") but behind for 10 and 19 ("zece ore"). The comparison is exact
// to the character, so the two spaces after "ore" at 22:05 and the one that ends the 19:00 phrase
// belong to the expected text.
TEST_F(SpokenTimeTest, RomanianTimePhrases) {
  const SpokenCase cases[] = {
      {9, 0, true, true, false, "ora nouă"},
      {9, 15, true, true, false, "ora nouă şi un sfert"},
      {9, 30, true, true, false, "ora nouă şi jumătate"},
      {9, 25, true, true, false, "ora nouă şi douăzeci şi cinci"},
      {9, 5, true, true, true, "ora nouă şi cinci minute"},
      {9, 1, true, true, true, "ora nouă şi unu minut"},
      {9, 15, true, false, false, "ora nouă şi cincisprezece"},
      {22, 5, true, true, false, "zece ore  şi cinci"},
      {0, 10, false, true, false, "ora douăzeci şi patru şi zece"},
      {19, 0, false, true, false, "nouăsprezece ore "},
  };
  for (const SpokenCase& c : cases)
    EXPECT_EQ(c.expected, TimeIn(kLangRomanian, c)) << c.hour << ":" << c.minute;
}

// In Polish the case of the variable's letter picks the grammatical form: %e gives "dwunasty" and
// %E "dwunastego", %y and %Y do the same for the year, and %u is the year as a plain number.
// Romanian has an ordinal only for the first of the month, "întâi"; the 2nd is the plain "două".
// The bars in some templates are ordinary text that lets one row check several variables.
TEST_F(SpokenTimeTest, DatesInEveryLanguage) {
  struct DateCase {
    uint16_t lang;
    int year, month, day;
    const char16_t* text;
    const char* expected;
  };
  const DateCase cases[] = {
      {kLangEnglishUs, 2026, 3, 12, u"%e", "twelfth"},
      {kLangEnglishUs, 2026, 3, 12, u"%d", "twelfth of March two thousand twenty six"},
      {kLangEnglishUs, 2000, 1, 1, u"%y", "two thousand"},
      {kLangEnglishUs, 2026, 3, 12, u"%w", "Thursday"},
      {kLangPolish, 2026, 12, 12, u"%e|%E|%u", "dwunasty|dwunastego|dwa tysiące dwadzieścia sześć"},
      {kLangPolish, 2026, 12, 12, u"%y|%Y",
       "dwa tysiące dwudziesty szósty|dwa tysiące dwudziestego szóstego"},
      {kLangPolish, 2026, 12, 12, u"%d", "dwunasty grudnia dwa tysiące dwadzieścia sześć"},
      {kLangPolish, 2026, 12, 12, u"%D", "dwunastego grudnia dwa tysiące dwudziestego szóstego roku"},
      {kLangPolish, 2000, 6, 1, u"%u|%y|%Y", "dwa tysiące|dwutysięczny|dwutysięcznego"},
      {kLangPolish, 2026, 12, 12, u"%w %n", "sobota grudzień"},
      {kLangRomanian, 2026, 12, 1, u"%d", "întâi decembrie două mii douăzeci şi şase"},
      {kLangRomanian, 2026, 12, 2, u"%e %w", "două miercuri"},
  };
  // The switches are left at their defaults and the hour is noon, since no template here asks for
  // the time.
  for (const DateCase& c : cases)
    EXPECT_EQ(c.expected, U8(ComposeSpokenTime(At(c.year, c.month, c.day, 12), c.text, {}, c.lang)))
        << U8(c.text) << " " << c.year;
}

// Runs the built-in sentences from end to end, punctuation included. The first switch in each call
// equals that language's hours12Default: true for English, false for Polish and Romanian.
TEST_F(SpokenTimeTest, DefaultTemplatesOfEachLanguage) {
  const Time t = At(2026, 3, 12, 10, 15);
  EXPECT_EQ("Now is quarter past ten, twelfth of March two thousand twenty six.",
            U8(ComposeSpokenTime(t, SpokenLanguageFor(1033).defaultTemplate, {true, true, false}, 1033)));
  EXPECT_EQ(
      "Teraz jest kwadrans po dziesiątej, dnia dwunastego marca dwa tysiące dwudziestego szóstego roku.",
      U8(ComposeSpokenTime(t, SpokenLanguageFor(1045).defaultTemplate, {false, true, false}, 1045)));
  EXPECT_EQ("Este zece ore  şi un sfert, doisprezece martie două mii douăzeci şi şase.",
            U8(ComposeSpokenTime(t, SpokenLanguageFor(1048).defaultTemplate, {false, true, false}, 1048)));
}

// The low ten bits of a language id are its primary language: 1033 and 2057 both leave 9, 1048 and
// 2072 both leave 24. Regional variants therefore share one set of words and settings keys, while
// each primary language keeps its own time text and 12-hour switch.
TEST(SpokenLanguageTest, KeysAndDefaultsFollowThePrimaryLanguage) {
  struct Row {
    uint16_t lang;
    const char* timeText;
    const char* hours12;
    bool hours12Default;
    const char* andWord;
  };
  const Row rows[] = {{1033, "timeText_en", "hours12_en", true, " and "},
                      {2057, "timeText_en", "hours12_en", true, " and "},
                      {1045, "timeText_pl", "hours12_pl", false, " i "},
                      {1048, "timeText_ro", "hours12_ro", false, " şi "},
                      {2072, "timeText_ro", "hours12_ro", false, " şi "}};
  for (const Row& r : rows) {
    const SpokenLanguage s = SpokenLanguageFor(r.lang);
    EXPECT_EQ(r.timeText, U8(s.timeTextKey));
    EXPECT_EQ(r.hours12, U8(s.hours12Key));
    EXPECT_EQ(r.hours12Default, s.hours12Default);
    EXPECT_EQ(r.andWord, U8(s.andWord));
  }
}

// The text is read once from left to right. "%%" becomes one percent sign and is used up, so "%%T"
// ends as "%T" and is not expanded, while in "%%%T" the third sign starts a variable and gives
// "%ten". An unknown variable and a percent sign at the very end stay as written.
TEST(PercentVariablesTest, ExpansionRules) {
  const VariableMap v = {{u'T', u"ten"}, {u'd', u"today"}};
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"%%T", "%T"},    {u"%q", "%q"}, {u"at %T%", "at ten%"},
      {u"%", "%"},       {u"", ""},     {u"%T, %d.", "ten, today."},
      {u"%%%T", "%ten"}, {u"T%", "T%"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(expected, U8(ExpandPercentVariables(text, v))) << U8(text);
}

// "şi" joins tens to units, and a hundred directly to units: 105 has it, 110 does not, and 2026
// has it only inside "douăzeci şi şase".
TEST(NumberWordsTest, RomanianCardinals) {
  const std::pair<int, const char*> cases[] = {{0, "zero"},
                                               {10, "zece"},
                                               {25, "douăzeci şi cinci"},
                                               {105, "o sută şi cinci"},
                                               {110, "o sută zece"},
                                               {1999, "o mie nouă sute nouăzeci şi nouă"},
                                               {2000, "două mii"},
                                               {2026, "două mii douăzeci şi şase"}};
  for (const auto& [n, expected] : cases) EXPECT_EQ(expected, U8(RomanianNumber(n))) << n;
}

// After the number come the case, the gender and whether an ordinal is wanted. Gender 1 turns the
// Polish one into "jedna", gender 2 gives "dwa" for two.
TEST(NumberWordsTest, EngineRulesOfBothTables) {
  const TimeWordTables& en = EnglishTimeWords();
  const TimeWordTables& pl = PolishTimeWords();
  EXPECT_EQ("jedna", U8(NumberWords(pl, 1, 0, 1, false)));
  EXPECT_EQ("dwa", U8(NumberWords(pl, 2, 0, 2, false)));
  EXPECT_EQ("jeden tysiąc", U8(NumberWords(pl, 1000, 0, 0, false)));
  EXPECT_EQ("pięć tysięcy sto", U8(NumberWords(pl, 5100, 0, 0, false)));
  // A case or gender the tables have no forms for is read in the forms they
  // have, never as a placeholder.
  EXPECT_EQ("pięć", U8(NumberWords(pl, 5, 1, 0, false)));
  EXPECT_EQ("piąty", U8(NumberWords(pl, 5, 0, 1, true)));
  // Round Polish hundreds and thousands form their ordinal as one fused word, not as a plain
  // number with an ordinal at its end.
  EXPECT_EQ("dwusetny", U8(NumberWords(pl, 200, 0, 0, true)));
  EXPECT_EQ("dziesięciotysięczny", U8(NumberWords(pl, 10000, 0, 0, true)));
  EXPECT_EQ("twentieth", U8(NumberWords(en, 20, 0, 0, true)));
  // With case 1 the English ordinal is not used and the plain number comes back, unlike the calls
  // with case 0 around it.
  EXPECT_EQ("twenty one", U8(NumberWords(en, 21, 1, 0, true)));
  // Only the last word takes the ordinal form: 2028 keeps "two thousand twenty" and ends in
  // "eighth". The single words include irregular spellings such as "fifth" and "fortieth".
  const std::pair<int, const char*> ordinals[] = {
      {5, "fifth"},     {8, "eighth"},       {28, "twenty eighth"},
      {40, "fortieth"}, {45, "forty fifth"}, {2028, "two thousand twenty eighth"}};
  for (const auto& [n, expected] : ordinals) EXPECT_EQ(expected, U8(NumberWords(en, n, 0, 0, true))) << n;
  // HourWords does not fall back as NumberWords does above: this form of the English hour comes
  // back as the marker text.
  EXPECT_EQ("XXX", U8(HourWords(en, 5, 2, false)));
  // The last digit alone does not decide: 12 ends in 2 but falls in the same class as 5, while 34
  // gets the class for endings in 2 to 4.
  EXPECT_EQ(2, PluralClass(12));
  EXPECT_EQ(0, PluralClass(21));
  EXPECT_EQ(1, PluralClass(34));
  EXPECT_EQ(2, PluralClass(5));
}

}  // namespace
