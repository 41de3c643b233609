// Unit selection: hand-computed target and join costs, the stress filter,
// pruning of long candidate lists, the search and the units of a phrase.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "utt_builder.h"
#include "voice/tests/target_fields.h"
#include "voice/v_select.h"

namespace {

// A recorded half with every context it points at, kept at a stable
// address.
struct Half {
  Half() {
    half.phone = &phone;
    half.syl = &syl;
    half.word = &word;
    half.phrase = &phrase;
    half.boundary = boundary;
    syl.vowel = "0";
    phrase.end_tone = "L";
    for (const char*& n : phone.names) n = "pau";
  }
  Half(const Half&) = delete;
  v_phone_context phone{};
  v_syl_context syl{};
  v_word_context word{};
  v_phrase_context phrase{};
  unsigned char boundary[16] = {};
  v_half_phone half{};
};

// A consonant in the middle of a phrase and its recorded half.
void MidPhraseConsonant(vs_target& x, Half& h) {
  x = vs_target();
  x.dur = 0.1f;
  x.pp = "a", x.p = "e", x.name = "m", x.n = "i", x.nn = "o";
  x.vc = "-", x.cvox = "+", x.ctype = "n";
  x.pos_in_syl = 2, x.pos_from_syl_end = 1, x.prev_stress = 0, x.stress = 1;
  x.pos_in_word = 1, x.pos_from_word_end = 2, x.syl_in = 2, x.syl_out = 3;
  x.ssyl_from = 1, x.ssyl_to = 2, x.syl_vowel = "e", x.next_stress = 0;
  x.word_syls = 2, x.pos_in_phrase = 2, x.pos_from_phrase_end = 2, x.phrase_words = 3;
  x.next_word_syls = 1, x.pos_in_utt = 1, x.pos_from_utt_end = 1, x.end_tone = "L";

  const char* names[5] = {"a", "e", "m", "u", "o"};
  for (int i = 0; i < 5; ++i) h.phone.names[i] = names[i];
  h.half.duration = 0.12f;
  h.half.pitch = 210;
  h.phone.pos_in_syl = 2, h.phone.pos_from_syl_end = 2;
  h.syl.prev_stress = 1, h.syl.stress = 1, h.syl.pos_in_word = 1, h.syl.pos_from_word_end = 2;
  h.syl.pos_in_phrase = 2, h.syl.pos_from_phrase_end = 2, h.syl.ssyl_from = 1, h.syl.ssyl_to = 3;
  h.syl.vowel = "a", h.syl.next_stress = 1;
  h.word.syls = 2, h.word.pos_in_phrase = 1, h.word.pos_from_phrase_end = 2, h.word.next_syls = 2;
  h.phrase.words = 3, h.phrase.pos_in_utt = 1, h.phrase.pos_from_utt_end = 1, h.phrase.end_tone = "L";
}

// The last vowel of a phrase ending low, against a half recorded with the
// other low tone and too short.
void PhraseFinalVowel(vs_target& x, Half& h) {
  x = vs_target();
  x.dur = 0.3f;
  x.pp = "m", x.p = "m", x.name = "a", x.n = "pau", x.nn = "pau";
  x.vc = "+", x.cvox = "+", x.ctype = "0";
  x.pos_in_syl = 2, x.pos_from_syl_end = 1, x.stress = 1, x.pos_in_word = 1, x.pos_from_word_end = 1;
  x.syl_in = 3, x.syl_out = 1, x.syl_vowel = "a", x.word_syls = 1, x.pos_in_phrase = 3;
  x.pos_from_phrase_end = 1, x.phrase_words = 3, x.pos_in_utt = 1, x.pos_from_utt_end = 1, x.end_tone = "L";

  const char* names[5] = {"m", "m", "a", "pau", "pau"};
  for (int i = 0; i < 5; ++i) h.phone.names[i] = names[i];
  h.half.duration = 0.1f;
  h.half.pitch = 160;
  h.phone.pos_in_syl = 2, h.phone.pos_from_syl_end = 1;
  h.syl.stress = 1, h.syl.pos_in_word = 1, h.syl.pos_from_word_end = 1, h.syl.pos_in_phrase = 3;
  h.syl.pos_from_phrase_end = 1, h.syl.vowel = "a";
  h.word.syls = 1, h.word.pos_in_phrase = 3, h.word.pos_from_phrase_end = 1;
  h.phrase.words = 3, h.phrase.pos_in_utt = 1, h.phrase.pos_from_utt_end = 1, h.phrase.end_tone = "L*";
}

TEST(TargetCost, HandComputedDistances) {
  vs_target x;
  {
    Half h;
    MidPhraseConsonant(x, h);
    // context 4; positions 3 + 3; pitch above 200: 10; stressed syllables
    // to the end 1, vowel 3, next stress 3; word first in the recording 2,
    // next word's syllables 1; length mismatch 0.02 / 0.22: 13.
    EXPECT_EQ(vs_target_distance(&h.half, x), 43);
    // A recorded pause takes no duration terms.
    h.phone.names[2] = "pau";
    EXPECT_EQ(vs_target_distance(&h.half, x), 30);
    // An "r" neighbour multiplies the context by five.
    h.phone.names[2] = "m";
    x.n = "r";
    EXPECT_EQ(vs_target_distance(&h.half, x), 43 - 4 + 5 * 4);
  }
  {
    Half h;
    PhraseFinalVowel(x, h);
    // short at the phrase end 50; low-tone pitch 220; the phrase-final
    // terms of a fall ("L") from a comma fall (the tone differs, loosely
    // not; length penalty 25): 840; length mismatch 0.5: 75 + 12 + 14 + 10.
    EXPECT_EQ(vs_target_distance(&h.half, x), 1221);
    // The same tone leaves only the two length terms of the phrase end.
    h.phrase.end_tone = "L";
    EXPECT_EQ(vs_target_distance(&h.half, x), 1221 - 840 + 45 + 55);
  }
}

TEST(TargetCost, WeightsFollowTheJoinPhones) {
  Half h;
  vs_target vowel, voiced, voiceless;
  vowel.vc = "+", vowel.cvox = "+";
  voiced.vc = "-", voiced.cvox = "+";
  voiceless.vc = "-", voiceless.cvox = "-";
  struct Case {
    const vs_target* l;
    const vs_target* r;
    const char* left_phone;
    float wl, wr;
  } cases[] = {
      {&vowel, &voiced, "a", 0.5f, 0.3f},     {&voiceless, &vowel, "s", 0.1f, 0.5f},
      {&voiced, &voiceless, "m", 0.3f, 0.1f}, {&voiced, &voiced, "l", 0.4f, 0.2f},
      {&vowel, &vowel, "j", 0.5f, 0.5f},      {&voiceless, &voiced, "j", 0.4f, 0.2f},
  };
  for (const Case& c : cases) {
    h.phone.names[2] = c.left_phone;
    float wl = 0, wr = 0;
    vs_target_weights(*c.l, *c.r, &h.half, &wl, &wr);
    EXPECT_FLOAT_EQ(wl, c.wl) << c.left_phone;
    EXPECT_FLOAT_EQ(wr, c.wr) << c.left_phone;
  }
}

TEST(JoinCost, HandComputedPartsAndFunctions) {
  Half x, y;
  x.half.pitch = 100, x.half.duration = 0.1f, x.half.join_a = 10, x.half.join_b = 20, x.half.join_c = 5;
  y.half.pitch = 112, y.half.duration = 0.3f, y.half.join_a = 25, y.half.join_b = 5, y.half.join_c = 1;
  for (int i = 0; i < 16; ++i) y.boundary[i] = i < 3 ? 2 : i < 6 ? 4 : i < 9 ? 10 : 4;
  int k[7];
  vs_join_parts(&x.half, &y.half, k);
  EXPECT_EQ(std::vector<int>(k, k + 7), (std::vector<int>{70, 15, 3, 5, 37, 11, 0}));
  const int expected[] = {223, 30, 84, 117, 18, 84};
  for (int fn = VS_J1; fn <= VS_J6; ++fn)
    EXPECT_EQ(vs_join_cost(static_cast<vs_join_fn>(fn), &x.half, &y.half), expected[fn - 1]) << "J" << fn;
}

TEST(JoinCost, PartTables) {
  Half x, y;
  struct Case {
    int a, b, k2;
  } a_cases[] = {{0, 25, 705}, {2, 20, 503}, {-1, 1, 0}, {1, -4, 1}, {30, 30, 0}};
  for (const Case& c : a_cases) {
    x.half.join_a = static_cast<int16_t>(c.a), y.half.join_a = static_cast<int16_t>(c.b);
    int k[7];
    vs_join_parts(&x.half, &y.half, k);
    EXPECT_EQ(k[2], c.k2) << c.a << " " << c.b;
  }
  const int b_cases[][2] = {{9, 0}, {10, 3}, {15, 5}, {16, 16}, {23, 23}, {24, 48}};
  for (const auto& c : b_cases) {
    x.half.join_b = 0, y.half.join_b = static_cast<int16_t>(c[0]);
    int k[7];
    vs_join_parts(&x.half, &y.half, k);
    EXPECT_EQ(k[3], c[1]) << c[0];
  }
  const int c_cases[][2] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 11}};
  for (const auto& c : c_cases) {
    x.half.join_c = 7, y.half.join_c = static_cast<uint16_t>(7 + c[0]);
    int k[7];
    vs_join_parts(&x.half, &y.half, k);
    EXPECT_EQ(k[5], c[1]) << c[0];
  }
  // Lengths too short to compare cost the most.
  x.half.duration = y.half.duration = 0.0004f;
  int k[7];
  vs_join_parts(&x.half, &y.half, k);
  EXPECT_EQ(k[1], 100);
}

