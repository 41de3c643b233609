#include "reader/speech/dictionaries/dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "platform/log.h"
#include "platform/testing/large_allocations.h"
#include "platform/testing/log_capture.h"
#include "platform/testing/memory_limit.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/speech/dictionaries/wide_ctype.h"

namespace {

std::u16string U(const char* s) { return plat::Utf8ToU16(s); }

MappedText RunRegex(const std::vector<DictRule>& rules, const std::u16string& text) {
  CDictRegex dict;
  EXPECT_EQ(dict.Build(rules), 0);
  MappedText out;
  EXPECT_EQ(dict.ApplyString(&out, text), &out);
  return out;
}

MappedText RunWords(const std::vector<DictRule>& rules, const std::u16string& text) {
  CDictReplace dict;
  EXPECT_EQ(dict.Build(rules), int(rules.size()));
  MappedText out;
  dict.ApplyString(&out, text);
  return out;
}

std::vector<int> MapAll(const MappedText& m) {
  std::vector<int> map;
  for (int p = 0; p < int(m.text.size()); ++p) map.push_back(m.MapBack(p));
  return map;
}

TEST(DictRegex, RewritesAndMapsPositionsBack) {
  const MappedText out = RunRegex({{u"(\\d+)%", u"\\1 percent"}}, u"up 5% now");
  EXPECT_EQ(out.text, u"up 5 percent now");
  ASSERT_EQ(out.Edits().size(), 1u);
  EXPECT_EQ(out.Edits()[0], (EditRecord{3, 9, -7}));
  // Inside the replacement everything maps to its start; its last character
  // to the last character of the match; after it the shift applies.
  const std::vector<int> expected = {0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(MapAll(out), expected);
}

TEST(DictRegex, TemplatesCopyGroupReferencesOnly) {
  struct Case {
    const char16_t* pattern;
    const char16_t* tpl;
    const char16_t* text;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"(a)(b)", u"\\7", u"xaby", u"x7y"},  // a group that does not exist: the digit
      {u"(a)|(b)", u"[\\2]", u"a", u"[2]"},  // a group that did not take part
      {u"b", u"a\\nb", u"abc", u"aa\\nbc"},  // no escapes besides group references
      {u"(b)", u"\\\\1", u"abc", u"a\\bc"},  // a backslash before a group reference
      {u"(\\w+) (\\w+)", u"\\2 \\1 \\0", u"hi yo", u"yo hi hi yo"},
      {u"x", u"", u"axbxc", u"abc"},
      {u"[", u"never", u"a[b", u"a[b"},  // does not compile: skipped silently
      {u"", u"-", u"ab", u"-a-b-"},      // empty matches step over one character
      {u"x*", u"-", u"ax", u"-a--"},
      {u"ż", u"z", u"Łódź żółw", u"Łódź zółw"},                // UTF-8 mode
      {u"\\x{1F600}", u"smile", u"a\U0001F600b", u"asmileb"},  // a pair is one character
      {u".", u"#",
       u"a\xD800"
       u"b",
       u"###"},  // a lone surrogate is one character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::U16ToUtf8(c.pattern));
    EXPECT_EQ(RunRegex({{c.pattern, c.tpl}}, c.text).text, c.expected);
  }
}

TEST(DictRegex, LaterRulesSeeEarlierOutputAndMapToTheUsersText) {
  CDictRegex dict;
  dict.Build({{u"(\\d+)%", u"\\1 percent"}, {u"[", u"broken"}, {u"percent", u"per cent"}, {u"up", u"UP!"}});
  EXPECT_FALSE(dict.IsUsable(1));
  EXPECT_TRUE(dict.IsUsable(2));
  MappedText out;
  dict.Apply(&out, u"up 5% now");
  EXPECT_EQ(out.text, u"UP! 5 per cent now");
  // "now" keeps mapping to itself through three rewrites.
  EXPECT_EQ(out.MapBack(15), 6);
  EXPECT_EQ(out.MapBack(17), 8);
  // The digit stays the digit, the last letter of "per cent" the percent sign.
  EXPECT_EQ(out.MapBack(4), 3);
  EXPECT_EQ(out.MapBack(13), 4);
  EXPECT_EQ(out.MapBack(2), 1);  // the "!" added to "UP" is the "p"
  EXPECT_EQ(out.MapBack(0), 0);
}

TEST(DictRegex, EmptySentenceAndNoRulesLeaveTextAlone) {
  EXPECT_EQ(RunRegex({{u"a", u"b"}}, u"").text, u"");
  EXPECT_TRUE(RunRegex({{u"a", u"b"}}, u"").Edits().empty());
  const MappedText none = RunRegex({}, u"keep me");
  EXPECT_EQ(none.text, u"keep me");
  EXPECT_TRUE(none.Edits().empty());
}

TEST(MappedText, EmptyReplacementMapsNothingToItsMatch) {
  const MappedText out = RunRegex({{u"xx", u""}}, u"abxxcd");
  EXPECT_EQ(out.text, u"abcd");
  // "b" before the deletion stays "b"; "c" after it shifts by two.
  EXPECT_EQ(MapAll(out), (std::vector<int>{0, 1, 4, 5}));
}

// The position map as the edits describe it: walked from the newest edit to
// the oldest, each undone in turn. MapBack must agree with it everywhere.
int WalkBack(const MappedText& m, int p) {
  for (const EditRecord& e : m.Edits()) {
    const int end = e.position + e.length;
    if (p >= end)
      p += e.delta;
    else if (p >= e.position && p < end - 1)
      p = e.position;
    else if (e.length > 0 && p == end - 1)
      p = end + e.delta - 1;
  }
  return p;
}

TEST(MappedText, MapBackAgreesWithUndoingEveryEditInTurn) {
  // Rules that insert, delete, grow and shrink, match empty strings and run
  // into each other's output, over random texts.
  const std::vector<DictRule> rules[] = {
      {{u"a", u"aa"}},
      {{u"ab", u""}, {u"b*", u"-"}},
      {{u"", u"x"}, {u"xa", u"Q"}},
      {{u"a+", u"A"}, {u"A", u""}, {u"c", u"ccc"}, {u"(b)(c)", u"\2\1"}},
      {{u"b?", u"<>"}, {u"<", u""}, {u"a|c", u"[]"}},
      {{u"c$", u"end"}, {u"^a", u"start"}, {u"\b", u"|"}},
  };
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter(0, 3), length(0, 24);
  int checked = 0;
  for (const auto& set : rules) {
    CDictRegex dict;
    dict.Build(set);
    for (int round = 0; round < 300; ++round) {
      std::u16string text;
      for (int n = length(random); n > 0; --n) text += u"abc "[letter(random)];
      MappedText out;
      dict.Apply(&out, text.c_str());
      for (int p = -1; p <= int(out.text.size()) + 1; ++p, ++checked)
        ASSERT_EQ(out.MapBack(p), WalkBack(out, p))
            << plat::U16ToUtf8(text) << " -> " << plat::U16ToUtf8(out.text) << " at " << p;
    }
  }
  EXPECT_GT(checked, 20000);
}

TEST(MappedText, MapBackStaysFastWithManyEdits) {
  // The reader maps every spoken word back; texts of 60,000 replaced words
  // and 120,000 doubled letters took 12 s and 18 s when every call walked all
  // edits. Mapping every place back costs in proportion to the text, not to
  // its square; the texts are made once per size, outside what is measured.
  struct Texts {
    MappedText replaced, doubled;
  };
  std::map<size_t, Texts> made;
  const auto texts = [&](size_t words) -> const Texts& {
    auto it = made.find(words);
    if (it != made.end()) return it->second;
    std::u16string spaced;
    for (size_t i = 0; i < words; ++i) spaced += u"dr ";
    Texts t{RunWords({{u"dr", u"doctor"}}, spaced),
            RunRegex({{u"a", u"aa"}}, std::u16string(2 * words, u'a'))};
    EXPECT_EQ(t.replaced.Edits().size(), words);
    EXPECT_EQ(t.doubled.Edits().size(), 2 * words);
    EXPECT_EQ(t.replaced.MapBack(int(7 * words) - 1), int(3 * words) - 1);
    EXPECT_EQ(t.doubled.MapBack(int(4 * words) - 1), int(2 * words) - 1);
    return made.emplace(words, std::move(t)).first->second;
  };
  long long sum = 0;
  // The edits looked at, and the processor time.
  plat::test::ExpectLinearWork("mapping every place back", 15000, [&](size_t words) {
    const Texts& t = texts(words);
    plat::test::MeasuredWork work;
    const uint64_t before = MappedText::MapSteps();
    work.seconds = plat::test::ThreadCpuSeconds([&] {
      for (int p = 0; p < int(t.replaced.text.size()); p += 7) sum += t.replaced.MapBack(p);
      for (int p = 0; p < int(t.doubled.text.size()); ++p) sum += t.doubled.MapBack(p);
    });
    work.count = MappedText::MapSteps() - before;
    return work;
  });
  EXPECT_GT(sum, 0);
}

TEST(DictRegex, InvalidPatternsAreReportedWhenBuilt) {
  std::vector<std::string> lines;
  CDictRegex dict;
  {
    plat::test::LogCapture log;
    dict.Build({{u"(", u"x"}, {u"ok", u"fine"}, {u"[a-", u"y"}});
    lines = log.Lines();
  }
  EXPECT_FALSE(dict.IsUsable(0));
  EXPECT_TRUE(dict.IsUsable(1));
  EXPECT_FALSE(dict.IsUsable(2));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("dictionary: the rule \"(\" is not a valid pattern"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("\"[a-\""), std::string::npos) << lines[1];
  MappedText out;
  EXPECT_EQ(dict.Apply(&out, u"ok (")->text, u"fine (");
}

TEST(DictRegex, AMatchLimitAtOnePlaceDoesNotEndTheRule) {
  // The rule's own limit makes PCRE2 give up inside the run of "a"s, where
  // "(a+)+b" backtracks without end; the "x"s on both sides still change.
  const char16_t* rule = u"(*LIMIT_MATCH=2000)(a+)+b|x";
  const std::u16string as(30, u'a');
  EXPECT_EQ(RunRegex({{rule, u"Y"}}, u"x " + as + u" x").text, u"Y " + as + u" Y");
  EXPECT_EQ(RunRegex({{rule, u"Y"}}, u"x " + as + u"b x " + as + u" x").text, u"Y Y Y " + as + u" Y");
}

// Rules whose replacements contain their own matches, each seeing what the
// one before made: the sentence would double with every rule until the memory
// ran out. A rule that would take it past sixteen times its own length (and at
// least 64K characters) is left out, the rules after it still apply, and the
// words still map back into the user's sentence.
TEST(DictRegex, HostileRulesThatKeepDoublingTheSentenceStopAtALimit) {
  struct Case {
    size_t length;    // of the sentence, a run of "abc"
    size_t expected;  // the length of the last doubling within the limit
  };
  const Case cases[] = {
      {3, 3u << 14},      // 49152 fits in the 64K floor, 98304 does not
      {9999, 9999 * 16},  // sixteen times the sentence: four doublings
  };
  std::vector<DictRule> rules(40, DictRule{u"(.+)", u"\\1\\1"});
  rules.push_back({u"a", u"A"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::u16string sentence;
    while (sentence.size() < c.length) sentence += u"abc";
    plat::test::LogCapture log;
    const MappedText out = RunRegex(rules, sentence);
    ASSERT_EQ(out.text.size(), c.expected);
    EXPECT_EQ(out.text.substr(0, 7), u"AbcAbcA") << "the rule after the left-out ones still applies";
    for (size_t p = 0; p < out.text.size(); p += 997) {
      const int back = out.MapBack(int(p));
      EXPECT_GE(back, 0);
      EXPECT_LT(back, int(sentence.size()));
    }
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << "told once, not for every rule left out";
    EXPECT_NE(lines[0].find("the rule \"(.+)\" would make a sentence longer than"), std::string::npos)
        << lines[0];
  }
}

TEST(DictReplace, ReplacesWholeWordsOnly) {
  const std::vector<DictRule> rules = {{u"cat", u"kitty"}};
  struct Case {
    const char16_t* text;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"concatenate", u"concatenate"}, {u"cats", u"cats"},
      {u"Cat, dog", u"kitty, dog"},     {u"a black cat", u"a black kitty"},
      {u"CAT(cat)", u"kitty(kitty)"},   {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(RunWords(rules, c.text).text, c.expected);
}

TEST(DictReplace, MatchesIgnoreCaseAndKeepCasingOutside) {
  EXPECT_EQ(RunWords({{u"łódź", u"Lodz"}}, U("W ŁÓDŹ i Łódź.")).text, U("W Lodz i Lodz."));
  EXPECT_EQ(RunWords({{u"nasa", u"NaSa"}}, u"The Nasa Way").text, u"The NaSa Way");
}

TEST(DictReplace, ShorterKeyWinsAndDuplicatesKeepTheFirst) {
  EXPECT_EQ(RunWords({{u"new", u"N"}, {u"new york", u"NY"}}, u"new york").text, u"N york");
  EXPECT_EQ(RunWords({{u"dr", u"doctor"}, {u"dr", u"drive"}}, u"dr x").text, u"doctor x");
  // Only empty keys: no automaton, nothing changes.
  CDictReplace empty;
  EXPECT_EQ(empty.Build({{u"", u"x"}}), 1);
  EXPECT_EQ(empty.NodeCount(), 0);
  MappedText out;
  EXPECT_EQ(empty.Apply(&out, u"a b")->text, u"a b");
}

TEST(DictReplace, MatchesOnlyOnCharacterBoundaries) {
  // The bytes of "A" (41 00) occur in U+4120 U+3000 (20 41 00 30) across the
  // two characters; the automaton sees them but must not report them.
  EXPECT_EQ(RunWords({{u"A", u"y"}}, u"\u4120\u3000").text, u"\u4120\u3000");
  // After a failed candidate the scan goes on from the same state.
  const std::u16string text = u"\u4141\u0041 \u4141";
  EXPECT_EQ(RunWords({{u"\u4141", u"x"}}, text).text, u"\u4141\u0041 x");
}

TEST(DictReplace, PositionsMapBackAcrossLengthChanges) {
  const MappedText out = RunWords({{u"dr", u"doctor"}}, u"Dr Smith");
  EXPECT_EQ(out.text, u"doctor Smith");
  const std::vector<int> expected = {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(MapAll(out), expected);
  const MappedText shrink = RunWords({{u"doctor", u"dr"}, {u"mister", u"mr"}}, u"doctor mister x");
  EXPECT_EQ(shrink.text, u"dr mr x");
  EXPECT_EQ(MapAll(shrink), (std::vector<int>{0, 5, 6, 7, 12, 13, 14}));
}

std::string LeBytes(const std::u16string& s) {
  std::string bytes;
  for (char16_t c : s) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return bytes;
}

// The word pass worked out without an automaton. The keys are inserted in
// rule order, and a key whose bytes all lie on the path of a key before it is
// lost. At every byte the scan stands on the longest end of the bytes read
// since the last replacement that starts some key, and a key that is exactly
// that end is a candidate: whole-word, on character boundaries, replaced as
// written, the scan starting afresh after it.
MappedText ReferenceWords(const std::vector<DictRule>& rules, const std::u16string& text) {
  std::set<std::string> paths;
  std::map<std::string, int> owner;
  for (int i = 0; i < int(rules.size()); ++i) {
    const std::string key = LeBytes(rules[i].from);
    if (key.empty() || paths.count(key)) continue;
    owner[key] = i;
    for (size_t n = 1; n <= key.size(); ++n) paths.insert(key.substr(0, n));
  }
  std::u16string lower = text;
  for (char16_t& c : lower) c = speech::LowerChar(c);
  const std::string scan = LeBytes(lower);
  auto edge = [](char16_t c) { return speech::IsSpaceChar(c) || speech::IsPunctChar(c); };
  MappedText out;
  size_t copied = 0, since = 0;
  for (size_t i = 0; i < scan.size(); ++i) {
    std::string at;
    for (size_t s = since; s <= i && at.empty(); ++s)
      if (paths.count(scan.substr(s, i + 1 - s))) at = scan.substr(s, i + 1 - s);
    const auto key = owner.find(at);
    if (at.empty() || key == owner.end() || i % 2 == 0) continue;
    const size_t start = (i + 1 - at.size()) / 2, after = (i + 1) / 2;
    if ((start > 0 && !edge(text[start - 1])) || (after < text.size() && !edge(text[after]))) continue;
    const std::u16string& to = rules[key->second].to;
    out.text.append(text, copied, start - copied);
    out.RecordEdit(int(to.size()), int(after - start));
    out.text += to;
    copied = after;
    since = i + 1;
  }
  out.text.append(text, copied, std::u16string::npos);
  return out;
}

void ExpectSameAsReference(const std::vector<DictRule>& rules, const std::u16string& text) {
  const MappedText expected = ReferenceWords(rules, text);
  const MappedText out = RunWords(rules, text);
  ASSERT_EQ(plat::U16ToUtf8(out.text), plat::U16ToUtf8(expected.text)) << plat::U16ToUtf8(text);
  ASSERT_EQ(out.Edits(), expected.Edits()) << plat::U16ToUtf8(text);
  for (int p = -1; p <= int(out.text.size()) + 1; ++p)
    ASSERT_EQ(out.MapBack(p), expected.MapBack(p)) << plat::U16ToUtf8(text) << " at " << p;
}

TEST(DictReplace, AgreesWithAPlainScanOfTheKeysOnATableOfDictionaries) {
  const std::vector<DictRule> dictionaries[] = {
      // Overlapping words, keys that start or end others, in either order.
      {{u"new", u"N"}, {u"new york", u"NY"}, {u"york city", u"YC"}, {u"york", u"Y"}, {u"city", u""}},
      {{u"york city", u"YC"}, {u"new york", u"NY"}, {u"new", u"N"}, {u"ork", u"?"}, {u"w y", u"!"}},
      {{u"a", u"1"}, {u"ab", u"2"}, {u"abc", u"3"}, {u"b", u"4"}, {u"bc", u"5"}, {u"c", u"6"}},
      {{u"abc", u"3"}, {u"ab", u"2"}, {u"a", u"1"}, {u"bc", u"5"}, {u"c", u"6"}, {u"abcd", u"7"}},
      // Equal keys, empty keys and replacements, keys that are not in lower case.
      {{u"dr", u"doctor"},
       {u"dr", u"drive"},
       {u"", u"x"},
       {u"st", u""},
       {u"Mr", u"never"},
       {u"mr", u"mister"}},
      // Letters beyond ASCII, lowered by the locale, and a pair of surrogates.
      {{U("łódź"), u"Lodz"},
       {U("żółw"), U("Żółw!")},
       {U("źdźbło"), u"blade"},
       {U("東京"), u"Tokyo"},
       {U("москва"), u"Moscow"},
       {U("σοφία"), u"wisdom"},
       {U("😀"), u"smile"},
       {U("é"), u"e"}},
      // Keys whose bytes occur across two characters of the text.
      {{u"\u4141", u"x"}, {u"A", u"y"}, {u"\u0141\u4100", u"z"}, {u"a\u6161", u"w"}, {u"\u6100", u"v"}},
      // Punctuation inside and at the ends of keys.
      {{u"e.g.", u"for example"},
       {u"u.s.a", u"USA"},
       {u"new-york", u"NY"},
       {u"c++", u"C plus plus"},
       {u"...", u"dots"},
       {u"-", u"minus"}},
  };
  const char* texts[] = {
      "",
      "new york city, New York! NEW YORK CITY newyork",
      "a ab abc abcd b bc c ca cab, abc.abc",
      "Dr Smith, dr. Who and DR; st mr Mr MR drst",
      "W ŁÓDŹ i Łódź. Żółw, ŻÓŁW; źdźbło 東京 東京タワー Москва МОСКВА ΣΟΦΊΑ 😀 😀😀 é É",
      "\xe4\x85\x81"
      "A \xe4\x85\x81 A \xc5\x81\xe4\x84\x80 a\xe6\x85\xa1 \xe6\x84\x80",
      "e.g. E.G., U.S.A u.s.a. new-york new - york c++ ... .... - --",
  };
  for (const auto& rules : dictionaries)
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsReference(rules, U(text)));
    }
}

TEST(DictReplace, AgreesWithAPlainScanOfTheKeysOnRandomDictionaries) {
  // Units whose bytes meet across characters (a = 61 00, \u6100 = 00 61,
  // \u6161, \u0161 = 61 01), letters that lower, word edges.
  const std::u16string units = u"abA \u0141\u0142,.\u6100\u6161\u0161\u4141";
  std::mt19937 random(11);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  auto make = [&](int longest) {
    std::u16string s;
    for (int n = pick(longest + 1); n > 0; --n) s += units[size_t(pick(int(units.size())))];
    return s;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<DictRule> rules;
    for (int n = 1 + pick(8); n > 0; --n) rules.push_back({make(4), make(3)});
    for (int t = 0; t < 10; ++t) {
      SCOPED_TRACE(round);
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsReference(rules, make(30)));
    }
  }
}

// Made-up words of Polish and English syllables.
class WordMaker {
 public:
  explicit WordMaker(unsigned seed) : random_(seed) {}
  int Pick(int n) { return int(random_() % unsigned(n)); }
  std::u16string Word() {
    static const char16_t* const onsets[] = {u"",   u"b",  u"c",  u"d",  u"f",  u"g",  u"h",  u"k",  u"l",
                                             u"m",  u"n",  u"p",  u"r",  u"s",  u"t",  u"w",  u"z",  u"sz",
                                             u"cz", u"rz", u"ch", u"st", u"pr", u"tr", u"kr", u"gr", u"pl",
                                             u"sł", u"ł",  u"ż",  u"ś",  u"dź", u"th", u"sh", u"str"};
    static const char16_t* const nuclei[] = {u"a", u"e", u"i",  u"o",  u"u",  u"y",  u"ą",
                                             u"ę", u"ó", u"ie", u"ea", u"ou", u"ee", u"io"};
    static const char16_t* const codas[] = {u"",  u"",  u"",  u"n",  u"m", u"r",
                                            u"s", u"t", u"k", u"ng", u"ł", u"ść"};
    std::u16string word;
    for (int n = 1 + Pick(4); n > 0; --n)
      word = word + onsets[Pick(std::size(onsets))] + nuclei[Pick(std::size(nuclei))] +
             codas[Pick(std::size(codas))];
    return word;
  }

