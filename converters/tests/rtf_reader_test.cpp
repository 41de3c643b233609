// RtfReader over documents held in memory: text, code pages, destinations,
// \u fallback text, and hostile input.
#include "converters/rtf/rtf_reader.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "converters/tests/test_support.h"

namespace {

using convtest::ReaderRun;
using convtest::RunReader;

// Every run gets its own input, output and reader, so no case sees state left by another; code is
// what convert() returned and text is its UTF-16 output turned into UTF-8.
ReaderRun Rtf(const std::string& doc) { return RunReader<conv::RtfReader>(doc); }

// One row of the table below. Rows for refused input put an RTF_ERR_ constant in code and, in
// text, whatever was written before the error: "{\rtf1 {x}" still yields " x".
struct RtfCase {
  const char* what;
  std::string input;
  std::string text;  // UTF-8, line ends CR LF
  // Characters are counted, not bytes, and a line end counts once: "Hello\par World" is 5 + 1 + 5
  // = 11, though its text holds CR LF.
  int code;          // 0 or more: the count the reader must return
};

// GoogleTest finds this through the namespace of RtfCase and uses it to name a row in its
// messages; without it a row is shown as a dump of its raw bytes.
void PrintTo(const RtfCase& c, std::ostream* os) { *os << c.what; }

class RtfCases : public ::testing::TestWithParam<RtfCase> {};

// Both checks are non-fatal, so a failing row reports its text and its code together.
TEST_P(RtfCases, WritesTheBodyText) {
  const RtfCase& c = GetParam();
  ReaderRun run = Rtf(c.input);
  EXPECT_EQ(run.text, c.text) << c.what;
  EXPECT_EQ(run.code, c.code) << c.what;
}

const RtfCase kCases[] = {
    {"paragraph mark", "{\\rtf1\\ansi Hello\\par World}", "Hello\r\nWorld", 11},
    {"space after the header is text", "{\\rtf1 Hello}", " Hello", 6},
    {"1250 escape", "{\\rtf1\\ansicpg1250 \\'b9}", "\xc4\x85", 1},
    {"1252 escape", "{\\rtf1\\ansicpg1252 \\'b9}", "\xc2\xb9", 1},
    {"font charset 204", "{\\rtf1{\\fonttbl{\\f0\\fcharset204 Times;}}\\f0 \\'c0}", "\xd0\x90", 1},
    {"unknown keyword after \\* skips the group", "{\\rtf1 a{\\*\\foo hidden}b}", " ab", 3},
    {"known keyword after \\* keeps the group", "{\\rtf1 a{\\*\\b shown}b}", " ashownb", 8},
    {"info and title are skipped", "{\\rtf1 a{\\info{\\title T}x}b}", " ab", 3},
    {"\\u skips one fallback character", "{\\rtf1 \\u8212 ?x}", " \xe2\x80\x94x", 3},
    {"\\u fallback as a hex escape is skipped whole", "{\\rtf1 \\u8212\\'97x}", " \xe2\x80\x94x", 3},
    {"\\uc2 skips two fallback characters", "{\\rtf1\\uc2 \\u21487\\'ba\\'bax}", "\xe5\x8f\xafx", 2},
    {"\\uc0 skips nothing", "{\\rtf1\\uc0 \\u21487 x}", "\xe5\x8f\xafx", 2},
    {"fallback never swallows a brace", "{\\rtf1 \\u8212{x}y}", " \xe2\x80\x94xy", 4},
    {"\\uc is scoped to its group", "{\\rtf1 {\\uc2 a}\\u8212 ?x}", " a\xe2\x80\x94x", 4},
    {"negative \\u is N + 65536", "{\\rtf1 \\u-3913 ?}", " \xef\x82\xb7", 2},
    {"\\u0 writes nothing", "{\\rtf1 \\u0 ?a}", " a", 2},
    {"keyword cut to 31 letters is unknown", "{\\rtf1 \\" + std::string(40, 'p') + " x}", " x", 2},
    {"space after \\par is consumed", "{\\rtf1 a\\par b}", " a\r\nb", 4},
    {"comma after \\par is text", "{\\rtf1 a\\par,b}", " a\r\n,b", 5},
    {"control symbols", "{\\rtf1 \\{\\}\\\\\\~\\_}", " {}\\ -", 6},
    {"line breaks in the source are ignored", "{\\rtf1 a\r\nb}", " ab", 3},
    {"backslash line feed is a paragraph", "{\\rtf1 a\\\nb}", " a\r\nb", 4},
    {"special characters", "{\\rtf1 \\bullet\\endash\\emdash\\lquote\\rquote\\ldblquote\\rdblquote\\tab}",
     " \xe2\x80\xa2\xe2\x80\x93\xe2\x80\x94\xe2\x80\x98\xe2\x80\x99\xe2\x80\x9c\xe2\x80\x9d\t", 9},
    {"\\bin data is taken raw and skipped in \\pict", "{\\rtf1 a{\\pict\\bin3 }{\\}b}", " ab", 3},
    {"\\bin without digits takes no data", "{\\rtf1 a\\bin {b}}", " ab", 3},
    {"huge parameter saturates", "{\\rtf1 \\u99999999999999999999999 ?a}", " a", 2},
    {"text after the outermost group is no part of the document", "{\\rtf1 a}b", " a", 2},
    {"a closing brace too many ends the document", "{\\rtf1 x}}", " x", 2},
    {"braces and keywords after the document are not read", "{\\rtf1 x}{\\'4g}\\par y", " x", 2},
    {"an optional hyphen joins its word", "{\\rtf1 hy\\-phen\\-ation}", " hyphenation", 12},
    {"NUL escape writes nothing", "{\\rtf1 \\'00a}", " a", 2},
    {"a character style's text is kept", "{\\rtf1 {\\*\\cs1 x}}", " x", 2},
    {"hex digits across a line break", "{\\rtf1\\ansicpg1252 \\'e\r\n9}", "\xc3\xa9", 1},
    {"\\line breaks the line", "{\\rtf1 one\\line two}", " one\r\ntwo", 8},
    {"\\page and \\sect break the text", "{\\rtf1 a\\page b\\sect\\sectd c}", " a\r\nb\r\nc", 6},
    {"nested cells are separated as cells are; the flat copy is skipped",
     "{\\rtf1 a\\nestcell b\\nestcell{\\*\\nesttableprops\\trowd\\nestrow}{\\nonesttables a\\tab b\\par}"
     "c\\cell\\row}",
     " a b c ", 7},
    {"\\mac text is Mac Roman", "{\\rtf1\\mac \\'8e}", "\xc3\xa9", 1},
    {"\\mac font without a character set", "{\\rtf1\\mac{\\fonttbl{\\f2 New York;}}\\f2 \\'8e}", "\xc3\xa9",
     1},
    {"\\pc text is code page 437", "{\\rtf1\\pc \\'9b}", "\xc2\xa2", 1},
    {"\\pca text is code page 850", "{\\rtf1\\pca \\'9b}", "\xc3\xb8", 1},
    {"\\ansicpg10000 is Mac Roman", "{\\rtf1\\ansicpg10000 \\'8e}", "\xc3\xa9", 1},
    {"Mac Japanese reads as Shift JIS", "{\\rtf1\\ansicpg10001 a\\'82\\'a0}", "a\xe3\x81\x82", 2},
    {"font charset 77 (Mac)", "{\\rtf1{\\fonttbl{\\f0\\fcharset77 Geneva;}}\\f0 \\'8e}", "\xc3\xa9", 1},
    {"font charset 129 (Korean)", "{\\rtf1{\\fonttbl{\\f0\\fcharset129 Gulim;}}\\f0 \\'b0\\'a1}",
     "\xea\xb0\x80", 1},
    {"font charset 130 (Johab)", "{\\rtf1{\\fonttbl{\\f0\\fcharset130 Gulim;}}\\f0 \\'88\\'61}",
     "\xea\xb0\x80", 1},
    {"font charset 134 (Simplified Chinese)", "{\\rtf1{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0 \\'c4\\'e3}",
     "\xe4\xbd\xa0", 1},
    {"font without a character set follows \\ansicpg",
     "{\\rtf1\\ansicpg1251{\\fonttbl{\\f0 Times;}}\\f0 \\'c0}", "\xd0\x90", 1},
    {"page without a converter reads as 1252", "{\\rtf1\\ansicpg99999 ab\\'e9}", "ab\xc3\xa9", 3},
    {"UTF-8 page", "{\\rtf1\\ansicpg65001 \\'c3\\'a9\\'e2\\'80\\'94}", "\xc3\xa9\xe2\x80\x94", 2},
    {"UTF-8: a broken character keeps the next one", "{\\rtf1\\ansicpg65001 \\'e9xy}", "\xef\xbf\xbdxy", 3},
    {"UTF-8: cut inside a sequence", "{\\rtf1\\ansicpg65001 \\'e2\\'80x\\'e0\\'80}",
     "\xef\xbf\xbdx\xef\xbf\xbd\xef\xbf\xbd", 4},
    {"header: \\rtf2 is refused", "{\\rtf2 x}", "", conv::RTF_ERR_NOT_RTF},
    {"header: empty input", "", "", conv::RTF_ERR_NOT_RTF},
    {"one brace too many is unmatched", "{\\rtf1 {x}", " x", conv::RTF_ERR_UNMATCHED_BRACE},
    {"bad hex digit", "{\\rtf1 \\'4g}", " ", conv::RTF_ERR_INVALID_HEX},
    {"trailing backslash: group still open", "{\\rtf1 x\\", " x", conv::RTF_ERR_UNMATCHED_BRACE},
    {"input ends after the minus of a parameter", "{\\rtf1 \\li-", " ", conv::RTF_ERR_END_OF_FILE},
    {"input ends inside a hex escape", "{\\rtf1 \\'4", " ", conv::RTF_ERR_END_OF_FILE},
};

// Tests are numbered by position in the table, so a row put in the middle shifts the numbers of
// those after it; new rows at the end keep existing test filters valid.
INSTANTIATE_TEST_SUITE_P(Table, RtfCases, ::testing::ValuesIn(kCases));

// Each byte arrives as its own \' escape, so a pair becomes one character only if the lead byte is
// held over to the next escape. The bar between the pairs shows that a finished pair leaves
// nothing pending.
TEST(RtfReader, ShiftJisPairsFormOneCharacterAndBrokenPairsGiveReplacement) {
  // 0x82 0xA0 is HIRAGANA A in code page 932; a lead byte followed by a byte
  // that cannot trail it gives U+FFFD and the following text is intact.
  ReaderRun run = Rtf("{\\rtf1\\ansicpg932 \\'82\\'a0|\\'82\\'ffz}");
  // 0xFF after the lead byte is not a trail byte, and is no character of its
  // own either: one U+FFFD each.
  EXPECT_EQ(run.text, "\xe3\x81\x82|\xef\xbf\xbd\xef\xbf\xbdz");
}

TEST(RtfReader, StrayLeadByteOfADoubleBytePageLeavesTheBlankAfterIt) {
  // A lead byte followed by a blank: U+FFFD for the lead byte, and the blank
  // and the word after it stay.
  for (const char* page : {"932", "936", "949", "950", "1361"}) {
    // The blank after the page number ends the keyword and is not output. The one after \'84 is
    // text, because a hex escape takes exactly two digits and no delimiter; it is also too low to
    // be a trail byte in these pages.
    ReaderRun run = Rtf(std::string("{\\rtf1\\ansicpg") + page + " a\\'84 b}");
    EXPECT_EQ(run.text, "a\xef\xbf\xbd b") << page;
  }
}

TEST(RtfReader, DeepNestingIsRefusedWithoutExhaustingMemory) {
  // No group is ever closed, so reading to the end would give an unmatched brace instead; the code
  // expected below shows that the depth limit stops the reader first.
  std::string doc = "{\\rtf1 " + std::string(1000000, '{');
  ReaderRun run = Rtf(doc);
  EXPECT_EQ(run.code, conv::RTF_ERR_STACK_OVERFLOW);
  // Nesting within the cap is fine.
  std::string ok = "{\\rtf1 " + std::string(1000, '{') + "x" + std::string(1001, '}');
  // The document has 1001 closing braces for the 1000 inner groups and the outermost one, so the
  // limit must allow at least 1001 open groups.
  EXPECT_EQ(Rtf(ok).text, " x");
}

// This test sets up the reader by hand because Rtf() makes a new one for each run, and here the
// same object has to be called twice.
TEST(RtfReader, SecondParseAfterFinishingIsRefused) {
  // The bytes are kept in a named string so that they stay valid for both calls.
  std::string doc = "{\\rtf1 x}";
  conv::ByteInput in;
  in.OpenMemory(doc.data(), doc.size());
  conv::Utf16Output out;
  out.OpenMemory();
  conv::RtfReader reader(in);
  // The count is 2 for the blank after \rtf1 and the x. This call must come first, since it brings
  // the reader to its finished state.
  EXPECT_EQ(reader.convert(out), 2);
  EXPECT_EQ(reader.parse(out), conv::RTF_ERR_FINISHED);
}

// Two entries with one name would give a keyword two meanings, and which of them took effect would
// depend on the lookup.
TEST(RtfReader, KeywordTableHasUniqueNames) {
  const auto& table = conv::RtfKeywordTable();
  std::set<std::string_view> names;
  // insert() returns false in second when the name is already in the set, so the message names the
  // repeated keyword.
  for (const auto& k : table) EXPECT_TRUE(names.insert(k.name).second) << k.name;
}

}  // namespace
