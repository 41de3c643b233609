// Polish token-to-words: numbers, dates, times, letters, spelling, the
// escape character and the spell table, through the real stages.
#include <gtest/gtest.h>

#include <string>

#include "pl_test_util.h"
#include "voice/polish/pl_ttw.h"

namespace {

using pltest::FrontEnd;
using pltest::Joined;
using pltest::Names;

// Feeds Polish text to a front end and compares the words that come out with the expected reading,
// one short input per rule. Words runs the text and joins the names in the utterance's Word
// relation into one string, so a table row needs just an input and its reading. Settings live in
// the FrontEnd object and outlast a run, so tests either build a new one or depend on the order of
// their Set calls. The last test skips the front end and calls the pattern matcher directly.
struct WordsCase {
  const char* text;
  const char* words;
};

std::string Words(FrontEnd& fe, const std::string& text) {
  auto utt = fe.Run(text);
  return Joined(Names(utt.get(), "Word"));
}

TEST(PlWords, TokensBecomeTheirWords) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  // Neighbouring rows mark where a rule stops. A day up to 31 makes a date whatever the month, so
  // 31.02 is still read as one, while 32.01 falls back to single digits and "kropka". Hour 24 is a
  // time and 25 is not. Eighteen digits are read as one number, nineteen digit by digit. A hyphen
  // between bare numbers is "minus", but after "a5" it is "myślnik".
  const WordsCase cases[] = {
      {"Ala", "ala"},
      {"PKP", "pe ka pe"},
      {"NATO", "nato"},
      {"w domu", "w domu"},
      {"w.", "wu"},
      {"b c", "be ce"},
      {"12.03.2006", "dwunasty marca dwa tysiące sześć"},
      {"2006-03-12", "dwunasty marca dwa tysiące sześć"},
      {"2006.03.12", "dwunasty marca dwa tysiące sześć"},
      {"31.02.2006", "trzydziesty pierwszy lutego dwa tysiące sześć"},
      {"32.01.2006", "trzy dwa kropka zero jeden kropka dwa zero zero sześć"},
      {"(12.03.2006)", "nawias dwunasty marca dwa tysiące sześć po nawiasie"},
      {"12:05", "dwunasta zero pięć"},
      {"09:30", "dziewiąta trzydzieści"},
      {"00:00", "zero zero zero"},
      {"24:00", "dwudziesta czwarta zero zero"},
      {"25:00", "dwa pięć dwukropek zero zero"},
      {"-5", "minus pięć"},
      {"5-3", "pięć minus trzy"},
      {"a5-3", "a pięć myślnik trzy"},
      {"2*3", "dwa razy trzy"},
      {"3,5", "trzy przecinek pięć"},
      {"5kg", "pięć ka gie"},
      {"1000", "tysiąc"},
      {"2000", "dwa tysiące"},
      {"12000", "dwanaście tysięcy"},
      {"22000", "dwadzieścia dwa tysiące"},
      {"25000", "dwadzieścia pięć tysięcy"},
      {"1001000", "milion tysiąc"},
      {"105", "sto pięć"},
      {"100", "sto"},
      {"999999999999999999",
       "dziewięćset dziewiędziesiąt dziewięć biliardow dziewięćset dziewiędziesiąt dziewięć bilionów "
       "dziewięćset dziewiędziesiąt dziewięć miliardów dziewięćset dziewiędziesiąt dziewięć milionów "
       "dziewięćset dziewiędziesiąt dziewięć tysięcy dziewięćset dziewiędziesiąt dziewięć"},
      {"1234567890123456789",
       "jeden dwa trzy cztery pięć sześć siedem osiem dziewięć zero jeden dwa trzy cztery pięć sześć siedem "
       "osiem dziewięć"},
      {"kot~!ek", "kot!ek"},
      {"a\\~'", "a tylda apostrof"},
      {"x@y", "iks małpa igrek"},
      {"ŻÓŁW", "żółw"},
      {"Ś", "eś"},              // a lone letter outside the short words is spelled
      {"?", "znak zapytania"},  // punctuation alone stays the token's name
      {"a,b", "a przecinek be"},
  };
  for (const WordsCase& c : cases) EXPECT_EQ(Words(fe, c.text), c.words) << c.text;
}

TEST(PlWords, SettingsChangeTheReading) {
  struct SetCase {
    const char* feature;
    int value;
    const char* text;
    const char* words;
  };
  // The last row splits its literal because a hex escape takes every hex digit that follows:
  // written in one piece, "\x84ab" would be a single escape and not a byte followed by "ab".
  const SetCase cases[] = {
      {"spell_capitals", 1, "NATO", "en a te o"},
      {"spell_capitals", 1, "Nato", "nato"},
      {"read_full_numbers", 0, "120", "jeden dwa zero"},
      {"read_dates", 0, "12:05", "jeden dwa dwukropek zero pięć"},
      {"read_dates", 0, "12.03.2006", "jeden dwa kropka zero trzy kropka dwa zero zero sześć"},
      {"lts_spec_char", 0, "kot~!ek", "kot tylda wykrzyknik ek"},
      {"lts_spec_char", 0, "a\\~'", "a bekslesz tylda apostrof"},
      {"spell_mode", 1, "12:05", "dwanaście dwukropek zero pięć"},
      {"spell_mode", 1, "abc", "abc"},
      {"spell_mode", 1, "\"abc\"", "cudzysłów abc cudzysłów"},
      {"spell_mode", 1, "(ab)", "nawias ab po nawiasie"},
      {"spell_mode", 1, "[ab]", "nawias kwadratowy ab ponawias kwadratowy"},
      {"spell_mode", 1, "ab5", "a be pięć"},
      {"spell_mode", 1,
       "\x84"
       "ab\x94",
       "cudzysłów ab po cudzysłowiu"},
  };
  for (const SetCase& c : cases) {
    // A new front end for each row keeps one row's setting from changing the reading of the next.
    FrontEnd fe;
    ASSERT_TRUE(fe.ok());
    fe.Set(c.feature, c.value);
    EXPECT_EQ(Words(fe, c.text), c.words) << c.feature << " " << c.text;
  }
}

