// WordDocReader over generated documents: kinds, text pass, pieces, fields,
// text boxes, and hostile piece tables and FIBs.
#include "converters/doc/word_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "converters/testgen/compound_builder.h"
#include "converters/testgen/sample_documents.h"
#include "converters/tests/test_support.h"

namespace {

using convgen::WordDocSpec;
using convtest::ReaderRun;
using convtest::RunReader;

ReaderRun Doc(const std::string& bytes) { return RunReader<conv::WordDocReader>(bytes); }

const char kNotSupported[] = "This version is not supported!\r\n";

TEST(WordDocReader, SampleDocumentsGiveTheirText) {
  for (const convgen::SampleInfo& s : convgen::SampleDocuments()) {
    if (!s.expected) continue;
    std::string bytes;
    ASSERT_TRUE(convgen::SampleDocument(s.name, bytes));
    ReaderRun run = Doc(bytes);
    EXPECT_EQ(run.text, s.expected) << s.name;
    EXPECT_GT(run.code, 0) << s.name;
  }
}

TEST(WordDocReader, CountIsTheMainTextLength) {
  EXPECT_EQ(Doc(convgen::SimpleWordDocument(u"One\rTwo\r")).code, 8);
  // An 8-bit piece reads the same as a 16-bit one.
  ReaderRun eight = Doc(convgen::SimpleWordDocument(u"One\rTwo\r", true));
  EXPECT_EQ(eight.text, "One\r\nTwo\r\n");
  EXPECT_EQ(eight.code, 8);
}

TEST(WordDocReader, EightBitPiecesAreCodePage1252WhateverTheMachine) {
  // 0xE8 is e-grave in 1252 and c-caron in 1250, the default ANSI code page.
  ReaderRun run = Doc(convgen::SimpleWordDocument(u"tr\u00e8s \u20ac\r", true));
  EXPECT_EQ(run.text, "tr\xc3\xa8s \xe2\x82\xac\r\n");
}

TEST(WordDocReader, TextWithoutAClosingParagraphMarkIsWritten) {
  // The main text claims more characters than its pieces hold: the pass ends
  // at the end of the pieces, and the last words are still written.
  WordDocSpec s;
  s.pieces = {{u"One\rTwo words", false}};
  s.ccpText = 100;
  ReaderRun run = Doc(convgen::BuildWordDocument(s));
  EXPECT_EQ(run.text, "One\r\nTwo words");
  // A text box whose story has no paragraph mark at its end.
  std::u16string main = u"A\x08\rB\r";
  WordDocSpec t;
  t.pieces = {{main + u"boxed", false}};
  t.ccpText = static_cast<uint32_t>(main.size());
  t.ccpTxbx = 5;
  t.textBoxCps = {0, 5, 5};
  EXPECT_EQ(Doc(convgen::BuildWordDocument(t)).text, "A\r\nboxed\r\nB\r\n");
}

TEST(WordDocReader, LongParagraphIsWrittenInParts) {
  std::string bytes;
  ASSERT_TRUE(convgen::SampleDocument("longpara", bytes));
  ReaderRun run = Doc(bytes);
  ASSERT_EQ(run.text.size(), 20000u + 2);
  EXPECT_EQ(run.text.find('\r'), 20000u);
  EXPECT_EQ(run.code, 20001);
}

TEST(WordDocReader, OtherKindsAreRefusedWithoutOutput) {
  for (const char* name : {"write", "word2"}) {
    std::string bytes;
    ASSERT_TRUE(convgen::SampleDocument(name, bytes));
    ReaderRun run = Doc(bytes);
    EXPECT_EQ(run.code, -1) << name;
    EXPECT_EQ(run.text, "") << name;
  }
  EXPECT_EQ(Doc("").code, -1);
  EXPECT_EQ(Doc("plain text").code, -1);
}

std::string Sample(const char* name) {
  std::string bytes;
  EXPECT_TRUE(convgen::SampleDocument(name, bytes)) << name;
  return bytes;
}

// A file named .doc that is no Word document and no RTF: what may be text
// (saved with a .doc name, in any of the encodings the host reads) is
// refused as unsupported, which the host offers to open as text; what
// cannot be text (another compound file, one cut short, bytes that are no
// text) is refused as a document that cannot be read, so that nobody is
// offered its bytes as text. Neither writes anything.
TEST(WordDocReader, HostileFilesThatAreNoWordDocumentAreToldApart) {
  using conv::DocFileKind;
  const std::string signature(reinterpret_cast<const char*>(conv::kCompoundSignature), 8);
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("Ala ma kota.\r\n")) utf16 += {c, '\0'};
  const struct Case {
    const char* what;
    std::string bytes;
    DocFileKind kind;
    int code;
  } cases[] = {
      {"random bytes", Sample("random"), DocFileKind::Binary, conv::kDocNotReadable},
      {"a document cut within its header", Sample("cutheader"), DocFileKind::OtherCompound,
       conv::kDocNotReadable},
      {"the signature alone", signature, DocFileKind::OtherCompound, conv::kDocNotReadable},
      {"half the signature", signature.substr(0, 4), DocFileKind::OtherCompound, conv::kDocNotReadable},
      {"a header and nothing after it", Sample("simple").substr(0, 512), DocFileKind::OtherCompound,
       conv::kDocNotReadable},
      {"a compound file without a Word stream", Sample("workbook"), DocFileKind::OtherCompound,
       conv::kDocNotReadable},
      {"UTF-16 text without its mark", utf16.substr(2), DocFileKind::Binary, conv::kDocNotReadable},
      {"text of one byte a character", "Ala ma kota.\r\nKot ma Al\xea.\r\n", DocFileKind::Unknown, -1},
      {"code page 1250 text", "Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1.\r\n", DocFileKind::Unknown, -1},
      {"UTF-8 text with its mark", "\xEF\xBB\xBFZa\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87\n", DocFileKind::Unknown,
       -1},
      {"UTF-16 text with its mark", utf16, DocFileKind::Unknown, -1},
      {"text with page breaks, an escape and an end mark", "One\fTwo\x1b[0m\tthree\r\n\x1a",
       DocFileKind::Unknown, -1},
      {"blanks only", " \t\r\n  \n", DocFileKind::Unknown, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    conv::ByteInput input;
    input.OpenMemory(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(conv::WordDocReader(input).kind(), c.kind);
    const ReaderRun run = Doc(c.bytes);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.text, "");
  }
}

TEST(WordDocReader, RtfContentGoesToTheRtfReader) {
  ReaderRun run = Doc("{\\rtf1\\ansi Hello\\par World}");
  EXPECT_EQ(run.text, "Hello\r\nWorld");
  EXPECT_EQ(run.code, 11);
}

// A Word document whose text needs a key cannot be read: it is refused as
// such, never as a format the host would offer to open as text.
TEST(WordDocReader, HostileEncryptedOrObfuscatedDocumentsCannotBeRead) {
  for (uint16_t flag : {conv::kFibEncrypted, conv::kFibObfuscated}) {
    WordDocSpec s;
    s.pieces = {{u"Secret\r", false}};
    s.ccpText = 7;
    s.extraFlags = flag;
    ReaderRun run = Doc(convgen::BuildWordDocument(s));
    EXPECT_EQ(run.code, conv::kDocNotReadable);
    EXPECT_EQ(run.text, kNotSupported);
  }
}

TEST(WordDocReader, TableStreamIsChosenByTheFibFlag) {
  WordDocSpec s;
  s.pieces = {{u"Zero table\r", false}};
  s.ccpText = 11;
  s.oneTable = false;
  EXPECT_EQ(Doc(convgen::BuildWordDocument(s)).text, "Zero table\r\n");
  s.withTableStream = false;
  ReaderRun missing = Doc(convgen::BuildWordDocument(s));
  EXPECT_EQ(missing.code, conv::kDocNotReadable);
  EXPECT_EQ(missing.text, kNotSupported);
}

// A document whose table stream is replaced by `table` (the FIB's Clx
// fields point at its start and cover all of it).
std::string WithTable(std::string table, uint32_t lcbClx = 0) {
  WordDocSpec s;
  s.pieces = {{u"Text\r", false}};
  s.ccpText = 5;
  std::string word, unused;
  convgen::BuildWordStreams(s, word, unused);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) word[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(418, 0);
  put32(422, lcbClx ? lcbClx : static_cast<uint32_t>(table.size()));
  convgen::CompoundFileBuilder b;
  b.AddStream("WordDocument", word);
  b.AddStream("1Table", table);
  return b.Build();
}

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string Pcd(uint32_t fc) { return std::string(2, '\0') + Le32(fc) + std::string(2, '\0'); }

TEST(WordDocReader, HostilePieceTablesAreRefusedOrClamped) {
  // Text sits at byte 1024 of WordDocument (after the generator's FIB).
  const std::string good = std::string("\x02") + Le32(16) + Le32(0) + Le32(5) + Pcd(1024);
  EXPECT_EQ(Doc(WithTable(good)).text, "Text\r\n");
  struct Case {
    const char* what;
    std::string table;
    uint32_t lcb;
  } refused[] = {
      {"size beyond the Clx", std::string("\x02") + Le32(0x7FFFFFF0) + Le32(0) + Le32(5) + Pcd(1024), 0},
      {"positions that fall",
       std::string("\x02") + Le32(28) + Le32(0) + Le32(5) + Le32(2) + Pcd(1024) + Pcd(1024), 0},
      {"no piece table", std::string("\x01\x02\x00xx", 5), 0},
      {"unknown entry type", std::string("\x07") + good, 0},
      {"size below one position", std::string("\x02") + Le32(2) + Le32(0), 0},
  };
  for (const Case& c : refused) {
    ReaderRun run = Doc(WithTable(c.table, c.lcb));
    EXPECT_EQ(run.code, conv::kDocNotReadable) << c.what;
    EXPECT_EQ(run.text, kNotSupported) << c.what;
  }
  // A Clx size beyond the table stream is cut at the stream's end.
  EXPECT_EQ(Doc(WithTable(good, 0x7FFFFFFF)).text, "Text\r\n");
  // A piece that claims far more characters than its stream holds is cut at
  // the stream's end: no bytes beyond it are invented.
  ReaderRun clamped = Doc(WithTable(std::string("\x02") + Le32(16) + Le32(0) + Le32(0x7FFFFFFF) + Pcd(8190)));
  EXPECT_LE(clamped.code, 2);
  ReaderRun beyond = Doc(WithTable(std::string("\x02") + Le32(16) + Le32(0) + Le32(100) + Pcd(0x3FFFFFFF)));
  EXPECT_EQ(beyond.text, "");
  EXPECT_EQ(beyond.code, 1);  // one character is always read: the end of the pieces
}

TEST(WordDocReader, ShortWordDocumentStreamHasNoPieceTable) {
  convgen::CompoundFileBuilder b;
  b.AddStream("WordDocument", std::string(100, '\0'));
  b.AddStream("0Table", std::string(100, '\0'));
  ReaderRun run = Doc(b.Build());
  EXPECT_EQ(run.code, conv::kDocNotReadable);
  EXPECT_EQ(run.text, kNotSupported);
}

TEST(WordDocReader, TextBoxesAreWrittenOnceEachWithoutRecursion) {
  // The first box holds a drawn-object mark of its own: a box marked as
  // written only after its pass would be written again from inside itself.
  std::u16string main = u"A\x08\rB\x08\rC\x08\r";
  std::u16string box1 = u"one\x08\r", box2 = u"two\r";
  WordDocSpec s;
  s.pieces = {{main + box1 + box2 + u"\r", false}};
  s.ccpText = static_cast<uint32_t>(main.size());
  s.ccpTxbx = static_cast<uint32_t>(box1.size() + box2.size() + 1);
  s.textBoxCps = {0, static_cast<uint32_t>(box1.size()), static_cast<uint32_t>(box1.size() + box2.size())};
  ReaderRun run = Doc(convgen::BuildWordDocument(s));
  EXPECT_EQ(run.text, "A\r\none\r\n\r\n\r\nB\r\ntwo\r\n\r\nC\r\n\r\n");
  EXPECT_EQ(run.code, static_cast<int>(main.size()));
}

TEST(WordDocReader, TextBoxRangesOutsideTheStoryAreSkippedOrCut) {
  std::u16string main = u"A\x08\rB\x08\r";
  WordDocSpec s;
  s.pieces = {{main + u"box\r\r", false}};
  s.ccpText = static_cast<uint32_t>(main.size());
  s.ccpTxbx = 5;
  s.textBoxCps = {1000000, 1000004, 1000008};  // beyond the story: nothing to write
  EXPECT_EQ(Doc(convgen::BuildWordDocument(s)).text, "A\r\n\r\nB\r\n\r\n");
  // Thousands of boxes that each claim the whole document: every one is cut
  // at the end of the text-box story, so the output stays proportional.
  std::u16string many;
  for (int i = 0; i < 3000; ++i) many += u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\x08\r";
  WordDocSpec h;
  h.pieces = {{many + u"box\r\r", false}};
  h.ccpText = static_cast<uint32_t>(many.size());
  h.ccpTxbx = 5;
  for (int i = 0; i <= 3000; ++i) h.textBoxCps.push_back(i == 0 ? 0 : 0x7FFFFFFF);
  ReaderRun run = Doc(convgen::BuildWordDocument(h));
  EXPECT_EQ(run.code, static_cast<int>(many.size()));
  EXPECT_LT(run.text.size(), 3000u * 60);
}

}  // namespace
