/*
 * Runs the choice and loading of the user interface language against a private copy of the shipped
 * packs and a private registry. The registered name decides first, then the locale variables, and
 * a successful load makes its pack the one that free functions such as LoadLanguageString read.
 * Failures are seen through the message boxes, either as lines on stderr or through a recording
 * prompter. The registry value, the environment and the current pack are shared by the whole
 * process, so tests reset them around each load.
 */
#include "reader/core/language.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "lectavo_version.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/testing/spelling.h"
#include "platform/text.h"
#include "platform/version_note.h"
#include "reader/core/app.h"
#include "reader/core/desktop_open.h"
#include "reader/core/testing/recording_prompter.h"

// This test program stands in for the reader: it carries the reader's version.
LECTAVO_READER_VERSION_BLOCK();

namespace fs = std::filesystem;
using plat::test::ScopedEnv;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

namespace {

// A program folder with a copy of the shipped packs, and a registry of its own.
class LanguageTest : public testing::Test {
 protected:
  // The registry folder is made once for the whole suite, and the variable has to point to it
  // before a test touches Registry::Default().
  static void SetUpTestSuite() {
    registry_ = new ScratchFolder();
    registryRoot_ = new ScopedEnv("TARN_REGISTRY_ROOT", registry_->path());
  }
  // Reverse order of the set-up: the variable is put back while the folder it names still exists.
  static void TearDownTestSuite() {
    delete registryRoot_;
    delete registry_;
  }

  // Each test gets its own copy of the packs and may delete or overwrite them. The registry is
  // shared by the suite, so the language left there by the previous test is cleared.
  void SetUp() override {
    fs::copy(LECTAVO_STAGE_LANG, program_ / "lang", fs::copy_options::recursive);
    SetLanguage(u"");
  }
  // The current pack is global and would otherwise carry over into the next test.
  void TearDown() override { SetCurrentLanguagePack(nullptr); }

  // An empty name deletes the value, which stands for a machine where no language was registered.
  // The ASSERT returns from this helper only, so after a failed write the calling test is marked
  // failed but runs on.
  void SetLanguage(const std::u16string& name) {
    auto& reg = plat::Registry::Default();
    if (name.empty())
      reg.DeleteValue(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"language");
    else
      ASSERT_EQ(reg.SetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"language", name), 0u);
  }

  // Runs `fn` with every message box answered OK and returns what was logged.
  template <class Fn>
  std::string BoxesOf(Fn fn) {
    ScopedEnv answers("LECTAVO_ANSWERS", "*:ok");
    // Capturing has to be ended by GetCapturedStderr before it can start again. An ASSERT inside
    // fn leaves only fn, so that call is still reached.
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
  }

  static inline ScratchFolder* registry_ = nullptr;
  static inline ScopedEnv* registryRoot_ = nullptr;
  ScratchFolder program_;
};

}  // namespace

TEST_F(LanguageTest, LoadsThePackNamedInTheRegistry) {
  SetLanguage(u"polish");
  LanguageResources res(program_.path());
  ASSERT_NE(res.Load(), nullptr);
  EXPECT_EQ(res.Current().fileName, u"polish");
  EXPECT_EQ(res.Current().displayName, u"Polski");
  EXPECT_EQ(GetUiLanguageCode(), u"pl");
  // The suffix is an underscore and the pack's language code, here "pl".
  EXPECT_EQ(GetDefaultsSuffix(), u"_pl");
  EXPECT_EQ(LoadLanguageString(606), u"Lectavo");
  EXPECT_EQ(res.GetUiLanguageId(), 1045);
}

