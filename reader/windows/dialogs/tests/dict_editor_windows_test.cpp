// The dictionary editor's sheet and the change-word dialog shown offscreen
// over a real language manager: the word list edited in place with the
// keys a user presses, refusals shown and the text kept, the pages written
// on OK; every page and the dialog saved as screenshots in English and
// Polish under build/shots/dict/.
#include "reader/windows/dialogs/dict_editor_dlg.h"

#include "reader/controls/hyperlink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <map>
#include <memory>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/testing/shots.h"
#include "platform/text.h"
#include "reader/core/language_pack.h"
#include "reader/core/testing/language.h"
#include "reader/core/testing/recording_prompter.h"
#include "reader/speech/dictionaries/dictionary_files.h"
#include "reader/windows/dialogs/tests/dict_fixture.h"
#include "reader/windows/dialogs/tests/shown_menu.h"

namespace {

using reader::test::ScopedLanguage;

using plat::test::PressKey;
using plat::test::Settle;

// A picture of the dictionary editor's windows, in their folder of the shots.
void DictShot(QWidget& w, const std::string& name) {
  // The suffix is fixed here, so callers pass a bare name: "words-editing-en" ends up as
  // dict/words-editing-en.png under the shots folder.
  plat::test::Shot(w, std::string(LECTAVO_SHOTS) + "/dict/" + name + ".png");
}

// A left click in the middle of a cell of the list.
void Click(CDictListCtrl* list, int row, int column) {
  // visualRect() answers in viewport coordinates, which is why both events go to the viewport and
  // not to the list itself.
  const QPoint at = list->visualRect(list->model()->index(row, column)).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // sendEvent() delivers at once, so whatever the press causes, a refused word for example, has
  // happened before the release is built and sent.
  QApplication::sendEvent(list->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &release);
}

// Four stored words, three phrases and one skipped character are the starting point of each test.
// The word page adds a new-entry row after the words, so at first rows 0 to 3 are dr, km, np. and
// WWW, and row 4 is the new entry. The row numbers in the tests depend on this order.
class DictWindowsTest : public DictSessionTest {
 protected:
  void SetUp() override {
    SaveWordList(
        {{u"dr", u"doktor"}, {u"km", u"kilometrów"}, {u"np.", u"na przykład"}, {u"WWW", u"wu wu wu"}},
        Root().GetElement(u"words", true));
    // The phrases live in the data document, while words and skipped characters live in the
    // language's dictionary document; the cancel test has to look at both. The middle phrase is
    // off so that both states occur.
    XmlConfigElement phrases = data_.GetRoot().GetElement(u"dict\\phrases", true);
    for (const auto& [name, on] : {std::pair{u"links", 1}, {u"inAngleBrackets", 0}, {u"jednostki", 1}}) {
      XmlConfigElement e;
      phrases.AddChild(u"phraseDict", &e);
      e.SetString(u"name", name);
      e.SetInt(u"on", on);
    }
    // The data document goes through its file once, so the tests start from phrases as they are
    // read back. A failed ASSERT here keeps the test body from running.
    ASSERT_TRUE(data_.SaveAs(plat::Utf8ToU16(dir_ / "data.xml")));
    ASSERT_TRUE(data_.Load(plat::Utf8ToU16(dir_ / "data.xml")));
    XmlConfigElement dash;
    // Only dash is given a check, which is what the skip page test relies on: row 0 is ticked and
    // row 1 is not.
    Root().GetElement(u"skipChars", true).AddChild(u"dash", &dash);
    dash.SetInt(u"check", 1);
    // Built last, after the words and characters are in the documents, because Say() speaks
    // through the built set and not through the documents.
    builder_.Build(kModeByDocument, nullptr);
  }
  // Reads the pairs back from the dictionary document, not from the sheet's list, so it shows what
  // was really written and in which order.
  std::vector<DictRule> Stored() {
    std::vector<DictRule> list;
    LoadWordList(list, Root().GetElement(u"words", false));
    return list;
  }
  // The recorded ids pile up during a test. A comparison with the whole list therefore also proves
  // that no earlier prompt appeared, while back() looks at the latest one only.
  reader::test::RecordingPrompter prompter_;
};

}  // namespace

