// Unit-selection costs of the Torvin builds and of the English 1.3 build:
// joins worked out by hand, the cutoff, pruning and the candidate the
// English build never takes, the column sort, and the early-stopping search
// against the exhaustive one on random lattices.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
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

// A target that a record made by Halves::make matches in every respect: the
// stressed single syllable of a one-word, one-phrase utterance that falls
// ("L"), as long as the record. Its distance is 0 in both builds.
vs_target MatchingTarget(const char* phone, float dur, bool vowel) {
  vs_target x;
  x.dur = dur;
  x.pp = "pau", x.p = "a", x.name = phone, x.n = "a", x.nn = "pau";
  x.pos_in_syl = x.pos_from_syl_end = 1;
  x.stress = 1;
  x.pos_in_word = x.pos_from_word_end = 1;
  x.syl_in = x.syl_out = 1;
  x.syl_vowel = "a";
  x.word_syls = 1;
  x.pos_in_phrase = x.pos_from_phrase_end = 1;
  x.phrase_words = 1;
  x.pos_in_utt = x.pos_from_utt_end = 1;
  x.end_tone = "L";
  x.vc = vowel ? "+" : "-";
  x.cvox = vowel ? "0" : "+";
  x.ctype = vowel ? "0" : "n";
  return x;
}

// One hand-worked distance: a record of `phone` (0.125 s, pitch `pitch`)
// against the matching target, both changed by `change`.
struct DistanceCase {
  const char* what;
  const char* phone;
  bool vowel;
  int pitch;
  std::function<void(Halves&, v_half_phone*, vs_target&)> change;
  int expected;
};

void ExpectDistances(const std::vector<DistanceCase>& cases,
                     int (*distance)(const v_half_phone*, const vs_target&)) {
  for (const DistanceCase& c : cases) {
    Halves h;
    v_half_phone* half = h.make(c.phone, 0.125f, 10, c.pitch, 0, 100);
    vs_target x = MatchingTarget(c.phone, 0.125f, c.vowel);
    if (c.change) c.change(h, half, x);
    EXPECT_EQ(distance(half, x), c.expected) << c.what;
  }
}

using Change = std::function<void(Halves&, v_half_phone*, vs_target&)>;
Change Lengths(float half, float target) {
  return [=](Halves&, v_half_phone* hp, vs_target& x) { hp->duration = half, x.dur = target; };
}
Change Both(Change a, Change b) {
  return [=](Halves& h, v_half_phone* hp, vs_target& x) { a(h, hp, x), b(h, hp, x); };
}
Change HalfTone(const char* tone) {
  return [=](Halves& h, v_half_phone*, vs_target&) { h.phrases.back().end_tone = tone; };
}
Change TargetTone(const char* tone) {
  return [=](Halves&, v_half_phone*, vs_target& x) { x.end_tone = tone; };
}
Change Target(std::function<void(vs_target&)> f) {
  return [=](Halves&, v_half_phone*, vs_target& x) { f(x); };
}