// The registered name is matched without regard to case: "Polish" and "ROMANIAN" get the texts of
// their languages, and a name the program does not know, such as "german", gets the general
// message 257.
TEST_F(LanguageTest, LoadErrorsUseTheProgramsOwnTexts) {
  const struct {
    const char16_t* registry;
    const char* system;
    const char* expected;
  } cases[] = {
      {u"Polish", "C", "message box 256 \"Błąd ładowania DLL\""},  // registered, but no such pack
      {u"german", "C", "message box 257 \"Resource DLL Error\""},
      {u"ROMANIAN", "C", "message box 258 \"Resource DLL Error\""},
      {u"", "pl_PL.UTF-8", "message box 256 \"Błąd ładowania DLL\""},  // nothing registered: the locale's,
      {u"", "ro_RO.UTF-8", "message box 258"},                         // whose pack is missing here
  };
  // With the folders gone, Polish and Romanian are still names the program knows but can no longer
  // load, which is what selects messages 256 and 258.
  fs::remove_all(program_ / "lang/polish");
  fs::remove_all(program_ / "lang/romanian");
  for (const auto& c : cases) {
    SetLanguage(c.registry);
    ScopedEnv lang("LANG", c.system);
    // LC_ALL and LC_MESSAGES outrank LANG, so values from the machine running the test must be
    // unset for the row's LANG to count.
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    LanguageResources res(program_.path());
    const std::string log = BoxesOf([&] { EXPECT_EQ(res.Load(), nullptr); });
    EXPECT_NE(log.find(c.expected), std::string::npos) << plat::U16ToUtf8(c.registry) << ": " << log;
  }
}

TEST_F(LanguageTest, WithoutARegisteredLanguageTheLocaleChoosesItAndItIsRecorded) {
  const struct {
    const char* all;
    const char* messages;
    const char* lang;
    const char16_t* expected;
  } cases[] = {
      {nullptr, nullptr, "pl_PL.UTF-8", u"polish"},
      {nullptr, nullptr, "ro_RO.UTF-8", u"romanian"},
      {nullptr, nullptr, "de_DE.UTF-8", u"english"},
      {nullptr, nullptr, "C", u"english"},
      {nullptr, nullptr, nullptr, u"english"},
      {nullptr, "pl_PL.UTF-8", "en_US.UTF-8", u"polish"},          // LC_MESSAGES before LANG
      {"ro_RO.UTF-8", "pl_PL.UTF-8", "en_US.UTF-8", u"romanian"},  // LC_ALL before both
      {"", "pl_PL.UTF-8", "en_US.UTF-8", u"polish"},               // an empty variable counts as unset
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::U16ToUtf8(c.expected) + " from " + (c.all ? c.all : "-") + " " +
                 (c.messages ? c.messages : "-") + " " + (c.lang ? c.lang : "-"));
    // Every successful load records its choice in the registry. Without this reset the second row
    // would find "polish" registered by the first and never look at the locale.
    SetLanguage(u"");
    ScopedEnv all("LC_ALL", c.all);
    ScopedEnv messages("LC_MESSAGES", c.messages);
    ScopedEnv lang("LANG", c.lang);
    LanguageResources res(program_.path());
    // The ASSERT leaves only the lambda, so after a failed load the checks below still run for
    // this row.
    const std::string log = BoxesOf([&] { ASSERT_NE(res.Load(), nullptr); });
    EXPECT_EQ(log.find("message box"), std::string::npos) << log;
    EXPECT_EQ(res.Current().fileName, c.expected);
    std::u16string recorded;
    plat::Registry::Default().GetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"language",
                                        recorded);
    // The locale's choice is now a registered one, so a later load would follow it even if the
    // locale changed.
    EXPECT_EQ(recorded, c.expected);
    // Dropped while res is still alive, so the next row starts without a current pack.
    SetCurrentLanguagePack(nullptr);
  }
}

TEST_F(LanguageTest, APackOfAnotherVersionIsRefused) {
  SetLanguage(u"english");
  // Only the version is at odds here. The test relies on the reader's own version being something
  // other than 1.0.0.0.
  WriteFileBytes(program_ / "lang/english/pack.xml",
                 "<pack version=\"1.0.0.0\" language=\"1033\" name=\"English\"/>");
  LanguageResources res(program_.path());
  const std::string log = BoxesOf([&] { EXPECT_EQ(res.Load(), nullptr); });
  EXPECT_NE(log.find("message box 257"), std::string::npos) << log;
}