TEST_F(DictWindowsTest, WordsAreTypedInPlaceAndKeptOnlyWhenTheyPassTheChecks) {
  // An ASSERT that fails in the callback leaves only the callback. The result then stays 0 and the
  // check for IDOK after the dialog fails as well.
  int result = 0;
  const int run = RunDictionaryEditorDialog(context_, [&](CDictionarySheet& sheet) {
    CDictListCtrl* list = sheet.WordsPage()->List();
    // The four words of SetUp and the new-entry row.
    ASSERT_EQ(list->model()->rowCount(), 5);
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Dictionary (pl)"));

    // Add: the new-entry row's word; Tab stores it and moves to its replacement.
    sheet.WordsPage()->PressAdd();
    ASSERT_TRUE(list->Editing());
    EXPECT_EQ(list->EditRow(), 4);
    EXPECT_EQ(list->Editor()->text(), QString()) << "the placeholder is not edited";
    list->Editor()->setText("prof");
    PressKey(list->Editor(), Qt::Key_Tab);
    EXPECT_EQ(list->EditRow(), 4);
    EXPECT_EQ(list->EditColumn(), kDictColumnReplacement);
    // The stored word took index 4 and pushed the new-entry row to 5, so the count goes from 5 to
    // 6 while the editor stays on row 4, one column further.
    EXPECT_EQ(list->model()->rowCount(), 6);
    list->Editor()->setText("profesor");
    PressKey(list->Editor(), Qt::Key_Return);
    EXPECT_FALSE(list->Editing());

    // Escape leaves a cell as it was.
    ASSERT_TRUE(list->BeginEdit(0, kDictColumnReplacement));
    list->Editor()->setText("lekarz");
    PressKey(list->Editor(), Qt::Key_Escape);
    EXPECT_FALSE(list->Editing());

    // A word already in the list (other capitals) is refused; the text stays.
    ASSERT_TRUE(list->BeginEdit(5, kDictColumnWord));
    list->Editor()->setText("KM");
    PressKey(list->Editor(), Qt::Key_Return);
    // The whole list is compared: this is the first prompt of the test, so adding prof raised
    // none.
    EXPECT_EQ(prompter_.Ids(), (std::vector<int>{dict_strings::kDuplicate}));
    EXPECT_TRUE(list->Editing());
    EXPECT_EQ(list->Editor()->text(), QStringLiteral("KM"));
    // An empty one too.
    list->Editor()->setText("  ");
    PressKey(list->Editor(), Qt::Key_Tab);
    EXPECT_EQ(prompter_.Ids().back(), dict_strings::kEmptyEntry);
    EXPECT_TRUE(list->Editing());
    PressKey(list->Editor(), Qt::Key_Escape);

    // A click on the list with a refused word keeps the editor and its text.
    ASSERT_TRUE(list->BeginEdit(5, kDictColumnWord));
    list->Editor()->setText("Np.");
    // Row 2 holds np., the very word that "Np." repeats. The click would take the editor away from
    // row 5, so the typed word is checked first and the refusal keeps the editor open.
    Click(list, 2, kDictColumnWord);
    EXPECT_EQ(prompter_.Ids().back(), dict_strings::kDuplicate);
    EXPECT_TRUE(list->Editing());
    EXPECT_EQ(list->Editor()->text(), QStringLiteral("Np."));
    PressKey(list->Editor(), Qt::Key_Escape);
    // A click on a speaker asks for that row's replacement to be spoken.
    std::vector<std::u16string> spoken;
    list->speak = [&](const std::u16string& text) { spoken.push_back(text); };
    Click(list, 1, kDictColumnSpeaker);
    Click(list, 5, kDictColumnSpeaker);  // the new-entry row has no speaker
    // Row 1 is km. A single entry proves both halves: its replacement was asked for, and the click
    // on row 5 asked for nothing.
    EXPECT_EQ(spoken, (std::vector<std::u16string>{u"kilometrów"}));

    // The replacement cell of the new-entry row does not open.
    EXPECT_FALSE(list->BeginEdit(5, kDictColumnReplacement));
    // The editor is opened before the picture is taken, so that showing the window has to lay out
    // the list with an editor already in it.
    ASSERT_TRUE(list->BeginEdit(0, kDictColumnReplacement));
    list->Editor()->setText("doktor habilitowany");
    DictShot(sheet, "words-editing-en");
    EXPECT_TRUE(list->Editor()->isVisible()) << "showing the list keeps the editor over its cell";
    // Overlap is enough here; the editor need not have exactly the size of the cell.
    EXPECT_TRUE(list->visualRect(list->model()->index(0, kDictColumnReplacement))
                    .intersects(list->Editor()->geometry()));
    PressKey(list->Editor(), Qt::Key_Escape);

    // Delete keeps the mark on the same index.
    list->SelectRow(1);
    sheet.WordsPage()->PressDelete();
    EXPECT_EQ(list->CurrentRow(), 1);
    EXPECT_EQ(list->model()->rowCount(), 5);
    DictShot(sheet, "words-deleted-en");

    // The context menu (the context key on the selected row, the right
    // button on a row): what a row cannot take is greyed, and a command
    // chosen acts on that row.
    for (const auto& [row, wordRow] : {std::pair{1, true}, {4, false}}) {
      list->SelectRow(row);
      // Command 0 chooses nothing, so the menu is only recorded and closed. An empty path means no
      // picture, which leaves one shot, that of the word row.
      const menutest::ShownMenu shown =
          menutest::ChooseInMenu([&] { menutest::PressContextKey(list); }, 0,
                                 wordRow ? LECTAVO_SHOTS "/dict/words-menu-en.png" : "");
      ASSERT_TRUE(shown.opened) << "row " << row;
      std::map<int, bool> enabled;
      for (const menutest::ShownItem& item : shown.items) enabled[int(item.id)] = item.enabled;
      // Comparing whole maps also catches a command that is missing or one too many; the order in
      // the menu is not checked.
      EXPECT_EQ(enabled, (std::map<int, bool>{{CDictListCtrl::kCmdSpeak, wordRow},
                                              {CDictListCtrl::kCmdEditWord, true},
                                              {CDictListCtrl::kCmdEditReplacement, wordRow},
                                              {CDictListCtrl::kCmdAdd, true},
                                              {CDictListCtrl::kCmdDelete, wordRow}}))
          << "row " << row;
    }
    // The right click falls on the word column but the command edits the replacement: the click
    // gives the row, the command gives the column.
    const QPoint second = list->visualRect(list->model()->index(1, kDictColumnWord)).center();
    ASSERT_TRUE(menutest::ChooseInMenu([&] { menutest::RightClick(list->viewport(), second); },
                                       CDictListCtrl::kCmdEditReplacement)
                    .opened);
    EXPECT_EQ(list->EditRow(), 1);
    EXPECT_EQ(list->EditColumn(), kDictColumnReplacement);
    EXPECT_EQ(list->Editor()->text(), QStringLiteral("na przykład"));
    PressKey(list->Editor(), Qt::Key_Escape);
    // The same command without a menu, given its row directly, must open the same cell.
    ASSERT_TRUE(list->RunCommand(CDictListCtrl::kCmdEditReplacement, 1));
    EXPECT_EQ(list->Editor()->text(), QStringLiteral("na przykład"));
    PressKey(list->Editor(), Qt::Key_Escape);

    // The link goes to the next page.
    sheet.WordsPage()->nextPage();
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
    // Item 0 is dash, ticked in SetUp. Unticking it is a change on a second page, which OK has to
    // write along with the words.
    sheet.SkipPage()->List()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    sheet.PressOK();
    // Read inside the callback, because the sheet is only handed to the callback and is out of
    // reach afterwards.
    result = sheet.result();
  });
  EXPECT_EQ(result, plat::IDOK);
  EXPECT_EQ(run, 1);
  // A new word stays where it was typed, at the end, until the list is
  // opened again.
  EXPECT_EQ(
      Stored(),
      (std::vector<DictRule>{
          {u"dr", u"doktor"}, {u"np.", u"na przykład"}, {u"WWW", u"wu wu wu"}, {u"prof", u"profesor"}}));
  // One sentence covers three changes: the added prof is replaced, the deleted km is left alone,
  // and the hyphen stays now that dash is unticked.
  EXPECT_EQ(Say(u"prof Nowak z-km"), u"profesor Nowak z-km") << "the set is rebuilt with the new words";
}