// Torvin's target distance term by term. Lengths are powers of two so that
// e is exact: 1/16 against 1/8 s gives e = 1/3, 3/16 against 1/16 gives 1/2.
// The pitch is 70 (below every Torvin pitch step) unless a case sets it.
TEST(OtherCosts, TorvinTargetDistanceWorkedByHand) {
  const Change x_neither_edge = Target([](vs_target& x) { x.pos_in_syl = 2, x.pos_from_syl_end = 2; });
  ExpectDistances(
      {
          {"a record of the target itself", "m", false, 70, nullptr, 0},
          // Clipped in the phrase's last syllable: +15, +15 as its last
          // phone; shorter by e = 1/3: trunc(20e) + trunc(40e) = 6 + 13.
          {"clipped last phone", "m", false, 70, Lengths(0.0625f, 0.125f), 30 + 19},
          // Not the syllable's last phone: +15 only; the place in the
          // syllable +3, the phrase-final record used elsewhere +5, the word
          // end +3.
          {"clipped, not the last phone", "m", false, 70,
           Both(Lengths(0.0625f, 0.125f), Target([](vs_target& x) { x.pos_from_syl_end = 2; })),
           15 + 3 + 5 + 3 + 19},
          // Longer by 1/3: trunc(100e) + trunc(50e) (e > 0.25).
          {"longer by a third", "m", false, 70, Lengths(0.125f, 0.0625f), 33 + 16},
          // Longer by 1/2: 50 + 25 + trunc(120e) (e > 0.45).
          {"longer by a half", "m", false, 70, Lengths(0.1875f, 0.0625f), 50 + 25 + 60},
          // Shorter by exactly 1/2: 10 + 20 + 25, the last step needs e > 0.5.
          {"shorter by a half", "m", false, 70, Lengths(0.0625f, 0.1875f), 30 + 10 + 20 + 25},
          // e = 5/7: 14 + 28 + 35 + 71.
          {"shorter by five sevenths", "m", false, 70, Lengths(0.0625f, 0.375f), 30 + 14 + 28 + 35 + 71},
          // A rise ("H") on the final vowel at P 110: +600 (< 117) +200
          // (< 127), as voiced +200 +20; the target's tone costs nothing more.
          {"rise on a vowel at 110", "a", true, 110, TargetTone("H"), 600 + 200 + 200 + 20},
          {"rise on a consonant at 120", "m", false, 120, TargetTone("H"), 20},
          // A rise in the syllable before the last at P 100: +550 +10; the
          // record's syllable ends its phrase: +10.
          {"rise before the last syllable at 100", "m", false, 100,
           Both(TargetTone("H"), Target([](vs_target& x) { x.syl_out = 2; })), 550 + 10 + 10},
          {"rise before the last syllable at 95", "m", false, 95,
           Both(TargetTone("H"), Target([](vs_target& x) { x.syl_out = 2; })), 10 + 10},
          // Inside the phrase, P above 127 counts from 97, below 67 up to
          // 97; the syllable's places add +2 and +10.
          {"high inside the phrase", "m", false, 130, Target([](vs_target& x) { x.syl_in = x.syl_out = 2; }),
           33 + 2 + 10},
          {"low inside the phrase", "m", false, 60, Target([](vs_target& x) { x.syl_in = x.syl_out = 2; }),
           37 + 2 + 10},
          // A fall ("L") at its phrase's end above 87 and 77.
          {"fall at 90", "m", false, 90, nullptr, 100 + 50},
          {"fall at 80", "m", false, 80, nullptr, 50},
          // "L*" has no pitch term, and against the record's "L" only D = 1
          // (D' = 0), which the comma end does not weigh here.
          {"comma end at 90", "m", false, 90, TargetTone("L*"), 0},
          // The prosodic-position mismatches, one point or three each.
          {"prosodic positions", "m", false, 70, Target([](vs_target& x) {
             x.ssyl_from = 1, x.ssyl_to = 2, x.syl_vowel = "o", x.next_stress = 1, x.word_syls = 2;
             x.phrase_words = 2, x.next_word_syls = 1, x.pos_in_utt = 2, x.pos_from_utt_end = 2;
           }),
           1 + 1 + 3 + 3 + 1 + 1 + 1 + 1 + 1},
          {"record's syllable not phrase-final", "m", false, 70,
           [](Halves& h, v_half_phone*, vs_target&) { h.syls.back().pos_from_phrase_end = 2; }, 3},
          // The phrase's end tone: a fall wanted, a rise recorded: 60D'
          // (110D' on a vowel) and 200D on the last phone.
          {"fall wanted, rise recorded", "m", false, 70, HalfTone("H"), 60 + 200},
          {"fall wanted on a vowel, rise recorded", "a", true, 70, HalfTone("H"), 110 + 200},
          {"fall wanted, comma recorded", "m", false, 70, HalfTone("L*"), 200},
          // Comma wanted, rise recorded: 2D' + 20, and D' + 20 on the last
          // phone.
          {"comma wanted, rise recorded", "m", false, 70, Both(TargetTone("L*"), HalfTone("H")),
           2 + 20 + 1 + 20},
          // Not the word's last syllable: D' only; the word place +1 (weight
          // 1), the phrase-final record +5 +5, the word end +3.
          {"comma wanted before the word's last syllable", "m", false, 70,
           Both(Both(TargetTone("L*"), HalfTone("H")), Target([](vs_target& x) { x.pos_from_word_end = 2; })),
           1 + 1 + 5 + 5 + 3},
          // A short vowel at a comma: trunc(50e) = 16, clipped +30, length 19.
          {"short vowel at a comma", "a", true, 70, Both(TargetTone("L*"), Lengths(0.0625f, 0.125f)),
           16 + 30 + 19},
          // The record ends its phrase, the target's word does not: +2, +5 +5.
          {"phrase-final record used inside", "m", false, 70,
           Target([](vs_target& x) { x.pos_from_phrase_end = 2; }), 2 + 5 + 5},
          // A rising phrase's first word used later in a falling one: +20
          // (not 1000), the word place +2, the end tone 260.
          {"rise used elsewhere", "m", false, 70,
           Both(HalfTone("H"), Target([](vs_target& x) { x.pos_in_phrase = 2; })), 20 + 2 + 260},
          // Word edges: the target at neither, the record at both: 3 + 3;
          // places +6, the phrase-final record's last phone +5.
          {"target at neither word edge", "m", false, 70, x_neither_edge, 6 + 6 + 5},
          // The target at its word's end, the record not: +1; place +3, the
          // record's phone not its syllable's last +10.
          {"record not at the word's end", "m", false, 70,
           [](Halves& h, v_half_phone*, vs_target&) { h.phones.back().pos_from_syl_end = 2; }, 1 + 3 + 10},
          {"record not at the word's start", "m", false, 70,
           [](Halves& h, v_half_phone*, vs_target&) { h.phones.back().pos_in_syl = 2; }, 1 + 3},
          // The phone context: "r" itself weighs 5h, "o" before "n" 3h, next
          // to "aa" 3h, next to "r" 5h (10h for a vowel).
          {"r with another phone two before", "r", false, 70, Target([](vs_target& x) { x.pp = "s"; }), 10},
          {"o before n", "o", true, 70, Target([](vs_target& x) { x.n = "n"; }), 12},
          {"before aa", "m", false, 70, Target([](vs_target& x) { x.n = "aa"; }), 12},
          {"vowel after r", "a", true, 70, Target([](vs_target& x) { x.p = "r"; }), 40},
      },
      vs_torvin_target_distance);
}

