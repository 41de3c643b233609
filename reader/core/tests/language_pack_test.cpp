/*
 * Builds small language folders on disk, opens packs from them and checks which text, asset or
 * refusal comes back. A lookup goes to the pack itself first, then to English for texts, and to
 * the common folder for an asset only that folder holds. The string table parser is tested on its
 * own and then used to compare the shipped packs number by number. Files have to be written before
 * LanguagePack::Open is called on their folder.
 */
#include "reader/core/language_pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/log_capture.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// A lang/ folder made for one test.
class LangDir {
 public:
  LangDir() : root_(scratch_.path()) {}
  // Creates the parent folders first, since an ofstream does not make them. The stream is a
  // temporary, so the file is flushed and closed when the statement ends and can be read at once.
  // Binary mode keeps the bytes as given.
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  // The attributes go into the pack element verbatim, so a test can leave one out or write the
  // version in another form.
  void Pack(const std::string& name, const std::string& attrs, const std::string& strings) {
    Write(name + "/pack.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pack " + attrs + " />\n");
    Write(name + "/strings.tsv", strings);
  }
  std::string path() const { return root_.string(); }

 private:
  plat::test::ScratchFolder scratch_;  // unique: tests run in parallel processes
  // Has to stay declared after scratch_: members are initialised in declaration order, and the
  // constructor takes this path from scratch_.
  fs::path root_;
};

}  // namespace

TEST(StringTable, ParsesEscapesAndReportsBadLines) {
  std::vector<int> bad;
  auto t = ParseStringTable(
      "# comment\n256\tone\\ntwo\r\n\n257\ttab\\there \\\\ back\nnot a line\n99x\tbad\n300\t\n", &bad);
  // The two characters \n in the file become a line break, while the carriage return before the
  // real line end is dropped.
  EXPECT_EQ(t[256], u"one\ntwo");
  EXPECT_EQ(t[257], u"tab\there \\ back");
  // A number with nothing after its tab is a valid entry with an empty text. The count is checked
  // before operator[] is used, because operator[] would insert the missing key itself.
  EXPECT_EQ(t.count(300), 1u);
  EXPECT_EQ(t[300], u"");
  // Line numbers start at 1 and count comments and blank lines: "not a line" is the fifth line and
  // "99x" the sixth. The comment and the blank line are not reported.
  EXPECT_EQ(bad, (std::vector<int>{5, 6}));
}

TEST(LanguagePack, FallsBackToEnglishAndCommon) {
  LangDir lang;
  lang.Pack("english", "version=\"1.5.1.0\" language=\"1033\" name=\"English\" code=\"en\"",
            "256\tusage\n257\thelp\n");
  lang.Pack("polish",
            "version=\"1, 5, 1, 0\" language=\"1045\" name=\"Polski\" code=\"pl\" help=\"help/pl.html\"",
            "256\tużycie\n");
  lang.Write("common/png/130.png", "png");
  lang.Write("english/png/131.png", "png");
  lang.Write("polish/png/131.png", "png");
  std::string error;
  auto pl = LanguagePack::Open(lang.path(), "polish", &error);
  ASSERT_TRUE(pl) << error;
  // The commas and blanks of "1, 5, 1, 0" read as the same four numbers as points would.
  EXPECT_EQ(pl->Manifest().version, (std::array<int, 4>{1, 5, 1, 0}));
  EXPECT_EQ(pl->Manifest().languageId, 1045);
  EXPECT_EQ(pl->String(256), u"użycie");
  EXPECT_EQ(pl->String(257), u"help");  // untranslated: English
  EXPECT_EQ(pl->String(999), u"");
  EXPECT_EQ(pl->String(kStringLanguageName), u"Polski");
  EXPECT_EQ(pl->String(kStringLanguageCode), u"pl");
  EXPECT_EQ(pl->String(kStringHelpFile), u"help/pl.html");
  // Asset 130 exists only in common, 131 in both english and polish, where the pack's own file
  // wins, and 132 nowhere, which gives an empty path.
  EXPECT_EQ(pl->AssetPath("png", 130, ".png"), lang.path() + "/common/png/130.png");
  EXPECT_EQ(pl->AssetPath("png", 131, ".png"), lang.path() + "/polish/png/131.png");
  EXPECT_EQ(pl->AssetPath("png", 132, ".png"), "");
  // The file named here exists, yet a path that climbs out of the pack's own folder gives an empty
  // result.
  EXPECT_EQ(pl->FilePath("../english/strings.tsv"), "");
}

