// The whole front end over odd and long inputs: every input gives words or
// nothing, never a crash, and the process locale is never touched.
#include <gtest/gtest.h>
#include <locale.h>

#include <string>
#include <thread>
#include <vector>

#include "pl_test_util.h"

namespace {

using pltest::FrontEnd;
using pltest::Items;
using pltest::Name;
using pltest::Names;

// Segment ends never go back and the utterance starts and ends with "pau".
void ExpectWellFormed(cst_utterance* u, const std::string& what) {
  auto segs = Items(u, "Segment");
  ASSERT_FALSE(segs.empty()) << what;
  EXPECT_EQ(Name(segs.front()), "pau") << what;
  EXPECT_EQ(Name(segs.back()), "pau") << what;
  float last = 0.0f;
  for (cst_item* s : segs) {
    float end = item_feat_float(s, "end");
    EXPECT_GE(end, last) << what;
    last = end;
  }
}

// Odd inputs: long runs of one kind, every byte value, escapes and brackets.
std::vector<std::string> OddInputs() {
  std::string all_bytes;
  for (int c = 1; c < 256; ++c) all_bytes += static_cast<char>(c);
  std::string letters(2000, 'a');
  for (size_t i = 0; i < letters.size(); i += 3) letters[i] = 'z';
  std::string url = "http://www.example.com/" + std::string(4000, 'q') + "/index.html?a=1&b=2";
  const std::string inputs[] = {
      "",
      " ",
      "!!!???...,,,",
      "a b c d e f g h i j",
      "z w i o u a",
      letters,
      url,
      all_bytes,
      std::string(3000, '-'),
      std::string(2000, '~') + "'",
      "\\~'\\~!~!~'",
      "1.1.1 11.11.1111 1111-11-11x 99:99 24:60 x12:30y",
      std::string(500, '"') + "abc" + std::string(500, ')'),
      "ąęśćżźłóń ĄĘŚĆŻŹŁÓŃ",
  };
  return std::vector<std::string>(std::begin(inputs), std::end(inputs));
}

void RunAll(FrontEnd& fe) {
  for (const std::string& text : OddInputs()) ExpectWellFormed(fe.Run(text, true).get(), text.substr(0, 40));
}

TEST(PlRobust, OddAndLongInputsGiveWordsOrNothing) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  RunAll(fe);
}

TEST(PlRobust, OddAndLongInputsInSpellMode) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  fe.Set("spell_mode", 1);
  RunAll(fe);
}

TEST(PlRobust, OddAndLongInputsInTheTorvinVoice) {
  FrontEnd fe(PL_TORVIN);
  ASSERT_TRUE(fe.ok());
  fe.Set("spell_capitals", 1);
  RunAll(fe);
}

// A word ending in hundreds of marks reaches the tokenizer with a shortened
// run (the tokenizer overran its buffer past about three hundred), yet every
// token keeps the end position and the final mark of its whole run.
TEST(PlRobust, WordsEndingInLongRunsOfMarksKeepTheirPositionsAndLastMark) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  struct Case {
    std::string run_after_ala, run_after_kota;
    std::string punc_of_kota;  // as the phrasing sees it
  };
  std::vector<Case> cases;
  for (char mark : std::string(".!:;,?"))
    for (size_t n : {64u, 306u, 307u, 5000u}) {
      std::string run(n, mark);
      cases.push_back({run, run, n <= 64 ? run : std::string(64, mark)});
    }
  cases.push_back({std::string(300, ','), std::string(300, ',') + "?", std::string(63, ',') + "?"});
  for (const Case& c : cases) {
    const std::string text = "Ala" + c.run_after_ala + " ma kota" + c.run_after_kota;
    const std::string what = text.substr(0, 6) + "... (" + std::to_string(text.size()) + " bytes)";
    auto utt = fe.Run(text, true);
    auto tokens = Items(utt.get(), "Token");
    ASSERT_EQ(tokens.size(), 3u) << what;
    const int ala_end = static_cast<int>(3 + c.run_after_ala.size());
    EXPECT_EQ(item_feat_int(tokens[0], "file_pos"), ala_end + 1) << what;
    EXPECT_EQ(item_feat_int(tokens[1], "file_pos"), ala_end + 4) << what;
    EXPECT_EQ(item_feat_int(tokens[2], "file_pos"), static_cast<int>(text.size()) + 1) << what;
    EXPECT_EQ(std::string(item_feat_string(tokens[2], "punc")), c.punc_of_kota) << what;
    EXPECT_EQ(Names(utt.get(), "Word"), (std::vector<std::string>{"ala", "ma", "kota"})) << what;
  }
}

TEST(PlRobust, SixtyFourKilobytesOfDigitsAreReadDigitByDigit) {
  FrontEnd fe;
  ASSERT_TRUE(fe.ok());
  // The text stages up to phrasing over the largest text the streamer hands
  // over (the later stages only multiply items: they run over 16 KB below,
  // which keeps the test quick under the sanitizers).
  auto utt = fe.Run(std::string(65535, '7'), true, [](cst_utterance* u) {
    cst_uttfunc keep = [](cst_utterance* v) { return v; };
    for (const char* stage :
         {"lexical_insertion_func", "pause_insertion_func", "intonation_func", "duration_model_func"})
      feat_set(u->features, stage, uttfunc_val(keep));
  });
  auto words = Items(utt.get(), "Word");
  ASSERT_EQ(words.size(), 65535u);
  EXPECT_EQ(Name(words.back()), "siedem");
  // Without a mark the words fall into phrases of 64 with short breaks.
  auto phrases = Items(utt.get(), "Phrase");
  ASSERT_EQ(phrases.size(), 65535u / 64 + 1);
  EXPECT_EQ(Name(phrases.front()), "SB");
  EXPECT_EQ(Name(phrases.back()), "LB");
  EXPECT_EQ(Name(item_last_daughter(phrases.back())), "siedem");

  auto whole = fe.Run(std::string(16384, '7'), true);
  EXPECT_EQ(Items(whole.get(), "Word").size(), 16384u);
  // si e d e m, and a pause before each of the 256 phrases and after the last
  EXPECT_EQ(Items(whole.get(), "Segment").size(), 16384u * 5 + 16384 / 64 + 1);
  ExpectWellFormed(whole.get(), "16 KB of digits");
}

TEST(PlRobust, TheProcessLocaleIsLeftAloneWhileTwoThreadsSynthesise) {
  const char* before = setlocale(LC_ALL, nullptr);
  std::string saved = before ? before : "";
  auto work = [] {
    FrontEnd fe;
    ASSERT_TRUE(fe.ok());
    for (int i = 0; i < 20; ++i) {
      auto utt = fe.Run("Ala ma 12 kotów, 3.5 psa i 12:30 ŻÓŁW!");
      EXPECT_EQ(Items(utt.get(), "Word").size(), 12u);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  const char* after = setlocale(LC_ALL, nullptr);
  EXPECT_EQ(saved, after ? after : "");
}

}  // namespace