// The English build's target distance, with its own pitch steps (P 100
// unless set), r rule, end-tone terms, word edges and length terms. Lengths
// 5/64 against 11/64 s give e = 3/8 exactly.
TEST(OtherCosts, EnglishTargetDistanceWorkedByHand) {
  const Change x_neither_edge = Target([](vs_target& x) { x.pos_in_syl = 2, x.pos_from_syl_end = 2; });
  auto phone = [](const char* name) {
    return [=](Halves& h, v_half_phone*, vs_target&) { h.phones.back().names[2] = name; };
  };
  ExpectDistances(
      {
          {"a record of the target itself", "m", false, 100, nullptr, 0},
          // "r" itself: 3h; next to "r" 3h, 6h for a vowel; no rule for "o"
          // before "n" or for "aa".
          {"r with another phone two before", "r", false, 100, Target([](vs_target& x) { x.pp = "s"; }), 6},
          {"consonant after r", "m", false, 100, Target([](vs_target& x) { x.p = "r"; }), 12},
          {"vowel after r", "a", true, 100, Target([](vs_target& x) { x.p = "r"; }), 24},
          {"o before n", "o", true, 100, Target([](vs_target& x) { x.n = "n"; }), 4},
          {"before aa", "m", false, 100, Target([](vs_target& x) { x.n = "aa"; }), 4},
          // A rise wanted on the final consonant, a fall recorded: pitch +10
          // +5; end tone D' + 30D + 20 + 30D + 20.
          {"rise on a consonant at 100", "m", false, 100, TargetTone("H"), 15 + 1 + 30 + 20 + 30 + 20},
          {"rise on a consonant at 185", "m", false, 185, TargetTone("H"), 5 + 101},
          // On a vowel at 175: +10 +5 as a vowel, +10 +5 as voiced; the end
          // tone adds 50D twice more.
          {"rise on a vowel at 175", "a", true, 175, TargetTone("H"), 30 + 201},
          // Before the last syllable at 165: +15 +10, the syllable place +10.
          {"rise before the last syllable at 165", "m", false, 165,
           Both(TargetTone("H"), Target([](vs_target& x) { x.syl_out = 2; })), 25 + 10 + 101},
          // Inside the phrase: 2P - 380 above 190, 220 - 2P below 110.
          {"high inside the phrase", "m", false, 200, Target([](vs_target& x) { x.syl_in = x.syl_out = 2; }),
           20 + 2 + 10},
          {"low inside the phrase", "m", false, 100, Target([](vs_target& x) { x.syl_in = x.syl_out = 2; }),
           20 + 2 + 10},
          {"inside the phrase at 150", "m", false, 150,
           Target([](vs_target& x) { x.syl_in = x.syl_out = 2; }), 2 + 10},
          // A fall on the last syllable: a vowel at 165 2000 + 500 + 20, a
          // consonant at 155 200 + 10.
          {"fall on a vowel at 165", "a", true, 165, nullptr, 2520},
          {"fall on a consonant at 155", "m", false, 155, nullptr, 210},
          // A comma: a vowel at 165 50 + 50, with the end tone's D = 1:
          // 50 + 31 + 50 + 100; a consonant at 155 30, and 31 + 100.
          {"comma on a vowel at 165", "a", true, 165, TargetTone("L*"), 100 + 231},
          {"comma on a consonant at 155", "m", false, 155, TargetTone("L*"), 30 + 131},
          // A fall wanted, a rise recorded: 10D' + 70D + 20D + 100D, and
          // +1000 for a rising phrase's edge word used in a falling one.
          {"fall wanted, rise recorded", "m", false, 100, HalfTone("H"), 200 + 1000},
          // A short stressed vowel at the fall, e = 3/8: trunc(150e) +
          // trunc(500e) + trunc(200e) + trunc(100e); clipped +20 +30; length
          // trunc(250e) + (120e - 24) + trunc(150e - 45).
          {"short vowel at a fall", "a", true, 100, Lengths(0.078125f, 0.171875f),
           56 + 187 + 75 + 37 + 50 + 93 + 21 + 11},
          // Longer by 3/8: trunc(150e) + trunc(150e - 22.5) + (360e - 126);
          // the last phone of a fall adds trunc(100e) whatever the lengths.
          {"long consonant at a fall", "m", false, 100, Lengths(0.171875f, 0.078125f), 56 + 33 + 9 + 37},
          {"longer by a quarter", "m", false, 100, Lengths(0.15625f, 0.09375f), 37 + 15 + 25},
          // Shorter by 1/2: clipped +50; a stressed phone short at the fall
          // trunc(150e), its last phone trunc(100e); length 125 + 36 + 30 + 30.
          {"shorter by a half", "m", false, 100, Lengths(0.0625f, 0.1875f),
           50 + 75 + 50 + 125 + 36 + 30 + 30},
          // Word edges: the target at neither edge, the record at an edge:
          // "t" +300, "d" +850, others +100; places +6, the record's last
          // phone +5.
          {"t at a word edge", "m", false, 100, Both(x_neither_edge, phone("t")), 300 + 6 + 5},
          {"d at a word edge", "m", false, 100, Both(x_neither_edge, phone("d")), 850 + 6 + 5},
          {"m at a word edge", "m", false, 100, x_neither_edge, 100 + 6 + 5},
          // The target at its word's end, the record not: +25; place +3; the
          // record's phone not its syllable's last +60.
          {"record not at the word's end", "m", false, 100,
           [](Halves& h, v_half_phone*, vs_target&) { h.phones.back().pos_from_syl_end = 2; }, 25 + 3 + 60},
          {"record not at the word's start", "m", false, 100,
           [](Halves& h, v_half_phone*, vs_target&) { h.phones.back().pos_in_syl = 2; }, 25 + 3},
      },
      vs_sorelle_target_distance);
}

