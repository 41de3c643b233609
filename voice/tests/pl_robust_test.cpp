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
  FrontEnd fe(PlVariant::kTorvin);
  ASSERT_TRUE(fe.ok());
  fe.Set("spell_capitals", 1);
  RunAll(fe);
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
  auto phrases = Items(utt.get(), "Phrase");
  ASSERT_EQ(phrases.size(), 1u);
  EXPECT_EQ(Name(item_last_daughter(phrases[0])), "siedem");

  auto whole = fe.Run(std::string(16384, '7'), true);
  EXPECT_EQ(Items(whole.get(), "Word").size(), 16384u);
  EXPECT_EQ(Items(whole.get(), "Segment").size(), 16384u * 5 + 2);  // si e d e m, and two pauses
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
