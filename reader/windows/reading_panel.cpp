#include "reader/windows/reading_panel.h"

#include <algorithm>
#include <atomic>

#include "reader/core/line_ends.h"

namespace {

std::atomic<int> g_nextPanelId{1};

constexpr char16_t kLineEnd = u'\r';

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

std::u16string CReadingPanelModel::GetText(int start, int end) const {
  const int len = int(text_.size());
  if (start < 0) start = 0;
  if (end < 0 || end > len) end = len;
  if (start >= end) return {};
  return text_.substr(size_t(start), size_t(end - start));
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
  text_.replace(size_t(from), size_t(to - from), normal);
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
  text_.clear();
  selStart_ = selEnd_ = 0;
  readPosition_ = -1;
  highlightStart_ = highlightEnd_ = -1;
  Changed(kChangedText | kChangedSelection | kChangedHighlight | kChangedReadMark);
}

void CReadingPanelModel::ReplaceSelection(std::u16string_view text) {
  if (readOnly_) return;
  InsertText(text, -2, false);
  SetModified(true);
}

void CReadingPanelModel::GetSelection(int* start, int* end) const {
  if (start) *start = std::min(selStart_, selEnd_);
  if (end) *end = std::max(selStart_, selEnd_);
}

void CReadingPanelModel::SetSelection(int start, int end) {
  if (end < 0) end = int(text_.size());
  selStart_ = Clamp(start);
  selEnd_ = Clamp(end);
  Changed(kChangedSelection);
}

int CReadingPanelModel::GetLineCount() const {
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
  readPosition_ = position;
  Changed(kChangedReadMark);
  return position;
}

void CReadingPanelModel::ClearReadPosition() {
  readPosition_ = -1;
  Changed(kChangedReadMark);
}

void CReadingPanelModel::HighlightRangeKeepScroll(int start, int end, bool noRedraw, bool follow) {
  highlightStart_ = Clamp(start);
  highlightEnd_ = Clamp(end);
  // The caret follows the reading to the end of the word being read: a
  // reading that stops resumes after it, and the temporary panel reads on
  // from there when text follows.
  selStart_ = selEnd_ = highlightEnd_;
  follow_ = follow;
  // "No redraw" only spares the old control a repaint per word; a view of
  // the model repaints the highlight anyway.
  (void)noRedraw;
  Changed(kChangedHighlight | kChangedSelection);
}

void CReadingPanelModel::HighlightWordAt(int position, bool tracking) {
  position = Clamp(position);
  int end = position;
  while (end < int(text_.size()) && text_[size_t(end)] != u' ' && text_[size_t(end)] != kLineEnd) ++end;
  highlightStart_ = position;
  highlightEnd_ = end;
  follow_ = tracking;
  selStart_ = selEnd_ = position;
  Changed(kChangedHighlight | kChangedSelection);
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
  readOnly_ = locked_ = true;
  Changed(kChangedFlags);
}

void CReadingPanelModel::SetRedraw(bool on) {
  redraw_ = on;
  if (on && pending_) {
    const unsigned what = pending_;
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
  int start = position, end = position;
  while (start > 0 && IsWordChar(text_[size_t(start - 1)])) --start;
  while (end < int(text_.size()) && IsWordChar(text_[size_t(end)])) ++end;
  return text_.substr(size_t(start), size_t(end - start));
}

std::u16string CReadingPanelModel::CurrentWord() const {
  return currentWord_.empty() ? WordAt(std::min(selStart_, selEnd_)) : currentWord_;
}
