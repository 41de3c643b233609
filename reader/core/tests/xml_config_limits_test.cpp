// Settings documents against hostile shapes: nesting deep enough to exhaust
// the parser's stack, elements with huge numbers of attributes, and printing
// that must stay proportional to the document.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <random>

#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "platform/xml/guarded_parse.h"
#include "platform/xml/xml_shape.h"
#include "reader/core/xml_config.h"

namespace {

constexpr char kUtf8Decl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Deepest element level and most attributes of one element in a tree TinyXML built.
void TreeShape(const TiXmlNode* node, int level, XmlShape& shape) {
  for (const TiXmlNode* c = node->FirstChild(); c; c = c->NextSibling()) {
    const TiXmlElement* e = c->ToElement();
    if (!e) continue;
    shape.maxDepth = std::max(shape.maxDepth, level);
    int attributes = 0;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) ++attributes;
    shape.maxAttributes = std::max(shape.maxAttributes, attributes);
    TreeShape(e, level + 1, shape);
  }
}

}  // namespace

TEST(XmlShapeScan, SeesWhatTinyXmlBuildsInRandomTexts) {
  // Pieces that make TinyXML and a naive reader part ways: multi-byte lead
  // bytes that swallow quotes and "<", references whose digits are stepped
  // over, quotes inside declarations and unknown nodes, marks between "<"
  // and a name.
  const std::vector<std::string> pieces = {
      "<a>",
      "</a>",
      "<b x='1'>",
      "</b>",
      "<c/>",
      "<d y=\"2\" z=3/>",
      "<e f=g>",
      "</e>",
      "text",
      " ",
      "\n",
      "&amp;",
      "&#x41;",
      "&#65;",
      "&#x<a>x41;",
      "&#1#2;",
      "&#;",
      "<!-- c -->",
      "<!--",
      "-->",
      "<![CDATA[ <a> ]]>",
      "<![CDATA[",
      "]]>",
      "<?xml version='1.0' encoding='UTF-8'?>",
      "<?xml foo=\"a>b\" ?>",
      "<?xml version=\"1>0\"?>",
      "<?xml VERSION=\"1>0\" ENCODING='a b'?>",
      "<!DOCTYPE x>",
      "<?pi x?>",
      "<1x>",
      "\xE0",
      "\xC3",
      "\xF0",
      "\xEF\xBB\xBF",
      "'",
      "\"",
      "<",
      ">",
      "/",
      "=",
      "<a b=\"\xE0\" c=\">",
      "<\xEF\xBB\xBF a>",
      "</a >",
      "<a/ >",
      "<a b='1' b='2'/>",
      "<_u>",
      "</_u>",
      "\t",
  };
  std::mt19937 random(20240611);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> count(1, 40);
  int parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = count(random); n > 0; --n) text += pieces[pick(random)];
    for (const bool utf8 : {true, false}) {
      TiXmlDocument doc;
      const std::string padded = text + std::string(4, '\0');
      {
        // As ParseXmlGuarded hands it the text: in the C locale, whatever the process runs under.
        plat::ScopedThreadLocale c_locale("C");
        doc.Parse(padded.c_str(), nullptr, utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY);
      }
      XmlShape built;
      TreeShape(&doc, 1, built);
      const XmlShape scanned = ScanXmlShape(text, utf8, 1 << 20, 1 << 20);
      // Never less than TinyXML built, even where its parse failed part-way;
      // exactly as much where it succeeded.
      ASSERT_GE(scanned.maxDepth, built.maxDepth) << (utf8 ? "utf8: " : "legacy: ") << text;
      ASSERT_GE(scanned.maxAttributes, built.maxAttributes) << (utf8 ? "utf8: " : "legacy: ") << text;
      if (!doc.Error()) {
        ++parsed;
        ASSERT_EQ(scanned.maxDepth, built.maxDepth) << (utf8 ? "utf8: " : "legacy: ") << text;
        ASSERT_EQ(scanned.maxAttributes, built.maxAttributes) << (utf8 ? "utf8: " : "legacy: ") << text;
      }
    }
  }
  EXPECT_GT(parsed, 1000) << "the random texts should often be well-formed";
}

TEST(XmlConfigLimits, DeepNestingIsRefusedAsDamagedWhereverTheParserWouldGo) {
  // Each opening hides nothing from the scan: with five levels TinyXML reads
  // the document, with fifty thousand it is refused instead of overflowing
  // the stack.
  const struct {
    const char* what;
    std::string open, close;
  } cases[] = {
      {"plain", "<r>", "</r>"},
      {"a quote swallowed by a lead byte", "<r b=\"\xE0\" x=\">", "</r>"},
      {"a \"<\" swallowed in text", "<r>\xE0<a !!!>", "</r>"},
      {"a reference stepping over a tag", "<r>&#x<a !!!>x41;", "</r>"},
      {"a \">\" inside a declaration's value", "<?xml version=\"1>0\" encoding=\"UTF-8\"?><r>", "</r>"},
      // Read as any other under every locale (a Turkish tolower leaves the "I" of "VERSION").
      {"the same in capitals", "<?xml VERSION=\"1>0\" ENCODING=\"UTF-8\"?><r>", "</r>"},
      {"a mark between \"<\" and the name", "<\xEF\xBB\xBF r>", "</r>"},
      {"tags inside a comment and CDATA", "<r><!-- </r> --><![CDATA[</r>]]>", "</r>"},
  };
  for (const auto& c : cases) {
    const std::string decl = c.open.rfind("<?xml", 0) == 0 ? "" : kUtf8Decl;
    XmlConfig shallow;
    ASSERT_TRUE(shallow.Parse(decl + c.open + Repeat("<a>", 5) + Repeat("</a>", 5) + c.close))
        << c.what << ": " << plat::U16ToUtf8(shallow.ErrorText());
    XmlConfig deep;
    EXPECT_FALSE(deep.Parse(decl + c.open + Repeat("<a>", 50000) + Repeat("</a>", 50000) + c.close))
        << c.what;
    EXPECT_TRUE(deep.HasError()) << c.what;
    EXPECT_EQ(deep.ErrorText().rfind(u"Error: row 1 col ", 0), 0u) << c.what;
  }
  // The documents of other code pages take the parser's other mode.
  TiXmlDocument legacy;
  EXPECT_FALSE(XmlConfig::ParseWithCodePage(
      legacy, "<?xml version='1.0' encoding='windows-1250'?><r>&#x<a !!!>x41;" + Repeat("<a>", 50000)));
  EXPECT_TRUE(legacy.Error());
}

