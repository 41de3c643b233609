// The committed fixtures through the staged modules, and the same documents
// through other readers installed from the distribution (antiword, catdoc,
// odt2txt): the body text must agree line by line after trimming.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "converters/tests/test_support.h"
#include "platform/testing/process.h"
#include "platform/testing/scratch.h"

namespace {

using convtest::LoadedConverter;
using plat::test::ReadFileBytes;
using plat::test::ScratchFolder;

std::string Fixture(const std::string& name) { return std::string(CONV_FIXTURE_DIR) + "/" + name; }

std::string CrLf(const std::string& lf) {
  std::string s;
  for (char c : lf) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

struct FixtureCase {
  const char* file;
  const char* module;
  int result;  // CONV_ERR_* or 0 for success (the count is not checked here)
};
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class Fixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(Fixtures, ConvertToTheExpectedText) {
  const FixtureCase& c = GetParam();
  ScratchFolder dir;
  std::string out = dir / "out.txt";
  LoadedConverter conv(c.module);
  ASSERT_TRUE(conv.ok());
  int r = conv.ConvertFiles(Fixture(c.file), out);
  if (c.result == 0)
    EXPECT_GE(r, 0);
  else
    EXPECT_EQ(r, c.result);
  std::string expectedPath = Fixture(std::string(c.file) + ".expected");
  std::string expected = std::filesystem::exists(expectedPath) ? CrLf(ReadFileBytes(expectedPath)) : "";
  EXPECT_EQ(convtest::OutputText(out), expected);
}

const FixtureCase kFixtures[] = {
    {"polish.rtf", "rtfverto", 0},
    {"unicode.rtf", "rtfverto", 0},
    {"plain.rtf", "rtfverto", 0},
    {"plain.rtf", "docverto", 0},
    {"extrabrace.rtf", "rtfverto", 0},
    {"simple.doc", "docverto", 0},
    {"polish.doc", "docverto", 0},
    {"pieces.doc", "docverto", 0},
    {"fields.doc", "docverto", 0},
    {"table.doc", "docverto", 0},
    {"lastcell.doc", "docverto", 0},
    {"sectionend.doc", "docverto", 0},
    {"textbox.doc", "docverto", 0},
    {"property.doc", "docverto", 0},
    // A Word document that cannot be read is no format the host may offer
    // to open as text.
    {"encrypted.doc", "docverto", CONV_ERR_READ},
    {"nopieces.doc", "docverto", CONV_ERR_READ},
    {"write.doc", "docverto", CONV_ERR_UNSUPPORTED},
    {"word2.doc", "docverto", CONV_ERR_UNSUPPORTED},
    {"workbook.doc", "docverto", CONV_ERR_READ},
    {"plain.odt", "odtverto", 0},
    {"lists.odt", "odtverto", 0},
    {"encrypted.odt", "odtverto", CONV_ERR_UNSUPPORTED},
    {"plain.sxw", "sxwverto", 0},
    {"prose.sxw", "sxwverto", 0},
    {"plain.odt", "sxwverto", 0},
};

INSTANTIATE_TEST_SUITE_P(Committed, Fixtures, ::testing::ValuesIn(kFixtures));

// Lines with their ends trimmed and inner white space runs collapsed; empty
// lines and heading underlines ("====", "----") dropped.
std::vector<std::string> BodyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  auto flush = [&] {
    std::string t;
    bool space = false;
    for (char c : line) {
      if (c == ' ' || c == '\t' || c == '\r') {
        space = !t.empty();
      } else {
        if (space) t += ' ';
        space = false;
        t += c;
      }
    }
    if (!t.empty() && t.find_first_not_of("=-") != std::string::npos) lines.push_back(t);
    line.clear();
  };
  for (char c : text) {
    if (c == '\n')
      flush();
    else
      line += c;
  }
  flush();
  return lines;
}

struct PeerCase {
  const char* file;
  const char* module;
  const char* peer;  // command, followed by the file's path
};
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.file << " / " << c.peer; }

class Peers : public ::testing::TestWithParam<PeerCase> {};

TEST_P(Peers, BodyTextMatchesThePeer) {
  const PeerCase& c = GetParam();
  std::string program = std::string(c.peer).substr(0, std::string(c.peer).find(' '));
  if (!plat::test::HaveProgram(program))
    GTEST_SKIP() << program << " is not installed (scripts/packages.txt, test peers)";
  ScratchFolder dir;
  std::string out = dir / "out.txt";
  ASSERT_GE(LoadedConverter(c.module).ConvertFiles(Fixture(c.file), out), 0);
  std::string ours = convtest::OutputText(out);
  // antiword crashes under a UTF-8 locale without its mapping files, so the
  // peers run in the C locale and are told their output encoding instead.
  std::string theirs = plat::test::CaptureOutput(std::string("LANG=C LC_ALL=C ") + c.peer + " '" +
                                                 Fixture(c.file) + "' 2>/dev/null");
  ASSERT_FALSE(theirs.empty()) << c.peer << " gave nothing";
  EXPECT_EQ(BodyLines(ours), BodyLines(theirs));
}

// Where the peers are known to differ by design (fields, footnotes, text
// boxes, list numbers, \u fallbacks), the fixtures' own expectations above
// decide; these documents hold only what every reader agrees on. antiword
// only writes Latin-1 without its UTF-8 mapping, so it gets ASCII documents.
const PeerCase kPeers[] = {
    {"simple.doc", "docverto", "antiword -w 0"},
    {"property.doc", "docverto", "antiword -w 0"},
    {"simple.doc", "docverto", "catdoc -w -d utf-8"},
    {"polish.doc", "docverto", "catdoc -w -d utf-8"},
    {"property.doc", "docverto", "catdoc -w -d utf-8"},
    {"plain.rtf", "rtfverto", "catdoc -w -d utf-8"},
    {"plain.odt", "odtverto", "odt2txt --width=-1 --encoding=UTF-8"},
    {"prose.sxw", "sxwverto", "odt2txt --width=-1 --encoding=UTF-8"},
};

INSTANTIATE_TEST_SUITE_P(Installed, Peers, ::testing::ValuesIn(kPeers));

}  // namespace
