/*
 * Works out how far the reading mark shifts when the text around it changes, and where the word
 * being read ends. CReadingPanelModel::ApplyUserEdit passes its edits to MarkDeltaFor and clamps
 * the raw result to the text; HighlightWordAt asks WordEndInLine. Results depend on the arguments
 * alone, with no state kept between calls.
 */
#include "reader/windows/reading_edits.h"

namespace {

// The characters that may end a word right before the blank after it.
constexpr std::u16string_view kWordEnders = u"\n\r\t\v.,!;?";

// Typing (and unknown changes), pasting and deleting share their first rows.
bool ReplacedRange(const MarkStepInput& in, int* d) {
  const int m = in.mark;
  if (in.s0 > m) {
    *d = 0;
    return true;
  }
  // A mark inside the replaced range goes to the character before it: s0 4, s1 10 and mark 6 give
  // -3, so the mark lands on 3.
  if (in.s0 <= m && m < in.s1) {
    *d = in.s0 - m - 1;
    return true;
  }
  return false;
}

int DragDrop(const MarkStepInput& in) {
  const int m = in.mark, s0 = in.s0, s1 = in.s1, c0 = in.c0, c1 = in.c1, D = in.drop;
  if (D != -1 && c0 == c1) {
    if (s0 == s1 && D <= m) return c0 - D;
    if (s0 != s1 && s0 < m && s1 <= m) return s0 - s1;
    if (s0 != s1 && s0 <= m && m < s1) return s0 - m - 1;
    return 0;
  }
  if (s0 > m && c0 <= m) return c1 - c0;
  if (s0 > m && c0 > m) return 0;
  // A mark inside the dragged text goes to the character before that text; when the text is
  // dropped earlier, that character moves from s0 - 1 to s1 - 1.
  if (s0 <= m && m < s1 && c0 < s0) return s1 - m - 1;
  if (s0 <= m && m < s1 && c0 > s0) return s0 - m - 1;
  if (s0 < m && s1 <= m && (c0 >= m || c1 >= m)) return c0 - c1;
  return 0;
}

}  // namespace

bool MarkDeltaFor(const MarkStepInput& in, int* delta) {
  int d = 0;
  const int m = in.mark;
  switch (in.kind) {
    case EditKind::kUnknown:
    case EditKind::kTyping:
      if (in.overwrite)
        d = 0;
      else if (!ReplacedRange(in, &d))
        d = in.c0 - in.s1;
      break;
    case EditKind::kPaste:
      // With the caret right after the pasted text, c0 - s1 is the net growth: 2..5 replaced by
      // one character gives 3 - 5 = -2.
      if (!ReplacedRange(in, &d)) d = in.c0 - in.s1;
      break;
    case EditKind::kDelete:
      if (!ReplacedRange(in, &d)) d = in.s0 != in.s1 ? in.s0 - in.s1 : -1;
      break;
    case EditKind::kCut:
      if (in.s0 > m)
        d = 0;
      else if (in.s1 <= m)
        d = in.s0 - in.s1;
      else if (in.s0 == m)
        d = 0;
      else
        d = in.s0 - m - 1;
      break;
    case EditKind::kDragDrop:
      d = DragDrop(in);
      break;
    default:
      return false;
  }
  *delta = d;
  return true;
}

int WordEndInLine(std::u16string_view line, int lineStart, int position) {
  // A position before lineStart wraps to a huge value, so the next test returns it unchanged too.
  const size_t from = size_t(position - lineStart);
  if (from > line.size()) return position;
  const size_t blank = line.find(u' ', from);
  if (blank == std::u16string_view::npos) return lineStart + int(line.size());
  const size_t ender = line.find_first_of(kWordEnders, from);
  if (ender != std::u16string_view::npos && ender + 1 == blank) return lineStart + int(ender);
  return lineStart + int(blank);
}