TEST_F(LanguageTest, VersionsWrittenWithCommasMatchPoints) {
  // Joins the reader's four version parts with a comma and a blank, so parts 1, 5, 1 and 0 would
  // give "1, 5, 1, 0".
  const std::string v = std::to_string(LECTAVO_VERSION_MAJOR) + ", " + std::to_string(LECTAVO_VERSION_MINOR) +
                        ", " + std::to_string(LECTAVO_VERSION_PATCH) + ", " +
                        std::to_string(LECTAVO_VERSION_TWEAK);
  WriteFileBytes(program_ / "lang/english/pack.xml",
                 "<pack version=\"" + v + "\" language=\"1033\" name=\"English\"/>");
  LanguageResources res(program_.path());
  // Takes the path of the pack's folder, not its name; a null path and a folder that does not
  // exist both count as no match.
  EXPECT_TRUE(res.IsVersionMatching(plat::Utf8ToU16(program_ / "lang/english").c_str()));
  EXPECT_FALSE(res.IsVersionMatching(nullptr));
  EXPECT_FALSE(res.IsVersionMatching(plat::Utf8ToU16(program_ / "lang/missing").c_str()));
  // The first part that differs decides: 1 against 0 in third place makes a the newer, whatever
  // the 9 in b's fourth place says.
  int a[4] = {1, 5, 1, 0}, b[4] = {1, 5, 0, 9};
  EXPECT_EQ(CompareVersions(a, b), 1);
  EXPECT_EQ(CompareVersions(b, a), -1);
  EXPECT_EQ(CompareVersions(a, a), 0);
}

TEST_F(LanguageTest, UiLanguageIdAndTheLanguageList) {
  LanguageResources res(program_.path());
  // The id follows the registry at the moment of the call and needs no Load: the same object gives
  // 0 for no registered language, 1048 for Romanian and 0xFFFF for a name without a pack.
  EXPECT_EQ(res.GetUiLanguageId(), 0);  // nothing registered
  SetLanguage(u"romanian");
  EXPECT_EQ(res.GetUiLanguageId(), 1048);
  SetLanguage(u"nothere");
  EXPECT_EQ(res.GetUiLanguageId(), 0xFFFF);
  fs::create_directories(program_ / "lang/nameless");
  WriteFileBytes(program_ / "lang/nameless/pack.xml", "<pack version=\"1.0.0.0\" language=\"1031\"/>");
  std::vector<FileNamePair> list;
  ASSERT_TRUE(res.ListLanguages(list));
  ASSERT_EQ(list.size(), 3u);  // common and a pack without a name are not offered
  EXPECT_EQ(list[0].fileName, u"english");
  EXPECT_EQ(list[1].displayName, u"Polski");
  EXPECT_EQ(list[2].displayName, u"Română");
  LanguageResources none("/nonexistent");
  EXPECT_FALSE(none.ListLanguages(list));
}

// The About box's version line in each language: the pack's word for the
// version, a colon and a blank, then the version ("Lectavo version: 1.5.1").
TEST_F(LanguageTest, TheVersionTextSeparatesTheWordFromTheNumber) {
  const struct {
    const char16_t* pack;
    const char* start;
  } cases[] = {{u"english", "Lectavo version: "},
               {u"polish", "Lectavo wersja: "},
               {u"romanian", "Lectavo versiunea: "}};
  for (const auto& c : cases) {
    SetLanguage(c.pack);
    LanguageResources res(program_.path());
    ASSERT_NE(res.Load(), nullptr);
    const std::string text = plat::U16ToUtf8(GetVersionText());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The blank after the version makes sure the number ends there and is followed by more text.
    EXPECT_EQ(text.rfind(std::string(c.start) + LECTAVO_VERSION_SHORT + " ", 0), 0u) << text;
  }
}