TEST(OtherCosts, EnglishTargetWeights) {
  struct Case {
    const char* left_phone;
    bool l_vowel;
    const char* l_cvox;
    bool r_vowel;
    const char* r_cvox;
    float wl, wr;
  } cases[] = {
      {"a", true, "0", true, "0", 0.5f, 0.5f},    // both vowels
      {"y", false, "+", true, "0", 0.4f, 0.5f},   // a glide before a vowel
      {"w", false, "+", false, "-", 0.4f, 0.2f},  // a glide: 0.4 and 0.2 whatever R is
      {"t", false, "-", false, "-", 0.5f, 0.1f},  // "t" before a voiceless phone
      {"k", false, "-", false, "+", 0.1f, 0.2f},  // voiceless, then voiced
      {"m", false, "+", false, "-", 0.2f, 0.1f},  // voiced, then voiceless
      {"t", false, "+", false, "-", 0.5f, 0.1f},  // a voiced L recorded as "t": 0.2 becomes 0.5
      {"a", true, "0", false, "+", 0.5f, 0.2f},   // a vowel, then voiced
  };
  Halves h;
  for (const Case& c : cases) {
    vs_target l, r;
    l.vc = c.l_vowel ? "+" : "-", l.cvox = c.l_cvox;
    r.vc = c.r_vowel ? "+" : "-", r.cvox = c.r_cvox;
    float wl = -1, wr = -1;
    vs_sorelle_target_weights(l, r, h.make(c.left_phone, 0.1f, 10, 100, 0, 100), &wl, &wr);
    EXPECT_FLOAT_EQ(wl, c.wl) << c.left_phone;
    EXPECT_FLOAT_EQ(wr, c.wr) << c.left_phone;
  }
}

