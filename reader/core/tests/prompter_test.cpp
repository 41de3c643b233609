#include "reader/core/prompter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/testing/scratch.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/core/testing/recording_prompter.h"

namespace {

using reader::test::RecordingPrompter;

// A Polish pack with the strings the prompts below use.
class PrompterTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path dir = std::filesystem::path(scratch_.path()) / "polish";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "pack.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<pack version=\"1.5.1.0\" language=\"1045\" name=\"Polski\" code=\"pl\" />\n";
    std::ofstream(dir / "strings.tsv") << "444\tUstawienia są uszkodzone (%s). Odtworzyć je?\n"
                                          "259\tUstawienia\n"
                                          "606\tLectavo\n"
                                          "700\tProcent %d i %s zostaje\n";
    std::string error;
    pack_ = LanguagePack::Open(scratch_.path(), "polish", &error);
    ASSERT_TRUE(pack_) << error;
    SetCurrentLanguagePack(pack_.get());
  }
  void TearDown() override { SetCurrentLanguagePack(nullptr); }

  plat::test::ScratchFolder scratch_;
  std::unique_ptr<LanguagePack> pack_;
};

}  // namespace

TEST(FillIn, PutsTheValueInPlaceOfTheFirstPlaceholderOnly) {
  const struct {
    const char16_t* text;
    const char16_t* value;
    const char16_t* expected;
  } cases[] = {
      {u"Error: %s.", u"row 3", u"Error: row 3."},
      {u"%s and %s", u"a", u"a and %s"},
      {u"no placeholder", u"x", u"no placeholder"},
      // A translation is never a printf format: other specifiers stay as text.
      {u"%d%% of %s", u"%n", u"%d%% of %n"},
      {u"", u"x", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(FillIn(c.text, c.value), c.expected);
}

TEST_F(PrompterTest, TextsComeFromTheLanguagePackByNumber) {
  CPrompt broken = CPrompt::String(444, plat::MB_YESNO, u"Error: row 2 col 5");
  broken.captionId = 259;
  EXPECT_EQ(PromptText(broken), u"Ustawienia są uszkodzone (Error: row 2 col 5). Odtworzyć je?");
  EXPECT_EQ(PromptCaption(broken), u"Ustawienia");
  // Without a caption of its own a prompt carries the program's name.
  EXPECT_EQ(PromptCaption(CPrompt::String(700, plat::MB_OK, u"100")), u"Lectavo");
  EXPECT_EQ(PromptText(CPrompt::String(700, plat::MB_OK, u"100")), u"Procent %d i 100 zostaje");
  // A text made by the caller is shown as it is, with its own caption.
  CPrompt made = CPrompt::Text(u"Gotowe %s", plat::MB_OK);
  made.captionId = 0;
  made.caption = u"Mój tytuł";
  EXPECT_EQ(PromptText(made), u"Gotowe %s");
  EXPECT_EQ(PromptCaption(made), u"Mój tytuł");
}

TEST_F(PrompterTest, LogicAsksThePrompterInUseAndGetsItsAnswer) {
  RecordingPrompter recorder(plat::IDNO);
  EXPECT_EQ(Prompter().Show(CPrompt::String(444, plat::MB_YESNO)), plat::IDNO);
  // The program's own texts for a missing pack go through the same prompter,
  // even while a pack is loaded.
  ShowLanguageLoadError(u"polish");
  ShowLanguageLoadError(u"ROMANIAN");
  const std::vector<CPrompt> shown = recorder.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].textId, kBuiltInLoadErrorPolish);
  EXPECT_EQ(PromptText(shown[1]), BuiltInString(kBuiltInLoadErrorPolish));
  EXPECT_EQ(PromptCaption(shown[1]), u"Błąd ładowania DLL");
  EXPECT_EQ(PromptCaption(shown[2]), u"Resource DLL Error");
  EXPECT_EQ(shown[2].type, plat::MB_OK | plat::MB_ICONERROR);
}

TEST(Prompter, TheDefaultComesBackWhenARecorderIsRemoved) {
  CPrompter* before = &Prompter();
  {
    RecordingPrompter recorder(plat::IDOK);
    EXPECT_EQ(&Prompter(), &recorder);
  }
  EXPECT_EQ(&Prompter(), before);
}
