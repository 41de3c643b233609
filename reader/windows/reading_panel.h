// A reading tab's panel and its text view as the reader's logic works with
// them: the text (one "\r" per line end), the selection, the reading mark,
// the highlighted word, the user's edits with their undo and redo (the
// reading mark moves with them), and the panel's flags (modified,
// read-track, temporary panel, read-only). This model is the whole state;
// the window that shows it observes it, draws it and hands the user's edits
// back, so the logic runs and is tested without a display. Positions are
// UTF-16 offsets.
#pragma once

#include <string>
#include <vector>

#include "reader/windows/reading_edits.h"

class CReadingPanelModel;

// What a view of the panel hears; `what` is a set of the kChanged* bits.
class IReadingPanelObserver {
 public:
  virtual ~IReadingPanelObserver() = default;
  virtual void OnPanelChanged(CReadingPanelModel& panel, unsigned what) = 0;
  // Clipboard work the logic asks of the view (cut, copy, paste as plain
  // text); without a view nothing happens.
  virtual void OnClipboardAction(CReadingPanelModel&, int /*action*/) {}
};

// The last change of the text: [position, position + removed) became
// `inserted`; `whole` when the view must take the whole text again (a new
// text, or several changes told at once).
struct PanelTextChange {
  int position = 0;
  int removed = 0;
  std::u16string inserted;
  bool whole = true;
};

class CReadingPanelModel {
 public:
  static constexpr unsigned kChangedText = 1;
  static constexpr unsigned kChangedSelection = 2;
  static constexpr unsigned kChangedHighlight = 4;
  static constexpr unsigned kChangedReadMark = 8;
  static constexpr unsigned kChangedFlags = 16;
  static constexpr unsigned kChangedAll = 31;

  // Clipboard actions of OnClipboardAction.
  static constexpr int kActionCut = 1;
  static constexpr int kActionCopy = 2;
  static constexpr int kActionPaste = 3;

  CReadingPanelModel();
  CReadingPanelModel(const CReadingPanelModel&) = delete;
  CReadingPanelModel& operator=(const CReadingPanelModel&) = delete;

  // Never reused while the process runs: a loader that holds a panel's id
  // finds out reliably whether its tab still shows that panel.
  int Id() const { return id_; }

  // ---- Text ----
  const std::u16string& Text() const { return text_; }
  int GetTextLength() const { return int(text_.size()); }
  // [start, end); end -1 = to the end; start -1 with end -1 = the whole text.
  std::u16string GetText(int start, int end) const;
  // Copies [start, end) (-1, -1 the whole text) into `buffer` of `size`
  // characters, never past it, ending it with a 0 when there is room; the
  // length of the whole text, or of the range plus one; with a null buffer
  // only that length.
  int GetTextInto(char16_t* buffer, int size, int start, int end) const;
  // Inserts at `position` (-1 the end, -2 replacing the selection), or with
  // replaceAll replaces the whole text. Line ends become "\r". No undo step.
  // 0, or -1 for a position outside the text. The caret ends after the
  // inserted text, or at the top of a replaced whole text.
  int InsertText(std::u16string_view text, int position, bool replaceAll);
  void ClearText();
  // A user's typing over the selection (an undoable edit).
  void ReplaceSelection(std::u16string_view text);
  const PanelTextChange& LastChange() const { return lastChange_; }

  // ---- The user's edits ----
  // An edit the user made in the view: [position, position + removed)
  // became `inserted`, the selection afterwards is c0..c1 and `drop` the
  // drop position of a drag-and-drop (-1 otherwise). The selection before
  // the change is the model's. Records an undo step, moves the reading mark
  // and marks the text modified. Nothing while the text is read-only.
  bool ApplyUserEdit(EditKind kind, int position, int removed, std::u16string_view inserted, int c0, int c1,
                     int drop = -1);
  bool CanUndo() const { return stepIndex_ >= 0; }
  bool CanRedo() const { return stepIndex_ + 1 < int(steps_.size()); }
  // Undo and redo move the reading mark back and forth with the text.
  bool Undo();
  bool Redo();
  // Forgets every step.
  void ResetUndo();
  void SetOverwrite(bool on) { overwrite_ = on; }
  bool Overwrite() const { return overwrite_; }
  // Cut, copy and paste as plain text, done by the view that has the clipboard.
  void RequestClipboardAction(int action);