TEST(JoinCost, RecordedNeighboursJoinAtZeroUnderEveryFunction) {
  Half shared, other;
  shared.half.pitch = 180, shared.half.join_a = 0, shared.half.join_b = 40, shared.half.join_c = 9;
  for (unsigned char& b : shared.boundary) b = 200;
  for (int fn = VS_J1; fn <= VS_J6; ++fn) {
    EXPECT_EQ(vs_join_cost(static_cast<vs_join_fn>(fn), &shared.half, &shared.half), 0) << "J" << fn;
    EXPECT_GT(vs_join_cost(static_cast<vs_join_fn>(fn), &shared.half, &other.half), 0) << "J" << fn;
  }
}

TEST(JoinCost, FunctionChosenByTheJoinPhone) {
  struct Case {
    const char *vc, *ctype, *cvox;
    vs_join_fn fn;
  } cases[] = {
      {"+", "0", "+", VS_J1}, {"-", "s", "+", VS_J3}, {"-", "s", "-", VS_J2}, {"-", "g", "+", VS_J4},
      {"-", "r", "-", VS_J4}, {"-", "f", "-", VS_J5}, {"-", "n", "+", VS_J6}, {"-", "0", "0", VS_J6},
  };
  for (const Case& c : cases) {
    vs_target r;
    r.vc = c.vc, r.ctype = c.ctype, r.cvox = c.cvox;
    EXPECT_EQ(vs_join_function(r), c.fn) << c.vc << c.ctype << c.cvox;
  }
}

