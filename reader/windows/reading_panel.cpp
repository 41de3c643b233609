/*
 * Keeps a reading tab's text, selection, reading mark, highlight and undo steps, and tells one
 * observer what changed. Text changes go through Replace, which edits text_ and fills lastChange_;
 * the calling method then updates the offsets that depend on the text and ends with Changed. User
 * edits enter by ApplyUserEdit, which records a step that Undo and Redo replay, while InsertText
 * and ClearText drop the steps. With redraw off, Changed gathers bits that SetRedraw later hands
 * over in one call.
 */
#include "reader/windows/reading_panel.h"

#include <algorithm>
#include <atomic>

#include "reader/core/line_ends.h"

namespace {

std::atomic<int> g_nextPanelId{1};

constexpr char16_t kLineEnd = u'\r';

// The apostrophe counts as punctuation, so WordAt on the first letter of "don't" gives "don".
bool IsWordChar(char16_t c) {
  if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') return false;
  static constexpr std::u16string_view kPunctuation = u".,;:!?\"'()[]{}<>«»„”“…";
  return kPunctuation.find(c) == std::u16string_view::npos;
}

}  // namespace

CReadingPanelModel::CReadingPanelModel() : id_(g_nextPanelId.fetch_add(1)) {}

int CReadingPanelModel::Clamp(int position) const { return std::clamp(position, 0, int(text_.size())); }

void CReadingPanelModel::Changed(unsigned what) {
  if (what & kChangedText) textChanged_ = true;
  if (!redraw_) {
    pending_ |= what;
    return;
  }
  if (observer_) observer_->OnPanelChanged(*this, what);
}

// Callers must pass a range inside text_ and call Changed afterwards. That order matters: pending_
// here holds only earlier changes, so the first insertion with redraw off is kept as a range and a
// second one sets `whole`.
void CReadingPanelModel::Replace(int position, int removed, std::u16string_view inserted) {
  text_.replace(size_t(position), size_t(removed), inserted);
  // A view that has not heard of an earlier change yet must take the whole text.
  const bool untold = (pending_ & kChangedText) != 0;
  lastChange_ = PanelTextChange{position, removed, std::u16string(inserted), untold};
}

std::u16string CReadingPanelModel::GetText(int start, int end) const {
  const int len = int(text_.size());
  if (start < 0) start = 0;
  if (end < 0 || end > len) end = len;
  if (start >= end) return {};
  return text_.substr(size_t(start), size_t(end - start));
}

int CReadingPanelModel::GetTextInto(char16_t* buffer, int size, int start, int end) const {
  const bool whole = start == -1;
  const std::u16string text = whole ? text_ : GetText(start, end);
  // A range 2..5 yields 4, counting the ending 0, but a whole text of 10 characters yields 10; a
  // caller who wants the 0 there adds one.
  const int length = whole ? int(text.size()) : int(text.size()) + 1;
  if (!buffer || size <= 0) return length;
  // Never past the caller's buffer: what fits, and the ending 0 when there is room.
  const size_t n = std::min(text.size(), size_t(size));
  std::copy_n(text.begin(), n, buffer);
  if (n < size_t(size)) buffer[n] = 0;
  return length;
}

int CReadingPanelModel::InsertText(std::u16string_view text, int position, bool replaceAll) {
  const std::u16string normal = NormalizeLineEnds(text);
  int from, to;
  if (replaceAll) {
    from = 0;
    to = int(text_.size());
  } else if (position == -1) {
    from = to = int(text_.size());
  } else if (position == -2) {
    from = std::min(selStart_, selEnd_);
    to = std::max(selStart_, selEnd_);
  } else {
    if (position < 0 || position > int(text_.size())) return -1;
    from = to = position;
  }
  Replace(from, to - from, normal);
  if (replaceAll) lastChange_.whole = true;
  // Steps recorded before refer to a text that is no more.
  steps_.clear();
  // stepIndex_ names the last applied step and CanUndo looks at it alone, so it must be reset
  // whenever steps_ is emptied.
  stepIndex_ = -1;
  // A new whole text starts with the caret at its top (as setting a
  // window's text does); an insertion leaves the caret after it.
  selStart_ = selEnd_ = replaceAll ? 0 : from + int(normal.size());
  // Marks and highlights after a replaced range lose their meaning.
  if (readPosition_ > int(text_.size())) readPosition_ = -1;
  if (highlightEnd_ > int(text_.size())) highlightStart_ = highlightEnd_ = -1;
  Changed(kChangedText | kChangedSelection);
  return 0;
}

void CReadingPanelModel::ClearText() {
  Replace(0, int(text_.size()), {});
  lastChange_.whole = true;
  steps_.clear();
  stepIndex_ = -1;
  selStart_ = selEnd_ = 0;
  readPosition_ = -1;
  highlightStart_ = highlightEnd_ = -1;
  Changed(kChangedText | kChangedSelection | kChangedHighlight | kChangedReadMark);
}

