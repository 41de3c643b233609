// The English front end on the examples of its stages: token to words,
// lexicon and apostrophe words, phrasing, end tones and pause lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voice/english/en_stages.h"
#include "voice/v_flite_guard.h"

#include "voice/english/en_flite.h"

namespace {

class EnglishFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    voice_ = new_voice();
    en_lang_init(voice_, EN_LINE_13);
  }
  void TearDown() override {
    if (utt_) delete_utterance(utt_);
    delete_voice(voice_);
  }

  cst_utterance* Run(const std::string& text, en_line line = EN_LINE_13) {
    if (utt_) delete_utterance(utt_);
    if (line == EN_LINE_142) {
      delete_voice(voice_);
      voice_ = new_voice();
      en_lang_init(voice_, EN_LINE_142);
    }
    utt_ = new_utterance();
    feat_copy_into(voice_->features, utt_->features);
    feat_copy_into(voice_->ffunctions, utt_->ffunctions);
    utt_set_input_text(utt_, text.c_str());
    cst_utterance* out = nullptr;
    auto run = [&] { out = vv_run_stage_list(utt_, en_stage_list(line), true); };
    EXPECT_TRUE(vv_flite_guarded(run));
    return out;
  }

  std::vector<std::string> Items(const char* relation, const char* feature = "name") {
    std::vector<std::string> out;
    if (!utt_relation_present(utt_, relation)) return out;
    for (cst_item* i = relation_head(utt_relation(utt_, relation)); i; i = item_next(i)) {
      const cst_val* v = item_feat(i, feature);
      out.push_back(v ? val_string(v) : "-");
    }
    return out;
  }

  // End tones of the phrase-final syllables, in order.
  std::vector<std::string> Tones() {
    std::vector<std::string> out;
    for (cst_item* s = relation_head(utt_relation(utt_, "Syllable")); s; s = item_next(s))
      if (item_feat_present(s, "endtone")) out.push_back(item_feat_string(s, "endtone"));
    return out;
  }

  // Lengths of the pauses, in order.
  std::vector<float> Pauses() {
    std::vector<float> out;
    float before = 0;
    for (cst_item* s = relation_head(utt_relation(utt_, "Segment")); s; s = item_next(s)) {
      float end = item_feat_float(s, "end");
      if (!strcmp(item_feat_string(s, "name"), "pau")) out.push_back(end - before);
      before = end;
    }
    return out;
  }

  cst_voice* voice_ = nullptr;
  cst_utterance* utt_ = nullptr;
};

TEST_F(EnglishFrontEnd, TokenToWordsExpandsNumbersAndSymbols) {
  ASSERT_TRUE(Run("It costs $12.50 on 3/4/2006."));
  std::vector<std::string> words = Items("Word");
  std::string all;
  for (const std::string& w : words) all += w + " ";
  EXPECT_NE(all.find("twelve dollars"), std::string::npos) << all;
  EXPECT_NE(all.find("fifty cents"), std::string::npos) << all;
  EXPECT_NE(all.find("two thousand six"), std::string::npos) << all;
  // Every word is a daughter of its token; no word is empty.
  for (const std::string& w : words) EXPECT_FALSE(w.empty());
}

TEST_F(EnglishFrontEnd, HelloWorldPhrasesTonesAndPauses) {
  ASSERT_TRUE(Run("Hello, world."));
  EXPECT_EQ(Items("Phrase"), (std::vector<std::string>{"B", "BB"}));
  EXPECT_EQ(Tones(), (std::vector<std::string>{"L*", "L"}));
  std::vector<float> pauses = Pauses();
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_NEAR(pauses[0], 0.099f, 1e-4);
  EXPECT_NEAR(pauses[1], 0.2f, 1e-4);
  EXPECT_NEAR(pauses[2], 0.4f, 1e-4);
  // The lexicon's phones, stress marks gone, in syllables with stress.
  EXPECT_EQ(Items("Segment"),
            (std::vector<std::string>{"pau", "hh", "ax", "l", "ow", "pau", "w", "er", "l", "d", "pau"}));
  EXPECT_EQ(Items("Syllable", "stress"), (std::vector<std::string>{"0", "1", "1"}));
}

TEST_F(EnglishFrontEnd, QuestionRisesAndDashesBreak) {
  ASSERT_TRUE(Run("Is it?"));
  EXPECT_EQ(Tones(), (std::vector<std::string>{"H"}));
  // The tree closes a phrase before "--" without punctuation: "BB", "L".
  ASSERT_TRUE(Run("wait -- now"));
  std::vector<std::string> phrases = Items("Phrase");
  ASSERT_GE(phrases.size(), 2u);
  EXPECT_EQ(phrases[0], "BB");
  EXPECT_EQ(Tones()[0], "L");
}

// A phone list as one string.
std::string Phones(const cst_val* list) {
  std::string out;
  for (const cst_val* p = list; p; p = val_cdr(p)) out += std::string(val_string(val_car(p))) + " ";
  return out;
}

