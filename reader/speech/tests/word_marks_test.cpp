// The road of a word mark: a voice reports the word it reads as an offset in
// the rewritten sentence; mapped back, it must land in the word of the
// user's text that the rewrite came from, where the reader highlights it.
#include <gtest/gtest.h>

#include "reader/speech/dictionaries/dictionary.h"
#include "reader/speech/thread/text_segments.h"

namespace {

TEST(WordMarks, EveryRewrittenWordHighlightsItsSource) {
  CDictionarySet set;
  set.AddRegexRule({u"(\\d+)%", u"\\1 percent"});
  set.AddRegexRule({u"\\bkm\\b", u"kilometres"});
  set.AddRegexRule({u"-", u""});
  set.RebuildRegexRules();
  set.AddReplacement({u"dr", u"doctor"});
  set.AddReplacement({u"st", u"street"});
  set.RebuildReplacements();

  std::u16string text = u"Dr Lee ran 5 km up St Ann-Marie, 20% faster.";
  CTextSegments userWords;
  userWords.Segment(text);
  auto out = ApplyDictionary(set, text.substr(0, text.size() - 1));
  ASSERT_EQ(out->final.text, u"doctor Lee ran 5 kilometres up street AnnMarie, 20 percent faster.");

  CTextSegments spoken;
  std::u16string said = out->final.text;
  spoken.Segment(said);
  // The word of the user's text each spoken word must highlight.
  const char16_t* expected[] = {u"Dr", u"Lee",        u"ran", u"5",   u"km",     u"up",
                                u"St", u"Ann-Marie,", u"20%", u"20%", u"faster."};
  ASSERT_EQ(spoken.GetLastWordIndex(), 11);
  for (int i = 0; i < 11; ++i) {
    // Both the first and the last character of a spoken word map into the
    // same word of the user's text.
    const int first = out->MapOffset(spoken.GetWordStart(i));
    const int last = out->MapOffset(spoken.GetWordStart(i) + spoken.GetWordLength(i) - 1);
    const int word = userWords.FindWord(first);
    ASSERT_GE(word, 0) << i;
    EXPECT_EQ(userWords.FindWord(last), word) << i;
    EXPECT_EQ(text.substr(userWords.GetWordStart(word), userWords.GetWordLength(word)), expected[i]) << i;
  }
}

}  // namespace
