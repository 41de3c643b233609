// Sentence, word and paragraph bounds of a wide text, cut once and answered
// by binary search. The speaking thread feeds a text sentence by sentence
// with it and finds where to resume; speak-to-file jobs do the same.
#pragma once

#include <string>
#include <vector>

class CTextSegments {
 public:
  CTextSegments() = default;

  // Forgets the text and empties the arrays.
  void Reset();
  // The list stays the caller's; entries carry their final mark ("dr.") and
  // are compared without regard to case. Null removes the list.
  void SetAbbreviations(const std::vector<std::u16string>* list) { abbreviations_ = list; }

  // Appends one blank to `text` (so every word, the last one too, ends in
  // white space) and cuts it. The text stays the caller's and must outlive
  // the queries that read it. Offsets count characters of the text with the
  // blank. Returns 0.
  int Segment(std::u16string& text);

  int GetSentenceCount() const { return int(sentences_.size()) - 1; }
  int GetSentenceStart(int i) const { return Entry(sentences_, i); }
  // For i = -1 the first start; 0 at or beyond the last entry.
  int GetSentenceLength(int i) const;
  // The last sentence starting at or before offset; -1 before the first.
  int FindSentence(int offset) const { return LastAtOrBefore(sentences_, offset); }

  int GetLastWordIndex() const { return int(wordStarts_.size()) - 1; }
  int GetWordStart(int i) const { return Entry(wordStarts_, i); }
  int GetWordLength(int i) const { return Entry(wordLengths_, i); }
  // The word holding offset; an offset in the white space after a word
  // answers the next word.
  int FindWord(int offset) const;

  int GetParagraphCount() const { return int(paragraphs_.size()) - 1; }
  int GetParagraphStart(int i) const { return Entry(paragraphs_, i); }
  int FindParagraph(int offset) const { return LastAtOrBefore(paragraphs_, offset); }

  const std::u16string* Text() const { return text_; }

 private:
  static int Entry(const std::vector<int>& v, int i) { return i >= 0 && i < int(v.size()) ? v[i] : 0; }
  static int LastAtOrBefore(const std::vector<int>& v, int offset);
  bool EndsAbbreviation(int p) const;
  void CutParagraphs();
  void CutSentences();
  void CutWords();

  const std::u16string* text_ = nullptr;
  const std::vector<std::u16string>* abbreviations_ = nullptr;
  std::vector<int> sentences_;
  std::vector<int> wordStarts_;
  std::vector<int> wordLengths_;
  std::vector<int> paragraphs_;
};