TEST(XmlConfigLimits, TheNestingLimitLiesWellAboveRealDocuments) {
  auto nested = [](int levels) {
    std::string text = kUtf8Decl;
    for (int i = 0; i < levels; ++i) text += "<a>\n";
    for (int i = 0; i < levels; ++i) text += "</a>\n";
    return text;
  };
  XmlConfig doc;
  EXPECT_TRUE(doc.Parse(nested(kMaxXmlNesting))) << plat::U16ToUtf8(doc.ErrorText());
  EXPECT_FALSE(doc.Parse(nested(kMaxXmlNesting + 1)));
  // Reported where the limit was passed: the line of the first level too many
  // (the declaration shares the first line).
  EXPECT_EQ(doc.ErrorText().rfind(plat::FormatU16(u"Error: row %d col ", kMaxXmlNesting + 1), 0), 0u)
      << plat::U16ToUtf8(doc.ErrorText());
  plat::test::ScratchFolder folder;
  EXPECT_FALSE(doc.SaveAs(plat::Utf8ToU16(folder / "refused.xml"))) << "a refused document is never saved";
  EXPECT_TRUE(plat::test::ReadFileBytes(folder / "refused.xml").empty());
}

TEST(XmlConfigLimits, AnElementWithHugeNumbersOfAttributesIsRefusedQuickly) {
  auto element = [](int attributes) {
    std::string text = std::string(kUtf8Decl) + "<a";
    for (int i = 0; i < attributes; ++i) text += " x" + std::to_string(i) + "=\"1\"";
    return text + "/>";
  };
  XmlConfig doc;
  EXPECT_TRUE(doc.Parse(element(kMaxXmlAttributes)));
  int value = 0;
  EXPECT_TRUE(doc.GetRoot().GetInt(u"x1023", &value));
  // The document is refused by a scan before TinyXML builds anything.
  const std::string huge = element(200000);
  bool parsed = true;
  const uint64_t handed = XmlTextsHandedToTinyXml();
  const double seconds = plat::test::ThreadCpuSeconds([&] { parsed = doc.Parse(huge); });
  EXPECT_FALSE(parsed);
  EXPECT_EQ(XmlTextsHandedToTinyXml(), handed) << "TinyXML alone needs minutes for this";
  plat::test::ExpectSecondsBackstop(seconds, 2.0, "refusing the element");
  // Many attributes spread over many elements are fine.
  XmlConfig spread;
  std::string text = std::string(kUtf8Decl) + "<r>";
  for (int i = 0; i < 20000; ++i) text += "<e a=\"1\" b=\"2\" c=\"3\"/>";
  EXPECT_TRUE(spread.Parse(text + "</r>"));
}

TEST(XmlConfigPrinting, MatchesTinyXmlsFormForOrdinaryDocuments) {
  const std::string text = std::string(kUtf8Decl) +
                           "<!-- top --><r a=\"1\" b=\"x &amp; &lt;y&gt;\"><t>only text &amp; more</t>"
                           "<m>lead<x/>tail</m><![CDATA[ raw <stuff> ]]><!DOCTYPE odd><e/>"
                           "<deep><er><est k=\"v\"/></er></deep></r>";
  TiXmlDocument reference;
  ASSERT_TRUE(XmlConfig::ParseWithCodePage(reference, text));
  TiXmlPrinter printer;
  printer.SetIndent("    ");
  printer.SetLineBreak("\n");
  reference.Accept(&printer);

  XmlConfig doc;
  ASSERT_TRUE(doc.Parse(text));
  plat::test::ScratchFolder folder;
  ASSERT_TRUE(doc.SaveAs(plat::Utf8ToU16(folder / "printed.xml")));
  EXPECT_EQ(plat::test::ReadFileBytes(folder / "printed.xml"), printer.Str());
}

TEST(XmlConfigPrinting, SavingADeepDocumentIsProportionalToItsSize) {
  plat::test::ScratchFolder folder;
  auto savedSize = [&](int levels) {
    XmlConfig doc;
    EXPECT_TRUE(doc.Create(u"LECTAVO"));
    XmlConfigElement e = doc.GetRoot();
    for (int i = 0; i < levels; ++i) EXPECT_TRUE(e.AddChild(u"a", &e));
    EXPECT_TRUE(doc.SaveAs(plat::Utf8ToU16(folder / "deep.xml")));
    return plat::test::ReadFileBytes(folder / "deep.xml").size();
  };
  const size_t two = savedSize(2000), four = savedSize(4000);
  // TinyXML's own printer writes 16 MB for 2,000 levels and four times that
  // for twice the depth.
  EXPECT_LT(two, 1000000u);
  EXPECT_LT(static_cast<double>(four) / static_cast<double>(two), 2.1);
}
