// The rules of the reading view's text that need no window: where the word
// being read ends, and how far the reading mark moves when the user edits
// the text around it. Positions are UTF-16 offsets; a paragraph break is one
// character.
#pragma once

#include <string_view>

// What kind of change the user made, numbered as the undo names of the text
// control are (typing and unknown changes alike).
enum class EditKind : int {
  kUnknown = 0,
  kTyping = 1,
  kDelete = 2,
  kDragDrop = 3,
  kCut = 4,
  kPaste = 5,
  kOther = 6,  // any other change: no mark step is recorded
};

// The inputs of one mark step: the mark m, the selection before the change
// (s0..s1, the range the change replaced), the selection after it (c0..c1)
// and the drop position D (-1 when nothing was dropped).
struct MarkStepInput {
  EditKind kind = EditKind::kTyping;
  int mark = -1;
  int s0 = 0, s1 = 0;
  int c0 = 0, c1 = 0;
  int drop = -1;
  bool overwrite = false;
};

// How far the mark moves; false when the kind records no step. The rows of
// each kind are tried in order and the first that holds applies.
bool MarkDeltaFor(const MarkStepInput& in, int* delta);

// Where the word that starts at `position` ends in `line` (the text of the
// line that holds it, `lineStart` its first character's offset): at the
// first blank after it, or at a punctuation mark standing right before that
// blank; with no blank further on the line, at the end of the line.
int WordEndInLine(std::u16string_view line, int lineStart, int position);
