// The browser band's text choice, its hand-over file and its sweep of old
// hand-over files, through a fake page.
#include "addins/ie/band.h"

#include <sys/stat.h>
#include <utime.h>

#include "addins/common/testing/handover_testing.h"

namespace addins {
namespace {

using test::HandOverTest;
using test::Utf16File;

// Fake of the browser's document (Internet Explorer does not exist here):
// answers what the test scripted.
class FakeBrowserPage : public IBrowserPage {
 public:
  // A fresh fake shows a document but has no selection type, so a test must set at least the type
  // to get any text out of ChoosePageText.
  bool document = true;
  std::optional<std::u16string> type, selection, body;
  bool HasDocument() const override { return document; }
  std::optional<std::u16string> SelectionType() const override { return type; }
  std::optional<std::u16string> SelectionText() const override { return selection; }
  std::optional<std::u16string> BodyText() const override { return body; }
};

// Each row sets what the page answers and expects both the result and the text. Several rows also
// fill in an answer that must not be used, such as "whole page" beside a selected image, so a
// wrong fallback would show up.
TEST(BandText, TheSelectionWhenThereIsOneElseTheWholeBody) {
  const struct {
    const char* what;
    bool document;
    std::optional<std::u16string> type, selection, body;
    PageTextResult result;
    std::u16string text;
  } cases[] = {
      {"a text selection", true, u"Text", u"picked", u"whole page", PageTextResult::Text, u"picked"},
      {"no selection, any case", true, u"nONe", u"ignored", u"whole page", PageTextResult::Text,
       u"whole page"},
      {"an image selected", true, u"Control", std::nullopt, u"whole page", PageTextResult::RangeWithoutText,
       u""},
      {"no selection object", true, std::nullopt, std::nullopt, u"page", PageTextResult::NoSelection, u""},
      {"no body", true, u"None", std::nullopt, std::nullopt, PageTextResult::NoBody, u""},
      {"no document", false, u"None", std::nullopt, u"page", PageTextResult::NoDocument, u""},
  };
  for (const auto& c : cases) {
    FakeBrowserPage page;
    page.document = c.document;
    page.type = c.type;
    page.selection = c.selection;
    page.body = c.body;
    // Starts empty for each case, so the rows that expect an empty text show that a failure writes
    // nothing into it.
    std::u16string text;
    EXPECT_EQ(ChoosePageText(page, &text), c.result) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
  }
}

// Runs the whole path from the page to the started process, once per button, with the fixture's
// recording script in the reader's place.
TEST_F(HandOverTest, BandCommandsHandEveryCharacterOfThePageOver) {
  FakeBrowserPage page;
  page.type = u"None";
  // Characters of no single 8-bit page together: all of them arrive.
  page.body = u"Łódź, Straße, Ελλάδα, 日本語 \U0001F600";
  const struct {
    int command;
    const char* sw;
  } cases[] = {{kBandReadAloud, "-p"}, {kBandAddToPanel, "-k"}, {kBandSave, "-x"}};
  for (const auto& c : cases) {
    // ReaderCalls returns as soon as this file exists, so one left by the command before would be
    // read in place of the new call.
    std::filesystem::remove(ReaderScript() + ".calls");
    const BandOutcome outcome = RunBandCommand(page, c.command);
    ASSERT_TRUE(outcome.started);
    // rfind with position 0 can match only at the start of the name, which makes this a prefix
    // test.
    EXPECT_EQ(plat::BaseName(outcome.file).rfind("IEK", 0), 0u);
    EXPECT_EQ(plat::Extension(outcome.file), ".txt");
    // Utf16File builds the expected bytes by itself, not through Utf16LeWithBom, so a mistake in
    // the latter cannot hide on both sides.
    EXPECT_EQ(plat::test::ReadFileBytes(outcome.file), Utf16File(*page.body));
    // The script writes the "." after the last argument and then renames its output into place, so
    // the list is complete once the file can be seen.
    EXPECT_EQ(ReaderCalls(), (std::vector<std::string>{c.sw, "-q", "--", outcome.file, "."}));
  }
  // 0x8003 is one past the last command. BandAction knows no action for it, so the outcome keeps
  // its defaults and no file is written.
  EXPECT_TRUE(RunBandCommand(page, 0x8003).file.empty()) << "another command id";
}

// HandOver writes the file before it tries to start the reader, so the whole text is on disk even
// though nothing runs.
TEST_F(HandOverTest, WithoutTheReadersPathTheBandWritesItsFileAndStartsNothing) {
  SetReaderPath("");
  FakeBrowserPage page;
  // In lower case on purpose: any type other than "none" leads to the selection's text.
  page.type = u"text";
  page.selection = u"words";
  const BandOutcome outcome = RunBandCommand(page, kBandReadAloud);
  EXPECT_FALSE(outcome.started);
  EXPECT_EQ(plat::test::ReadFileBytes(outcome.file), Utf16File(u"words"));
}

TEST_F(HandOverTest, TheSweepRemovesOnlyTheBandsOwnFilesOlderThanAnHour) {
  const std::string dir = TempDir();
  // The files' ages and the sweep share this one moment, so the time the test itself takes cannot
  // push the 59-minute file over the limit.
  const auto now = std::chrono::system_clock::now();
  auto make = [&](const std::string& name, std::chrono::minutes age) {
    const std::string path = dir + "/" + name;
    plat::test::WriteFileBytes(path, "x");
    // utime takes whole seconds. The minute left on either side of the hour is far more than this
    // rounding can shift.
    const time_t t = std::chrono::system_clock::to_time_t(now - age);
    const utimbuf times{t, t};
    utime(path.c_str(), &times);
    return path;
  };
  const std::string old = make("IEKold.txt", std::chrono::minutes(61));
  const std::string fresh = make("IEKfresh.txt", std::chrono::minutes(59));
  // Ten hours old, but with another prefix: age alone must not get a file removed.
  const std::string other = make("MSWold.txt", std::chrono::minutes(600));
  // A link under the band's prefix is never followed nor removed.
  const std::string target = make("precious", std::chrono::minutes(600));
  ASSERT_EQ(symlink(target.c_str(), (dir + "/IEKlink.txt").c_str()), 0);
  // Of the three names that begin with IEK, only the 61-minute-old file counts; the fresh one and
  // the link stay.
  EXPECT_EQ(SweepBandFiles(dir, now), 1);
  EXPECT_FALSE(std::filesystem::exists(old));
  // symlink_status looks at the link itself, so the check would notice a removed link even while
  // its target is still there.
  for (const std::string& kept : {fresh, other, target, dir + "/IEKlink.txt"})
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(kept))) << kept;
}

TEST(BandText, TooltipsInTheUsersLanguageWithEnglishForOthers) {
  EXPECT_EQ(BandTooltip(kBandReadAloud, kLangEnglishUS), u"Read aloud with Lectavo");
  EXPECT_EQ(BandTooltip(kBandAddToPanel, kLangPolish), u"Dopisz do panelu tymczasowego");
  // The band's own Japanese wording, which differs from the shared SaveTip in word order.
  EXPECT_EQ(BandTooltip(kBandSave, kLangJapanese), u"サウンドファイルに読み上げテキストを保存");
  // No table has entries for 1031, so the English text is used.
  EXPECT_EQ(BandTooltip(kBandSave, 1031), u"Read and save text to sound file");
  EXPECT_EQ(BandTooltip(0x8003, kLangEnglishUS), u"");
}

TEST(BandText, TheBrowserIsNotAvailableHere) {
  UnavailableBrowserPage page;
  std::u16string text;
  // HasDocument answers false, which ends the choice before the selection or the body is asked
  // for.
  EXPECT_EQ(ChoosePageText(page, &text), PageTextResult::NoDocument);
  EXPECT_NE(std::string(UnavailableBrowserPage::Reason()).find("not available"), std::string::npos);
}

}  // namespace
}  // namespace addins
