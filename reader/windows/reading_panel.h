// A reading tab's panel and its text view as the reader's logic works with
// them: the text (one "\r" per line end), the selection, the reading mark,
// the highlighted word, and the panel's flags (modified, read-track,
// temporary panel, read-only). This model is the whole state; the window that
// shows it observes it and draws, so the logic runs and is tested without a
// display. Positions are UTF-16 offsets.
#pragma once

#include <string>

class CReadingPanelModel;

// What a view of the panel hears; `what` is a set of the kChanged* bits.
class IReadingPanelObserver {
 public:
  virtual ~IReadingPanelObserver() = default;
  virtual void OnPanelChanged(CReadingPanelModel& panel, unsigned what) = 0;
};

class CReadingPanelModel {
 public:
  static constexpr unsigned kChangedText = 1;
  static constexpr unsigned kChangedSelection = 2;
  static constexpr unsigned kChangedHighlight = 4;
  static constexpr unsigned kChangedReadMark = 8;
  static constexpr unsigned kChangedFlags = 16;
  static constexpr unsigned kChangedAll = 31;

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
  // Inserts at `position` (-1 the end, -2 replacing the selection), or with
  // replaceAll replaces the whole text. Line ends become "\r". 0, or -1 for a
  // position outside the text. The caret ends after the inserted text, or at
  // the top of a replaced whole text.
  int InsertText(std::u16string_view text, int position, bool replaceAll);
  void ClearText();
  // A user's edit of the selection: as InsertText(-2), and marks the panel modified.
  void ReplaceSelection(std::u16string_view text);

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
  // -1 (unchanged) when outside 0 .. text length.
  int SetReadPosition(int position);
  void ClearReadPosition();

  // ---- Highlight of the word being read ----
  // Highlights the range and puts the caret at its end, so the caret
  // follows the reading; `follow` scrolls the view to it.
  void HighlightRangeKeepScroll(int start, int end, bool noRedraw, bool follow);
  // Highlights the word at position (to the next blank) and puts the caret there.
  void HighlightWordAt(int position, bool tracking);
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
  const std::u16string& EmbeddedTip() const { return tip_; }

  // ---- The word the word-list commands work on ----
  // The word the user pointed at last, else the word at the caret.
  std::u16string CurrentWord() const;
  void SetCurrentWord(std::u16string word) { currentWord_ = std::move(word); }
  // The word around `position` (letters, digits and anything but blanks and punctuation).
  std::u16string WordAt(int position) const;

  void SetObserver(IReadingPanelObserver* observer) { observer_ = observer; }

 private:
  void Changed(unsigned what);
  int Clamp(int position) const;

  const int id_;
  std::u16string text_;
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
  bool embeddedPage_ = false;
  std::u16string tip_;
  std::u16string currentWord_;
  unsigned pending_ = 0;  // changes not told while redraw is off
  IReadingPanelObserver* observer_ = nullptr;
};