TEST_F(DictWindowsTest, CancelLeavesTheDocumentsAsTheyWere) {
  const std::vector<DictRule> before = Stored();
  const int run = RunDictionaryEditorDialog(context_, [&](CDictionarySheet& sheet) {
    CDictListCtrl* list = sheet.WordsPage()->List();
    list->SelectRow(0);
    sheet.WordsPage()->PressDelete();
    sheet.ShowPage(2);
    // A change on a second page, in the other document, so that Cancel has to drop both.
    sheet.PhrasesPage()->List()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    sheet.PressCancel();
  });
  EXPECT_EQ(run, 2);
  EXPECT_EQ(Stored(), before);
  // Neither 0 nor 1, so a value that was not read cannot pass for a stored one. Child 0 is links,
  // on since SetUp; a 0 here would mean that Cancel had written the page.
  int on = -1;
  data_.GetRoot().GetElement(u"dict\\phrases", false).GetChild(0).GetInt(u"on", &on);
  EXPECT_EQ(on, 1);
}

TEST_F(DictWindowsTest, EveryPageInEnglishAndPolish) {
  for (const char* language : {"english", "polish"}) {
    // Set up before the dialog, so that its texts are loaded in this language, and undone at the
    // end of each pass.
    ScopedLanguage pack(LECTAVO_STAGE "/lang", language);
    // One side is made a std::string so that the text is compared and not two pointers.
    const std::string suffix = std::string("-") + (language == std::string("polish") ? "pl" : "en");
    RunDictionaryEditorDialog(context_, [&](CDictionarySheet& sheet) {
      DictShot(sheet, "words" + suffix);
      sheet.ShowPage(1);
      QTreeWidget* skip = sheet.SkipPage()->List();
      // Must hold before the rows are used, since topLevelItem() gives null past the end and row
      // 22 is the last one.
      ASSERT_EQ(skip->topLevelItemCount(), 23);
      EXPECT_EQ(skip->topLevelItem(0)->checkState(0), Qt::Checked) << "dash is skipped";
      EXPECT_EQ(skip->topLevelItem(1)->checkState(0), Qt::Unchecked);
      // A character without a name in the language pack would leave its row ending in the bare
      // separator.
      EXPECT_FALSE(skip->topLevelItem(22)->text(0).endsWith(" - ")) << "every row is named";
      DictShot(sheet, "skip" + suffix);
      sheet.ShowPage(2);
      QTreeWidget* phrases = sheet.PhrasesPage()->List();
      ASSERT_EQ(phrases->topLevelItemCount(), 3);
      // A phrase group such as links is shown under a text of the language pack, while jednostki
      // below appears under its stored name.
      EXPECT_EQ(phrases->topLevelItem(0)->text(0).toStdU16String(),
                LoadLanguageString(dict_strings::kPhraseLinks));
      EXPECT_EQ(phrases->topLevelItem(2)->text(0), QStringLiteral("jednostki"));
      DictShot(sheet, "phrases" + suffix);
      // Cancelling keeps the documents unchanged for the second language.
      sheet.PressCancel();
    });
  }
}

