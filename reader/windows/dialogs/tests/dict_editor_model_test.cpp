// The dictionary editor's logic without its windows: the word list's edits
// and checks, the special characters and phrase dictionaries written back
// into their own elements, and a session over a real language manager whose
// acceptance rebuilds the real dictionary set.
#include "reader/windows/dialogs/dict_editor_model.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "reader/speech/dictionaries/dictionary_builder.h"
#include "reader/speech/dictionaries/dictionary_files.h"
#include "reader/speech/voices/language_manager.h"
#include "reader/windows/dialogs/tests/dict_fixture.h"

namespace {

using Words = std::vector<DictRule>;

// One attempted edit and its expected outcome. A prompt of 0 also stands for a refusal that gives
// no message.
struct Edit {
  int row, column;
  std::u16string text;
  int result;
  int prompt;  // text id of the refusal, 0 when stored
};

}  // namespace

TEST(DictWordList, AttachSortsAndKeepsTheFirstOfWordsEqualIgnoringCase) {
  Words words{{u"zebra", u"z"}, {u"Kot", u"first"}, {u"apple", u"a"}, {u"KOT", u"second"}, {u"Żaba", u"ż"}};
  CDictWordList list;
  // The list works on the caller's vector through this pointer, sorting and thinning it in place,
  // so the vector must outlive the list.
  list.Attach(&words);
  ASSERT_EQ(list.WordCount(), 4);
  EXPECT_EQ(words[0].from, u"apple");
  // Kot and KOT differ only in case, and the one that came first in the input wins, so five words
  // become four and row 4 is the new-entry row.
  EXPECT_EQ(words[1], (DictRule{u"Kot", u"first"}));
  EXPECT_EQ(words[2].from, u"zebra");
  EXPECT_EQ(list.RowCount(), 5);
  EXPECT_TRUE(list.IsNewEntryRow(4));
  // Sorting and dropping duplicates while attaching does not count as a change by the user.
  EXPECT_FALSE(list.Modified());
}

TEST(DictWordList, AnEmptyListShowsOnlyTheNewEntryRowWithItsPlaceholder) {
  Words words;
  CDictWordList list;
  list.Attach(&words);
  EXPECT_EQ(list.RowCount(), 1);
  // The caller passes in the placeholder, and it appears only in the word column of the new-entry
  // row.
  EXPECT_EQ(list.CellText(0, kDictColumnWord, u"<new>"), u"<new>");
  EXPECT_EQ(list.CellText(0, kDictColumnReplacement, u"<new>"), u"");
  EXPECT_EQ(list.EditText(0, kDictColumnWord), u"") << "the placeholder is never edited as a word";
}

TEST(DictWordList, OnlyWordsAndReplacementsOfWordRowsAndTheNewWordCanBeEdited) {
  Words words{{u"dr", u"doktor"}};
  CDictWordList list;
  list.Attach(&words);
  // With one word, row 0 is the word, row 1 the new entry and row 2 is past the end. The new entry
  // takes a word first; its replacement opens only once the word has made it a real row.
  const struct {
    int row, column;
    bool editable;
  } cases[] = {{0, kDictColumnWord, true},         {0, kDictColumnReplacement, true},
               {0, kDictColumnSpeaker, false},     {1, kDictColumnWord, true},
               {1, kDictColumnReplacement, false}, {1, kDictColumnSpeaker, false},
               {-1, kDictColumnWord, false},       {2, kDictColumnWord, false}};
  for (const auto& c : cases)
    EXPECT_EQ(list.CanEdit(c.row, c.column), c.editable) << c.row << "," << c.column;
}