TEST_F(LanguageTest, HelpTopicsLieBesideTheHelpFile) {
  SetLanguage(u"english");
  LanguageResources res(program_.path());
  ASSERT_NE(res.Load(), nullptr);
  // A null topic gives the help file named by the pack; a topic name takes that file's place in
  // the same folder.
  EXPECT_EQ(HelpTopicPath("/opt/lectavo", nullptr), "/opt/lectavo/help/Lectavo_en.html");
  EXPECT_EQ(HelpTopicPath("/opt/lectavo", u"options.html"), "/opt/lectavo/help/options.html");
  // Only the query part is compared, so the page itself may move. An address without a '?' would
  // make substr throw.
  EXPECT_EQ(AddOnsPageAddress(u"polish").substr(AddOnsPageAddress(u"polish").find('?')), "?lang=polish");
}

TEST_F(LanguageTest, PagesGoToTheDesktopsOpenerAndWithoutOneTheUserIsToldWhatToOpen) {
  SetLanguage(u"english");
  LanguageResources res(program_.path());
  ASSERT_NE(res.Load(), nullptr);
  const std::string page = program_ / "help/page.html";
  WriteFileBytes(page, "<p>help</p>");
  const std::string addOns = AddOnsPageAddress(u"english");
  const struct {
    const char* what;
    const char* opener;
    // Returns true when the call behaved as the row expects. The add-ons page reports nothing
    // back, so its rows return true outright, and the rows where opening must fail negate the
    // result.
    std::function<bool()> open;
    std::string told;  // the target the box names; empty: no box
  } cases[] = {
      {"the add-ons page, an opener there", "/bin/true",
       [] {
         OpenAddOnsPage();
         return true;
       },
       ""},
      {"the add-ons page, no opener", "/nonexistent/xdg-open",
       [] {
         OpenAddOnsPage();
         return true;
       },
       addOns},
      {"a help page, an opener there", "/bin/true", [&] { return OpenWithDesktopOrTell(page, "help"); }, ""},
      {"a help page, no opener", "/nonexistent/xdg-open",
       [&] { return !OpenWithDesktopOrTell(page, "help"); }, page},
      // Nothing to open: the opener is not the reason, the log says why.
      {"a missing page, no opener", "/nonexistent/xdg-open",
       [&] { return !OpenWithDesktopOrTell(page + ".gone", "help"); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv opener("LECTAVO_URL_OPENER", c.opener);
    // Takes the place of the prompter in use while it lives, so it has to exist before open()
    // runs; being made anew for each row, it holds that row's boxes only.
    reader::test::RecordingPrompter prompter;
    EXPECT_TRUE(c.open());
    if (c.told.empty()) {
      EXPECT_TRUE(prompter.Ids().empty());
      continue;
    }
    // Has to be an ASSERT: the calls to front() below need at least one recorded prompt.
    ASSERT_EQ(prompter.Ids(), std::vector<int>{kStrNoDesktopOpener});
    const std::string shown = prompter.Resolved().front();
    EXPECT_NE(shown.find(c.told), std::string::npos) << shown;
    EXPECT_NE(shown.find("No program to open this"), std::string::npos) << shown;
    EXPECT_EQ(prompter.Shown().front().type, plat::MB_OK | plat::MB_ICONWARNING);
  }
}

// The program's own texts for a missing pack (no pack's spelling checks
// reach them) hold no word an English reader stumbles over.
TEST(LanguageBuiltIns, TheProgramsOwnTextsAreSpelledRight) {
  // Walks the ids as numbers, so the built-in texts must stay consecutive, with these two as first
  // and last; an id outside the range would go unchecked.
  for (int id = kBuiltInLoadErrorPolish; id <= kBuiltInCaptionRomanian; ++id) {
    const std::string text = plat::U16ToUtf8(BuiltInString(id));
    EXPECT_FALSE(text.empty()) << id;
    EXPECT_EQ(plat::test::Misspellings(text), std::vector<std::string>{}) << id << ": " << text;
  }
}
