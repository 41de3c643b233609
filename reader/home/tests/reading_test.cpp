// Reading commands and the speech events in the panels, with the real
// speaking thread over the scripted engine: the test hands out the engine's
// start, word and done events and sees where the panel's marks go.
#include "home_fixture.h"
#include "platform/testing/log_capture.h"

namespace {

class ReadingTest : public HomeTest {
 protected:
  // A new tab with `text`, selected, with the caret at `caret`.
  CReadingPanelModel& Panel(const std::u16string& text, int caret = 0) {
    const int tab = Tabs().AddTab(u"text", {}, true);
    Tabs().ActivateTab(tab);
    CReadingPanelModel& panel = *Tabs().GetTabPanel(tab);
    panel.InsertText(text, 0, true);
    panel.SetCaret(caret);
    Settle();
    return panel;
  }
  std::vector<std::string> Handed() { return state_->Texts(); }
  // Plays the next item the engine holds and lets the dialog hear of it.
  void Play(std::vector<std::pair<int, int>> words) {
    ASSERT_TRUE(state_->PlayNext(std::move(words)));
    Settle();
  }
  // Waits until the engine has been handed this text.
  bool WaitForText(const std::string& text) {
    std::unique_lock<std::mutex> hold(state_->lock);
    return state_->changed.wait_for(hold, plat::test::kEventDeadline, [&] {
      for (const ScriptedItem& i : state_->handed)
        if (i.text == text) return true;
      return false;
    });
  }
  // Plays every item the engine holds, with the words given for an item's text.
  void PlayAll(const std::map<std::string, std::vector<std::pair<int, int>>>& words) {
    for (;;) {
      std::string text;
      {
        std::lock_guard<std::mutex> hold(state_->lock);
        if (state_->pending.empty()) break;
        text = state_->pending.front().text;
      }
      const auto it = words.find(text);
      state_->PlayNext(it == words.end() ? std::vector<std::pair<int, int>>{} : it->second);
      Settle();
    }
  }
};

}  // namespace

TEST_F(ReadingTest, ReadingStartsAtTheCaretAndRestartsAtTheTopAfterTheLastWord) {
  Start();
  CReadingPanelModel& panel = Panel(u"Ala ma kota. Kot ma psa.", 13);
  EXPECT_EQ(Dlg().Reading().SpeakCurrentTab(), 0);
  ASSERT_TRUE(WaitHanded(1));
  EXPECT_EQ(Handed()[0], "Kot ma psa. ");
  EXPECT_EQ(Dlg().Reading().ReadBase(), 13);
  EXPECT_FALSE(Dlg().Reading().ReadSelectionOnly());
  int curTab = -1;
  SpeakSettings().GetInt(u"curTab", &curTab);
  EXPECT_EQ(curTab, Tabs().GetCurSel());
  Play({});

  // Only punctuation after the caret: the whole text again, from 0.
  panel.SetCaret(int(panel.Text().size()) - 1);
  Dlg().Reading().SpeakCurrentTab();
  ASSERT_TRUE(WaitHanded(2));
  EXPECT_EQ(Handed()[1], "Ala ma kota. ");
  EXPECT_EQ(Dlg().Reading().ReadBase(), 0);
  Play({});

  // A selection is read alone and is not continued.
  panel.SetSelection(4, 6);
  Dlg().Reading().SpeakCurrentTab();
  ASSERT_TRUE(WaitHanded(3));
  EXPECT_EQ(Handed()[2], "ma ");
  EXPECT_EQ(Dlg().Reading().ReadBase(), 4);
  EXPECT_TRUE(Dlg().Reading().ReadSelectionOnly());
}

