#include "converters/testgen/sample_documents.h"

#include <algorithm>
#include <random>

#include "converters/testgen/compound_builder.h"

namespace convgen {

namespace {

// Where the FIB keeps the size of the Clx, the table stream's part that holds
// the piece table.
constexpr size_t kFibLcbClx = 422;

WordDocSpec Spec(std::vector<WordPiece> pieces, uint32_t ccpText) {
  WordDocSpec s;
  s.pieces = std::move(pieces);
  s.ccpText = ccpText;
  return s;
}

}  // namespace

const std::vector<SampleInfo>& SampleDocuments() {
  static const std::vector<SampleInfo> samples = {
      {"simple", "One\r\nTwo\r\n"},
      {"polish",
       "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84.\r\n"
       "Second paragraph\twith a tab.\r\nThird one, the last.\r\n"},
      {"pieces", "Eight bit and sixteen bit \xc5\xbc\xc3\xb3\xc5\x82w\r\n"},
      {"fields", "Before\r\nresult after\r\n"},
      {"table", "a\r\nb\r\n\r\n\r\n"},
      {"lastcell", "Before\r\na\r\nb\r\n\r\n"},
      {"sectionend", "One\r\nTwo\r\n"},
      {"textbox", "Main\r\nBox text\r\n\r\nEnd\r\n"},
      {"property", "Behind a property entry\r\n"},
      {"longpara", nullptr},  // checked separately: 16383 units, then the rest
      {"write", nullptr},
      {"word2", nullptr},
      {"workbook", nullptr},
      {"encrypted", nullptr},
      {"nopieces", nullptr},
      {"random", nullptr},
      {"cutheader", nullptr},
  };
  return samples;
}

bool SampleDocument(const std::string& name, std::string& bytes) {
  if (name == "simple") {
    bytes = SimpleWordDocument(u"One\rTwo\r");
  } else if (name == "polish") {
    bytes = SimpleWordDocument(
        u"Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144.\rSecond paragraph\twith a "
        u"tab.\rThird one, the "
        u"last.\r");
  } else if (name == "pieces") {
    std::u16string a = u"Eight bit and ", b = u"sixteen bit \u017c\u00f3\u0142w\r";
    bytes = BuildWordDocument(Spec({{a, true}, {b, false}}, static_cast<uint32_t>(a.size() + b.size())));
  } else if (name == "fields") {
    std::u16string t = u"Before\x13 PAGE \x14result\x15 after\r";
    bytes = SimpleWordDocument(t);
  } else if (name == "table") {
    bytes = SimpleWordDocument(
        u"a\x07"
        u"b\x07\x07\r");
  } else if (name == "lastcell") {
    // The story ends with a table's row mark, with no paragraph after it.
    bytes = SimpleWordDocument(
        u"Before\r"
        u"a\x07"
        u"b\x07\x07");
  } else if (name == "sectionend") {
    bytes = SimpleWordDocument(u"One\rTwo\x0c");
  } else if (name == "textbox") {
    std::u16string main = u"Main\x08\rEnd\r";
    std::u16string box = u"Box text\r";
    WordDocSpec s = Spec({{main + box + u"\r", false}}, static_cast<uint32_t>(main.size()));
    s.ccpTxbx = static_cast<uint32_t>(box.size() + 1);
    s.textBoxCps = {0, static_cast<uint32_t>(box.size()), static_cast<uint32_t>(box.size() + 1)};
    bytes = BuildWordDocument(s);
  } else if (name == "property") {
    std::u16string t = u"Behind a property entry\r";
    WordDocSpec s = Spec({{t, false}}, static_cast<uint32_t>(t.size()));
    s.propertyEntries = 2;
    bytes = BuildWordDocument(s);
  } else if (name == "longpara") {
    std::u16string t;
    for (int i = 0; i < 20000; ++i) t.push_back(static_cast<char16_t>(u'a' + i % 26));
    t += u"\r";
    bytes = SimpleWordDocument(t);
  } else if (name == "write") {
    bytes = std::string("\x31\xBE\x00\x00\x00\xAB\x00\x00", 8) + std::string(120, '\0');
  } else if (name == "word2") {
    bytes = std::string("\xDB\xA5\x2D\x00\x00\x00\x09\x04", 8) + std::string(120, '\0');
  } else if (name == "workbook") {
    CompoundFileBuilder b;
    b.AddStream("Workbook", std::string(600, 'x'));
    bytes = b.Build();
  } else if (name == "random") {
    // 8 KiB of random bytes, the same in every run: what a damaged download
    // or a wrongly named file holds.
    std::mt19937 generator(0x5eed);
    bytes.resize(8192);
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  } else if (name == "cutheader") {
    // A Word document cut short within the compound file's 512-byte header.
    bytes = SimpleWordDocument(u"One\rTwo\r").substr(0, 300);
  } else if (name == "encrypted") {
    std::u16string t = u"Secret\r";
    WordDocSpec s = Spec({{t, false}}, static_cast<uint32_t>(t.size()));
    s.extraFlags = 0x0100;
    bytes = BuildWordDocument(s);
  } else if (name == "nopieces") {
    // A Word document whose FIB gives its Clx no bytes: its table stream is
    // there, but no piece table tells where its text lies.
    std::u16string t = u"Lost\r";
    std::string word, table;
    BuildWordStreams(Spec({{t, false}}, static_cast<uint32_t>(t.size())), word, table);
    std::fill_n(word.begin() + kFibLcbClx, 4, '\0');
    CompoundFileBuilder b;
    b.AddStream("WordDocument", word);
    b.AddStream("1Table", table);
    bytes = b.Build();
  } else {
    return false;
  }
  return true;
}

}  // namespace convgen