// A diphone row of `count` candidates whose target costs rise with their
// index, recorded in contexts the targets do not share.
class Row {
 public:
  Row(int count, const vs_target& l) {
    for (int i = 0; i < count; ++i) {
      halves_.emplace_back();
      Half& left = halves_.back();
      MidPhraseConsonant(scratch_, left);
      left.phone.pos_in_syl = static_cast<unsigned char>(2 + 4 * i);  // 3.6 more per step
      left.phone.names[0] = left.phone.names[1] = "x";
      left.syl.stress = l.stress;
      halves_.emplace_back();
      Half& right = halves_.back();
      MidPhraseConsonant(scratch_, right);
      right.phone.names[3] = right.phone.names[4] = "x";
      candidates_.push_back({0, i, 1, &left.half, &right.half});
    }
    row_ = {"m-m", static_cast<intptr_t>(candidates_.size()), candidates_.data()};
  }
  const v_diphone_row& row() const { return row_; }
  Half& left(int i) { return halves_[2 * i]; }
  const v_unit_candidate* candidate(int i) const { return &candidates_[i]; }

 private:
  vs_target scratch_;
  std::deque<Half> halves_;
  std::vector<v_unit_candidate> candidates_;
  v_diphone_row row_{};
};

TEST(Candidates, TwentyOneAreKeptAndTwentyTwoArePruned) {
  vs_target l, r;
  Half unused;
  MidPhraseConsonant(l, unused);
  MidPhraseConsonant(r, unused);
  Row row21(21, l);
  EXPECT_EQ(vs_candidates(row21.row(), l, r, VS_OPT_NORMAL).size(), 21u);
  Row row22(22, l);
  std::vector<vs_scored> kept = vs_candidates(row22.row(), l, r, VS_OPT_NORMAL);
  ASSERT_EQ(kept.size(), 21u);
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].candidate, row22.candidate(i)) << "order kept";
  for (size_t i = 1; i < kept.size(); ++i) EXPECT_GT(kept[i].cost, kept[i - 1].cost);

  // A costly candidate recorded after the wanted phone survives "normal";
  // "agressive" wants the two phones before it as well.
  Row row23(23, l);
  row23.left(22).phone.names[1] = "e";
  std::vector<vs_scored> normal = vs_candidates(row23.row(), l, r, VS_OPT_NORMAL);
  ASSERT_EQ(normal.size(), 22u);
  EXPECT_EQ(normal.back().candidate, row23.candidate(22));
  EXPECT_EQ(vs_candidates(row23.row(), l, r, VS_OPT_AGGRESSIVE).size(), 21u);
  row23.left(22).phone.names[0] = "a";
  EXPECT_EQ(vs_candidates(row23.row(), l, r, VS_OPT_AGGRESSIVE).size(), 22u);
}

