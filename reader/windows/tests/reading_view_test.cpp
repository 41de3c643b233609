// The reading view's rules without a window: where the highlighted word
// ends, how the reading mark moves with the user's edits, undo and redo,
// and what the panel's text and highlight operations refuse.
#include <gtest/gtest.h>

#include <array>

#include "reader/windows/reading_edits.h"
#include "reader/windows/reading_panel.h"

namespace {

using K = EditKind;

}  // namespace

TEST(MarkSteps, EveryKindMovesTheMarkByItsRow) {
  struct Row {
    K kind;
    int m, s0, s1, c0, c1, drop;
    bool overwrite;
    int delta;
  } rows[] = {
      // typing and unknown changes
      {K::kTyping, 10, 3, 3, 5, 5, -1, false, 2},      // two letters before the mark
      {K::kTyping, 10, 3, 6, 4, 4, -1, false, -2},     // a selection of 3 replaced by one letter
      {K::kTyping, 10, 12, 12, 13, 13, -1, false, 0},  // after the mark
      {K::kTyping, 10, 8, 12, 9, 9, -1, false, -3},    // the mark inside the replaced range: one before it
      {K::kTyping, 10, 3, 3, 5, 5, -1, true, 0},       // overwrite mode never moves it
      {K::kUnknown, 10, 3, 3, 5, 5, -1, false, 2},
      // pasting
      {K::kPaste, 10, 0, 0, 7, 7, -1, false, 7},
      {K::kPaste, 10, 10, 14, 12, 12, -1, false, -1},
      // deleting
      {K::kDelete, 10, 2, 5, 2, 2, -1, false, -3},
      {K::kDelete, 10, 9, 9, 9, 9, -1, false, -1},  // one character, no selection
      {K::kDelete, 10, 11, 11, 11, 11, -1, false, 0},
      {K::kDelete, 10, 8, 12, 8, 8, -1, false, -3},
      // cutting
      {K::kCut, 10, 2, 6, 2, 2, -1, false, -4},
      {K::kCut, 10, 10, 14, 10, 10, -1, false, 0},  // the cut starts at the mark
      {K::kCut, 10, 8, 14, 8, 8, -1, false, -3},
      {K::kCut, 10, 11, 14, 11, 11, -1, false, 0},
      // drag and drop with an empty selection afterwards
      {K::kDragDrop, 10, 4, 4, 7, 7, 4, false, 3},
      {K::kDragDrop, 10, 2, 5, 6, 6, 6, false, -3},
      {K::kDragDrop, 10, 8, 12, 3, 3, 3, false, -3},
      {K::kDragDrop, 10, 4, 4, 14, 14, 12, false, 0},
      // drag and drop selecting the dropped text
      {K::kDragDrop, 10, 12, 15, 3, 6, -1, false, 3},
      {K::kDragDrop, 10, 12, 15, 13, 16, -1, false, 0},
      {K::kDragDrop, 10, 8, 12, 2, 6, -1, false, 1},
      {K::kDragDrop, 10, 8, 12, 13, 17, -1, false, -3},
      {K::kDragDrop, 10, 2, 5, 11, 14, -1, false, -3},
      {K::kDragDrop, 10, 2, 5, 3, 6, -1, false, 0},
  };
  for (const Row& r : rows) {
    int delta = 99;
    ASSERT_TRUE(MarkDeltaFor({r.kind, r.m, r.s0, r.s1, r.c0, r.c1, r.drop, r.overwrite}, &delta));
    EXPECT_EQ(delta, r.delta) << "kind " << int(r.kind) << " s " << r.s0 << ".." << r.s1 << " c " << r.c0
                              << ".." << r.c1;
  }
  int delta = 0;
  EXPECT_FALSE(MarkDeltaFor({K::kOther, 10, 0, 0, 0, 0, -1, false}, &delta)) << "other kinds record no step";
}

TEST(MarkSteps, TheWordEndsAtItsBlankOrAtThePunctuationRightBeforeIt) {
  const struct {
    std::u16string_view line;
    int position, end;
  } cases[] = {
      {u"Ala, ma kota", 0, 3},                         // without the comma
      {u"Ala ma kota.", 7, 12},                        // the last word takes its full stop
      {u"Ala ma kota", 4, 6},   {u"e.g. that", 0, 4},  // the full stop before the blank ends the word
      {u"a.b c", 0, 3},                                // a full stop inside the word does not
      {u"end?! next", 0, 5},                           // only the mark right before the blank
  };
  for (const auto& c : cases)
    EXPECT_EQ(WordEndInLine(c.line, 0, c.position), c.end) << std::string(c.line.begin(), c.line.end());
  EXPECT_EQ(WordEndInLine(u"two words", 100, 104), 109) << "offsets of a later line";
}

