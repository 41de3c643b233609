// OdfTextReader over archives built in memory: paragraphs, tables, entities,
// UTF-8, skipped elements, both tag tables, and hostile archives.
#include "converters/odf/odf_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "converters/tests/test_support.h"

namespace {

using conv::OdfLimits;
using conv::OdfTextReader;
using conv::OdfVariant;
using convtest::MakeOdt;
using convtest::Odt;
using convtest::ReaderRun;
using convtest::RunReader;
using convtest::Sxw;

// One row of the table: the body's markup, and the expected output as UTF-8 with its line ends
// written out.
struct OdfCase {
  const char* what;
  std::string body;
  std::string text;
};
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// OdfCase. Without it, a failure would print the struct as raw bytes.
void PrintTo(const OdfCase& c, std::ostream* os) { *os << c.what; }

class OdtCases : public ::testing::TestWithParam<OdfCase> {};

TEST_P(OdtCases, WritesParagraphText) {
  const OdfCase& c = GetParam();
  ReaderRun run = Odt(c.body);
  EXPECT_EQ(run.text, c.text) << c.what;
  // Failure codes are negative. The text alone would not show a reader that wrote everything and
  // then reported an error.
  EXPECT_GE(run.code, 0) << c.what;
}

// Some rows need care. In the row on bad continuation bytes, the second broken sequence is cut off
// by <, which must be read again as the start of a tag, or x/> would appear as text. The paragraph
// inside a frame ends with its own line break, yet "after" still belongs to the outer paragraph
// and is kept. A table gives two empty lines before its first cell, one between the rows and two
// at the end. Some literals are split because the next letter would count as a hex digit.
const OdfCase kOdtCases[] = {
    {"two paragraphs", "<text:p>One</text:p><text:p>Two</text:p>", "One\r\nTwo\r\n"},
    {"heading", "<text:h text:outline-level=\"1\">Title</text:h>", "Title\r\n"},
    {"text outside paragraphs is dropped", "stray <text:section>x<text:p>in</text:p>y</text:section>",
     "in\r\n"},
    {"table of two rows",
     "<table:table><table:table-row><table:table-cell><text:p>a</text:p></table:table-cell>"
     "<table:table-cell><text:p>b</text:p></table:table-cell></"
     "table:table-row><table:table-row><table:table-cell>"
     "<text:p>c</text:p></table:table-cell><table:table-cell><text:p>d</text:p></table:table-cell></"
     "table:table-row>"
     "</table:table>",
     "\r\n\r\na\r\nb\r\n\r\nc\r\nd\r\n\r\n\r\n"},
    {"named entities", "<text:p>&amp;&lt;&gt;&quot;&apos;&mdash;</text:p>", "&<>\"'\xe2\x80\x94\r\n"},
    {"unknown entity kept as read", "<text:p>a&foo;b</text:p>", "a&foo;b\r\n"},
    {"ampersand without semicolon kept", "<text:p>R&D rocks</text:p>", "R&D rocks\r\n"},
    {"decimal and hex references", "<text:p>&#8212;&#x2014;</text:p>", "\xe2\x80\x94\xe2\x80\x94\r\n"},
    {"reference above U+FFFF is a surrogate pair", "<text:p>&#x1F600;</text:p>", "\xf0\x9f\x98\x80\r\n"},
    {"NUL and invalid references are dropped", "<text:p>a&#0;&#xD800;&#x110000;b</text:p>", "ab\r\n"},
    {"two- and three-byte UTF-8", "<text:p>\xc3\xa9\xe2\x80\x99</text:p>", "\xc3\xa9\xe2\x80\x99\r\n"},
    {"four-byte UTF-8", "<text:p>\xf0\x9f\x98\x80</text:p>", "\xf0\x9f\x98\x80\r\n"},
    {"bad continuation: U+FFFD, then the byte is read again",
     "<text:p>\xc3"
     "A\xe2\x80<x/>B</text:p>",
     "\xef\xbf\xbd"
     "A\xef\xbf\xbd"
     "B\r\n"},
    {"stray continuation byte",
     "<text:p>a\x80"
     "b</text:p>",
     "a\xef\xbf\xbd"
     "b\r\n"},
    {"annotation is skipped",
     "<text:p>a<office:annotation><text:p>note</text:p></office:annotation>b</text:p>", "ab\r\n"},
    {"nested annotation ends at its own end tag",
     "<text:p>a<office:annotation><office:annotation>x</office:annotation>y</office:annotation>b</text:p>",
     "ab\r\n"},
    {"footnote is skipped",
     "<text:p>a<text:note><text:note-body><text:p>n</text:p></text:note-body></text:note>b"
     "</text:p>",
     "ab\r\n"},
    {"tab, line break and spaces",
     "<text:p>a<text:tab/>b<text:line-break/>c<text:s text:c=\"3\"/>d<text:s/>e</text:p>",
     "a\tb\r\nc   d e\r\n"},
    {"spaces are capped", "<text:p>a<text:s text:c=\"99999999999\"/>b</text:p>",
     "a" + std::string(1024, ' ') + "b\r\n"},
    {"paragraph inside a frame keeps the outer text",
     "<text:p>before<draw:frame><draw:text-box><text:p>inner</text:p></draw:text-box></draw:frame>after</"
     "text:p>",
     "beforeinner\r\nafter\r\n"},
    {"greater-than inside an attribute value", "<text:p text:style-name=\"a>b\">x</text:p>", "x\r\n"},
    {"empty paragraph", "<text:p/><text:p>x</text:p>", "\r\nx\r\n"},
    {"a drawing's title and description are not body text",
     "<text:p>a<draw:frame><svg:title>Logo</svg:title><svg:desc>A red "
     "<text:span>circle</text:span></svg:desc>"
     "<draw:image/></draw:frame>b<draw:custom-shape><svg:title/><svg:desc>d</svg:desc></draw:custom-shape>c</"
     "text:p>",
     "abc\r\n"},
    {"StarOffice tab-stop is unknown here", "<text:p>a<text:tab-stop/>b</text:p>", "ab\r\n"},
};

// The tests are numbered by their row, so a row inserted in the middle renumbers those after it.
// The description in each failure message is the steadier way to find a case.
INSTANTIATE_TEST_SUITE_P(Table, OdtCases, ::testing::ValuesIn(kOdtCases));

TEST(OdfTextReader, CountsTheUnitsWritten) {
  ReaderRun run = Odt("<text:p>One</text:p><text:p>Two</text:p>");
  // Each paragraph counts its three letters and one for its end, 2 * 4 = 8, although each line end
  // is written as the two characters CR LF.
  EXPECT_EQ(run.code, 8);
}

TEST(OdfTextReader, StarOfficeVariantUsesItsOwnTags) {
  ReaderRun run =
      Sxw("<text:p>a<text:tab-stop/>b<text:tab/>c</text:p>"
          "<text:unordered-list><text:list-item><text:p>x</text:p></text:list-item></text:unordered-list>"
          "<text:p>f<text:footnote><text:footnote-body><text:p>n</text:p></text:footnote-body>"
          "</text:footnote>g</text:p>");
  // The tab-stop becomes a tab, while the OpenDocument tab is unknown in this variant and drops
  // out, leaving b and c together. A list without a style is numbered even though its tag says
  // unordered, and the footnote's text is left out.
  EXPECT_EQ(run.text, "a\tbc\r\n1 x\r\nfg\r\n");
}

// A package manifest with one entry per member; `encrypted` members carry
// encryption data, as a password-protected document's do.
std::string Manifest(const std::vector<std::pair<std::string, bool>>& entries) {
  std::string m =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/"
      "vnd.oasis.opendocument.text\"/>";
  for (const auto& [path, encrypted] : entries) {
    m += "<manifest:file-entry manifest:full-path=\"" + path + "\" manifest:media-type=\"text/xml\"";
    // A member without encryption is a complete, self-closed entry.
    if (!encrypted) {
      m += "/>";
      continue;
    }
    // The start tag is still open at this point, so the size goes in as one more attribute before
    // the encryption data is nested inside the entry.
    m += " manifest:size=\"20\"><manifest:encryption-data manifest:checksum-type=\"SHA1/1K\" "
         "manifest:checksum=\"AAAA\"><manifest:algorithm manifest:algorithm-name=\"Blowfish CFB\" "
         "manifest:initialisation-vector=\"AAAA\"/></manifest:encryption-data></manifest:file-entry>";
  }
  return m + "</manifest:manifest>";
}

TEST(OdfTextReader, EncryptedBodyIsRefusedNotConvertedToNothing) {
  // The body of an encrypted package is noise without its password.
  const std::string noise("\x8f\x1c\xd2\x07<\xee\x93\x41\x00\x7a\xc4\x5b\xfe\x10\x66\x3d\xa8\x02\xb9\x71",
                          20);
  // Both tag tables must refuse such a package, so the check cannot depend on the variant.
  for (OdfVariant variant : {OdfVariant::OpenDocument, OdfVariant::StarOffice}) {
    std::string zip = convtest::MakeZip(
        {{"mimetype", "application/vnd.oasis.opendocument.text", true},
         {"content.xml", noise, true},
         {"styles.xml", noise, true},
         {"META-INF/manifest.xml", Manifest({{"content.xml", true}, {"styles.xml", true}})}});
    ReaderRun run = RunReader<OdfTextReader>(zip, variant);
    // Encryption has a code of its own, so that it can be told from a damaged archive, and no
    // noise may get into the output before the refusal.
    EXPECT_EQ(run.code, conv::ODF_ERR_ENCRYPTED);
    EXPECT_EQ(run.text, "");
  }
  // A manifest that lists members without encryption data, or encrypts
  // another member only, leaves the body readable.
  for (bool otherEncrypted : {false, true}) {
    std::string zip = convtest::MakeZip(
        {{"mimetype", "application/vnd.oasis.opendocument.text", true},
         {"content.xml", "<text:p>open</text:p>"},
         {"META-INF/manifest.xml",
          Manifest({{"content.xml", false}, {"Thumbnails/thumbnail.png", otherEncrypted}})}});
    ReaderRun run = RunReader<OdfTextReader>(zip, OdfVariant::OpenDocument);
    EXPECT_EQ(run.text, "open\r\n") << otherEncrypted;
    // Four letters and the paragraph end.
    EXPECT_EQ(run.code, 5) << otherEncrypted;
  }
}

TEST(OdfTextReader, MemberNameIsFoundWhateverItsCase) {
  std::string zip = convtest::MakeZip(
      {{"mimetype", "application/vnd.oasis.opendocument.text", true}, {"Content.XML", "<text:p>x</text:p>"}});
  // The member is stored as Content.XML, so an exact comparison with content.xml would miss it and
  // give a read failure.
  EXPECT_EQ(RunReader<OdfTextReader>(zip, OdfVariant::OpenDocument).text, "x\r\n");
}

TEST(OdfTextReader, UnreadableArchivesAreReadFailures) {
  EXPECT_EQ(RunReader<OdfTextReader>(std::string("not a zip"), OdfVariant::OpenDocument).code,
            conv::READER_ERR_READ);
  EXPECT_EQ(RunReader<OdfTextReader>(std::string(), OdfVariant::OpenDocument).code, conv::READER_ERR_READ);
  // This archive is well formed but has no body. That counts as a read failure too, not as an
  // empty document.
  std::string noContent = convtest::MakeZip({{"mimetype", "application/vnd.oasis.opendocument.text", true}});
  EXPECT_EQ(RunReader<OdfTextReader>(noContent, OdfVariant::OpenDocument).code, conv::READER_ERR_READ);
}

TEST(OdfTextReader, MalformedAttributeOrEmptyTagStopsWithReadFailure) {
  // The attribute has a name but no value, which ends the reading even though a complete paragraph
  // came before it.
  EXPECT_EQ(Odt("<text:p>a</text:p><text:list-item text:start-value/>").code, conv::READER_ERR_READ);
  ReaderRun run = Odt("<text:p>a</text:p>< >b");
  EXPECT_EQ(run.code, conv::READER_ERR_READ);
  // What was written before the bad tag stays, and the b after it is not reached.
  EXPECT_EQ(run.text, "a\r\n");
}

// Finds the first occurrence of `what` after `from` in `bytes`.
size_t Find(const std::string& bytes, const std::string& what, size_t from = 0) {
  size_t at = bytes.find(what, from);
  EXPECT_NE(at, std::string::npos) << what;
  return at;
}

TEST(OdfTextReader, CorruptCompressedDataIsAReadFailureNotTheEnd) {
  std::string body;
  // The number in each line keeps the data from compressing to almost nothing, so there is a
  // middle to damage.
  for (int i = 0; i < 2000; ++i) body += "<text:p>line " + std::to_string(i) + "</text:p>";
  std::string zip = MakeOdt(body);
  // Flip bytes in the middle of content.xml's compressed data.
  size_t header = Find(zip, "content.xml");
  // The name is 11 bytes long, so this starts right behind it and goes half the distance from the
  // name to the first central directory record.
  size_t middle = header + 11 + (Find(zip, "PK\x01\x02") - header) / 2;
  // XOR with a value other than zero changes every one of the eight bytes, whatever they were.
  for (int i = 0; i < 8; ++i) zip[middle + i] = static_cast<char>(zip[middle + i] ^ 0x5A);
  ReaderRun run = RunReader<OdfTextReader>(zip, OdfVariant::OpenDocument);
  EXPECT_EQ(run.code, conv::READER_ERR_READ);
}

TEST(OdfTextReader, CrcMismatchOfAStoredMemberIsAReadFailure) {
  // The last field stores content.xml uncompressed, so "hello" can be found and changed in the
  // archive as plain bytes.
  std::string zip = convtest::MakeZip({{"mimetype", "application/vnd.oasis.opendocument.text", true},
                                       {"content.xml", "<text:p>hello</text:p>", true}});
  zip[Find(zip, "hello")] = 'j';
  ReaderRun run = RunReader<OdfTextReader>(zip, OdfVariant::OpenDocument);
  EXPECT_EQ(run.code, conv::READER_ERR_READ);
  // The checksum can only be compared once the whole member has been read, and by then its text is
  // already written. The changed text therefore stays in the output, and the code is what reports
  // the damage.
  EXPECT_EQ(run.text, "jello\r\n");
}

TEST(OdfTextReader, MemberDeclaredLargerThanTheLimitIsRefusedAtOnce) {
  std::string zip = convtest::MakeZip({{"content.xml", "<text:p>tiny</text:p>"}});
  // Uncompressed size in the local header and the central directory: 2 GiB - 1.
  size_t local = Find(zip, "PK\x03\x04"), central = Find(zip, "PK\x01\x02");
  // In the ZIP format the uncompressed size is at offset 22 of a local header and at offset 24 of
  // a central directory record, lowest byte first: FF FF FF 7F is 0x7FFFFFFF. Both copies are
  // changed so that they agree.
  for (int i = 0; i < 4; ++i) zip[local + 22 + i] = zip[central + 24 + i] = i == 3 ? '\x7F' : '\xFF';
  // The data itself is only one tiny paragraph, so this code can come only from the declared size
  // and not from counting the bytes read.
  EXPECT_EQ(RunReader<OdfTextReader>(zip, OdfVariant::OpenDocument).code, conv::ODF_ERR_TOO_LARGE);
}

TEST(OdfTextReader, DecompressionBombIsStoppedByTheLimits) {
  // 4 MB of paragraphs compress to a few KB; with limits of 1 MB of member
  // bytes, or 1000 units of output, the reader stops with its own code.
  std::string body;
  body.reserve(4 << 20);
  while (body.size() < (4u << 20)) body += "<text:p>aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa</text:p>";
  std::string zip = MakeOdt(body);
  // Makes sure that the input really expands strongly: at least 4194304 bytes come from fewer than
  // 200000.
  ASSERT_LT(zip.size(), 200000u);
  OdfLimits members;
  // Each run lowers one limit and leaves the other at its default, so it is clear which of them
  // stopped the reader. Here it is 1048576 bytes, a quarter of the body.
  members.maxMemberBytes = 1 << 20;
  EXPECT_EQ(RunReader<OdfTextReader>(zip, OdfVariant::OpenDocument, members).code, conv::ODF_ERR_TOO_LARGE);
  OdfLimits output;
  output.maxOutputUnits = 1000;
  ReaderRun run = RunReader<OdfTextReader>(zip, OdfVariant::OpenDocument, output);
  EXPECT_EQ(run.code, conv::ODF_ERR_TOO_LARGE);
  // The size here is in bytes of the converted text, where a line end takes two while the reader
  // counts it as one, so the bound lies somewhat above 1000. It still shows that the output
  // stopped near the limit.
  EXPECT_LT(run.text.size(), 1200u);
}

TEST(OdfTextReader, ArchiveWithoutStylesIsConvertedAndBrokenStylesDoNotStopTheBody) {
  EXPECT_EQ(Odt("<text:p>x</text:p>").text, "x\r\n");
  // An unterminated paragraph and list in styles.xml do not leak into the body.
  std::string zip = convtest::MakeZip(
      {{"styles.xml", "<text:list><text:p>header"}, {"content.xml", "<text:p>body</text:p>"}});
  // The text of styles.xml must not appear, and its list, still open at the end of that member,
  // must not put a number in front of "body". The state has to be reset between the two members.
  EXPECT_EQ(RunReader<OdfTextReader>(zip, OdfVariant::OpenDocument).text, "body\r\n");
}

}  // namespace
