// The RTF keyword table: the keywords that change what is written. Every
// other keyword is read and ignored (after \* it opens a skipped destination).
#include "converters/rtf/rtf_reader.h"

namespace conv {

namespace {
using K = RtfKeywordKind;
}

// Indices of the Special rows.
extern const int kRtfSpecialBin = 0, kRtfSpecialHex = 1, kRtfSpecialFontTable = 2, kRtfSpecialSkipUnknown = 3;
// Indices of the Property rows that affect the output; the others (index
// kRtfPropertyNone) only have to be recognised.
extern const int kRtfPropertyNone = 0, kRtfPropertyFont = 1, kRtfPropertyAnsiCodePage = 2,
                 kRtfPropertyCharset = 3, kRtfPropertyUnicodeSkip = 4, kRtfPropertyCharacterSet = 5;

const std::vector<RtfKeyword>& RtfKeywordTable() {
  static const std::vector<RtfKeyword> table = {
      // Characters: the unit written in a normal destination.
      {"par", 0, false, K::Char, 0x000A},
      {"\n", 0, false, K::Char, 0x000A},
      {"\r", 0, false, K::Char, 0x000A},
      {"tab", 0, false, K::Char, 0x0009},
      {"bullet", 0, false, K::Char, 0x2022},
      {"endash", 0, false, K::Char, 0x2013},
      {"emdash", 0, false, K::Char, 0x2014},
      {"lquote", 0, false, K::Char, 0x2018},
      {"rquote", 0, false, K::Char, 0x2019},
      {"ldblquote", 0, false, K::Char, 0x201C},
      {"rdblquote", 0, false, K::Char, 0x201D},
      {"{", 0, false, K::Char, 0x007B},
      {"}", 0, false, K::Char, 0x007D},
      {"\\", 0, false, K::Char, 0x005C},
      {"~", 0, false, K::Char, 0x0020},
      {"_", 0, false, K::Char, 0x002D},
      {"cell", 0, false, K::Char, 0x0020},
      {"flyinpara", 0, false, K::Char, 0x000A},
      // A line break within a paragraph.
      {"line", 0, false, K::Char, 0x000A},
      // Page and section breaks end the text before them, as a paragraph does:
      // the words on either side must not run together.
      {"page", 0, false, K::Char, 0x000A},
      {"sect", 0, false, K::Char, 0x000A},
      // The end of a cell of a table nested in a cell: as "cell".
      {"nestcell", 0, false, K::Char, 0x0020},
      {"u", 0, false, K::Unicode, 0},
      // Destinations whose text is not part of the body.
      {"author", 0, false, K::Destination, 1},
      {"buptim", 0, false, K::Destination, 1},
      {"colortbl", 0, false, K::Destination, 1},
      {"comment", 0, false, K::Destination, 1},
      {"creatim", 0, false, K::Destination, 1},
      {"doccomm", 0, false, K::Destination, 1},
      {"footer", 0, false, K::Destination, 1},
      {"footerf", 0, false, K::Destination, 1},
      {"footerl", 0, false, K::Destination, 1},
      {"footerr", 0, false, K::Destination, 1},
      {"footnote", 0, false, K::Destination, 1},
      {"ftncn", 0, false, K::Destination, 1},
      {"ftnsep", 0, false, K::Destination, 1},
      {"ftnsepc", 0, false, K::Destination, 1},
      {"header", 0, false, K::Destination, 1},
      {"headerf", 0, false, K::Destination, 1},
      {"headerl", 0, false, K::Destination, 1},
      {"headerr", 0, false, K::Destination, 1},
      {"info", 0, false, K::Destination, 1},
      {"keywords", 0, false, K::Destination, 1},
      {"operator", 0, false, K::Destination, 1},
      {"pict", 0, false, K::Destination, 1},
      {"printim", 0, false, K::Destination, 1},
      {"private1", 0, false, K::Destination, 1},
      {"revtim", 0, false, K::Destination, 1},
      {"rxe", 0, false, K::Destination, 1},
      {"stylesheet", 0, false, K::Destination, 1},
      {"subject", 0, false, K::Destination, 1},
      {"tc", 0, false, K::Destination, 1},
      {"title", 0, false, K::Destination, 1},
      {"txe", 0, false, K::Destination, 1},
      {"xe", 0, false, K::Destination, 1},
      // Nested tables again, flattened for readers that cannot nest them.
      {"nonesttables", 0, false, K::Destination, 1},
      // A character style's text is body text.
      {"cs", 0, false, K::Destination, 0},
      {"bin", 0, false, K::Special, kRtfSpecialBin},
      {"'", 0, false, K::Special, kRtfSpecialHex},
      {"fonttbl", 0, false, K::Special, kRtfSpecialFontTable},
      {"*", 0, false, K::Special, kRtfSpecialSkipUnknown},
      {"f", 0, false, K::Property, kRtfPropertyFont},
      {"ansicpg", 0, false, K::Property, kRtfPropertyAnsiCodePage},
      {"fcharset", 0, false, K::Property, kRtfPropertyCharset},
      {"uc", 1, false, K::Property, kRtfPropertyUnicodeSkip},
      // The document's character set, for text that names no code page:
      // the row's value is the page.
      {"mac", 10000, true, K::Property, kRtfPropertyCharacterSet},
      {"pc", 437, true, K::Property, kRtfPropertyCharacterSet},
      {"pca", 850, true, K::Property, kRtfPropertyCharacterSet},
      // Formatting: recognised so that it is not mistaken for an unknown
      // destination keyword; no effect on the text.
      {"b", 1, false, K::Property, kRtfPropertyNone},
      {"ul", 1, false, K::Property, kRtfPropertyNone},
      {"i", 1, false, K::Property, kRtfPropertyNone},
      {"li", 0, false, K::Property, kRtfPropertyNone},
      {"ri", 0, false, K::Property, kRtfPropertyNone},
      {"fi", 0, false, K::Property, kRtfPropertyNone},
      {"qc", 0, true, K::Property, kRtfPropertyNone},
      {"ql", 0, true, K::Property, kRtfPropertyNone},
      {"qr", 0, true, K::Property, kRtfPropertyNone},
      {"qj", 0, true, K::Property, kRtfPropertyNone},
      {"cols", 1, false, K::Property, kRtfPropertyNone},
      {"sbknone", 0, true, K::Property, kRtfPropertyNone},
      {"sbkcol", 0, true, K::Property, kRtfPropertyNone},
      {"sbkeven", 0, true, K::Property, kRtfPropertyNone},
      {"sbkodd", 0, true, K::Property, kRtfPropertyNone},
      {"sbkpage", 0, true, K::Property, kRtfPropertyNone},
      {"pgnx", 0, false, K::Property, kRtfPropertyNone},
      {"pgny", 0, false, K::Property, kRtfPropertyNone},
      {"pgndec", 0, true, K::Property, kRtfPropertyNone},
      {"pgnucrm", 0, true, K::Property, kRtfPropertyNone},
      {"pgnlcrm", 0, true, K::Property, kRtfPropertyNone},
      {"pgnucltr", 0, true, K::Property, kRtfPropertyNone},
      {"pgnlcltr", 0, true, K::Property, kRtfPropertyNone},
      {"paperw", 12240, false, K::Property, kRtfPropertyNone},
      {"paperh", 15480, false, K::Property, kRtfPropertyNone},
      {"margl", 1800, false, K::Property, kRtfPropertyNone},
      {"margr", 1800, false, K::Property, kRtfPropertyNone},
      {"margt", 1440, false, K::Property, kRtfPropertyNone},
      {"margb", 1440, false, K::Property, kRtfPropertyNone},
      {"pgnstart", 1, true, K::Property, kRtfPropertyNone},
      {"facingp", 1, true, K::Property, kRtfPropertyNone},
      {"landscape", 1, true, K::Property, kRtfPropertyNone},
  };
  return table;
}

}  // namespace conv