TEST(ReadingPanel, HighlightsTheWordAtAPositionAndRefusesEmptyOnes) {
  CReadingPanelModel panel;
  panel.InsertText(u"Ala, ma kota.\r\rDrugi akapit", 0, true);
  EXPECT_EQ(panel.HighlightWordAt(0, false), 0);
  EXPECT_EQ(panel.HighlightStart(), 0);
  EXPECT_EQ(panel.HighlightEnd(), 3);
  EXPECT_EQ(panel.HighlightWordAt(8, true), 0);
  EXPECT_EQ(panel.HighlightEnd(), 13);
  EXPECT_TRUE(panel.FollowsReading());
  // An empty line and a place past the text leave the old highlight.
  EXPECT_EQ(panel.HighlightWordAt(14, false), -1);
  EXPECT_EQ(panel.HighlightWordAt(200, false), -1);
  EXPECT_EQ(panel.HighlightRangeKeepScroll(5, 5, true, false), -1);
  EXPECT_EQ(panel.HighlightStart(), 8);
  EXPECT_EQ(panel.HighlightEnd(), 13);
  EXPECT_TRUE(panel.Redraw());
}

TEST(ReadingPanel, TheMarkFollowsEditsUndoAndRedo) {
  CReadingPanelModel panel;
  panel.InsertText(u"one two three four", 0, true);
  ASSERT_EQ(panel.SetReadPosition(8), 8);  // "three"
  // Typing two letters in front of the mark moves it by two.
  panel.SetCaret(0);
  panel.ApplyUserEdit(K::kTyping, 0, 0, u"xy", 2, 2);
  EXPECT_EQ(panel.GetReadPosition(), 10);
  // Deleting a selection that holds the mark puts it one before the selection.
  panel.SetSelection(6, 16);
  panel.ApplyUserEdit(K::kDelete, 6, 10, u"", 6, 6);
  EXPECT_EQ(panel.GetText(-1, -1), u"xyone four");
  EXPECT_EQ(panel.GetReadPosition(), 5);
  // Undo brings text and mark back step by step, redo forward again.
  ASSERT_TRUE(panel.Undo());
  EXPECT_EQ(panel.GetText(-1, -1), u"xyone two three four");
  EXPECT_EQ(panel.GetReadPosition(), 10);
  ASSERT_TRUE(panel.Undo());
  EXPECT_EQ(panel.GetText(-1, -1), u"one two three four");
  EXPECT_EQ(panel.GetReadPosition(), 8);
  EXPECT_FALSE(panel.Undo());
  ASSERT_TRUE(panel.Redo());
  EXPECT_EQ(panel.GetReadPosition(), 10);
  // A new edit after an undo drops the steps that could be redone.
  panel.SetCaret(20);
  panel.ApplyUserEdit(K::kTyping, 20, 0, u"!", 21, 21);
  EXPECT_FALSE(panel.CanRedo());
  EXPECT_EQ(panel.GetReadPosition(), 10);
  // In overwrite mode typing never moves the mark.
  panel.SetOverwrite(true);
  panel.SetCaret(0);
  panel.ApplyUserEdit(K::kTyping, 0, 1, u"X", 1, 1);
  EXPECT_EQ(panel.GetReadPosition(), 10);
  EXPECT_TRUE(panel.IsModified());
}

TEST(ReadingPanel, AMarkStoppedAtTheStartComesBackWhereItWasOnUndo) {
  CReadingPanelModel panel;
  panel.InsertText(u"abcdef", 0, true);
  panel.SetReadPosition(0);
  // Deleting a range that holds the mark at 0 asks for 0 - 0 - 1: the mark
  // stops at 0, and the step keeps the move actually made.
  panel.SetSelection(0, 3);
  panel.ApplyUserEdit(K::kDelete, 0, 3, u"", 0, 0);
  EXPECT_EQ(panel.GetReadPosition(), 0);
  ASSERT_TRUE(panel.Undo());
  EXPECT_EQ(panel.GetReadPosition(), 0);
  ASSERT_TRUE(panel.Redo());
  EXPECT_EQ(panel.GetReadPosition(), 0);
}