TEST_F(ReadingTest, WordEventsMoveTheReadingMarkWithOrWithoutALength) {
  Start();
  CReadingPanelModel& panel = Panel(u"Zero. Ala ma kota.", 6);
  Dlg().Reading().SpeakCurrentTab();
  ASSERT_TRUE(WaitHanded(1));
  ASSERT_TRUE(state_->StartNext());
  ASSERT_TRUE(PumpUntil([&] { return Dlg().Faces().Main().PlayState() == 1; }));
  EXPECT_TRUE(panel.IsReadOnly()) << "the panel being read is read-only";
  int speakTab = -1;
  SpeakSettings().GetInt(u"speakTab", &speakTab);
  EXPECT_EQ(speakTab, Tabs().GetCurSel());

  // Offsets are the handed-over text's; the panel's are 6 further on.
  const struct {
    int offset, length;
    int start, end;
  } words[] = {
      {4, 2, 10, 12},   // "ma" with its length
      {7, -1, 13, 18},  // no length: the whole word "kota."
      {0, -1, 6, 9},    // "Ala"
  };
  for (const auto& w : words) {
    ASSERT_TRUE(state_->Word(w.offset, w.length));
    ASSERT_TRUE(PumpUntil([&] { return panel.HighlightStart() == w.start; })) << w.offset;
    EXPECT_EQ(panel.HighlightEnd(), w.end) << w.offset;
    EXPECT_EQ(Dlg().Reading().ReadPosition(), w.offset + 6);
    EXPECT_EQ(panel.Caret(), w.end) << "the caret follows the reading";
  }
  ASSERT_TRUE(PumpUntil([&] { return Dlg().Faces().Main().StatusCode() == kStatusReadShare; }));
  EXPECT_EQ(Dlg().Faces().Main().StatusValue(), 6 * 100 / 18);

  Play({});
  ASSERT_TRUE(PumpUntil([&] { return Dlg().Faces().Main().PlayState() == 3; }));
  EXPECT_FALSE(panel.IsReadOnly());
  EXPECT_EQ(panel.HighlightStart(), -1);
  SpeakSettings().GetInt(u"speakTab", &speakTab);
  EXPECT_EQ(speakTab, -1);
  EXPECT_TRUE(PumpUntil([&] { return Dlg().Faces().Main().StatusCode() == kStatusEnded; }))
      << "the status bar tells that the reading ended";
}

TEST_F(ReadingTest, WordEventsOfAStartPageOrWithoutATabAreDroppedAndTheirRecordsFreed) {
  Start();
  // No tab was read: the record is not applied (and freed: the sanitizer build checks).
  auto* record = new home::WordRecord{0, 3};
  EXPECT_EQ(Dlg().WindowProc(kNotifyWord, 1, reinterpret_cast<plat::LPARAM>(record)), -1);
  const int tab = Tabs().ShowStartPage(u"start", u"Tip.");
  SpeakSettings().SetInt(u"curTab", tab);
  EXPECT_FALSE(Dlg().Reading().OnWordBeingRead(1, 0, 3));
  EXPECT_EQ(Tabs().GetTabPanel(tab)->HighlightStart(), -1);
}

TEST_F(ReadingTest, SentenceAndParagraphMovesReadFromWhereTheyLand) {
  Start();
  const std::u16string text = u"One. Two. Three.\r\rFour. Five.";
  const int end = int(text.size());
  CReadingPanelModel& panel = Panel(text, 0);
  const struct {
    bool paragraph;
    int delta;
    int caret;
    const char* read;  // the first sentence handed over, none at the end of the text
  } moves[] = {
      {false, +1, 5, "Two. "},     {false, +1, 10, "Three.\r\r"},
      {false, -1, 5, "Two. "},     {false, -100, 0, "One. "},  // before the first sentence: sentence 0
      {true, +1, 18, "Four. "},    {true, -1, 0, "One. "},
      {false, +100, end, nullptr},  // past the last: the end of the text, nothing to read
  };
  size_t handed = 0;
  for (const auto& m : moves) {
    const int r =
        m.paragraph ? Dlg().Reading().MoveByParagraphs(m.delta) : Dlg().Reading().MoveBySentences(m.delta);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(panel.Caret(), m.caret) << m.paragraph << " " << m.delta;
    if (!m.read) continue;
    ASSERT_TRUE(WaitHanded(++handed));
    EXPECT_EQ(state_->Texts().back(), m.read) << m.paragraph << " " << m.delta;
    EXPECT_EQ(Dlg().Reading().ReadBase(), m.caret);
  }
  Settle();
  EXPECT_EQ(state_->Handed(), handed);
  // Nothing to move in without a panel.
  Tabs().RemoveTab(Tabs().GetCurSel());
  EXPECT_EQ(Dlg().Reading().MoveBySentences(1), -1);
}