void CReadingPanelModel::ReplaceSelection(std::u16string_view text) {
  const int start = std::min(selStart_, selEnd_), end = std::max(selStart_, selEnd_);
  // ApplyUserEdit stores the inserted text as given, so line ends are made "\r" here first; the
  // line methods look for nothing else.
  const std::u16string normal = NormalizeLineEnds(text);
  const int caret = start + int(normal.size());
  ApplyUserEdit(EditKind::kTyping, start, end - start, normal, caret, caret);
}

bool CReadingPanelModel::ApplyUserEdit(EditKind kind, int position, int removed, std::u16string_view inserted,
                                       int c0, int c1, int drop) {
  if (readOnly_) return false;
  position = Clamp(position);
  removed = std::clamp(removed, 0, int(text_.size()) - position);
  Step step;
  step.position = position;
  // The removed text and the old selection must be taken before Replace, as Undo restores both
  // from the step.
  step.removed = text_.substr(size_t(position), size_t(removed));
  step.inserted = std::u16string(inserted);
  step.s0 = std::min(selStart_, selEnd_);
  step.s1 = std::max(selStart_, selEnd_);
  Replace(position, removed, inserted);
  // c0 and c1 are offsets in the new text, hence the clamp after Replace: typing at the end of 5
  // characters puts the caret at 6, which the old length would cut to 5.
  step.c0 = Clamp(std::min(c0, c1));
  step.c1 = Clamp(std::max(c0, c1));
  unsigned what = kChangedText | kChangedSelection | kChangedFlags;
  int delta = 0;
  if (readPosition_ != -1 &&
      MarkDeltaFor({kind, readPosition_, step.s0, step.s1, step.c0, step.c1, drop, overwrite_}, &delta)) {
    // A mark that would pass the start of the text stops there, and the step
    // keeps the move actually made, so undoing it brings the mark back to
    // where it was.
    const int moved = std::clamp(readPosition_ + delta, 0, int(text_.size()));
    // Replacing 0..5 with the mark at 2 gives a delta of -3; the mark stops at 0, the step keeps
    // -2 and Undo returns the mark to 2.
    step.markDelta = moved - readPosition_;
    readPosition_ = moved;
    if (step.markDelta != 0) what |= kChangedReadMark;
  }
  // A new edit discards undone steps: with five steps and two undone, stepIndex_ is 2 and three
  // stay.
  steps_.resize(size_t(stepIndex_ + 1));
  steps_.push_back(std::move(step));
  stepIndex_ = int(steps_.size()) - 1;
  selStart_ = steps_.back().c0;
  selEnd_ = steps_.back().c1;
  modified_ = true;
  Changed(what);
  return true;
}

bool CReadingPanelModel::Undo() {
  if (!CanUndo() || readOnly_) return false;
  // Only the index moves back; the step stays for Redo. The reference must not be used after
  // Changed, since an observer that edits may resize steps_.
  const Step& step = steps_[size_t(stepIndex_--)];
  Replace(step.position, int(step.inserted.size()), step.removed);
  unsigned what = kChangedText | kChangedSelection | kChangedFlags;
  // ClearReadPosition keeps the steps, so a mark of -1 can meet a step with a delta; it then stays
  // cleared.
  if (readPosition_ != -1 && step.markDelta != 0) {
    readPosition_ = std::clamp(readPosition_ - step.markDelta, 0, int(text_.size()));
    what |= kChangedReadMark;
  }
  selStart_ = step.s0;
  selEnd_ = step.s1;
  modified_ = true;
  Changed(what);
  return true;
}

bool CReadingPanelModel::Redo() {
  if (!CanRedo() || readOnly_) return false;
  const Step& step = steps_[size_t(++stepIndex_)];
  Replace(step.position, int(step.removed.size()), step.inserted);
  unsigned what = kChangedText | kChangedSelection | kChangedFlags;
  if (readPosition_ != -1 && step.markDelta != 0) {
    readPosition_ = std::clamp(readPosition_ + step.markDelta, 0, int(text_.size()));
    what |= kChangedReadMark;
  }
  selStart_ = step.c0;
  selEnd_ = step.c1;
  modified_ = true;
  Changed(what);
  return true;
}

void CReadingPanelModel::ResetUndo() {
  steps_.clear();
  stepIndex_ = -1;
}

void CReadingPanelModel::RequestClipboardAction(int action) {
  if (observer_) observer_->OnClipboardAction(*this, action);
}

void CReadingPanelModel::GetSelection(int* start, int* end) const {
  if (start) *start = std::min(selStart_, selEnd_);
  if (end) *end = std::max(selStart_, selEnd_);
}

// The order of the two ends is kept, with the caret at selEnd_, so readers take min and max. A
// start of -1 clamps to 0, which makes (-1, -1) select the whole text.
void CReadingPanelModel::SetSelection(int start, int end) {
  if (end < 0) end = int(text_.size());
  selStart_ = Clamp(start);
  selEnd_ = Clamp(end);
  Changed(kChangedSelection);
}

int CReadingPanelModel::GetLineCount() const {
  // A text ending in "\r" has an empty last line, and an empty text has one line.
  return 1 + int(std::count(text_.begin(), text_.end(), kLineEnd));
}

int CReadingPanelModel::LineFromChar(int position) const {
  position = Clamp(position);
  return int(std::count(text_.begin(), text_.begin() + position, kLineEnd));
}