// A candidate's target cost from two distances worked out above: Torvin
// takes trunc(0.2 (a + b)) (9.8 gives 9, not 10), English trunc(wL a + wR b).
TEST(OtherCosts, TargetCostsOfOneCandidate) {
  Halves h;
  // Left: clipped (49 in Torvin); right: at neither word edge (17), or
  // matching (0).
  v_half_phone* left = h.make("m", 0.0625f, 10, 70, 0, 100);
  vs_target l = MatchingTarget("m", 0.125f, false);
  v_half_phone* edge = h.make("m", 0.125f, 10, 70, 0, 100);
  vs_target r = MatchingTarget("m", 0.125f, false);
  r.pos_in_syl = r.pos_from_syl_end = 2;
  v_half_phone* plain = h.make("m", 0.125f, 10, 70, 0, 100);
  vs_target r_plain = MatchingTarget("m", 0.125f, false);
  ASSERT_EQ(vs_torvin_target_distance(left, l), 49);
  ASSERT_EQ(vs_torvin_target_distance(edge, r), 17);
  ASSERT_EQ(vs_torvin_target_distance(plain, r_plain), 0);
  for (v_costs costs : {V_COSTS_TORVIN13, V_COSTS_TORVIN14}) {
    v_unit_candidate cand{0, 0, 1, left, edge};
    v_diphone_row row{"m-m", 1, &cand};
    std::vector<vs_scored> s = vs_other_candidates(costs, row, l, r, VS_OPT_NORMAL);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].cost, 13) << "trunc(0.2 x 66)";
    cand.right = plain;
    s = vs_other_candidates(costs, row, l, r_plain, VS_OPT_NORMAL);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].cost, 9) << "trunc(0.2 x 49)";
  }

  // English: "t" at neither word edge (311) then a short vowel at the fall
  // (530): 0.5 x 311 + 0.5 x 530 = 420.5.
  v_half_phone* t = h.make("t", 0.125f, 10, 100, 0, 100);
  vs_target lt = MatchingTarget("t", 0.125f, false);
  lt.cvox = "-", lt.ctype = "s";
  lt.pos_in_syl = lt.pos_from_syl_end = 2;
  v_half_phone* vowel = h.make("a", 0.078125f, 10, 100, 0, 100);
  vs_target ra = MatchingTarget("a", 0.171875f, true);
  ASSERT_EQ(vs_sorelle_target_distance(t, lt), 311);
  ASSERT_EQ(vs_sorelle_target_distance(vowel, ra), 530);
  v_unit_candidate cand{0, 0, 1, t, vowel};
  v_diphone_row row{"t-a", 1, &cand};
  std::vector<vs_scored> s = vs_other_candidates(V_COSTS_SORELLE13, row, lt, ra, VS_OPT_NORMAL);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].cost, 420);
  // "k" at neither edge (111, weight 0.1) then a rise wanted on "m" (116,
  // weight 0.2): 11.1 + 23.2 = 34.3.
  v_half_phone* k = h.make("k", 0.125f, 10, 100, 0, 100);
  vs_target lk = lt;
  lk.name = "k";
  v_half_phone* m = h.make("m", 0.125f, 10, 100, 0, 100);
  vs_target rm = MatchingTarget("m", 0.125f, false);
  rm.end_tone = "H";
  ASSERT_EQ(vs_sorelle_target_distance(k, lk), 111);
  ASSERT_EQ(vs_sorelle_target_distance(m, rm), 116);
  cand = {0, 0, 1, k, m};
  s = vs_other_candidates(V_COSTS_SORELLE13, row, lk, rm, VS_OPT_NORMAL);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].cost, 34);
}