TEST_F(ReadingTest, TheTemporaryPanelReadsOnOnlyWhileReadableTextFollows) {
  Start();
  EXPECT_EQ(Dlg().Jobs().AddTextToPanel(u"Ala ma kota.", kLoadRead), 0);
  ASSERT_TRUE(WaitForText("Ala ma kota. "));
  const int tab = Tabs().FindTemporaryPanel();
  ASSERT_GE(tab, 0);
  // Text added while the panel is read is read after it.
  EXPECT_EQ(Dlg().Jobs().AddTextToPanel(u"Kot ma psa.", 1), 0);
  EXPECT_EQ(Tabs().GetTabPanel(tab)->Text(), u"Ala ma kota.\r\rKot ma psa.");
  // The engine reads every sentence handed to it, with the words of the
  // two texts, until the panel has been read to its end.
  const std::map<std::string, std::vector<std::pair<int, int>>> words = {{"Ala ma kota. ", {{7, 5}}},
                                                                         {"Kot ma psa. ", {{7, 4}}}};
  auto readToTheEnd = [&] {
    return PumpUntil([&] {
      PlayAll(words);
      int speakTab = 0;
      SpeakSettings().GetInt(u"speakTab", &speakTab);
      return Tabs().GetTabPanel(tab)->Caret() == 25 && speakTab == -1 &&
             !Dlg().Reading().IsSpeakingOwnRequest();
    });
  };
  ASSERT_TRUE(readToTheEnd());
  EXPECT_TRUE(WaitForText("Kot ma psa. ")) << "read on after the end of the first text";
  EXPECT_EQ(Dlg().Faces().Main().PlayState(), 3);
  // A reading of the panel that ends where only punctuation and white space
  // follow stops there; letters or digits after it are read on.
  for (const auto& [added, readsOn] : {std::pair{u" ...", false}, std::pair{u"7", true}}) {
    Dlg().Jobs().AddTextToPanel(added, 1);
    Tabs().GetTabPanel(tab)->SetCaret(25);
    SpeakSettings().SetInt(u"speakTab", tab);
    const size_t handed = state_->Handed();
    Dlg().WindowProc(kNotifyFinished, 100, 0);
    Settle();
    EXPECT_EQ(state_->Handed() > handed, readsOn) << plat::U16ToUtf8(added);
  }
}

// A reading that cannot be heard moves no mark: the user is told once, in
// the language pack's words, and the temporary panel is not read over again.
// The log says it once too, as the box is shown (whoever follows the log
// learns it whether or not anyone answers the box), at a level always shown.
TEST_F(ReadingTest, AReadingThatCannotBeHeardIsReportedOnceAndNotReadOn) {
  plat::test::LogCapture log;
  Start();
  EXPECT_EQ(Dlg().Jobs().AddTextToPanel(u"Ala ma kota.", kLoadRead), 0);
  ASSERT_TRUE(WaitHanded(1));
  ASSERT_TRUE(state_->Fail(kSpeechNoAudioOutput));
  ASSERT_TRUE(state_->StartNext());
  ASSERT_TRUE(PumpUntil([&] { return Dlg().Faces().Main().PlayState() == 1; }));
  ASSERT_TRUE(PumpUntil([&] {
    PlayAll({});
    return Dlg().Faces().Main().PlayState() == 3;
  }));
  for (int i = 0; i < 10; ++i) Settle();
  EXPECT_EQ(state_->Handed(), 1u) << "read once, not read on";
  ASSERT_EQ(prompter_.Ids(), (std::vector<int>{441}));
  EXPECT_NE(PromptText(prompter_.Shown()[0]).find(u"no sound output"), std::u16string::npos);
  EXPECT_EQ(prompter_.Shown()[0].type & plat::MB_ICONMASK, plat::MB_ICONERROR);
  std::vector<std::string> told;
  for (const auto& line : log.Entries())
    if (line.text.starts_with("message 1070: ")) {
      EXPECT_EQ(line.level, plat::LogLevel::kInfo) << line.Joined();
      told.push_back(line.Joined());
    }
  ASSERT_EQ(told.size(), 1u) << log.Text();
  EXPECT_TRUE(told[0].starts_with("reading: message 1070: the speech cannot be heard (request ")) << told[0];
}

TEST_F(ReadingTest, ReadingTheTextOfAnAddedPanelWhileSpeakingOnlyStops) {
  Start();
  EXPECT_EQ(Dlg().Jobs().AddTextToPanel(u"Ala ma kota.", kLoadRead), 0);
  ASSERT_TRUE(WaitHanded(1));
  ASSERT_TRUE(state_->StartNext());
  ASSERT_TRUE(PumpUntil([&] { return Dlg().Reading().IsSpeakingOwnRequest(); }));
  EXPECT_EQ(Dlg().Jobs().AddTextToPanel(u"Nowy tekst.", kLoadRead), 0);
  EXPECT_EQ(Tabs().GetTabPanel(Tabs().FindTemporaryPanel())->Text(), u"Ala ma kota.") << "nothing is added";
  EXPECT_TRUE(PumpUntil([&] { return !Dlg().Reading().IsSpeakingOwnRequest(); })) << "the speech stops";
}