TEST(DictWordList, EditsAreCheckedBeforeTheyAreStored) {
  Words words{{u"dr", u"doktor"}, {u"km", u"kilometr"}};
  CDictWordList list;
  list.Attach(&words);
  // The edits run in order on one list, where row 0 is dr, row 1 is km and row 2 the new entry. KM
  // clashes with row 1 ignoring case, and " Dr " is trimmed before it is found equal to row 0. DR
  // on row 0 passes because a word is not compared with itself.
  const Edit edits[] = {
      {0, kDictColumnWord, u"", kEditRefused, dict_strings::kEmptyEntry},
      {0, kDictColumnReplacement, u" \t ", kEditRefused, dict_strings::kEmptyEntry},
      {0, kDictColumnWord, u"KM", kEditRefused, dict_strings::kDuplicate},
      {2, kDictColumnWord, u" Dr ", kEditRefused, dict_strings::kDuplicate},
      {2, kDictColumnReplacement, u"x", kEditRefused, 0},
      // A word may change its own capitals.
      {0, kDictColumnWord, u"DR", kEditStored, 0},
      {1, kDictColumnReplacement, u"  kilometrów ", kEditStored, 0},
  };
  for (const Edit& e : edits) {
    // A new prompt for each edit, so the text of an earlier refusal cannot be taken for this
    // one's.
    CPrompt refusal;
    EXPECT_EQ(list.CommitEdit(e.row, e.column, e.text, &refusal), e.result) << plat::U16ToUtf8(e.text);
    EXPECT_EQ(refusal.textId, e.prompt) << plat::U16ToUtf8(e.text);
    if (e.prompt) {
      EXPECT_EQ(refusal.type & plat::MB_ICONMASK, unsigned(plat::MB_ICONINFORMATION));
    }
  }
  // Only the last two edits got through, the replacement without its surrounding blanks.
  EXPECT_EQ(words, (Words{{u"DR", u"doktor"}, {u"km", u"kilometrów"}})) << "refused edits change nothing";
  EXPECT_TRUE(list.Modified());
}

TEST(DictWordList, ANewWordBecomesARowAndTabMovesToItsReplacement) {
  Words words{{u"dr", u"doktor"}};
  CDictWordList list;
  list.Attach(&words);
  ASSERT_EQ(list.CommitEdit(1, kDictColumnWord, u"prof", nullptr), kEditStored);
  // The word is stored at once with an empty replacement. It takes over row 1, and the new-entry
  // row moves down to row 2.
  EXPECT_EQ(words.back(), (DictRule{u"prof", u""}));
  EXPECT_EQ(list.RowCount(), 3);
  // NextCell is static and knows nothing of the list's length: it goes from a word to its
  // replacement, then to the word of the next row. Whether that cell can be edited has to be asked
  // of the list, as below.
  const auto next = CDictWordList::NextCell(1, kDictColumnWord);
  EXPECT_EQ(next, std::make_pair(1, kDictColumnReplacement));
  EXPECT_TRUE(list.CanEdit(next.first, next.second));
  EXPECT_EQ(CDictWordList::NextCell(1, kDictColumnReplacement), std::make_pair(2, kDictColumnWord));
  // A word without a replacement is never written.
  EXPECT_EQ(list.CompleteWords(), (Words{{u"dr", u"doktor"}}));
  ASSERT_EQ(list.CommitEdit(1, kDictColumnReplacement, u"profesor", nullptr), kEditStored);
  EXPECT_EQ(list.CompleteWords(), (Words{{u"dr", u"doktor"}, {u"prof", u"profesor"}}));
}

TEST(DictWordList, DeletingRemovesOnlyWordRows) {
  Words words{{u"a", u"1"}, {u"b", u"2"}};
  CDictWordList list;
  list.Attach(&words);
  // The result is the number of words left, so a row that cannot be deleted gives back the
  // unchanged 2.
  EXPECT_EQ(list.DeleteRow(2), 2) << "the new-entry row cannot be deleted";
  EXPECT_EQ(list.DeleteRow(-1), 2);
  EXPECT_FALSE(list.Modified());
  // Deleting from the end keeps the number of the remaining row valid for the next call.
  EXPECT_EQ(list.DeleteRow(1), 1);
  EXPECT_EQ(list.DeleteRow(0), 0);
  EXPECT_EQ(list.RowCount(), 1);
  EXPECT_TRUE(list.Modified());
}

TEST(DictWordList, NoEditIsCheckedWhileOneOfItsMessagesIsOpen) {
  Words words;
  CDictWordList list;
  list.Attach(&words);
  {
    // A scope guard that takes no list: while it lives, CommitEdit answers busy before looking at
    // the text, so even the empty word brings no second message.
    CDictWordList::MessageOpen open;
    EXPECT_EQ(list.CommitEdit(0, kDictColumnWord, u"", nullptr), kEditBusy);
    EXPECT_EQ(list.CommitEdit(0, kDictColumnWord, u"ok", nullptr), kEditBusy);
  }
  // The same edit goes through once the guard has left its scope.
  EXPECT_EQ(list.CommitEdit(0, kDictColumnWord, u"ok", nullptr), kEditStored);
}