// E1 .. E7 over joins where every part counts. X: 15/128 s, A 10, P 150,
// B 0, C 15; Y: 11/128 s, A 22, P 162, B 12, C 18. Then k0 = 10 x 12 - 50
// = 70; k1: t = trunc(50 x 4/26) = 7, 3t - 10 = 11; k2 = 12/5 = 2; k3 =
// 12/3 = 4; k5: v = 6, 10v - 9 = 51. The sum of the five is 138. The
// boundary distance s is 20 (below every knee) or 180 (above every one:
// dv0..2 differ by 30, dv3..5 by 40: 90 + 0.75 x 120).
TEST(OtherCosts, EnglishJoinsWorkedByHand) {
  struct Case {
    vs_sorelle_fn fn;
    const char* x_phone;
    uint32_t test;   // the value compared with the cutoff
    uint32_t small;  // cost with s = 20
    uint32_t large;  // cost with s = 180
  } cases[] = {
      // E1: t = 138; 2 (t + s'), s' = 10s - 315 above 35.
      {VS_E1, "a", 276, 316, 2 * (138 + 1485)},
      // E2: t = 70/3 + 11 + 2 + 4 + 51/2 + 10 = 75; trunc(3.2 (t + s'/3)),
      // s' = 5s - 280 above 70.
      {VS_E2, "a", 240, 259 /* 3.2 x 81 */, 899 /* 3.2 x (75 + 206) */},
      // E3: trunc(0.8 (138 + s')), s' as for E2.
      {VS_E3, "a", 110, 126 /* 0.8 x 158 */, 606 /* 0.8 x 758 */},
      // E4: 2 (138 + s'), s' = 7s - 240 above 40.
      {VS_E4, "a", 276, 316, 2 * (138 + 1020)},
      // E5: t = 11 + 2 + 4 + 51/2 = 42; trunc(4.8 (t + s')), s' = 3s - 120.
      {VS_E5, "a", 201, 297 /* 4.8 x 62 */, 2217 /* 4.8 x 462 */},
      // E6: t = trunc(4 + 2 + 0.6 x 11 + 0.05 x 70) = 16; trunc(0.8 x
      // trunc(0.3 s' + t)), s' = 5s - 360 above 90.
      {VS_E6, "a", 12, 17 /* 0.8 x 22 */, 142 /* 0.8 x 178 */},
      // E7: weight 0.8, or 2 after "l"; s' = 5s - 160 above 40.
      {VS_E7, "a", 110, 126, 702 /* 0.8 x 878 */},
      {VS_E7, "l", 276, 316, 2 * (138 + 740)},
  };
  for (bool large : {false, true}) {
    for (const Case& c : cases) {
      Halves h;
      v_half_phone* x = h.make(c.x_phone, 15.0f / 128, 10, 150, 0, 15);
      v_half_phone* y = h.make("a", 11.0f / 128, 22, 162, 12, 18);
      std::array<unsigned char, 16>& dv = h.boundaries.back();
      if (large) {
        for (int i = 0; i < 3; ++i) dv[i] = 30;
        for (int i = 3; i < 6; ++i) dv[i] = 40;
      } else {
        dv[0] = 20;
      }
      const uint32_t cost = large ? c.large : c.small;
      EXPECT_EQ(vs_sorelle_join(c.fn, x, y, 1000000), cost) << "E" << c.fn << " " << c.x_phone;
      // The cutoff is compared with the partial cost: reached at it exactly,
      // passed one above it (even where the full cost lies beyond).
      EXPECT_EQ(vs_sorelle_join(c.fn, x, y, c.test), kVsCutoffReached) << "E" << c.fn;
      EXPECT_EQ(vs_sorelle_join(c.fn, x, y, c.test + 1), cost) << "E" << c.fn;
    }
  }
}