TEST_F(ReadingTest, TheReadingPositionIsSetAtTheNextSentenceAndBookmarked) {
  Start();
  const std::string path = Write("story.txt", "Ala ma kota.\n\nKot ma psa. Pies ma kość.\n");
  ASSERT_EQ(Open(path), 1);
  CReadingPanelModel& panel = *Tabs().GetActivePanel();
  panel.SetCaret(13);  // the empty line
  Dlg().Marks().SetReadingPositionAtCaret();
  EXPECT_EQ(panel.GetReadPosition(), 14);
  EXPECT_EQ(panel.Caret(), 14);
  ASSERT_EQ(Dlg().Marks().Bookmarks().GetCount(), 1);
  BookmarkInfo b;
  Dlg().Marks().Bookmarks().GetAt(0, &b);
  EXPECT_EQ(b.position, 14);
  EXPECT_EQ(b.quotation, u"Kot ma psa. Pies ma kość.\r");
  EXPECT_EQ(b.percent, 14 * 100 / int(panel.Text().size()));
  EXPECT_EQ(Dlg().Faces().Main().RecentMenu().GetItemCount(), 2) << "a separator and the document";
  // A new panel without a path gets a mark but no bookmark.
  Panel(u"Jeden. Dwa.", 2);
  Dlg().Marks().SetReadingPositionAtCaret();
  EXPECT_EQ(Tabs().GetActivePanel()->GetReadPosition(), 0);
  EXPECT_EQ(Dlg().Marks().Bookmarks().GetCount(), 1);
  // Opening the document again puts the mark and the caret where it was.
  Tabs().RemoveTab(0);
  ASSERT_EQ(Open(path), 1);
  const int tab = Tabs().GetCurSel();
  EXPECT_EQ(Tabs().GetTabPanel(tab)->GetReadPosition(), 14);
  EXPECT_EQ(Tabs().GetTabPanel(tab)->Caret(), 14);
}

TEST_F(ReadingTest, TheSliderMovesTheCaretToTheStartOfTheWordItFallsInto) {
  Start();
  CReadingPanelModel& panel = Panel(u"abcdefgh ijklmnopqr", 0);
  Dlg().Reading().MoveReadingPoint(50.0f);  // 9: the start of "ijkl..."
  EXPECT_EQ(panel.Caret(), 9);
  Dlg().Reading().MoveReadingPoint(75.0f);  // 14, inside the second word
  EXPECT_EQ(panel.Caret(), 9);
  Dlg().Reading().MoveReadingPoint(20.0f);  // inside the first word
  EXPECT_EQ(panel.Caret(), 0);
}

TEST(Quotation, UpToSixtyCharactersCutAtABlankFromTheThirtieth) {
  std::u16string q;
  EXPECT_FALSE(home::MakeQuotation(u"", 0, &q));
  EXPECT_FALSE(home::MakeQuotation(u"abc", 4, &q));
  EXPECT_TRUE(home::MakeQuotation(u"short one", 0, &q));
  EXPECT_EQ(q, u"short one");
  const std::u16string words = u"one two three four five six seven eight nine ten eleven twelve";
  EXPECT_TRUE(home::MakeQuotation(words, 0, &q));
  EXPECT_EQ(q, u"one two three four five six seven eight nine ten eleven");
  const std::u16string solid(70, u'x');
  EXPECT_TRUE(home::MakeQuotation(u"a " + solid, 0, &q));
  EXPECT_EQ(q.size(), 60u) << "no blank from the 30th on: 60 characters";
}