TEST(ChangeWordForm, AnEmptyReplacementIsRefusedAndAGoodOneTrimmed) {
  CChangeWordForm form(u"kot", u"", false);
  EXPECT_FALSE(form.RemoveEnabled());
  CPrompt refusal;
  // Blanks alone count as empty, because the text is trimmed before it is checked.
  EXPECT_FALSE(form.Accept(u"   ", &refusal));
  EXPECT_EQ(refusal.textId, dict_strings::kEmptyEntry);
  EXPECT_EQ(refusal.captionId, dict_strings::kEmptyEntryCaption);
  EXPECT_TRUE(form.Accept(u" kocur\t", &refusal));
  EXPECT_EQ(form.replacement, u"kocur");
  // The third argument alone differs in kind from the form above: it says whether there is an
  // entry to remove.
  EXPECT_TRUE(CChangeWordForm(u"kot", u"kocur", true).RemoveEnabled());
}

TEST(DictPhraseList, EachSwitchGoesToItsOwnDictionaryEvenPastOnesWithoutAName) {
  plat::test::ScratchFolder dir;
  XmlConfig data;
  data.Create(u"LECTAVO");
  XmlConfigElement phrases = data.GetRoot().GetElement(u"dict\\phrases", true);
  // The second dictionary has no name: it is not listed, and must not shift
  // the others' switches.
  const struct {
    const char16_t* name;
    int on;
  } dicts[] = {{u"LINKS", 1}, {nullptr, 1}, {u"inAngleBrackets", 0}, {u"units", 1}};
  for (const auto& d : dicts) {
    XmlConfigElement e;
    phrases.AddChild(u"phraseDict", &e);
    if (d.name) e.SetString(u"name", d.name);
    e.SetInt(u"on", d.on);
  }
  // The data document is the one the reader loaded from its file.
  ASSERT_TRUE(data.SaveAs(plat::Utf8ToU16(dir / "data.xml")));
  // list.Save() is given no path, yet the result is read back from data.xml below, so the document
  // must be tied to that file first.
  ASSERT_TRUE(data.Load(plat::Utf8ToU16(dir / "data.xml")));
  CDictPhraseList list;
  list.Load(&data);
  // Rows and elements part ways after the unnamed dictionary: rows 0, 1 and 2 are elements 0, 2
  // and 3.
  ASSERT_EQ(list.RowCount(), 3);
  EXPECT_EQ(list.DisplayName(0), LoadLanguageString(dict_strings::kPhraseLinks));
  EXPECT_EQ(list.DisplayName(1), LoadLanguageString(dict_strings::kPhraseAngleBrackets));
  // A dictionary without a translated title is shown by its own name.
  EXPECT_EQ(list.DisplayName(2), u"units");
  EXPECT_NE(list.DisplayName(0), u"LINKS") << "the English pack names the links dictionary";
  list.SetOn(0, false);
  list.SetOn(1, true);
  ASSERT_TRUE(list.Save(&data));
  XmlConfig saved;
  ASSERT_TRUE(saved.Load(plat::Utf8ToU16(dir / "data.xml")));
  std::vector<int> on;
  const XmlConfigElement all = saved.GetRoot().GetElement(u"dict\\phrases", false);
  for (XmlConfigElement e = all.GetChild(0); e.IsValid(); e = e.GetNextSibling()) {
    int v = -1;
    e.GetInt(u"on", &v);
    on.push_back(v);
  }
  // In file order: row 0 went from 1 to 0, the unnamed element kept its 1, row 1 went from 0 to 1
  // and units kept its 1.
  EXPECT_EQ(on, (std::vector<int>{0, 1, 1, 1}));
}

TEST_F(DictSessionTest, WithoutADocumentRootTheEditorDoesNotOpen) {
  EXPECT_TRUE(CDictionaryEditorSession(context_).CanOpen());
  DictionaryEditorContext none = context_;
  none.languages = nullptr;
  EXPECT_FALSE(CDictionaryEditorSession(none).CanOpen());
  // A declaration with no element after it leaves the document without a root.
  languages_.DictionaryDocument().Parse("<?xml version=\"1.0\"?>\n");
  ASSERT_FALSE(Root().IsValid());
  CDictionaryEditorSession session(context_);
  EXPECT_FALSE(session.CanOpen());
  // Opening a page without a root does nothing, so these calls are allowed and both pages stay
  // unopened.
  session.OpenWords();
  session.OpenSkip();
  EXPECT_FALSE(session.WordsOpened() || session.SkipOpened());
}