  // ---- Selection and caret ----
  void GetSelection(int* start, int* end) const;
  // Clamped to the text; end -1 = to the end.
  void SetSelection(int start, int end);
  void SetCaret(int position) { SetSelection(position, position); }
  int Caret() const { return selEnd_; }
  void SetCaretHidden(bool hidden) { caretHidden_ = hidden; }
  bool CaretHidden() const { return caretHidden_; }

  // ---- Lines (paragraphs ended by "\r") ----
  int GetLineCount() const;
  int LineFromChar(int position) const;
  int LineIndex(int line) const;  // offset of the line's first character, -1 beyond the last line
  // Length of the line holding `position`; -1: the caret's line.
  int LineLength(int position) const;
  std::u16string GetLine(int line) const;

  // ---- Reading mark ----
  int GetReadPosition() const { return readPosition_; }
  // -1 (unchanged) when outside 0 .. text length; forgets the undo steps.
  int SetReadPosition(int position);
  void ClearReadPosition();

  // ---- Highlight of the word being read ----
  // Highlights [start, end) and puts the caret at its end, so the caret
  // follows the reading; `follow` scrolls the view to it. -1 (the old
  // highlight stays) when start equals end.
  int HighlightRangeKeepScroll(int start, int end, bool noRedraw, bool follow);
  // Highlights the word that starts at position and puts the caret there;
  // -1 past the text, on an empty line or for an empty word.
  int HighlightWordAt(int position, bool tracking);
  void ClearHighlight(bool noRedraw);
  void ClearAllHighlight(bool noRedraw);
  int HighlightStart() const { return highlightStart_; }
  int HighlightEnd() const { return highlightEnd_; }
  bool FollowsReading() const { return follow_; }

  // ---- Flags ----
  bool IsModified() const { return modified_; }
  void SetModified(bool modified);
  bool ReadTrack() const { return readTrack_; }
  void SetReadTrack(bool on);
  bool IsTemporaryPanel() const { return temporary_; }
  void SetTemporaryPanel(bool on);
  // 0 when the view is locked read-only for good; else 1.
  int SetReadOnly(bool on);
  void LockReadOnly();
  bool IsReadOnly() const { return readOnly_; }
  bool IsReadOnlyLocked() const { return locked_; }
  void SetRedraw(bool on);
  bool Redraw() const { return redraw_; }

  // A text change since the last call (read and cleared).
  bool TakeTextChange();

  // ---- The start page shown in a panel instead of text ----
  bool HasEmbeddedPage() const { return embeddedPage_; }
  void SetEmbeddedPage(std::u16string tipText);
  // The tip the page shows now (read aloud by the reader's play command).
  void SetEmbeddedTip(std::u16string tipText) { tip_ = std::move(tipText); }
  const std::u16string& EmbeddedTip() const { return tip_; }

  // ---- The word the word-list commands work on ----
  // The word the user pointed at last, else the word at the caret.
  std::u16string CurrentWord() const;
  void SetCurrentWord(std::u16string word) { currentWord_ = std::move(word); }
  // The word around `position` (letters, digits and anything but blanks and punctuation).
  std::u16string WordAt(int position) const;

  void SetObserver(IReadingPanelObserver* observer) { observer_ = observer; }
  IReadingPanelObserver* Observer() const { return observer_; }

 private:
  // One undoable change: `removed` at `position` became `inserted`; the
  // selections around it and how far the reading mark moved.
  struct Step {
    int position = 0;
    std::u16string removed, inserted;
    int s0 = 0, s1 = 0, c0 = 0, c1 = 0;
    int markDelta = 0;
  };

  void Changed(unsigned what);
  int Clamp(int position) const;
  // Replaces a range and remembers it as the last change.
  void Replace(int position, int removed, std::u16string_view inserted);

  const int id_;
  std::u16string text_;
  PanelTextChange lastChange_;
  int selStart_ = 0, selEnd_ = 0;
  bool caretHidden_ = false;
  int readPosition_ = -1;
  int highlightStart_ = -1, highlightEnd_ = -1;
  bool follow_ = false;
  bool modified_ = false;
  bool readTrack_ = false;
  bool temporary_ = false;
  bool readOnly_ = false;
  bool locked_ = false;
  bool redraw_ = true;
  bool textChanged_ = false;
  bool overwrite_ = false;
  bool embeddedPage_ = false;
  std::vector<Step> steps_;
  int stepIndex_ = -1;
  std::u16string tip_;
  std::u16string currentWord_;
  unsigned pending_ = 0;  // changes not told while redraw is off
  int pendingTextChanges_ = 0;
  IReadingPanelObserver* observer_ = nullptr;
};