// A text the pack lacks is the English one, by the suite's one rule, and the
// log says which, once per number.
TEST(LanguagePack, AMissingTextIsTheEnglishOneAndALineInTheLog) {
  LangDir lang;
  lang.Pack("english", "version=\"1.5.1.0\" language=\"1033\" name=\"English\" code=\"en\"",
            "256\tusage\n257\thelp\n");
  lang.Pack("romanian", "version=\"1.5.1.0\" language=\"1048\" name=\"Română\" code=\"ro\"",
            "256\tutilizare\n");
  auto ro = LanguagePack::Open(lang.path(), "romanian");
  ASSERT_TRUE(ro);
  plat::test::LogCapture log;
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(ro->String(256), u"utilizare");
    EXPECT_EQ(ro->String(257), u"help");
    EXPECT_EQ(ro->String(300), u"");
  }
  EXPECT_EQ(
      log.Lines("texts:"),
      (std::vector<std::string>{
          "texts: language pack romanian: text 257 is missing in language 1048; the English one is shown",
          "texts: language pack romanian: text 300 is missing in language 1048 and in English; it is left "
          "empty"}));
  // HasString counts the English fallback: 257 is only in the English table and is still reported
  // as present.
  EXPECT_TRUE(ro->HasString(257));
  EXPECT_FALSE(ro->HasString(300));
}

TEST(LanguagePack, UnusablePacksAreRefusedWithAReason) {
  LangDir lang;
  lang.Pack("noversion", "language=\"1045\"", "1\tx\n");
  lang.Write("nostrings/pack.xml", "<pack version=\"1.0.0.0\" language=\"1033\"/>");
  lang.Write("broken/pack.xml", "<pack version=");
  lang.Write("broken/strings.tsv", "");
  // In turn: no such folder, no version attribute, no strings.tsv, cut-off XML beside an existing
  // strings.tsv, a name that leaves the folder, and an empty name.
  for (const char* name : {"missing", "noversion", "nostrings", "broken", "../x", ""}) {
    // Fresh for each name, so a reason left by one refusal cannot pass for the next one's.
    std::string error;
    EXPECT_EQ(LanguagePack::Open(lang.path(), name, &error), nullptr) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

TEST(LanguagePack, ShippedPacksAreConsistent) {
  const std::string langDir = LECTAVO_STAGE_LANG;
  std::string error;
  auto english = LanguagePack::Open(langDir, "english", &error);
  ASSERT_TRUE(english) << error;
  std::ifstream englishIn(langDir + "/english/strings.tsv");
  const std::string englishText(std::istreambuf_iterator<char>(englishIn), {});
  std::vector<int> englishBad;
  const auto englishTable = ParseStringTable(englishText, &englishBad);
  // An empty table would let the last loop below pass without comparing anything.
  ASSERT_FALSE(englishTable.empty());
  for (const auto& [name, id] : {std::pair{"english", 1033}, {"polish", 1045}, {"romanian", 1048}}) {
    auto pack = LanguagePack::Open(langDir, name, &error);
    ASSERT_TRUE(pack) << error;
    EXPECT_EQ(pack->Manifest().languageId, id);
    EXPECT_EQ(pack->Manifest().version, (std::array<int, 4>{LECTAVO_VERSION_NUMBERS}));
    EXPECT_FALSE(pack->String(kStringLanguageCode).empty());
    // Every translated string exists in English too, under the same number.
    std::string text;
    std::ifstream in(langDir + "/" + name + "/strings.tsv");
    text.assign(std::istreambuf_iterator<char>(in), {});
    std::vector<int> bad;
    // The file is parsed directly instead of asking the pack, because the pack would answer for an
    // untranslated number with the English text and hide the gap.
    const auto table = ParseStringTable(text, &bad);
    for (const auto& [sid, s] : table) EXPECT_TRUE(english->HasString(sid)) << name << " " << sid;
    EXPECT_TRUE(bad.empty()) << name;
    // And every English string is translated: one left out shows in English.
    for (const auto& [sid, s] : englishTable) EXPECT_TRUE(table.count(sid)) << name << " lacks " << sid;
  }
}
