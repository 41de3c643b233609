#include "reader/speech/dictionaries/dictionary.h"

int MappedText::MapBack(int p) const {
  // Newest edit first: in one pass the newest edit lies furthest right, so
  // this undoes the edits from right to left and lands in the pass's input.
  for (const EditRecord& e : edits) {
    const int end = e.position + e.length;
    if (p >= end) {
      p += e.delta;
    } else if (p >= e.position && p < end - 1) {
      p = e.position;
    } else if (e.length > 0 && p == end - 1) {
      // The last character of a replacement maps to the last character of
      // its match. An empty replacement has no last character: the position
      // just before it belongs to the text before the match and stays.
      p = end + e.delta - 1;
    }
  }
  return p;
}
