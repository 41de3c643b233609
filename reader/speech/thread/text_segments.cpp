/*
 * Cuts a text into sentences, words and paragraphs, kept as ascending offsets that the finders
 * search by bisection. Segment drives it all: paragraphs first, then sentences, then words, each
 * pass reading the text through the stored pointer. The paragraph pass feeds the sentence array
 * too, since a new paragraph also starts a sentence. Sentence and paragraph arrays close with the
 * text's length, so neighbouring entries give lengths.
 */
#include "reader/speech/thread/text_segments.h"

#include <algorithm>

#include "reader/speech/dictionaries/wide_ctype.h"

using speech::IsSpaceChar;
using speech::LowerChar;

namespace {

// Words are separated by these four only; other white space (a vertical tab,
// a no-break space) belongs to a word.
bool IsWordBreak(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

}  // namespace

// The abbreviation list stays. With the arrays empty, counts and finders give -1 until Segment
// runs again.
void CTextSegments::Reset() {
  text_ = nullptr;
  sentences_.clear();
  wordStarts_.clear();
  wordLengths_.clear();
  paragraphs_.clear();
}

int CTextSegments::Segment(std::u16string& text) {
  text.push_back(u' ');
  text_ = &text;
  sentences_.assign(1, 0);
  paragraphs_.assign(1, 0);
  wordStarts_.assign(1, 0);
  int first = 0;
  while (first < int(text.size()) && !IsWordBreak(text[first])) ++first;
  wordLengths_.assign(1, first);

  CutParagraphs();
  const int len = int(text.size());
  paragraphs_.push_back(len);
  sentences_.push_back(len);
  CutSentences();
  sentences_.push_back(len);
  // Sentence marks were appended behind the paragraph starts, so the binary search needs a sort,
  // and a start found twice would leave an empty sentence. "Hi.\r\n\r\nBo" collects 0, 7, 10, 7,
  // 10 and keeps 0, 7, 10.
  std::sort(sentences_.begin(), sentences_.end());
  sentences_.erase(std::unique(sentences_.begin(), sentences_.end()), sentences_.end());
  CutWords();
  return 0;
}

void CTextSegments::CutParagraphs() {
  const std::u16string& t = *text_;
  const int len = int(t.size());
  int i = 0;
  while (i < len) {
    if (t[i] != u'\r') {
      ++i;
      continue;
    }
    // A blank line: a second carriage return with only white space between.
    int j = i + 1;
    while (j < len && t[j] != u'\r' && IsSpaceChar(t[j])) ++j;
    if (j >= len || t[j] != u'\r') {
      i = j;
      continue;
    }
    int k = j + 1;
    while (k < len && IsSpaceChar(t[k])) ++k;
    if (k < len) {
      paragraphs_.push_back(k);
      sentences_.push_back(k);
    }
    i = k;
  }
}

// `p` is the offset of the mark, where an entry's last character must fall: in "Dr. Who" p is 2,
// so "dr." is compared from offset 0.
bool CTextSegments::EndsAbbreviation(int p) const {
  if (!abbreviations_) return false;
  const std::u16string& t = *text_;
  for (const std::u16string& a : *abbreviations_) {
    const int n = int(a.size());
    if (n == 0 || n > p + 1) continue;
    const int from = p + 1 - n;
    bool equal = true;
    for (int k = 0; k < n && equal; ++k) equal = LowerChar(t[from + k]) == LowerChar(a[k]);
    if (equal) return true;
  }
  return false;
}

void CTextSegments::CutSentences() {
  const std::u16string& t = *text_;
  const int len = int(t.size());
  for (int p = 0; p < len; ++p) {
    const char16_t c = t[p];
    if (c != u'.' && c != u'?' && c != u'!') continue;
    // Marks followed by a digit, another mark or the end start nothing.
    if (p + 1 >= len || !IsSpaceChar(t[p + 1])) continue;
    int q = p + 1;
    while (q < len && IsSpaceChar(t[q])) ++q;
    if (!EndsAbbreviation(p)) sentences_.push_back(q);
    p = q - 1;
  }
}

void CTextSegments::CutWords() {
  const std::u16string& t = *text_;
  const int len = int(t.size());
  int i = 0;
  while (i < len) {
    if (!IsWordBreak(t[i])) {
      ++i;
      continue;
    }
    const int runStart = i;
    while (i < len && IsWordBreak(t[i])) ++i;
    // A run after other white space (a vertical tab, say) is not a word gap.
    if (runStart > 0 && IsSpaceChar(t[runStart - 1])) continue;
    int end = i;
    while (end < len && !IsWordBreak(t[end])) ++end;
    // The appended blank is a run too, so "Hi you" gives starts 0, 3, 7 and lengths 2, 3, 0, the
    // last entry being an end mark.
    wordStarts_.push_back(i);
    wordLengths_.push_back(end - i);
  }
  if (wordStarts_.size() == 1) {
    wordStarts_.push_back(len);
    wordLengths_.push_back(0);
  }
}

int CTextSegments::GetSentenceLength(int i) const {
  if (i == -1) return Entry(sentences_, 0);
  if (i < 0 || i + 1 >= int(sentences_.size())) return 0;
  return sentences_[i + 1] - sentences_[i];
}

int CTextSegments::LastAtOrBefore(const std::vector<int>& v, int offset) {
  auto it = std::upper_bound(v.begin(), v.end(), offset);
  return int(it - v.begin()) - 1;
}

// In "Hi you" offset 2 is past word 0 (0 + 2), so the answer is 1. From the text's end on, the
// result can be one past the last index, for which the getters give 0.
int CTextSegments::FindWord(int offset) const {
  const int lo = LastAtOrBefore(wordStarts_, offset);
  if (lo < 0) return -1;
  return offset >= wordStarts_[lo] + wordLengths_[lo] ? lo + 1 : lo;
}
