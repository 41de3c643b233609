#include "reader/speech/thread/text_segments.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Cut {
  std::vector<int> sentences;  // starts without the final entry (the length)
  std::vector<int> paragraphs;
  std::vector<std::pair<int, int>> words;  // start, length
};

Cut CutText(std::u16string text, const std::vector<std::u16string>* abbreviations = nullptr) {
  CTextSegments seg;
  seg.SetAbbreviations(abbreviations);
  EXPECT_EQ(seg.Segment(text), 0);
  Cut cut;
  for (int i = 0; i < seg.GetSentenceCount(); ++i) cut.sentences.push_back(seg.GetSentenceStart(i));
  EXPECT_EQ(seg.GetSentenceStart(seg.GetSentenceCount()), int(text.size()));
  for (int i = 0; i < seg.GetParagraphCount(); ++i) cut.paragraphs.push_back(seg.GetParagraphStart(i));
  EXPECT_EQ(seg.GetParagraphStart(seg.GetParagraphCount()), int(text.size()));
  for (int i = 0; i <= seg.GetLastWordIndex(); ++i)
    cut.words.push_back({seg.GetWordStart(i), seg.GetWordLength(i)});
  return cut;
}

struct SentenceCase {
  const char16_t* text;
  bool withAbbreviations;
  std::vector<int> sentences;
};

TEST(TextSegments, SentenceBoundsFollowMarksWhiteSpaceAndAbbreviations) {
  const std::vector<std::u16string> abbreviations = {u"dr.", u"prof."};
  const SentenceCase cases[] = {
      {u"Dr. Smith came.", true, {0}},
      {u"Dr. Smith came.", false, {0, 4}},
      {u"DR. Smith came.", true, {0}},  // case is ignored
      {u"PROF. Nowak. Then", true, {0, 13}},
      {u"3.14 is pi.", false, {0}},  // a period before a digit ends nothing
      {u"Why? Because! Yes.", false, {0, 5, 14}},
      {u"Wait... what", false, {0, 8}},  // only the last mark of a run meets white space
      {u"One.  \t Two", false, {0, 8}},  // the white space after the mark is skipped
      {u"End.", false, {0}},
      {u"", false, {0}},
  };
  for (const SentenceCase& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(CutText(c.text, c.withAbbreviations ? &abbreviations : nullptr).sentences, c.sentences);
  }
}

TEST(TextSegments, BlankLineStartsParagraphAndSentence) {
  struct Case {
    const char16_t* text;
    std::vector<int> paragraphs;
    std::vector<int> sentences;
  };
  const Case cases[] = {
      {u"First line\r\n\r\nSecond", {0, 14}, {0, 14}},
      {u"First\r\n \t \r\n  Second", {0, 14}, {0, 14}},  // white space on the blank line
      {u"First\r\nstill first", {0}, {0}},               // one line end is no paragraph
      {u"First\r\nx\r\nSecond", {0}, {0}},               // text between the line ends
      {u"A\r\n\r\nB\r\n\r\nC", {0, 5, 10}, {0, 5, 10}},
  };
  for (const Case& c : cases) {
    const Cut cut = CutText(c.text);
    EXPECT_EQ(cut.paragraphs, c.paragraphs);
    EXPECT_EQ(cut.sentences, c.sentences);
  }
}

TEST(TextSegments, WordsEndWithEmptyEntryAtTheLength) {
  struct Case {
    const char16_t* text;
    std::vector<std::pair<int, int>> words;
  };
  const Case cases[] = {
      {u"ab cd", {{0, 2}, {3, 2}, {6, 0}}},
      {u"  ab", {{0, 0}, {2, 2}, {5, 0}}},  // leading blanks: an empty first word
      {u"ab \t\r\ncd", {{0, 2}, {6, 2}, {9, 0}}},
      {u"", {{0, 0}, {1, 0}}},
      {u"a\vb c", {{0, 3}, {4, 1}, {6, 0}}},  // a vertical tab does not break a word
  };
  for (const Case& c : cases) EXPECT_EQ(CutText(c.text).words, c.words);
}

TEST(TextSegments, QueriesAnswerByBinarySearch) {
  std::u16string text = u"One two.  Three";
  CTextSegments seg;
  seg.Segment(text);  // "One two.  Three " : words at 0, 4, 10, 16
  struct Case {
    int offset, word, sentence, paragraph;
  };
  const Case cases[] = {
      {-1, -1, -1, -1}, {0, 0, 0, 0},
      {2, 0, 0, 0},     {3, 1, 0, 0},  // the blank after a word answers the next word
      {8, 2, 0, 0},     {9, 2, 0, 0},
      {10, 2, 1, 0},    {16, 4, 2, 1},  // the final empty word, then beyond it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(seg.FindWord(c.offset), c.word);
    EXPECT_EQ(seg.FindSentence(c.offset), c.sentence);
    EXPECT_EQ(seg.FindParagraph(c.offset), c.paragraph);
  }
  EXPECT_EQ(seg.GetSentenceCount(), 2);
  EXPECT_EQ(seg.GetSentenceLength(-1), 0);
  EXPECT_EQ(seg.GetSentenceLength(0), 10);
  EXPECT_EQ(seg.GetSentenceLength(1), 6);
  EXPECT_EQ(seg.GetSentenceLength(2), 0);
  EXPECT_EQ(seg.GetSentenceStart(7), 0);
  EXPECT_EQ(seg.GetWordStart(-3), 0);
  EXPECT_EQ(seg.GetWordLength(99), 0);
  EXPECT_EQ(seg.Text(), &text);
  seg.Reset();
  EXPECT_EQ(seg.GetSentenceCount(), -1);
  EXPECT_EQ(seg.Text(), nullptr);
}

}  // namespace