TEST_F(DictSessionTest, AcceptedWordsAreReadAtOnceAndIncompleteOnesLeftOut) {
  ASSERT_TRUE(Root().IsValid());
  SaveWordList({{u"dr", u"doktor"}}, Root().GetElement(u"words", true));
  // Saving words changes only the document; speech follows it after the set has been built again.
  builder_.Build(kModeByDocument, nullptr);
  ASSERT_EQ(Say(u"dr Nowak i prof Kowalski"), u"doktor Nowak i prof Kowalski");
  CDictionaryEditorSession session(context_);
  session.OpenWords();
  CDictWordList& list = session.Words();
  ASSERT_EQ(list.RowCount(), 2);
  // Each stored word pushes the new-entry row down by one, so prof is entered at row 1 and mgr at
  // row 2.
  ASSERT_EQ(list.CommitEdit(1, kDictColumnWord, u"prof", nullptr), kEditStored);
  ASSERT_EQ(list.CommitEdit(1, kDictColumnReplacement, u"profesor", nullptr), kEditStored);
  ASSERT_EQ(list.CommitEdit(2, kDictColumnWord, u"mgr", nullptr), kEditStored);  // no replacement
  EXPECT_EQ(session.Accept(), 1);
  std::vector<DictRule> stored;
  LoadWordList(stored, Root().GetElement(u"words", false));
  // mgr has no replacement, so it is left out of the document although the list accepted it.
  EXPECT_EQ(stored, (Words{{u"dr", u"doktor"}, {u"prof", u"profesor"}}));
  EXPECT_EQ(Say(u"dr Nowak i prof Kowalski"), u"doktor Nowak i profesor Kowalski");
  EXPECT_FALSE(session.SkipOpened()) << "pages never opened write nothing";
  EXPECT_FALSE(Root().GetElement(u"skipChars", false).GetChild(0).IsValid());
}

TEST_F(DictSessionTest, AcceptingWithoutChangesStillRebuildsTheSet) {
  SaveWordList({{u"km", u"kilometr"}}, Root().GetElement(u"words", true));
  // The document changed behind the set's back; the editor's OK catches up.
  ASSERT_EQ(Say(u"5 km"), u"5 km");
  CDictionaryEditorSession session(context_);
  session.OpenWords();
  EXPECT_FALSE(session.Words().Modified());
  // Accept must not skip the rebuild because Modified() is false, or the document and the set
  // would stay apart.
  EXPECT_EQ(session.Accept(), 1);
  EXPECT_EQ(Say(u"5 km"), u"5 kilometr");
}

TEST_F(DictSessionTest, UncheckingACharacterHasItReadAgain) {
  XmlConfigElement skip = Root().GetElement(u"skipChars", true);
  for (const char16_t* key : {u"dash", u"slash"}) {
    XmlConfigElement e;
    skip.AddChild(key, &e);
    // A check of 1 has the character skipped, and a blank is read in its place.
    e.SetInt(u"check", 1);
  }
  builder_.Build(kModeByDocument, nullptr);
  ASSERT_EQ(Say(u"a-b/c"), u"a b c");
  CDictionaryEditorSession session(context_);
  session.OpenSkip();
  CDictSkipList& list = session.Skip();
  ASSERT_EQ(list.RowCount(), int(GetSpecialCharTable(nullptr).size()));
  // Row 0 is the dash, the character unchecked below.
  EXPECT_EQ(list.RowText(0).substr(0, 6), u"-   - ");
  ASSERT_TRUE(list.Checked(0));
  list.SetChecked(0, false);
  EXPECT_EQ(session.Accept(), 1);
  int check = -1;
  EXPECT_TRUE(Root().GetElement(u"skipChars\\dash", false).GetInt(u"check", &check));
  EXPECT_EQ(check, 0);
  EXPECT_TRUE(Root().GetElement(u"skipChars\\slash", false).GetInt(u"check", &check));
  EXPECT_EQ(check, 1);
  // Accept writes an element for every row of the opened page, not only for the two that were
  // there before.
  EXPECT_EQ(Root().GetElement(u"skipChars", false).GetChildCount(), list.RowCount());
  // The dash is read again while the slash, still checked, stays a blank.
  EXPECT_EQ(Say(u"a-b/c"), u"a-b c");
}