TEST(Candidates, StressFilterKeepsAllWhenNonePasses) {
  vs_target l, r;
  Half unused;
  PhraseFinalVowel(l, unused);
  PhraseFinalVowel(r, unused);
  l.syl_out = r.syl_out = 3;  // the filter applies before the phrase's last two syllables
  Row row(3, l);
  for (int i = 0; i < 3; ++i) row.left(i).syl.stress = 0;
  EXPECT_EQ(vs_candidates(row.row(), l, r, VS_OPT_NORMAL).size(), 3u);
  row.left(1).syl.stress = l.stress;
  std::vector<vs_scored> one = vs_candidates(row.row(), l, r, VS_OPT_NORMAL);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].candidate, row.candidate(1));
  r.syl_out = 1;  // at the phrase end every candidate is taken
  EXPECT_EQ(vs_candidates(row.row(), l, r, VS_OPT_NORMAL).size(), 3u);
}

TEST(Search, RecordedNeighboursWinOverCheaperTargetsWithCostlyJoins) {
  Half a_left, shared, b_right, c_right, d_left, e_right;
  for (Half* h : {&a_left, &shared, &b_right, &c_right, &d_left, &e_right}) h->half.duration = 0.1f;
  // Pitches apart: every join but the recorded one is costly.
  d_left.half.pitch = 250;
  c_right.half.pitch = 125;
  v_unit_candidate first_a{0, 0, 1, &a_left.half, &shared.half};
  v_unit_candidate first_b{0, 1, 1, &a_left.half, &c_right.half};
  v_unit_candidate second_a{0, 2, 1, &shared.half, &b_right.half};
  v_unit_candidate second_b{0, 3, 1, &d_left.half, &e_right.half};
  std::vector<vs_column> columns(2);
  columns[0].entries = {{&first_b, 0}, {&first_a, 10}};
  columns[0].join = VS_J6;
  columns[1].entries = {{&second_b, 0}, {&second_a, 5}};
  EXPECT_EQ(vs_search(columns), (std::vector<int>{1, 1}));
  // Without the costly join the cheapest targets win.
  d_left.half.pitch = c_right.half.pitch = 0;
  EXPECT_EQ(vs_search(columns), (std::vector<int>{0, 0}));
}