// The column sort's order of equal costs, traced by hand through its steps
// for costs 1 0 1 0 1 0: the middle entry and the ends are ordered (entry 5
// goes first, entry 0 to the middle), one exchange around the pivot, then
// the final pass moves entry 3 back. A stable sort would give 1 3 5 0 2 4.
TEST(OtherCosts, ColumnSortTieOrder) {
  std::vector<uint32_t> path = {1, 0, 1, 0, 1, 0};
  std::vector<int> order = {0, 1, 2, 3, 4, 5};
  vs_column_sort(order, path);
  EXPECT_EQ(order, (std::vector<int>{5, 1, 3, 4, 0, 2}));
  // Twelve entries with the ranges stack in use.
  path = {2, 0, 2, 1, 0, 2, 1, 0, 2, 1, 0, 1};
  order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  vs_column_sort(order, path);
  EXPECT_EQ(order, (std::vector<int>{7, 1, 10, 4, 6, 9, 11, 3, 8, 0, 2, 5}));
  // Four entries are not partitioned: only the final pass runs.
  path = {1, 0, 0, 1};
  order = {0, 1, 2, 3};
  vs_column_sort(order, path);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 0, 3}));

  // The search keeps the first of equal paths in that order: six candidates
  // of costs 1 0 1 0 1 0 that all join the next column's one candidate at
  // no cost (they share its half record). The Torvin 1.3 build sorts stably.
  Halves h;
  v_half_phone* shared = h.make("a", 0.1f, 10, 100, 0, 100);
  std::deque<v_unit_candidate> cands;
  std::vector<vs_other_column> columns(2);
  for (int i = 0; i < 6; ++i) {
    cands.push_back({0, 0, 0, h.make("a", 0.1f, 10, 100, 0, 100), shared});
    columns[0].entries.push_back({&cands.back(), i % 2 ? 0 : 1});
  }
  cands.push_back({0, 0, 0, shared, h.make("a", 0.1f, 10, 100, 0, 100)});
  columns[1].entries.push_back({&cands.back(), 0});
  EXPECT_EQ(vs_other_search(V_COSTS_TORVIN14, columns), (std::vector<int>{5, 0}));
  EXPECT_EQ(vs_other_search(V_COSTS_SORELLE13, columns), (std::vector<int>{5, 0}));
  EXPECT_EQ(vs_other_search(V_COSTS_TORVIN13, columns), (std::vector<int>{1, 0}));
}

// The cheapest path by trying every path: a plain enumeration that shares
// nothing with the searches but the cost of one join, asked without a
// cutoff. Returns the cheapest cost, one cheapest path and how many paths
// cost that much.
struct Cheapest {
  uint64_t cost = UINT64_MAX;
  std::vector<int> path;
  int count = 0;
};
using JoinCost = std::function<uint64_t(const vs_other_column&, const v_half_phone*, const v_half_phone*)>;

uint64_t PathCost(const std::vector<vs_other_column>& columns, const std::vector<int>& path,
                  const JoinCost& join) {
  uint64_t cost = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    const vs_scored& e = columns[c].entries[path[c]];
    cost += e.cost;
    if (c > 0)
      cost += join(columns[c - 1], columns[c - 1].entries[path[c - 1]].candidate->right, e.candidate->left);
  }
  return cost;
}

