// The word processor add-in: the ribbon document (checked by xmllint with
// hostile strings), its images, its strings and the text choice through a
// fake document.
#include "addins/word/ribbon.h"

#include "addins/common/testing/handover_testing.h"
#include "platform/testing/process.h"

namespace addins {
namespace {

using test::HandOverTest;
using test::Utf16File;

// Fake of the word processor's active document (Word does not exist here).
class FakeWordDocument : public IWordDocument {
 public:
  // True from the start, so a test that only sets a content or a selection already has an active
  // document.
  bool document = true;
  std::optional<Selection> selection;
  std::optional<std::u16string> content;
  bool HasActiveDocument() override { return document; }
  std::optional<Selection> ActiveSelection() override { return selection; }
  std::optional<std::u16string> ContentText() override { return content; }
};

TEST(Ribbon, TheStringsOfEachLanguageWithEnglishForOthers) {
  EXPECT_EQ(LoadRibbonStrings(kLangPolish),
            (RibbonStrings{u"Odczytaj", u"Odczytaj głosem", u"Dopisz", u"Dopisz do panelu tymczasowego",
                           u"Zapisz", u"Zapisz mowę do pliku"}));
  // 1031 is a language id without strings of its own, so the whole set has to equal the English
  // one, not just single entries.
  EXPECT_EQ(LoadRibbonStrings(1031), LoadRibbonStrings(kLangEnglishUS)) << "German has no table";
  EXPECT_EQ(LoadRibbonStrings(kLangEnglishUS)[0], u"Read");
}

TEST(Ribbon, TheDocumentIsWellFormedAndKeepsHostileStringsWhole) {
  if (!plat::test::HaveProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  plat::test::ScratchFolder scratch;
  // Starts by closing the attribute and the element, then brings a button of its own, a comment
  // opening and CDATA marks. Unescaped, it would add elements or break the document.
  const std::u16string hostile = u"\"/><button id=\"evil\" onAction=\"x\"/><!-- & ' <![CDATA[ ]]> ";
  const RibbonStrings cases[] = {
      LoadRibbonStrings(kLangJapanese),
      {hostile, hostile, u"a&b", u"<tip>", u"line\nbreak\ttab", u"\x01 control"},
      // Long enough to pass a 1024-character buffer: kept whole.
      {std::u16string(600, u'ż'), std::u16string(600, u'&'), u"x", u"y", u"z", u"w"},
  };
  for (const RibbonStrings& strings : cases) {
    const std::string file = scratch / "ribbon.xml";
    plat::test::WriteFileBytes(file, plat::U16ToUtf8(BuildRibbonXml(strings)));
    int code = -1;
    // xmllint prints nothing on success with --noout, so the exit code carries the verdict; the
    // file itself is shown when it fails.
    plat::test::CaptureOutput("xmllint --noout '" + file + "' 2>&1", &code);
    ASSERT_EQ(code, 0) << plat::test::ReadFileBytes(file);
    // Each button's label and screen tip read back as they were given.
    for (size_t i = 0; i < 3; ++i) {
      const std::string id = plat::U16ToUtf8(kRibbonButtons[i].id);
      for (const char* attribute : {"label", "screentip"}) {
        std::string value =
            plat::test::CaptureOutput("xmllint --xpath \"string(//*[local-name()='button'][@id='" + id +
                                      "']/@" + attribute + ")\" '" + file + "'");
        if (!value.empty() && value.back() == '\n') value.pop_back();  // xmllint ends its answer with one
        // The comparison adds 1 for "screentip" and 0 for "label", which follows the layout of
        // RibbonStrings: the tip of the second button, i = 1, is strings[3].
        std::u16string expected = strings[2 * i + (attribute[0] == 's')];
        // The builder replaces control characters that XML forbids with a space, so "\x01 control"
        // is expected back as two spaces and "control". The line break and the tab must come back
        // unchanged.
        for (char16_t& c : expected)
          if (c < 0x20 && c != u'\n' && c != u'\t') c = u' ';
        EXPECT_EQ(plat::Utf8ToU16(value), expected) << id << " " << attribute;
      }
    }
    // The hostile label carries a button element; a count of four or more would mean that it had
    // been read as markup.
    EXPECT_EQ(
        plat::test::CaptureOutput("xmllint --xpath \"count(//*[local-name()='button'])\" '" + file + "'"),
        "3\n");
  }
}

TEST(Ribbon, ImagesAnswerOnlyTheExactButtonIds) {
  EXPECT_EQ(RibbonImage(u"BtnPlay"), 201);
  EXPECT_EQ(RibbonImage(u"BtnSave"), 202);
  EXPECT_EQ(RibbonImage(u"BtnSend"), 203);
  // The same letters in another case are not the same id.
  EXPECT_EQ(RibbonImage(u"btnplay"), std::nullopt);
  EXPECT_EQ(RibbonImage(u""), std::nullopt);
}

TEST(Ribbon, TheSelectionUnlessItIsAnInsertionPointElseTheWholeDocument) {
  using Sel = IWordDocument::Selection;
  // The last row sets both a selection and a content although there is no document, so its empty
  // result shows that the document is asked for before anything else. The row with a selection
  // from 1 to 2 but no text shows that a range alone is not enough to win over the content.
  const struct {
    const char* what;
    bool document;
    std::optional<Sel> selection;
    std::optional<std::u16string> content, result;
  } cases[] = {
      {"a selection", true, Sel{3, 9, u"chosen"}, u"whole", u"chosen"},
      {"an insertion point", true, Sel{4, 4, u""}, u"whole", u"whole"},
      {"no window", true, std::nullopt, u"whole", u"whole"},
      {"a selection without text", true, Sel{1, 2, std::nullopt}, u"whole", u"whole"},
      {"an empty document", true, Sel{0, 0, u""}, u"", std::nullopt},
      {"no content range", true, std::nullopt, std::nullopt, std::nullopt},
      {"no document", false, Sel{1, 2, u"x"}, u"whole", std::nullopt},
  };
  for (const auto& c : cases) {
    FakeWordDocument doc;
    doc.document = c.document;
    doc.selection = c.selection;
    doc.content = c.content;
    EXPECT_EQ(ChooseDocumentText(doc), c.result) << c.what;
  }
}

TEST_F(HandOverTest, AButtonHandsTheTextOverAndAnEmptyDocumentWritesNoFile) {
  FakeWordDocument doc;
  // No selection is set, so the content is what gets sent.
  doc.content = u"Treść dokumentu";
  const WordOutcome outcome = SendToReader(doc, HandOverAction::AddToPanel);
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(plat::test::ReadFileBytes(outcome.file), Utf16File(u"Treść dokumentu"));
  // Searching backwards from position 0 can only match at the very start, which makes this a test
  // of the prefix.
  EXPECT_EQ(plat::BaseName(outcome.file).rfind("MSW", 0), 0u);
  EXPECT_EQ(ReaderCalls(), (std::vector<std::string>{"-k", "-q", "--", outcome.file, "."}));
  doc.content = u"";
  EXPECT_TRUE(SendToReader(doc, HandOverAction::ReadAloud).file.empty());
  // This document reports itself as not active, so the choice of text ends at its first check and
  // nothing is handed over.
  UnavailableWordDocument none;
  EXPECT_TRUE(SendToReader(none, HandOverAction::ReadAloud).file.empty());
  // Three presses were made, but only the first had text. One file in the folder shows that the
  // other two left nothing behind, not even an empty file.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(TempDir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace addins