int CReadingPanelModel::LineIndex(int line) const {
  if (line < 0) return -1;
  size_t at = 0;
  for (int i = 0; i < line; ++i) {
    const size_t e = text_.find(kLineEnd, at);
    if (e == std::u16string::npos) return -1;
    at = e + 1;
  }
  return int(at);
}

int CReadingPanelModel::LineLength(int position) const {
  if (position < 0) position = std::min(selStart_, selEnd_);
  const int start = LineIndex(LineFromChar(position));
  const size_t e = text_.find(kLineEnd, size_t(start));
  return int((e == std::u16string::npos ? text_.size() : e) - size_t(start));
}

std::u16string CReadingPanelModel::GetLine(int line) const {
  const int start = LineIndex(line);
  if (start < 0) return {};
  const size_t e = text_.find(kLineEnd, size_t(start));
  return text_.substr(size_t(start), (e == std::u16string::npos ? text_.size() : e) - size_t(start));
}

int CReadingPanelModel::SetReadPosition(int position) {
  if (position < 0 || position > int(text_.size())) return -1;
  // Recorded deltas belong to the old mark; undoing them would shift the new one to unrelated
  // places.
  ResetUndo();
  readPosition_ = position;
  Changed(kChangedReadMark);
  return position;
}

void CReadingPanelModel::ClearReadPosition() {
  readPosition_ = -1;
  Changed(kChangedReadMark);
}

int CReadingPanelModel::HighlightRangeKeepScroll(int start, int end, bool noRedraw, bool follow) {
  start = Clamp(start);
  end = Clamp(end);
  if (start == end) return -1;
  highlightStart_ = start;
  highlightEnd_ = end;
  // The caret follows the reading to the end of the word being read: a
  // reading that stops resumes after it, and the temporary panel reads on
  // from there when text follows.
  selStart_ = selEnd_ = highlightEnd_;
  follow_ = follow;
  // "No redraw" only spares the old control a repaint per word; a view of
  // the model repaints the highlight anyway.
  (void)noRedraw;
  Changed(kChangedHighlight | kChangedSelection);
  return 0;
}

int CReadingPanelModel::HighlightWordAt(int position, bool tracking) {
  if (position < 0 || position > int(text_.size())) return -1;
  const int line = LineFromChar(position);
  const std::u16string lineText = GetLine(line);
  if (lineText.empty()) return -1;
  const int end = WordEndInLine(lineText, LineIndex(line), position);
  return HighlightRangeKeepScroll(position, end, true, tracking);
}

void CReadingPanelModel::ClearHighlight(bool noRedraw) {
  highlightStart_ = highlightEnd_ = -1;
  (void)noRedraw;
  Changed(kChangedHighlight);
}

void CReadingPanelModel::ClearAllHighlight(bool noRedraw) { ClearHighlight(noRedraw); }

void CReadingPanelModel::SetModified(bool modified) {
  if (modified_ == modified) return;
  modified_ = modified;
  Changed(kChangedFlags);
}

void CReadingPanelModel::SetReadTrack(bool on) {
  readTrack_ = on;
  Changed(kChangedFlags);
}

void CReadingPanelModel::SetTemporaryPanel(bool on) {
  temporary_ = on;
  Changed(kChangedFlags);
}

int CReadingPanelModel::SetReadOnly(bool on) {
  if (locked_) return 0;
  readOnly_ = on;
  Changed(kChangedFlags);
  return 1;
}

void CReadingPanelModel::LockReadOnly() {
  // Nothing clears locked_, so SetReadOnly answers 0 from here on. Read-only stops ApplyUserEdit,
  // Undo and Redo; InsertText and ClearText still change the text.
  readOnly_ = locked_ = true;
  Changed(kChangedFlags);
}

void CReadingPanelModel::SetRedraw(bool on) {
  redraw_ = on;
  if (on && pending_) {
    const unsigned what = pending_;
    // Cleared before the call, so edits made by the observer start with nothing pending. An
    // InsertText (3) and a highlight (6) arrive together as 7.
    pending_ = 0;
    if (observer_) observer_->OnPanelChanged(*this, what);
  }
}

bool CReadingPanelModel::TakeTextChange() {
  const bool changed = textChanged_;
  textChanged_ = false;
  return changed;
}

void CReadingPanelModel::SetEmbeddedPage(std::u16string tipText) {
  embeddedPage_ = true;
  tip_ = std::move(tipText);
  Changed(kChangedAll);
}

std::u16string CReadingPanelModel::WordAt(int position) const {
  position = Clamp(position);
  // Growing both ways also finds a word from the offset right after it: in "one two", 3 gives
  // "one".
  int start = position, end = position;
  while (start > 0 && IsWordChar(text_[size_t(start - 1)])) --start;
  while (end < int(text_.size()) && IsWordChar(text_[size_t(end)])) ++end;
  return text_.substr(size_t(start), size_t(end - start));
}

std::u16string CReadingPanelModel::CurrentWord() const {
  return currentWord_.empty() ? WordAt(std::min(selStart_, selEnd_)) : currentWord_;
}
