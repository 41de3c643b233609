#include "reader/core/line_ends.h"

std::u16string CLineEndNormalizer::Feed(std::u16string_view block) {
  std::u16string out;
  out.reserve(block.size());
  for (char16_t c : block) {
    if (c == u'\n') {
      // The LF of a CR LF pair: the CR already made the break.
      if (!pendingCr_) out.push_back(u'\r');
      pendingCr_ = false;
      continue;
    }
    pendingCr_ = c == u'\r';
    out.push_back(c);
  }
  return out;
}

std::u16string NormalizeLineEnds(std::u16string_view text) {
  CLineEndNormalizer n;
  return n.Feed(text);
}