// What follows must itself be read as a word: "z o" keeps "z", but in "z b" the "b" is spelled, so
// "z" is too. A number counts as a word, as "z 5" shows. "k" is spelled even before "ot".
TEST(PlWords, OneLetterWordsNeedAWordAfterThem) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  // "z" is a word only before another word and not at a punctuation mark;
  // otherwise it is the letter "zet".
  const WordsCase cases[] = {
      {"z ja", "z ja"}, {"z", "zet"},          {"z b", "zet be"}, {"z 5", "z pięć"},
      {"z o", "z o"},   {"z, nas", "zet nas"}, {"k ot", "ka ot"},
  };
  for (const WordsCase& c : cases) EXPECT_EQ(Words(fe, c.text), c.words) << c.text;
}

TEST(PlWords, ATokenWithByte0xAASpellsNothing) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  // Run is called directly because Words does not pass its second argument. The literal is split
  // so that "cd" is not taken as part of the hex escape.
  auto utt = fe.Run(
      "ab\xAA"
      "cd ok",
      true);
  EXPECT_EQ(Joined(Names(utt.get(), "Word")), "ab ok");  // "cd" has no vowel: it would be spelled
  auto spelled = fe.Run("%\xAA%", true);
  EXPECT_EQ(Joined(Names(spelled.get(), "Word")), "");
}

TEST(PlWords, DevelopmentEncodingTurnsSlashPairsIntoLetters) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  EXPECT_EQ(Words(fe, "/zaba"), "slesz zaba");  // off in a new voice
  // The setting stays on for the rest of this front end, so the check of the default reading has
  // to come before it.
  fe.Set("use_devel_enc", 1);
  EXPECT_EQ(Words(fe, "/zaba"), "żaba");
  // Pairs are replaced wherever they stand in a word: /x gives ź, /o gives ó and /l gives ł, while
  // the plain r, d and o stay.
  EXPECT_EQ(Words(fe, "/xr/od/lo"), "źródło");
  EXPECT_EQ(Words(fe, "ab/"), "ab");
  // "/b" is no known pair, so the slash stays in the text and is read by name, with a letter on
  // each side.
  EXPECT_EQ(Words(fe, "a/b"), "a slesz be");
  char text[] = "/a/A/e/E/s/S/c/C/n/N/o/O/z/Z/x/X/l/L/q/";
  // The text is decoded in place, so it must be a writable array and not a pointer to a literal.
  // The unknown "/q" comes through unchanged and the lone slash at the end is dropped.
  pl_devel_decode(text);
  EXPECT_EQ(pl_utf8(text), "ąĄęĘśŚćĆńŃóÓżŻźŹłŁ/q");
}

TEST(PlWords, TorvinSaysLoneLettersAsLetterUnits) {
  FrontEnd fe(PL_TORVIN);
  ASSERT_TRUE(fe.ok());
  // Just the lone letters turn into units; the capitals of "PKP" are still spelled with letter
  // names.
  EXPECT_EQ(Words(fe, "b ż PKP"), "Sb Sż pe ka pe");
  // A capital spelled alone becomes a lower-case unit, which has phones.
  fe.Set("spell_mode", 1);
  EXPECT_EQ(Words(fe, "x(B"), "Sx nawias Sb");
  // spell_mode is still on here, so the same input shows that super_spelling alone decides between
  // units and letter names.
  fe.Set("super_spelling", 0);
  EXPECT_EQ(Words(fe, "x(B"), "iks nawias be");
}

TEST(PlWords, PatternOperators) {
  struct PatternCase {
    const char* s;
    const char* pattern;
    // The escape character that "/$" accepts when "!" follows it; 0 means there is none.
    char special;
    bool match;
  };
  const PatternCase cases[] = {
      {"", "", 0, true},           {"a", "", 0, false},        {"5", "/!", 0, true},
      {"a", "/!", 0, false},       {"x", "/?", 0, true},       {"", "/?", 0, false},
      {"\xB1", "/^", 0, true},     {"1", "/^", 0, false},      {"123", "/#", 0, true},
      {"", "/#", 0, true},         {"12a", "/#", 0, false},    {"12-3", "/#-/!", 0, true},
      {"1a-3", "/#-/!", 0, false}, {"12", "/#-", 0, false},    {"ab", "/$", 0, true},
      {"a~!b", "/$", '~', true},   {"a~!b", "/$", 0, false},   {"a~b", "/$", '~', false},
      {"ab)", "/$)", 0, true},     {"a1)", "/$)", 0, false},   {"anything", "/*", 0, true},
      {"x\"", "/*\"", 0, true},    {"x\"y", "/*\"", 0, false}, {"x\"y\"", "/*\"/*", 0, true},
      {"a/b", "a/b", 0, true},     {"a/", "a/", 0, true},      {"abc", "ab", 0, false},
  };
  for (const PatternCase& c : cases)
    EXPECT_EQ(pl_ttw_pattern_match(c.s, c.pattern, c.special), c.match) << c.s << " ~ " << c.pattern;
}

}  // namespace
