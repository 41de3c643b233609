// The word-list commands on the user dictionary of the language manager.
#include <cstdio>
#include <filesystem>

#include "home_fixture.h"
#include "reader/speech/dictionaries/dictionary.h"
#include "reader/speech/dictionaries/dictionary_files.h"
#include "reader/speech/voices/language_table.h"

namespace {

class WordsTest : public HomeWithLanguagesTest {
 protected:
  // Starts the reader (whose voice selection loads the language's
  // dictionary), then gives the dictionary a word list with `pairs`.
  void WithWord(const std::u16string& word, const std::vector<DictRule>& pairs = {}, bool withList = true) {
    Start();
    word_ = word;
    languages_.DictionaryDocument().Create(u"LectavoDictionary");
    if (withList) {
      words_ = languages_.DictionaryDocument().GetRoot().GetElement(u"words", true);
      SaveWordList(pairs, words_);
    }
    const int tab = Tabs().AddTab(u"t", {}, true);
    Tabs().ActivateTab(tab);
    Tabs().GetTabPanel(tab)->InsertText(u"Plik " + word + u" jest tutaj.", 0, true);
    Tabs().GetTabPanel(tab)->SetCaret(6);  // in the word
  }
  std::vector<DictRule> List() {
    std::vector<DictRule> list;
    LoadWordList(list, words_);
    return list;
  }
  // The dictionaries the reader speaks with read the word as `to`.
  bool Built(const std::u16string& to) {
    return ApplyDictionary(Dlg().Words().Set(), word_)->final.text.find(to) != std::u16string::npos;
  }
  XmlConfigElement words_;
  std::u16string word_;
};

}  // namespace

TEST_F(WordsTest, SpellingAWordSaysEveryLetterAndKeepsTheDigits) {
  WithWord(u"PDF2");
  Dlg().OnCommand(kCmdSpellWord, 0);
  EXPECT_EQ(List(), (std::vector<DictRule>{{u"PDF2", u"P.D.F.2"}}));
  EXPECT_TRUE(Built(u"P.D.F.2")) << "the dictionaries are rebuilt at once";
  EXPECT_TRUE(prompter_.Shown().empty());
}

TEST_F(WordsTest, AWordWithAReplacementChangesOnlyWhenTheUserAgrees) {
  WithWord(u"PDF2", {{u"PDF2", u"pe de ef dwa"}});
  prompter_.Answer(home::kStrWordExists, plat::IDNO);
  Dlg().OnCommand(kCmdSpellWord, 0);
  EXPECT_EQ(List(), (std::vector<DictRule>{{u"PDF2", u"pe de ef dwa"}}));
  prompter_.Answer(home::kStrWordExists, plat::IDYES);
  Dlg().OnCommand(kCmdSpellWord, 0);
  EXPECT_EQ(List(), (std::vector<DictRule>{{u"PDF2", u"P.D.F.2"}}));
  EXPECT_EQ(prompter_.Ids(), (std::vector<int>{home::kStrWordExists, home::kStrWordExists}));
}

TEST_F(WordsTest, TheMeaningDialogReplacesOrRemovesTheWord) {
  WithWord(u"kot");
  dialogs_.meaning = u"kocur";
  dialogs_.meaningResult = plat::IDOK;
  Dlg().OnCommand(kCmdChangeWordMeaning, 0);
  EXPECT_EQ(List(), (std::vector<DictRule>{{u"kot", u"kocur"}}));
  EXPECT_TRUE(Built(u"kocur"));
  prompter_.Answer(home::kStrWordExists, plat::IDYES);
  dialogs_.meaningResult = kWordMeaningRemove;
  Dlg().OnCommand(kCmdChangeWordMeaning, 0);
  EXPECT_TRUE(List().empty());
  EXPECT_FALSE(Built(u"kocur")) << "the next sentence reads the word as it is";
  EXPECT_EQ(dialogs_.calls, (std::vector<std::string>{"word kot new ", "word kot exists kocur"}));
}

TEST_F(WordsTest, WithoutAWordListNeitherCommandDoesAnything) {
  WithWord(u"kot", {}, false);
  Dlg().OnCommand(kCmdSpellWord, 0);
  Dlg().OnCommand(kCmdChangeWordMeaning, 0);
  EXPECT_TRUE(dialogs_.calls.empty());
  EXPECT_TRUE(prompter_.Shown().empty());
  EXPECT_FALSE(languages_.DictionaryDocument().GetRoot().GetElement(u"words", false).IsValid());
}

// The dictionary editor opens from its menu item over the reader's own
// dictionary, and its file is written when the editor ends with OK only.
TEST_F(WordsTest, TheDictionaryItemOpensTheEditorAndOkKeepsItsFile) {
  WithWord(u"PDF2");
  const std::string file = languages_.LoadedDictionaryPath();
  ASSERT_FALSE(file.empty());
  std::remove(file.c_str());
  for (int result : {2, 1}) {
    SCOPED_TRACE(result);
    dialogs_.calls.clear();
    dialogs_.editorResult = result;
    EXPECT_TRUE(Dlg().OnCommand(kCmdDictionaryEditor, 0));
    EXPECT_EQ(dialogs_.calls, std::vector<std::string>{"dictionary editor"});
    EXPECT_EQ(std::filesystem::exists(file), result == 1);
  }
}

// The start builds the dictionaries once the voice is selected: the word list
// of the voice's language is the one the first sentence is read with.
TEST_F(WordsTest, TheStartReadsWithTheWordListOfTheSelectedVoicesLanguage) {
  for (int i = 0; i < kLanguageCount; ++i) {
    const std::string path = languages_.DictionaryPath(LanguageCode(i));
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<dictionary><words><word from=\"kot\" to=\"kocur\"/></words></dictionary>\n", f);
    std::fclose(f);
  }
  Start();
  ASSERT_NE(languages_.GetLanguageCode(), nullptr) << "the voice selection gave a language";
  EXPECT_EQ(ApplyDictionary(Dlg().Words().Set(), u"kot")->final.text, u"kocur");
}
