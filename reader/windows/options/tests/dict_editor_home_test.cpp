// The dictionary editor and the change-word dialog over a running main
// dialog: command 32900 opens the editor, a replacement is heard through the
// real speaking thread with the dictionaries in use, OK rebuilds the set the
// reader reads with and saves the user's dictionary file; closing the
// change-word dialog while it speaks stops that speech.
#include <QLineEdit>
#include <QPushButton>

#include "reader/home/tests/home_fixture.h"
#include "reader/speech/dictionaries/dictionary_files.h"
#include "reader/windows/dialogs/dict_editor_dlg.h"

namespace {

class DictDialogs : public ScriptedDialogs {
 public:
  int RunDictionaryEditor(const DictionaryEditorContext& context) override {
    calls.push_back("dictionary editor");
    return RunDictionaryEditorDialog(context, driveSheet);
  }
  int RunWordMeaning(const DictionaryEditorContext& context, const std::u16string& word,
                     std::u16string& replacement, bool exists) override {
    return RunWordMeaningDialog(context, word, replacement, exists, driveWord);
  }
  std::function<void(CDictionarySheet&)> driveSheet;
  std::function<void(CChangeWordMeaningDlg&)> driveWord;
};

class DictHomeTest : public HomeWithLanguagesTest {
 protected:
  DictHomeTest() { deps_.dialogs = &dialogs_; }
  // Starts the reader with a dictionary of one word, saved in its file.
  void StartWithDictionary() {
    config_.GetRoot().GetElement(u"synth", true).SetInt(u"speed", 3);
    config_.GetRoot().GetElement(u"synth", true).SetInt(u"volume", 40);
    Start();
    // The Polish dictionary, made in its file as for a new user.
    languages_.SetLanguageByCode(u"pl", true);
    XmlConfigElement root = languages_.DictionaryDocument().GetRoot();
    ASSERT_TRUE(root.IsValid());
    SaveWordList({{u"dr", u"doktor"}}, root.GetElement(u"words", true));
    ASSERT_TRUE(languages_.SaveDictionary());
    Dlg().Words().Builder().Build(kModeByDocument, nullptr);
  }
  std::string DictionaryFile() {
    std::string text;
    plat::ReadWholeFile(languages_.LoadedDictionaryPath(), text);
    return text;
  }
  std::u16string Say(const std::u16string& text) {
    return ApplyDictionary(Dlg().Words().Set(), text)->final.text;
  }

  DictDialogs dialogs_;
};

}  // namespace

TEST_F(DictHomeTest, TheDictionaryCommandEditsHearsAndSavesTheWords) {
  StartWithDictionary();
  bool driven = false;
  dialogs_.driveSheet = [&](CDictionarySheet& sheet) {
    driven = true;
    CDictListCtrl* list = sheet.WordsPage()->List();
    ASSERT_TRUE(list->BeginEdit(1, kDictColumnWord));
    list->Editor()->setText("km");
    ASSERT_TRUE(list->CommitEditor());
    list->CloseEditor();
    ASSERT_TRUE(list->BeginEdit(1, kDictColumnReplacement));
    list->Editor()->setText("kilometrów dr");
    ASSERT_TRUE(list->CommitEditor());
    list->CloseEditor();
    // The speaker of the new row: its replacement is read with the
    // dictionaries in use, at the reader's speed and volume.
    ASSERT_TRUE(list->RunCommand(CDictListCtrl::kCmdSpeak, 1));
    ASSERT_TRUE(WaitHanded(1));
    // The sentence as the thread hands it over, with its closing blank.
    EXPECT_EQ(state_->Texts().back(), "kilometrów doktor ");
    EXPECT_EQ(state_->Calls("param 2 3"), 1) << "spoken at the reader's speed";
    sheet.PressOK();
  };
  ASSERT_TRUE(Dlg().OnCommand(kCmdDictionaryEditor, 0));
  ASSERT_TRUE(driven);
  EXPECT_EQ(Say(u"5 km"), u"5 kilometrów dr") << "the reader reads with the new word at once";
  const std::string file = DictionaryFile();
  EXPECT_NE(file.find("from=\"km\""), std::string::npos) << file;
  EXPECT_NE(file.find("kilometrów dr"), std::string::npos) << file;
}

TEST_F(DictHomeTest, ACancelledEditorChangesNeitherTheReaderNorTheFile) {
  StartWithDictionary();
  const std::string before = DictionaryFile();
  dialogs_.driveSheet = [&](CDictionarySheet& sheet) {
    CDictListCtrl* list = sheet.WordsPage()->List();
    list->SelectRow(0);
    sheet.WordsPage()->PressDelete();
    sheet.PressCancel();
  };
  ASSERT_TRUE(Dlg().OnCommand(kCmdDictionaryEditor, 0));
  EXPECT_EQ(DictionaryFile(), before);
  EXPECT_EQ(Say(u"dr Nowak"), u"doktor Nowak");
}

TEST_F(DictHomeTest, ClosingTheChangeWordDialogWhileItSpeaksStopsThatSpeech) {
  StartWithDictionary();
  const int tab = Tabs().AddTab(u"t", {}, true);
  Tabs().ActivateTab(tab);
  Tabs().GetTabPanel(tab)->InsertText(u"Plik kot jest tutaj.", 0, true);
  Tabs().GetTabPanel(tab)->SetCaret(6);
  dialogs_.driveWord = [&](CChangeWordMeaningDlg& d) {
    EXPECT_FALSE(d.RemoveButton()->isEnabled()) << "a new word cannot be removed";
    d.ReplacementEdit()->setText("dr kocur");
    d.ListenButton()->click();
    ASSERT_TRUE(WaitHanded(1));
    EXPECT_EQ(state_->Texts().back(), "doktor kocur ");
    EXPECT_TRUE(d.Speaker().Speaking());
    const int stopsBefore = state_->Calls("stop");
    d.PressOK();
    EXPECT_EQ(d.result(), plat::IDOK);
    Settle();
    EXPECT_GT(state_->Calls("stop"), stopsBefore) << "the example stops with the dialog";
  };
  Dlg().OnCommand(kCmdChangeWordMeaning, 0);
  std::vector<DictRule> list;
  LoadWordList(list, languages_.DictionaryDocument().GetRoot().GetElement(u"words", false));
  EXPECT_EQ(list, (std::vector<DictRule>{{u"dr", u"doktor"}, {u"kot", u"dr kocur"}}));
  EXPECT_EQ(Say(u"kot"), u"dr kocur");
}
