// Unit-selection costs of the Torvin builds and of the English 1.3 build:
// joins worked out by hand, the cutoff, pruning and the candidate the
// English build never takes, the column sort, and the early-stopping search
// against the exhaustive one on random lattices.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

#include "voice/v_select_other.h"

namespace {

// Half records with their contexts, kept alive for a test.
struct Halves {
  std::deque<v_phone_context> phones;
  std::deque<v_syl_context> syls;
  std::deque<v_word_context> words;
  std::deque<v_phrase_context> phrases;
  std::deque<std::array<unsigned char, 16>> boundaries;
  std::deque<v_half_phone> halves;

  v_half_phone* make(const char* phone, float duration, int a, int pitch, int b, int c,
                     int boundary_fill = 0) {
    phones.push_back({{"pau", "a", phone, "a", "pau"}, 1, 1});
    syls.push_back({});
    syls.back().stress = 1;
    syls.back().pos_in_word = syls.back().pos_from_word_end = 1;
    syls.back().pos_in_phrase = syls.back().pos_from_phrase_end = 1;
    syls.back().vowel = "a";
    words.push_back({0, 1, 1, 1, 0});
    phrases.push_back({{0, 0, 0}, 1, 1, 1, "L"});
    boundaries.push_back({});
    boundaries.back().fill(static_cast<unsigned char>(boundary_fill));
    halves.push_back({duration, &phones.back(), &syls.back(), &words.back(), &phrases.back(),
                      static_cast<int16_t>(a), static_cast<uint16_t>(pitch), static_cast<int16_t>(b),
                      static_cast<uint16_t>(c), boundaries.back().data()});
    return &halves.back();
  }
};

TEST(OtherCosts, TorvinJoinsWorkedByHand) {
  Halves h;
  // One join value A below 3 and the other 20 or more: exactly 1000, before
  // the column weight, whatever else differs.
  v_half_phone* quiet = h.make("a", 0.05f, 2, 100, 0, 100, 0);
  v_half_phone* loud = h.make("a", 0.09f, 25, 100, 0, 140, 200);
  EXPECT_EQ(vs_torvin13_join(quiet, loud), 1000);
  // Equal records cost nothing in every build.
  EXPECT_EQ(vs_torvin13_join(loud, loud), 0);
  EXPECT_EQ(vs_torvin14_join(2.0f, loud, loud, 5), 0u);

  // A 4 and 10: c = 6/5 = 1; Q 100 and 110: d = 10/210 x 100 = 4.76 > 3.73,
  // c = trunc(0.36 x 4.76^2 + 1) = 9; durations 0.1 and 0.1 add 0; the
  // boundary slices 0-2 differ by 10 each: trunc(0.2 x 30) = 6. 15 in all.
  v_half_phone* x = h.make("a", 0.1f, 4, 100, 0, 100, 0);
  v_half_phone* y = h.make("a", 0.1f, 10, 100, 0, 110, 0);
  h.boundaries.back()[0] = h.boundaries.back()[1] = h.boundaries.back()[2] = 10;
  EXPECT_EQ(vs_torvin13_join(x, y), 15);

  // Torvin 1.4: pitch |100 - 110| = 10 gives 50, duration 0, A 6/5 = 1, so
  // j = 51; V = 4 x 30 = 120, V / 20 = 6. With weight 2: 2 x 57 = 114 when
  // 2 x 51 is below the cutoff; at the cutoff exactly the join gives up.
  EXPECT_EQ(vs_torvin14_join(2.0f, x, y, 1000), 114u);
  EXPECT_EQ(vs_torvin14_join(2.0f, x, y, 102), kVsCutoffReached);
  EXPECT_EQ(vs_torvin14_join(1.0f, x, y, 51), kVsCutoffReached);
  // 0.75 x 51 = 38.25: a cutoff of 39 lets it through, 38 does not.
  EXPECT_EQ(vs_torvin14_join(0.75f, x, y, 39), 42u);  // trunc(0.75 x 57)
  EXPECT_EQ(vs_torvin14_join(0.75f, x, y, 38), kVsCutoffReached);
  // A cutoff above the fixed answer is never undercut: the path through the
  // join must not look better than the one already found.
  v_half_phone* silent = h.make("a", 0.1f, 0, 100, 0, 100, 0);
  v_half_phone* shout = h.make("a", 0.1f, 30, 100, 0, 100, 0);
  EXPECT_GE(vs_torvin14_join(2.0f, silent, shout, 1500000), 1500000u);
}

// Torvin's word edges are scored one by one: a half at its word's end but
// not its start, against a target at its word's start but not its end, adds
// 3 + 1. Everything else matches but the places in syllable and word, which
// add 3 + 3 (syllable) and 1 + 1 (word, weight 1 in the Torvin builds).
TEST(OtherCosts, TorvinWordEdgesAreScoredSeparately) {
  Halves h;
  v_half_phone* half = h.make("m", 0.08f, 10, 97, 0, 97);
  v_phone_context& ph = h.phones.back();
  ph.names[0] = ph.names[1] = ph.names[3] = ph.names[4] = "a";
  ph.pos_in_syl = 2, ph.pos_from_syl_end = 1;  // the syllable's last phone
  v_syl_context& syl = h.syls.back();
  syl.stress = 0, syl.pos_in_word = 2, syl.pos_from_word_end = 1;  // the word's last syllable
  syl.pos_in_phrase = 2, syl.pos_from_phrase_end = 2;
  h.words.back() = {0, 2, 2, 2, 0};
  h.phrases.back().words = 3;
  vs_target x;
  x.dur = 0.08f;
  x.pp = x.p = x.n = x.nn = "a";
  x.name = "m", x.vc = "-", x.cvox = "+", x.ctype = "n", x.end_tone = "L", x.syl_vowel = "a";
  x.pos_in_syl = 1, x.pos_from_syl_end = 2, x.pos_in_word = 1,
  x.pos_from_word_end = 2;  // at its word's start
  x.syl_in = x.syl_out = 2, x.word_syls = 2, x.pos_in_phrase = x.pos_from_phrase_end = 2;
  x.phrase_words = 3, x.pos_in_utt = x.pos_from_utt_end = 1;
  EXPECT_EQ(vs_torvin_target_distance(half, x), 8 + 4);
}

TEST(OtherCosts, TorvinColumnWeights) {
  struct Case {
    const char* phone;
    bool vowel;
    const char* cvox;
    float weight;
  } cases[] = {{"a", true, "+", 2.0f},
               {"s", false, "-", 0.75f},
               {"r", false, "+", 6.0f},
               {"pau", false, "+", 0.1f},
               {"m", false, "+", 1.0f}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(vs_torvin13_join_weight(c.phone, c.vowel, c.cvox), c.weight) << c.phone;
}

TEST(OtherCosts, EnglishJoinFunctionsAndCutoff) {
  vs_target r;
  struct Case {
    const char* vc;
    const char* ctype;
    const char* cvox;
    vs_sorelle_fn fn;
  } cases[] = {{"+", "0", "0", VS_E1}, {"-", "s", "-", VS_E2}, {"-", "s", "+", VS_E3}, {"-", "g", "+", VS_E4},
               {"-", "r", "+", VS_E5}, {"-", "f", "-", VS_E6}, {"-", "n", "+", VS_E7}};
  for (const Case& c : cases) {
    r.vc = c.vc, r.ctype = c.ctype, r.cvox = c.cvox;
    EXPECT_EQ(vs_sorelle_join_function(r), c.fn) << c.ctype << c.cvox;
  }
  Halves h;
  // k0: pitch 150 against 160 gives 50; k1: durations 0.1, 0.1 give 0; the
  // rest 0. E1: t = 50, test 100; cost 2 x (50 + 0) = 100.
  v_half_phone* x = h.make("a", 0.1f, 10, 150, 0, 15);
  v_half_phone* y = h.make("a", 0.1f, 10, 160, 0, 15);
  EXPECT_EQ(vs_sorelle_join(VS_E1, x, y, 101), 100u);
  EXPECT_EQ(vs_sorelle_join(VS_E1, x, y, 100), kVsCutoffReached);
}

TEST(OtherCosts, EnglishCandidatesPruneAboveFiftyOneAndSkipTheMarkedOne) {
  Halves h;
  vs_target l, r;
  l.name = "pau", r.name = "s", r.cvox = "-", r.vc = "-", l.vc = "-", l.cvox = "-";
  l.dur = r.dur = 0.1f;
  std::vector<v_unit_candidate> cands;
  // Candidates of one cost, the last of a far worse one when `worse_last`.
  auto fill = [&](int n, bool worse_last = false) {
    cands.clear();
    for (int i = 0; i < n; ++i) {
      float length = worse_last && i == n - 1 ? 2.0f : 0.1f;
      v_half_phone* left = h.make("pau", 0.1f, 10, 150, 0, 15);
      v_half_phone* right = h.make("s", length, 10, 150, 0, 15);
      cands.push_back({0, i, 1, left, right});
    }
  };
  fill(51, true);
  v_diphone_row row{"pau-s", 51, cands.data()};
  EXPECT_EQ(vs_other_candidates(V_COSTS_SORELLE13, row, l, r, VS_OPT_NORMAL).size(), 51u);
  fill(52, true);
  row = {"pau-s", 52, cands.data()};
  EXPECT_EQ(vs_other_candidates(V_COSTS_SORELLE13, row, l, r, VS_OPT_NORMAL).size(), 51u);
  // The candidate whose first 16-bit field is 117 between "pau" and "s" is
  // never taken; the same field on other phones is scored as usual.
  fill(3);
  cands[1].reserved = 117;
  row = {"pau-s", 3, cands.data()};
  std::vector<vs_scored> taken = vs_other_candidates(V_COSTS_SORELLE13, row, l, r, VS_OPT_NORMAL);
  ASSERT_EQ(taken.size(), 2u);
  for (const vs_scored& s : taken) EXPECT_NE(s.candidate, &cands[1]);
  h.phones[h.phones.size() - 2].names[2] = "t";  // the last candidate's left half is no pause
  cands[2].reserved = 117;
  EXPECT_EQ(vs_other_candidates(V_COSTS_SORELLE13, row, l, r, VS_OPT_NORMAL).size(), 2u);
}

TEST(OtherCosts, ColumnSortOrdersByPathCost) {
  std::mt19937 rng(7);
  for (int n : {0, 1, 2, 4, 5, 6, 17, 60}) {
    std::vector<uint32_t> path(n);
    for (uint32_t& p : path) p = rng() % 12;  // many equal costs
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    vs_column_sort(order, path);
    std::vector<int> seen = order;
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < n; ++i) ASSERT_EQ(seen[i], i) << "a permutation";
    for (int i = 1; i < n; ++i) ASSERT_LE(path[order[i - 1]], path[order[i]]) << "n=" << n;
  }
}

// Random lattices: the Torvin 1.4 search that stops early and passes a cutoff
// to its joins must choose what a search of every entry with full join costs
// chooses.
TEST(OtherCosts, EarlyStopChoosesWhatTheExhaustiveSearchChooses) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 300; ++round) {
    Halves h;
    std::deque<v_unit_candidate> cands;
    std::vector<vs_other_column> columns(1 + rng() % 6);
    for (vs_other_column& col : columns) {
      col.weight = std::array<float, 4>{2.0f, 0.75f, 6.0f, 1.0f}[rng() % 4];
      int n = 1 + rng() % 9;
      for (int i = 0; i < n; ++i) {
        auto half = [&] {
          // A values of 0 .. 30 give the 1000000 part now and then.
          v_half_phone* x =
              h.make("a", 0.02f + (rng() % 20) * 0.01f, rng() % 31, 100, 0, 80 + rng() % 40, rng() % 256);
          for (auto& b : h.boundaries.back()) b = static_cast<unsigned char>(rng() % 256);
          return x;
        };
        cands.push_back({0, 0, 0, half(), half()});
        col.entries.push_back({&cands.back(), static_cast<int>(rng() % 3000)});
      }
    }
    std::vector<int> early = vs_other_search(V_COSTS_TORVIN14, columns, true);
    std::vector<int> full = vs_other_search(V_COSTS_TORVIN14, columns, false);
    ASSERT_EQ(early, full) << "round " << round;
  }
}

}  // namespace