Cheapest EveryPath(const std::vector<vs_other_column>& columns, const JoinCost& join) {
  Cheapest best;
  std::vector<int> path(columns.size(), 0);
  for (;;) {
    uint64_t cost = PathCost(columns, path, join);
    if (cost < best.cost) {
      best.cost = cost, best.path = path, best.count = 1;
    } else if (cost == best.cost) {
      ++best.count;
    }
    size_t c = 0;
    while (c < columns.size() && ++path[c] == static_cast<int>(columns[c].entries.size())) path[c++] = 0;
    if (c == columns.size()) return best;
  }
}

// Random lattices (1 to 5 columns of 1 to 6 candidates) with join values
// that now and then give the large A part, and candidates that share their
// half record with one of the column before (recorded neighbours).
std::vector<vs_other_column> RandomLattice(std::mt19937& rng, Halves& h,
                                           std::deque<v_unit_candidate>& cands) {
  std::vector<vs_other_column> columns(1 + rng() % 5);
  const v_unit_candidate* before_first = nullptr;
  for (vs_other_column& col : columns) {
    col.weight = std::array<float, 4>{2.0f, 0.75f, 6.0f, 1.0f}[rng() % 4];
    col.fn = static_cast<vs_sorelle_fn>(VS_E1 + rng() % 7);
    auto half = [&] {
      v_half_phone* x = h.make(rng() % 3 ? "a" : "l", 0.02f + (rng() % 20) * 0.01f, rng() % 31,
                               100 + rng() % 60, rng() % 60, 80 + rng() % 40);
      for (auto& b : h.boundaries.back()) b = static_cast<unsigned char>(rng() % 256);
      return x;
    };
    int n = 1 + rng() % 6;
    const v_unit_candidate* first_here = nullptr;
    for (int i = 0; i < n; ++i) {
      const v_half_phone* left = before_first && rng() % 4 == 0 ? before_first->right : half();
      cands.push_back({0, 0, 0, left, half()});
      if (!first_here) first_here = &cands.back();
      col.entries.push_back({&cands.back(), static_cast<int>(rng() % 3000)});
    }
    before_first = first_here;
  }
  return columns;
}

void ExpectSearchFindsTheCheapest(v_costs costs, const JoinCost& join, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int round = 0; round < 400; ++round) {
    Halves h;
    std::deque<v_unit_candidate> cands;
    std::vector<vs_other_column> columns = RandomLattice(rng, h, cands);
    const Cheapest best = EveryPath(columns, join);
    const std::vector<int> chosen = vs_other_search(costs, columns);
    ASSERT_EQ(chosen.size(), columns.size());
    for (size_t c = 0; c < columns.size(); ++c) ASSERT_GE(chosen[c], 0) << "round " << round;
    ASSERT_EQ(PathCost(columns, chosen, join), best.cost) << "round " << round;
    if (best.count == 1) {
      ASSERT_EQ(chosen, best.path) << "round " << round;
    }
  }
}

TEST(OtherCosts, TorvinEarlyStopSearchFindsWhatTryingEveryPathFinds) {
  ExpectSearchFindsTheCheapest(
      V_COSTS_TORVIN14,
      [](const vs_other_column& col, const v_half_phone* x, const v_half_phone* y) -> uint64_t {
        return vs_torvin14_join(col.weight, x, y, UINT32_MAX);
      },
      11);
}

TEST(OtherCosts, EnglishCutoffSearchFindsWhatTryingEveryPathFinds) {
  ExpectSearchFindsTheCheapest(
      V_COSTS_SORELLE13,
      [](const vs_other_column& col, const v_half_phone* x, const v_half_phone* y) -> uint64_t {
        return x == y ? 0 : vs_sorelle_join(col.fn, x, y, UINT32_MAX);
      },
      12);
}

TEST(OtherCosts, TorvinWeightedSearchFindsWhatTryingEveryPathFinds) {
  ExpectSearchFindsTheCheapest(
      V_COSTS_TORVIN13,
      [](const vs_other_column& col, const v_half_phone* x, const v_half_phone* y) -> uint64_t {
        return static_cast<uint64_t>(vs_torvin13_join(x, y) * static_cast<double>(col.weight));
      },
      13);
}

}  // namespace
