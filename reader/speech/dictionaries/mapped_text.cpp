#include "reader/speech/dictionaries/dictionary.h"

namespace {
thread_local uint64_t g_mapSteps = 0;
}  // namespace

uint64_t MappedText::MapSteps() { return g_mapSteps; }

void MappedText::Clear() {
  text.clear();
  edits_.clear();
  runStarts_.clear();
  deltaSums_.clear();
}

void MappedText::AddEdit(const EditRecord& edit) {
  const int index = int(deltaSums_.size());
  // An edit left of where the one before ended belongs to a later rewrite of
  // the text (the next regex rule): a new run.
  if (index == 0 || edit.position < edits_.front().position + edits_.front().length) {
    runStarts_.push_back(index);
    deltaSums_.push_back(edit.delta);
  } else {
    deltaSums_.push_back(deltaSums_.back() + edit.delta);
  }
  edits_.push_front(edit);
}

// Undoing a run's edits from the newest (rightmost) to the oldest: edits right
// of `p` leave it alone; the rightmost edit at or before it moves it (shifted
// past the edit, or into the edit's match), and every edit left of that one
// shifts it by its delta, which the running sums give at once. The one
// exception is the last character of an insertion (an empty match), which
// maps to the character before the insertion, where an earlier edit may end:
// the search then goes on among the edits left of it.
int MappedText::MapRun(int p, int begin, int end) const {
  int limit = end;
  while (true) {
    int lo = begin, hi = limit;
    while (lo < hi) {
      ++g_mapSteps;
      const int mid = lo + (hi - lo) / 2;
      if (Oldest(mid).position <= p)
        lo = mid + 1;
      else
        hi = mid;
    }
    const int k = lo - 1;
    ++g_mapSteps;
    if (k < begin) return p;
    const EditRecord& e = Oldest(k);
    const int before = k > begin ? deltaSums_[size_t(k) - 1] : 0;
    const int editEnd = e.position + e.length;
    if (p >= editEnd) return p + deltaSums_[size_t(k)];
    if (p < editEnd - 1) return e.position + before;
    // The last character of a replacement maps to the last character of its
    // match.
    const int last = editEnd + e.delta - 1;
    if (last >= e.position) return last + before;
    p = last;
    limit = k;
  }
}

int MappedText::MapBack(int p) const {
  // Runs from the newest: each undoes one rewrite and lands in its input.
  for (size_t r = runStarts_.size(); r-- > 0;) {
    const int begin = runStarts_[r];
    const int end = r + 1 < runStarts_.size() ? runStarts_[r + 1] : int(deltaSums_.size());
    p = MapRun(p, begin, end);
  }
  return p;
}
