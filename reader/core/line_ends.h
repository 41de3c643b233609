// One paragraph break per line end. The reading view keeps "\r" between
// lines (as the text segments expect), whether the text came with LF, CR LF
// or CR, so sentences, paragraphs and word offsets agree everywhere.
#pragma once

#include <string>
#include <string_view>

// Turns LF, CR LF and CR into one "\r" each. Text may come in blocks: a CR
// at the end of one block and an LF at the start of the next are one line end.
class CLineEndNormalizer {
 public:
  std::u16string Feed(std::u16string_view block);

 private:
  bool pendingCr_ = false;
};

// The whole text at once.
std::u16string NormalizeLineEnds(std::u16string_view text);