// The window's title names the selected tab, also while a document is read:
// the selection reader's text put into the temporary panel, and a person
// going back to the document, each change it.
TEST_F(ReadingTest, TheWindowTitleFollowsTheSelectedTabWhileADocumentIsRead) {
  Start();
  const int doc = Tabs().AddTab(u"story.txt", {}, true);
  Tabs().ActivateTab(doc);
  Tabs().GetTabPanel(doc)->InsertText(u"Ala ma kota. Kot ma psa.", 0, true);
  Settle();
  const auto title = [&] { return plat::U16ToUtf8(Dlg().Faces().Main().DocumentTitle()); };
  ASSERT_EQ(title(), "story.txt");
  EXPECT_EQ(Dlg().Reading().SpeakCurrentTab(), 0);
  ASSERT_TRUE(WaitHanded(1));
  ASSERT_TRUE(state_->StartNext());
  ASSERT_TRUE(PumpUntil([&] { return Dlg().Reading().IsSpeakingOwnRequest(); }));
  // Text added to the temporary panel while the document is read.
  EXPECT_EQ(Dlg().Jobs().AddTextToPanel(u"Tekst z innego programu.", 1), 0);
  const std::string temporary = plat::U16ToUtf8(LoadLanguageString(home::kStrTemporaryPanel));
  EXPECT_TRUE(PumpUntil([&] { return title() == temporary; })) << title();
  ASSERT_TRUE(Dlg().Reading().IsSpeakingOwnRequest()) << "the document is still read";
  Tabs().ActivateTab(doc);
  EXPECT_TRUE(PumpUntil([&] { return title() == "story.txt"; })) << title();
  EXPECT_NE(plat::U16ToUtf8(Dlg().Faces().Main().Caption()).find("story.txt"), std::string::npos);
}

// With every tab closed the main window's title and the compact window's are
// the program's name alone, without a blank after it; a tab in front brings
// its title back beside the name.
TEST_F(ReadingTest, WithEveryTabClosedTheWindowsAreTitledWithTheProgramsNameAlone) {
  Start();
  const int doc = Tabs().AddTab(u"story.txt", {}, true);
  Tabs().ActivateTab(doc);
  Settle();
  EXPECT_EQ(Dlg().Faces().Main().Caption(), u"Lectavo  story.txt");
  EXPECT_EQ(Dlg().Faces().Applet().WindowText(), u"Lectavo  [story.txt]");
  for (int left = Tabs().GetItemCount(); left > 0; --left)
    Dlg().WindowProc(plat::WM_COMMAND, kCmdCloseActiveTab, 0);
  Settle();
  ASSERT_EQ(Tabs().GetItemCount(), 0);
  EXPECT_EQ(Dlg().Faces().Main().Caption(), u"Lectavo");
  EXPECT_EQ(Dlg().Faces().Applet().WindowText(), u"Lectavo");
  const int again = Tabs().AddTab(u"notes.txt", {}, true);
  Tabs().ActivateTab(again);
  Settle();
  EXPECT_EQ(Dlg().Faces().Main().Caption(), u"Lectavo  notes.txt");
}

// A tab of nothing but blanks (the white space of any script, the no-break
// spaces, the invisible marks of no width) has no text to read, as an empty
// one has: the log says so, as the main job waits to hear, and nothing is
// handed to the voice, whether the tab, a selection or the caret is read.
// It used to be handed over, and the job took the silence for a reading.
TEST_F(ReadingTest, HostileATabOfBlanksAloneHasNoTextToReadAsAnEmptyOne) {
  Start();
  const struct {
    const char* what;
    std::u16string text;
  } cases[] = {
      {"empty", u""},
      {"blanks, tabs and line ends", u"  \t\r\r \v\f "},
      {"no-break spaces", u"\u00a0\u202f\u2007"},
      {"wide spaces and separators", u"\u2003\u3000\u1680\u2028\u2029\u0085\u205f\u200a"},
      {"invisible marks among blanks", u" \u200b\u200c\u200d\u2060\ufeff\u180e "},
  };
  LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CReadingPanelModel& panel = Panel(c.text);
    const std::string said = "reading: tab " + std::to_string(Tabs().GetCurSel()) + ": no text to read";
    EXPECT_EQ(Dlg().Reading().SpeakCurrentTab(), 0);
    EXPECT_EQ(log.Lines(said).size(), 1u);
    // Again, from the end and over a selection of all of it.
    panel.SetCaret(int(c.text.size()));
    Dlg().Reading().SpeakCurrentTab();
    panel.SetSelection(0, int(c.text.size()));
    Dlg().Reading().SpeakCurrentTab();
    Settle();
  }
  EXPECT_TRUE(Handed().empty());
  EXPECT_EQ(Dlg().Faces().Main().PlayState(), 3) << "no reading has started";
  // A tab with a word among its blanks is read.
  Panel(u"\u3000 Ala ma kota.\u00a0");
  EXPECT_EQ(Dlg().Reading().SpeakCurrentTab(), 0);
  ASSERT_TRUE(WaitHanded(1));
  ASSERT_EQ(Handed().size(), 1u);
  EXPECT_NE(Handed()[0].find("Ala ma kota."), std::string::npos) << Handed()[0];
}