TEST(Search, PathCostsSaturateInsteadOfWrapping) {
  EXPECT_EQ(vs_add_cost(UINT32_MAX - 2, 1000), UINT32_MAX - 1);
  EXPECT_EQ(vs_add_cost(5, -10), 0u);
  Half h;
  v_unit_candidate cheap{0, 0, 1, &h.half, &h.half};
  v_unit_candidate dear{0, 1, 1, &h.half, &h.half};
  std::vector<vs_column> columns(40);
  for (vs_column& c : columns) c.entries = {{&dear, INT32_MAX}, {&cheap, INT32_MAX - 1}};
  std::vector<int> chosen = vs_search(columns);
  for (int c : chosen) EXPECT_GE(c, 0) << "every column keeps a choice";
}

class SelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = dlopen(TONE_VOICE_DIR "/voice_pl_lirae16s.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    db_ = static_cast<const v_voice_data*>(dlsym(module_, "voice_lib"))->unit_db;
    utt_ = new_utterance();
  }
  void TearDown() override {
    delete_utterance(utt_);
    if (module_) dlclose(module_);
  }
  void* module_ = nullptr;
  const v_unit_db* db_ = nullptr;
  cst_utterance* utt_ = nullptr;
};

TEST_F(SelectorTest, AUnitWithoutADiphoneRowGetsNoDiphone) {
  vtest::BuildUtterance(utt_, "amxa mo");
  vs_selector selector(db_, VS_OPT_NORMAL);
  std::vector<vs_unit> units;
  ASSERT_EQ(selector.select_phrase(relation_head(utt_relation(utt_, "Phrase")), units), 7u);
  const char* names[] = {"pau-a", "a-m", "m-x", "x-a", "a-m", "m-o", "o-pau"};
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i].name, names[i]);
    bool missing = units[i].name.find('x') != std::string::npos;
    EXPECT_EQ(units[i].row < 0, missing) << names[i];
    EXPECT_EQ(units[i].diphone == nullptr, missing) << names[i];
    if (!missing) {
      EXPECT_STREQ(db_->diphones[units[i].row].name, names[i]);
    }
  }
}

TEST_F(SelectorTest, PhraseEdgesComeFromTheWordsThatHaveSegments) {
  // "-" is a word without segments (punctuation read as a word): at both
  // ends of the first phrase, and the only word of the second.
  vtest::BuildUtterance(utt_, "- ama -, -, emu");
  cst_item* phrase = relation_head(utt_relation(utt_, "Phrase"));
  vs_selector selector(db_, VS_OPT_NORMAL);
  std::vector<vs_unit> units;
  EXPECT_EQ(selector.select_phrase(phrase, units), 4u);
  EXPECT_EQ(selector.select_phrase(item_next(phrase), units), 0u);
  EXPECT_EQ(selector.select_phrase(item_next(item_next(phrase)), units), 4u);
  std::string names;
  for (const vs_unit& u : units) names += u.name + " ";
  EXPECT_EQ(names, "pau-a a-m m-a a-pau pau-e e-m m-u u-pau ");
}

