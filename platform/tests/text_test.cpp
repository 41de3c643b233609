#include "platform/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

using namespace plat;

namespace {

// The nine Polish letter pairs (small, capital).
const std::u16string kPolish = u"ąĄćĆęĘłŁńŃóÓśŚźŹżŻ";

// Converts with iconv directly, the reference the tables are checked against.
std::u16string IconvDecode(const char* from, const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-16LE", from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(bytes.size() * 4 + 8, '\0');
  char* ip = const_cast<char*>(bytes.data());
  size_t il = bytes.size();
  char* op = out.data();
  size_t ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return DecodeBytes(out, ByteEncoding::Utf16LE);
}

}  // namespace

TEST(Utf, Utf8RoundTripsEveryPlane) {
  const std::u16string text = u"zażółć gęślą jaźń € \U0001F600 end";
  EXPECT_EQ(Utf8ToU16(U16ToUtf8(text)), text);
  EXPECT_EQ(U16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"a\xC3", u"a\uFFFD"},                      // truncated sequence at the end
      {"\xC0\xAF", u"\uFFFD\uFFFD"},              // overlong form of '/'
      {"\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"},  // encoded surrogate
      {"\xFF"
       "b",
       u"\uFFFDb"},  // never-valid byte
      {"\xE2\x82"
       "c",
       u"\uFFFDc"},  // sequence cut short by ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToU16(c.in), c.out) << c.in;
  EXPECT_EQ(U16ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
}

TEST(Utf, ByteOrderMarksPickTheEncoding) {
  const std::u16string text = u"Łódź";
  for (auto enc : {ByteEncoding::Utf8, ByteEncoding::Utf16LE, ByteEncoding::Utf16BE}) {
    const std::string bytes = EncodeBytes(text, enc, true);
    ByteEncoding detected{};
    bool bom = false;
    // The fallback is deliberately different: the mark must win.
    EXPECT_EQ(DecodeBytes(bytes, enc == ByteEncoding::Utf8 ? ByteEncoding::Utf16BE : ByteEncoding::Utf8,
                          &detected, &bom),
              text);
    EXPECT_EQ(detected, enc);
    EXPECT_TRUE(bom);
  }
  bool bom = true;
  EXPECT_EQ(
      DecodeBytes(EncodeBytes(text, ByteEncoding::Utf16BE, false), ByteEncoding::Utf16BE, nullptr, &bom),
      text);
  EXPECT_FALSE(bom);
  EXPECT_EQ(EncodeBytes(u"A", ByteEncoding::Utf16LE, true), std::string("\xFF\xFE"
                                                                        "A\0",
                                                                        4));
}

// Text may hold a few control characters (a form feed, a printer's escape,
// a stray byte); bytes with more than one in 32 are no text, unless a
// byte-order mark says which text they are.
TEST(Utf, HostileTextIsToldFromOtherBytesByTheShareOfControlCharacters) {
  auto with = [](size_t controls, char control) {
    std::string bytes(64 - controls, 'a');
    bytes.insert(bytes.size() / 2, std::string(controls, control));
    return bytes;
  };
  for (char control : {'\0', '\x01', '\x1f', '\x7f'}) {
    SCOPED_TRACE(int(control));
    EXPECT_TRUE(LooksLikeText(with(2, control)));
    EXPECT_FALSE(LooksLikeText(with(3, control)));
  }
  // The breaks, the tab, the escape and the end mark are text.
  EXPECT_TRUE(LooksLikeText("\t\n\v\f\r\x1a\x1b"));
  // UTF-16 with its mark is text, without it (a NUL a letter) it is not.
  const std::string utf16 = EncodeBytes(u"Ala ma kota.", ByteEncoding::Utf16LE, true);
  EXPECT_TRUE(LooksLikeText(utf16));
  EXPECT_FALSE(LooksLikeText(utf16.substr(2)));
  EXPECT_TRUE(LooksLikeText(""));
}

TEST(Format, WidePrintfConventions) {
  EXPECT_EQ(FormatU16(u"Error: row %d col %d", 3, 17), u"Error: row 3 col 17");
  EXPECT_EQ(FormatU16(u"%s\\%s\\%sCfg.xml", u"/home/u/.config", u"Lectavo", u"Lectavo"),
            u"/home/u/.config\\Lectavo\\LectavoCfg.xml");
  EXPECT_EQ(FormatU16(u"\\StringFileInfo\\%04x%04x\\FileVersion", 0x409, 0x4b0),
            u"\\StringFileInfo\\040904b0\\FileVersion");
  EXPECT_EQ(FormatU16(u"[%-5s|%5s|%.2s]", u"ab", u"żó", u"łódź"), u"[ab   |   żó|łó]");
  EXPECT_EQ(FormatU16(u"%hs=%c%%", "utf8 ż", u'Ł'), u"utf8 ż=Ł%");
  EXPECT_EQ(FormatU16(u"%f %lld %zu %X", 1.5, 1LL << 40, size_t{7}, 255u), u"1.500000 1099511627776 7 FF");
  EXPECT_EQ(FormatU16(u"%*d|%s", 4, 7, nullptr), u"   7|(null)");
}

TEST(CodePages, PolishLettersRoundTripIn1250AndIso88592) {
  for (int cp : {1250, 28592}) {
    bool replaced = true;
    const std::string bytes = WideToNarrow(kPolish, cp, "?", &replaced);
    EXPECT_FALSE(replaced) << cp;
    ASSERT_EQ(bytes.size(), kPolish.size()) << cp;
    EXPECT_EQ(NarrowToWide(bytes, cp), kPolish) << cp;
    EXPECT_EQ(IconvDecode(IconvNameOfCodePage(cp), bytes), kPolish) << cp;
  }
  // The two pages differ exactly where the well-known letters differ.
  EXPECT_EQ(WideToNarrow(u"ą", 1250), "\xB9");
  EXPECT_EQ(WideToNarrow(u"ą", 28592), "\xB1");
  EXPECT_EQ(WideToNarrow(u"ś", 1250), "\x9C");
  EXPECT_EQ(WideToNarrow(u"ś", 28592), "\xB6");
}

TEST(CodePages, UndefinedBytesReadAsWindowsDoes) {
  EXPECT_EQ(NarrowToWide("\x81", 1252), u"\u0081");
  EXPECT_EQ(WideToNarrow(u"\u0081", 1252), "\x81");
}

TEST(CodePages, SingleByteTablesMatchIconv) {
  int checked = 0;
  for (int cp : KnownCodePages()) {
    if (!IsSingleByteCodePage(cp) || !IsCodePageSupported(cp)) continue;
    const std::u16string& table = SingleByteTable(cp);
    ASSERT_EQ(table.size(), 256u) << cp;
    for (int b = 0; b < 256; ++b) {
      const std::u16string ref = IconvDecode(IconvNameOfCodePage(cp), std::string(1, static_cast<char>(b)));
      if (ref.size() == 1)
        EXPECT_EQ(table[b], ref[0]) << "cp " << cp << " byte " << b;
      else
        EXPECT_TRUE(table[b] == static_cast<char16_t>(b) || table[b] == u'\uFFFD')
            << "undefined byte keeps its value, cp " << cp;
    }
    // Every byte with a character of its own survives a round trip through UTF-16.
    std::string all;
    for (int b = 0; b < 256; ++b)
      if (table[b] != u'\uFFFD') all.push_back(static_cast<char>(b));
    EXPECT_EQ(WideToNarrow(NarrowToWide(all, cp), cp), all) << cp;
    ++checked;
  }
  EXPECT_GT(checked, 60);
}

TEST(CodePages, UnmappableCharactersGetTheCallersReplacement) {
  bool replaced = false;
  EXPECT_EQ(WideToNarrow(u"a€b", 28592, "?", &replaced), "a?b");
  EXPECT_TRUE(replaced);
  EXPECT_EQ(WideToNarrow(u"x漢字y", 1250, "<>", &replaced), "x<><>y");
  EXPECT_EQ(WideToNarrow(u"€", 1252, "?", &replaced), "\x80");
  EXPECT_FALSE(replaced);
  // Multi-byte pages through iconv: one replacement per character, neighbours kept.
  EXPECT_EQ(WideToNarrow(u"日ą本", 932, "_", &replaced),
            WideToNarrow(u"日", 932) + "_" + WideToNarrow(u"本", 932));
  EXPECT_TRUE(replaced);
  EXPECT_EQ(NarrowToWide(WideToNarrow(u"日本語", 932), 932), u"日本語");
  EXPECT_EQ(NarrowToWide(WideToNarrow(u"𝄞x", 54936), 54936), u"𝄞x");
}

TEST(CodePages, InvalidMultiByteInputIsReplacedNotDropped) {
  // 0x82 alone is a Shift-JIS lead byte with no trail.
  EXPECT_EQ(NarrowToWide("a\x82", 932), u"a\uFFFD");
  EXPECT_EQ(NarrowToWide("\xFF\xFEz", 65001), u"\uFFFD\uFFFDz");
}

TEST(CodePages, UnknownAndUnavailablePagesFailClearly) {
  std::u16string w = u"left";
  std::string n = "left";
  EXPECT_FALSE(NarrowToWide("abc", 12345, w));
  EXPECT_TRUE(w.empty());
  EXPECT_FALSE(WideToNarrow(u"abc", 12345, n));
  EXPECT_TRUE(n.empty());
  EXPECT_FALSE(IsCodePageSupported(57002));  // ISCII: known, no converter here
  EXPECT_EQ(IconvNameOfCodePage(57002), nullptr);
  EXPECT_TRUE(IsCodePageSupported(65001));
}

TEST(CodePages, AnsiCodePageDefaultsTo1250) {
  // The test environment does not set LECTAVO_ACP.
  if (getenv("LECTAVO_ACP")) GTEST_SKIP() << "LECTAVO_ACP set by the caller";
  EXPECT_EQ(AnsiCodePage(), 1250);
  EXPECT_EQ(NarrowToWide("\xB9", CP_ACP), u"ą");
}

TEST(Locale, ThreadLocaleLeavesTheProcessAlone) {
  const std::string before = setlocale(LC_NUMERIC, nullptr);
  {
    ScopedThreadLocale loc("C.UTF-8");
    EXPECT_TRUE(loc.ok());
    ScopedThreadLocale bad("xx_NOPE.bogus");
    EXPECT_FALSE(bad.ok());
  }
  EXPECT_EQ(before, setlocale(LC_NUMERIC, nullptr));
  size_t used = 0;
  EXPECT_DOUBLE_EQ(ParseDoubleC("  2.75abc", &used), 2.75);
  EXPECT_EQ(used, 6u);
  ParseDoubleC("xyz", &used);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(FormatDoubleC(0.5), "0.500000");
}

TEST(MarkRuns, OnlyRunsLongerThanTheLimitThatEndAWordAreShortened) {
  struct Case {
    std::string text, expected;
    std::vector<std::pair<size_t, size_t>> runs;  // blanksFrom, runEnd
  };
  const Case cases[] = {
      {"Tak... nie!!", "Tak... nie!!", {}},  // within the limit
      {"a.....b c", "a.....b c", {}},        // inside a word
      {"a..... b", "a....  b", {{5, 6}}},    // ends a word
      {"a,,,,,?", "a,,,?  ", {{5, 7}}},      // the run's last mark moves up
      {".....", ".... ", {{4, 5}}},          // a word of marks only
      {"x!!!!!\t!!!!!!", "x!!!! \t!!!!  ", {{5, 6}, {11, 13}}},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    const auto runs = ShortenRunsAtWordEnds(text, " \t", ".,!?", 4);
    EXPECT_EQ(text, c.expected) << c.text;
    ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
    for (size_t k = 0; k < runs.size(); ++k) {
      EXPECT_EQ(runs[k].blanksFrom, c.runs[k].first) << c.text;
      EXPECT_EQ(runs[k].runEnd, c.runs[k].second) << c.text;
    }
  }
}

TEST(Markup, EscapingTable) {
  struct Case {
    std::u16string text;
    std::u16string kept, folded;  // with MarkupBlanks::Keep and with MarkupBlanks::Fold
  };
  const Case cases[] = {
      {u"", u"", u""},
      {u"Tom & \"Jerry\" <b> 'x'", u"Tom &amp; &quot;Jerry&quot; &lt;b&gt; &apos;x&apos;",
       u"Tom &amp; &quot;Jerry&quot; &lt;b&gt; &apos;x&apos;"},
      // An entity already in the text is escaped again: the reader gets back what was given.
      {u"&amp;&#10;", u"&amp;amp;&amp;#10;", u"&amp;amp;&amp;#10;"},
      {u"a\tb\r\nc", u"a\tb\r\nc", u"a b  c"},
      // Other control characters: XML cannot carry them.
      {{u'a', 0x01, u'b', 0x1f, u'c', 0x0b}, u"abc", u"a b c "},
      {{0, u'x'}, u"x", u" x"},
      // Everything from the blank on is kept, letters beyond Latin-1 and pairs of surrogates too.
      {u" ~\x7f\x85 Łódź \U0001F600", u" ~\x7f\x85 Łódź \U0001F600", u" ~\x7f\x85 Łódź \U0001F600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeMarkup(c.text), c.kept) << U16ToUtf8(c.text);
    EXPECT_EQ(EscapeMarkup(c.text, MarkupBlanks::Keep), c.kept) << U16ToUtf8(c.text);
    EXPECT_EQ(EscapeMarkup(c.text, MarkupBlanks::Fold), c.folded) << U16ToUtf8(c.text);
  }
}

TEST(Markup, NoCharacterLeavesMarkupMeaningOrAControlCharacterBehind) {
  for (char16_t c = 0; c < 0x80; ++c) {
    const std::u16string text = {u'a', c, u'b'};
    for (MarkupBlanks blanks : {MarkupBlanks::Keep, MarkupBlanks::Fold}) {
      const std::u16string out = EscapeMarkup(text, blanks);
      ASSERT_GE(out.size(), 2u) << int(c);
      EXPECT_EQ(out.front(), u'a') << int(c);
      EXPECT_EQ(out.back(), u'b') << int(c);
      // Between the letters: the character itself, an entity, a blank or nothing.
      const std::u16string middle = out.substr(1, out.size() - 2);
      for (char16_t m : middle) {
        EXPECT_TRUE(m != u'<' && m != u'>' && m != u'"' && m != u'\'') << int(c);
        if (blanks == MarkupBlanks::Fold)
          EXPECT_GE(m, 0x20) << int(c);
        else
          EXPECT_TRUE(m >= 0x20 || m == u'\t' || m == u'\n' || m == u'\r') << int(c);
      }
      if (middle.size() > 1)
        EXPECT_TRUE(middle.front() == u'&' && middle.back() == u';') << int(c);
      else
        EXPECT_NE(middle, u"&") << int(c);
    }
  }
}