TEST_F(DictWindowsTest, TheChangeWordDialogRefusesAnEmptyReplacementAndCanRemoveAWord) {
  for (const char* language : {"english", "polish"}) {
    ScopedLanguage pack(LECTAVO_STAGE "/lang", language);
    const std::string suffix = std::string("-") + (language == std::string("polish") ? "pl" : "en");
    // Set afresh on each pass, because an accepted dialog writes its text into this variable. The
    // prompts are cleared for the same reason: exactly one is expected per language.
    std::u16string replacement = u"doktor";
    prompter_.Clear();
    const int accepted =
        RunWordMeaningDialog(context_, u"dr", replacement, true, [&](CChangeWordMeaningDlg& d) {
          EXPECT_EQ(d.WordEdit()->text(), QStringLiteral("dr"));
          EXPECT_TRUE(d.WordEdit()->isReadOnly());
          // The old replacement starts out selected, so typing overwrites it.
          EXPECT_EQ(d.ReplacementEdit()->selectedText(), QStringLiteral("doktor"));
          EXPECT_TRUE(d.RemoveButton()->isEnabled());
          DictShot(d, "change-word" + suffix);
          d.ReplacementEdit()->setText(" ");
          d.PressOK();
          EXPECT_EQ(prompter_.Ids(), (std::vector<int>{dict_strings::kEmptyEntry}));
          EXPECT_EQ(d.result(), 0) << "the dialog stays open";
          // Blanks around the text are trimmed, the one inside stays: "  doktor nauk " comes back
          // as "doktor nauk".
          d.ReplacementEdit()->setText("  doktor nauk ");
          d.PressOK();
        });
    EXPECT_EQ(accepted, plat::IDOK);
    EXPECT_EQ(replacement, u"doktor nauk");
  }
  std::u16string replacement;
  // The false marks a word that is not in the dictionary yet, so there is nothing to remove. The
  // callback ends without a decision, and such a run counts as cancelled.
  EXPECT_EQ(RunWordMeaningDialog(context_, u"kot", replacement, false,
                                 [&](CChangeWordMeaningDlg& d) {
                                   EXPECT_FALSE(d.RemoveButton()->isEnabled());
                                   d.RemoveButton()->click();  // disabled: nothing happens
                                   EXPECT_EQ(d.result(), 0);
                                   DictShot(d, "change-word-new-en");
                                 }),
            plat::IDCANCEL);
  replacement = u"doktor";
  // Removal has a result of its own, apart from OK and Cancel, which the caller must handle.
  EXPECT_EQ(RunWordMeaningDialog(context_, u"dr", replacement, true,
                                 [&](CChangeWordMeaningDlg& d) { d.RemoveButton()->click(); }),
            kWordMeaningRemove);
  EXPECT_EQ(replacement, u"doktor") << "a removal does not change the replacement";
}