 private:
  std::mt19937 random_;
};

// A user's word list as large as a careless or a hostile one gets: words,
// phrases and abbreviations, and the shapes that cost a byte automaton most
// (runs of one letter, keys of any unit of the basic plane, long keys),
// handed over as the dictionary builder does: lowered, shortest first.
std::vector<DictRule> LargeWordList(WordMaker& maker, int count) {
  std::vector<DictRule> rules;
  rules.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    std::u16string key;
    const int shape = maker.Pick(100);
    if (shape < 85) {
      key = maker.Word();
    } else if (shape < 93) {
      key = maker.Word() + u" " + maker.Word();
    } else if (shape < 96) {
      key = maker.Word().substr(0, 3) + u".";
    } else if (shape < 97) {
      key.assign(size_t(1 + maker.Pick(200)), u'a');
    } else if (shape < 99) {
      for (int n = 1 + maker.Pick(6); n > 0; --n) key += char16_t(0x100 + maker.Pick(0xD000));
    } else {
      while (key.size() < size_t(300 + maker.Pick(700))) key += maker.Word();
    }
    rules.push_back({key, maker.Word()});
  }
  std::stable_sort(rules.begin(), rules.end(),
                   [](const DictRule& a, const DictRule& b) { return a.from.size() < b.from.size(); });
  for (DictRule& rule : rules)
    for (char16_t& c : rule.from) c = speech::LowerChar(c);
  return rules;
}