TEST(ReadingPanel, AMarkAboveTheStartClampedAtItComesBackWhereItWasOnUndo) {
  // Each edit asks for the mark one before a range starting at 0: it stops
  // at 0, and the step keeps the move actually made (not the one asked for).
  struct Row {
    const char* what;
    K kind;
    int mark, s0, s1;
    std::u16string_view inserted;
    std::u16string_view after;
  };
  const Row rows[] = {
      {"deleting 0..5 over a mark at 2", K::kDelete, 2, 0, 5, u"", u"fghij"},
      {"cutting 0..3 over a mark at 1", K::kCut, 1, 0, 3, u"", u"defghij"},
      {"typing over 0..4 with the mark at 3", K::kTyping, 3, 0, 4, u"x", u"xefghij"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CReadingPanelModel panel;
    panel.InsertText(u"abcdefghij", 0, true);
    ASSERT_EQ(panel.SetReadPosition(row.mark), row.mark);
    panel.SetSelection(row.s0, row.s1);
    const int caret = row.s0 + int(row.inserted.size());
    ASSERT_TRUE(panel.ApplyUserEdit(row.kind, row.s0, row.s1 - row.s0, row.inserted, caret, caret));
    EXPECT_EQ(panel.GetText(-1, -1), row.after);
    EXPECT_EQ(panel.GetReadPosition(), 0);
    ASSERT_TRUE(panel.Undo());
    EXPECT_EQ(panel.GetText(-1, -1), u"abcdefghij");
    EXPECT_EQ(panel.GetReadPosition(), row.mark) << "back where it was";
    ASSERT_TRUE(panel.Redo());
    EXPECT_EQ(panel.GetReadPosition(), 0);
    ASSERT_TRUE(panel.Undo());
    EXPECT_EQ(panel.GetReadPosition(), row.mark);
  }
}

TEST(ReadingPanel, ReadOnlyAndLockedTextsTakeNoEdits) {
  CReadingPanelModel panel;
  panel.InsertText(u"text", 0, true);
  panel.SetReadOnly(true);
  EXPECT_FALSE(panel.ApplyUserEdit(K::kTyping, 0, 0, u"x", 1, 1));
  panel.LockReadOnly();
  EXPECT_EQ(panel.SetReadOnly(false), 0);
  EXPECT_TRUE(panel.IsReadOnly());
  EXPECT_EQ(panel.GetText(-1, -1), u"text");
  EXPECT_EQ(panel.SetReadPosition(5), -1);
  EXPECT_EQ(panel.SetReadPosition(-1), -1);
  EXPECT_EQ(panel.SetReadPosition(4), 4);
}

TEST(ReadingPanel, TextCopiesNeverWritePastTheirBuffer) {
  CReadingPanelModel panel;
  panel.InsertText(u"abcdefgh", 0, true);
  std::array<char16_t, 8> buffer;
  buffer.fill(u'#');
  // Whole text into 5 characters: 5 copied, nothing after them touched.
  EXPECT_EQ(panel.GetTextInto(buffer.data(), 5, -1, -1), 8);
  EXPECT_EQ(std::u16string(buffer.data(), 8), u"abcde###");
  buffer.fill(u'#');
  EXPECT_EQ(panel.GetTextInto(buffer.data(), 4, 2, 4), 3) << "a range answers its length plus one";
  EXPECT_EQ(std::u16string(buffer.data(), 8), std::u16string(u"cd") + u'\0' + u"#####");
  EXPECT_EQ(panel.GetTextInto(nullptr, 0, -1, -1), 8);
}

TEST(ReadingPanel, LineEndsAreOneCharacterAndTheViewHearsWhatChanged) {
  struct Recorder : IReadingPanelObserver {
    void OnPanelChanged(CReadingPanelModel& p, unsigned what) override {
      if (what & CReadingPanelModel::kChangedText) changes.push_back(p.LastChange());
    }
    std::vector<PanelTextChange> changes;
  } view;
  CReadingPanelModel panel;
  panel.SetObserver(&view);
  panel.InsertText(u"one\r\ntwo\nthree", 0, true);
  EXPECT_EQ(panel.GetText(-1, -1), u"one\rtwo\rthree");
  EXPECT_EQ(panel.GetLineCount(), 3);
  EXPECT_EQ(panel.LineIndex(2), 8);
  ASSERT_EQ(view.changes.size(), 1u);
  EXPECT_TRUE(view.changes[0].whole);
  panel.InsertText(u"X", 4, false);
  ASSERT_EQ(view.changes.size(), 2u);
  EXPECT_FALSE(view.changes[1].whole);
  EXPECT_EQ(view.changes[1].position, 4);
  EXPECT_EQ(view.changes[1].inserted, u"X");
  // Two changes while redraw is off reach the view as one whole text.
  panel.SetRedraw(false);
  panel.InsertText(u"a", 0, false);
  panel.InsertText(u"b", 0, false);
  panel.SetRedraw(true);
  ASSERT_EQ(view.changes.size(), 3u);
  EXPECT_TRUE(view.changes[2].whole);
}