TEST_F(EnglishFrontEnd, ApostropheWordsSplitWhenTheLexiconLacksThem) {
  const cst_lexicon* lex = cmu_lex_init();
  // A word the lexicon holds with its apostrophe is looked up whole.
  cst_val* whole = en_lex_lookup_apostrophe(lex, "don't");
  cst_val* direct = lex_lookup(const_cast<cst_lexicon*>(lex), "don't", nullptr, nullptr);
  EXPECT_EQ(Phones(whole), Phones(direct));
  EXPECT_FALSE(Phones(whole).empty());
  // One it lacks: the part before the last apostrophe, then the rest.
  cst_val* split = en_lex_lookup_apostrophe(lex, "zorbix's");
  cst_val* head = lex_lookup(const_cast<cst_lexicon*>(lex), "zorbix", nullptr, nullptr);
  cst_val* tail = lex_lookup(const_cast<cst_lexicon*>(lex), "'s", nullptr, nullptr);
  cst_val* expected = val_append(lex_lookup(const_cast<cst_lexicon*>(lex), "zorbix", nullptr, nullptr), tail);
  EXPECT_EQ(Phones(split), Phones(expected));
  EXPECT_NE(Phones(split), Phones(head)) << "the tail's phones follow";
  for (cst_val* v : {whole, direct, split, expected, head}) delete_val(v);
}

TEST_F(EnglishFrontEnd, TheLetterToSoundLineMarksSyllables) {
  // The 1.4.2 line: the voice's letter-to-sound with "-" between syllables
  // and integer stress on the syllables.
  ASSERT_TRUE(Run("Hello, world.", EN_LINE_142));
  EXPECT_EQ(Items("Segment"),
            (std::vector<std::string>{"pau", "hh", "ax", "l", "ow", "pau", "w", "er", "l", "d", "pau"}));
  std::vector<int> stress;
  for (cst_item* s = relation_head(utt_relation(utt_, "Syllable")); s; s = item_next(s))
    stress.push_back(item_feat_int(s, "stress"));
  EXPECT_EQ(stress, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(Tones(), (std::vector<std::string>{"L*", "L"}));
}

// A duration tree of one leaf: every phone gets the z-score `z`.
struct OneLeafTree {
  explicit OneLeafTree(float z) : value(float_val(z)) {}
  ~OneLeafTree() { delete_val(value); }
  cst_val* value;
  cst_cart_node nodes[1] = {{255, CST_CART_OP_LEAF, 0, value}};
  const char* feats[2] = {"name", nullptr};
  cst_cart cart{nodes, feats};
};

// Phone lengths: z x deviation + mean of the phone's row, with no stretch of
// the word's token; a phone without a row takes the first row ("ah"); the
// table's last row ("hh") is found.
TEST_F(EnglishFrontEnd, PhoneLengthsAreTheTreesScoreOfTheirRow) {
  ASSERT_TRUE(Run("Hello, world."));
  struct Row {
    const char* phone;
    float mean, deviation;
  };
  const Row rows[] = {{"hh", 0.088540f, 0.032537f}, {"ax", 0.045273f, 0.024539f},
                      {"l", 0.091122f, 0.054499f},  {"ow", 0.136391f, 0.079214f},
                      {"w", 0.095029f, 0.036570f},  {"er", 0.117847f, 0.061222f},
                      {"d", 0.064630f, 0.034916f}};
  auto row_of = [&](const std::string& phone) {
    for (const Row& r : rows)
      if (phone == r.phone) return r;
    return Row{"ah", 0.061785f, 0.032229f};  // the first row
  };
  // "world"'s last "l" becomes a phone without a row.
  cst_item* last_l = nullptr;
  for (cst_item* s = relation_head(utt_relation(utt_, "Segment")); s; s = item_next(s))
    if (!strcmp(item_feat_string(s, "name"), "l")) last_l = s;
  ASSERT_NE(last_l, nullptr);
  item_set_string(last_l, "name", "zz");
  // A stretch on every token changes nothing in the English model.
  for (cst_item* t = relation_head(utt_relation(utt_, "Token")); t; t = item_next(t))
    item_set_float(t, "local_duration_stretch", 2.0f);
  for (float z : {0.0f, 0.5f, -1.25f}) {
    OneLeafTree tree(z);
    feat_set(utt_->features, "dur_cart", cart_val(&tree.cart));
    ASSERT_EQ(en_duration_model(utt_), utt_);
    float before = 0;
    int phones = 0;
    for (cst_item* s = relation_head(utt_relation(utt_, "Segment")); s; s = item_next(s)) {
      const std::string name = item_feat_string(s, "name");
      const float end = item_feat_float(s, "end");
      if (name != "pau") {
        const Row r = row_of(name);
        EXPECT_NEAR(end - before, z * r.deviation + r.mean, 1e-6) << name << " z=" << z;
        ++phones;
      }
      before = end;
    }
    EXPECT_EQ(phones, 8);
    feat_remove(utt_->features, "dur_cart");
  }
  // The pauses keep their lengths whatever the tree says.
  std::vector<float> pauses = Pauses();
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_NEAR(pauses[0], 0.099f, 1e-4);
  EXPECT_NEAR(pauses[1], 0.2f, 1e-4);
  EXPECT_NEAR(pauses[2], 0.4f, 1e-4);
}

}  // namespace