// Every node of the automaton held a table of 256 links: 200,000 words took
// over 4 GB and minutes to build, at every start of the reader and every edit
// of its word list.
TEST(HostileDictReplace, ALargeWordListBuildsInBoundedMemoryAndTime) {
  WordMaker maker(2024);
  const std::vector<DictRule> rules = LargeWordList(maker, 200000);
  // The first replacement of each key that is one word, and a text of such
  // words, every one of which is replaced.
  std::map<std::u16string, std::u16string> first;
  for (const DictRule& rule : rules)
    if (std::all_of(rule.from.begin(), rule.from.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; }))
      first.emplace(rule.from, rule.to);
  ASSERT_GT(first.size(), 20000u);
  std::vector<const std::pair<const std::u16string, std::u16string>*> words;
  for (const auto& word : first) words.push_back(&word);
  std::u16string text, expected;
  for (int i = 0; i < 20000; ++i) {
    const auto* word = words[size_t(maker.Pick(int(words.size())))];
    const char16_t* gap = i == 0 ? u"" : maker.Pick(5) == 0 ? u", " : u" ";
    text += gap + word->first;
    expected += gap + word->second;
  }

  CDictReplace dict;
  double buildSeconds = 0;
  uint64_t buildSteps = 0;
  long peakBytes = 0;
  {
    // A structure that grows without bound fails to allocate here (in the
    // plain build) instead of taking the machine's memory.
    plat::test::ScopedMemoryLimit limit(512);
    const long before = plat::test::LiveBytes();
    plat::test::ResetPeakBytes();
    buildSteps = CDictReplace::Steps();
    buildSeconds = plat::test::ThreadCpuSeconds([&] { EXPECT_EQ(dict.Build(rules), 200000); });
    buildSteps = CDictReplace::Steps() - buildSteps;
    peakBytes = plat::test::PeakBytes() - before;
  }
  EXPECT_LT(peakBytes, 100l << 20);
  // The automaton's steps: a few for each byte of the keys (and a sort's
  // comparisons for each key), where a table of 256 links a node built and
  // linked 256 for each.
  size_t keyBytes = 0;
  for (const DictRule& rule : rules) keyBytes += 2 * rule.from.size();
  EXPECT_LT(buildSteps, 4 * keyBytes + 40 * rules.size())
      << "steps building " << keyBytes << " bytes of keys";
  plat::test::ExpectSecondsBackstop(buildSeconds, 3.0, "building the automaton");

  MappedText out;
  const uint64_t applyBefore = CDictReplace::Steps();
  const double applySeconds = plat::test::ThreadCpuSeconds([&] { dict.ApplyString(&out, text); });
  const uint64_t applySteps = CDictReplace::Steps() - applyBefore;
  const size_t same =
      size_t(std::mismatch(out.text.begin(), out.text.end(), expected.begin(), expected.end()).first -
             out.text.begin());
  EXPECT_EQ(same, expected.size()) << "from: " << plat::U16ToUtf8(out.text.substr(same, 80))
                                   << "\nexpected: " << plat::U16ToUtf8(expected.substr(same, 80));
  EXPECT_EQ(out.text.size(), expected.size());
  EXPECT_EQ(out.Edits().size(), 20000u);
  // At most two links tried for each byte of the text: each failure link
  // followed undoes a step taken before.
  EXPECT_LE(applySteps, 2 * 2 * text.size()) << "steps matching " << 2 * text.size() << " bytes";
  plat::test::ExpectSecondsBackstop(applySeconds, 1.0, "applying the word list");
}