TEST_F(SelectorTest, TargetFeaturesReadTheUtterance) {
  vtest::BuildUtterance(utt_, "ama emu, oi");
  cst_item* s = relation_head(utt_relation(utt_, "Segment"));
  // pau a m a e m u pau o i pau: the second "m" is in "emu".
  for (int i = 0; i < 5; ++i) s = item_next(s);
  vs_target x = vs_target_of(s);
  EXPECT_EQ(x.name, "m");
  EXPECT_EQ(x.pp, "a");
  EXPECT_EQ(x.p, "e");
  EXPECT_EQ(x.n, "u");
  EXPECT_EQ(x.nn, "pau");
  EXPECT_NEAR(x.dur, vb_tone_seconds("m"), 1e-6);
  // "emu" = syllables "e" and "mu"; "m" is the first phone of the second.
  EXPECT_EQ(x.pos_in_syl, 1);
  EXPECT_EQ(x.pos_from_syl_end, 2);
  EXPECT_EQ(x.stress, 0);
  EXPECT_EQ(x.prev_stress, 1);
  EXPECT_EQ(x.pos_in_word, 2);
  EXPECT_EQ(x.pos_from_word_end, 1);
  EXPECT_EQ(x.syl_in, 4);  // after "a", "ma", "e"
  EXPECT_EQ(x.syl_out, 1);
  EXPECT_EQ(x.syl_vowel, "u");
  EXPECT_EQ(x.word_syls, 2);
  EXPECT_EQ(x.prev_word_syls, 2);
  EXPECT_EQ(x.pos_in_phrase, 2);
  EXPECT_EQ(x.pos_from_phrase_end, 1);
  EXPECT_EQ(x.phrase_words, 2);
  EXPECT_EQ(x.next_phrase_words, 1);
  EXPECT_EQ(x.pos_in_utt, 1);
  EXPECT_EQ(x.pos_from_utt_end, 2);
  EXPECT_EQ(x.end_tone, "L");
  EXPECT_EQ(x.cvox, "+");
  // The pause between the phrases: only its neighbours count.
  vs_target pau = vs_target_of(item_next(item_next(s)));
  EXPECT_EQ(pau.name, "pau");
  EXPECT_EQ(pau.prev_stress, 0);
  EXPECT_EQ(pau.next_stress, 1);
  EXPECT_EQ(pau.prev_word_syls, 2);
  EXPECT_EQ(pau.next_word_syls, 2);
  EXPECT_EQ(pau.prev_phrase_words, 2);
  EXPECT_EQ(pau.next_phrase_words, 1);
  EXPECT_EQ(pau.stress, 0);
  EXPECT_EQ(pau.word_syls, 0);
  EXPECT_EQ(pau.end_tone, "");
}

// A phrase's selection reads each syllable's fields once and shares them
// among its segments: every segment's target is the same as read alone,
// whichever segment of a syllable comes first.
TEST_F(SelectorTest, TargetsReadThroughTheSyllableCacheAreTheSame) {
  vtest::BuildUtterance(utt_, "ama emu, oi amama");
  std::vector<cst_item*> segments;
  for (cst_item* s = relation_head(utt_relation(utt_, "Segment")); s; s = item_next(s)) segments.push_back(s);
  ASSERT_GT(segments.size(), 10u);
  for (bool backwards : {false, true}) {
    vs_target_cache cache;
    for (size_t i = 0; i < segments.size(); ++i) {
      cst_item* s = segments[backwards ? segments.size() - 1 - i : i];
      EXPECT_EQ(vtest::TargetFields(vs_target_of(s, &cache)), vtest::TargetFields(vs_target_of(s))) << i;
    }
    EXPECT_GT(cache.syllables.size(), 4u);
    EXPECT_LT(cache.syllables.size(), segments.size());
  }
}

}  // namespace