TEST(ApplyDictionary, MapsThroughBothPassesReplacementEditsFirst) {
  CDictionarySet set;
  auto none = ApplyDictionary(set, u"as is");
  EXPECT_EQ(none->final.text, u"as is");

  set.AddRegexRule({u"(\\d+)%", u"\\1 percent"});
  set.RebuildRegexRules();
  EXPECT_TRUE(set.PendingRegexRules().empty());
  auto regexOnly = ApplyDictionary(set, u"up 5% now");
  EXPECT_EQ(regexOnly->final.text, u"up 5 percent now");
  EXPECT_TRUE(regexOnly->firstPass.text.empty());
  EXPECT_TRUE(regexOnly->firstPass.Edits().empty());

  set.AddReplacement({u"up", u"rose by"});
  set.AddReplacement({u"percent", u"pc"});
  set.RebuildReplacements();
  auto both = ApplyDictionary(set, u"up 5% now");
  EXPECT_EQ(both->firstPass.text, u"up 5 percent now");
  EXPECT_EQ(both->final.text, u"rose by 5 pc now");
  struct Case {
    int final, user;
  };
  const Case cases[] = {{0, 0}, {5, 0}, {6, 1}, {7, 2}, {8, 3}, {10, 3}, {11, 4}, {12, 5}, {15, 8}};
  for (const Case& c : cases) EXPECT_EQ(both->MapOffset(c.final), c.user) << c.final;
}

TEST(CDictionarySet, RebuildReplacesOneDictionaryAndKeepsTheOther) {
  CDictionarySet set;
  set.AddRegexRule({u"a", u"b"});
  set.RebuildRegexRules();
  auto before = set.Current();
  set.AddReplacement({u"b", u"c"});
  set.RebuildReplacements();
  auto after = set.Current();
  EXPECT_EQ(after->regex, before->regex);
  EXPECT_NE(after->replacements, nullptr);
  EXPECT_EQ(before->replacements, nullptr);  // an old snapshot never changes
  EXPECT_EQ(ApplyDictionary(set, u"a")->final.text, u"c");
  EXPECT_EQ(ApplyDictionary(*before, u"a")->final.text, u"b");
}

}  // namespace
