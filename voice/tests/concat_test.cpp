// Concatenation: period operations, pause fitting, the output buffer and
// the unit streamer over the staged tone voice.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <numeric>
#include <vector>

#include "tone_speech.h"
#include "utt_builder.h"
#include "voice/v_concat.h"
#include "voice/v_render.h"
#include "voice/v_voice.h"

namespace {

// `count` periods of `length` samples, each a ramp that tells periods apart.
vc_track Periods(int count, int length, int rate = 16000) {
  vc_track t;
  t.rate = rate;
  for (int i = 0; i < count; ++i) {
    std::vector<int16_t> p(length);
    for (int j = 0; j < length; ++j) p[j] = static_cast<int16_t>(1000 + 10 * j + i);
    t.periods.push_back(p);
  }
  return t;
}

TEST(Periods, PositionsAndLookups) {
  vc_track t = Periods(3, 100);
  EXPECT_EQ(t.total(), 300u);
  EXPECT_EQ(t.samples(1, 2), 200u);
  EXPECT_EQ(t.samples(2, 1), 0u);
  EXPECT_EQ(t.period_at(0), 0);
  EXPECT_EQ(t.period_at(100), 0);
  EXPECT_EQ(t.period_at(101), 1);
  EXPECT_EQ(t.period_at(200), 1);
  EXPECT_EQ(t.period_at(201), -1) << "the last period is never the answer";
  EXPECT_EQ(vc_track().period_at(5), -1);
}

TEST(Periods, CrossFadeRunsFromTheFirstIntoTheSecond) {
  std::vector<int16_t> a(4, 1000), b(6, -1000);
  b[2] = -500;  // the tail of the longer period takes part
  std::vector<int16_t> out = vc_crossfade(a, b);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[2], 0);  // w = 0.5
  for (size_t i = 1; i < out.size(); ++i) EXPECT_LT(out[i], out[i - 1]);
}

TEST(Periods, PitchChangesThePeriodLengths) {
  struct Case {
    double x;
    size_t length;
  } cases[] = {{0.8, 80}, {1.25, 125}, {1.0, 100}, {0.5, 50}, {2.0, 200}};
  for (const Case& c : cases) {
    vc_track t = Periods(4, 100);
    double ratio = vc_change_pitch(t, 1, 2, c.x);
    EXPECT_EQ(t.length(0), 100u) << "outside the range";
    EXPECT_EQ(t.length(1), c.length) << c.x;
    EXPECT_EQ(t.length(2), c.length) << c.x;
    EXPECT_EQ(t.length(3), 100u);
    EXPECT_DOUBLE_EQ(ratio, (200.0 + 2 * c.length) / 400.0) << c.x;
  }
  vc_track t = Periods(2, 100);
  EXPECT_EQ(vc_change_pitch(t, 0, 1, std::numeric_limits<double>::quiet_NaN()), 1.0);
  EXPECT_EQ(t.total(), 200u);
}

TEST(Duration, PassSequences) {
  struct Case {
    double x;
    std::vector<double> steps;
  } cases[] = {
      {0.25, {0.5, 0.5}},
      {3.0, {2.0, 1.5}},
      {0.5, {0.5}},
      {1.5, {1.5}},
      {0.3, {0.5, 0.6}},
      {1.0, {}},
      // Not a positive number: nothing to do, rather than a loop.
      {0.0, {}},
      {-2.0, {}},
      {std::numeric_limits<double>::quiet_NaN(), {}},
      {std::numeric_limits<double>::infinity(), {}},
  };
  for (const Case& c : cases) {
    std::vector<double> steps = vc_duration_steps(c.x);
    ASSERT_EQ(steps.size(), c.steps.size()) << c.x;
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_NEAR(steps[i], c.steps[i], 1e-12) << c.x;
  }
  // A huge factor stops after a bounded number of doublings.
  std::vector<double> huge = vc_duration_steps(1e30);
  EXPECT_EQ(huge.size(), static_cast<size_t>(VC_MAX_PASSES));
  for (double e : huge) EXPECT_EQ(e, 2.0);
  std::vector<double> tiny = vc_duration_steps(1e-30);
  EXPECT_EQ(tiny.size(), static_cast<size_t>(VC_MAX_PASSES));
}

TEST(Duration, ChangesReachTheFactorOverTheRange) {
  for (double x : {0.25, 0.5, 0.8, 1.3, 2.0, 3.0}) {
    vc_track t = Periods(60, 100);
    double ratio = vc_change_duration(t, 0, 59, x);
    EXPECT_NEAR(static_cast<double>(t.total()) / 6000.0, x, x * 0.06) << x;
    EXPECT_NEAR(ratio, x, x * 0.06) << x;
  }
  vc_track t = Periods(10, 100);
  EXPECT_EQ(vc_change_duration(t, 5, 4, 2.0), 1.0) << "an empty range";
  EXPECT_EQ(vc_change_duration(t, 0, 9, std::numeric_limits<double>::quiet_NaN()), 1.0);
  EXPECT_EQ(vc_change_duration(t, 0, 9, -1.0), 1.0);
  EXPECT_EQ(t.total(), 1000u);
  vc_track one = Periods(1, 100);
  EXPECT_EQ(vc_change_duration(one, 0, 0, 2.0), 1.0) << "a single period has no neighbour";
}

TEST(Duration, ThePassMovesTheRangeEnd) {
  vc_track t = Periods(20, 100);
  int b = 9;
  vc_duration_pass(t, 0, b, 2.0);
  EXPECT_EQ(t.count() - 20, b - 9);
  EXPECT_GT(b, 9);
  EXPECT_EQ(t.periods[b + 1].front(), 1000 + 10) << "the period after the range follows its new end";
}

TEST(Volume, ClampsToPlusMinus32766) {
  vc_track t;
  t.rate = 16000;
  t.periods = {{20000, -20000, 100, -7}, {32767, -32768}};
  vc_volume(t, 2.0);
  EXPECT_EQ(t.periods[0], (std::vector<int16_t>{32766, -32766, 200, -14}));
  vc_volume(t, 1.0);
  EXPECT_EQ(t.periods[1], (std::vector<int16_t>{32766, -32766}));
  vc_volume(t, 0.5);
  EXPECT_EQ(t.periods[0], (std::vector<int16_t>{16383, -16383, 100, -7}));
}

TEST(Volume, EveryFactorGivesEverySampleItsProductLimitedAndCutTowardZero) {
  // Every sample value through whole factors (counted in integers) and
  // others (in doubles) against the product worked out on its own.
  vc_track all;
  all.rate = 16000;
  all.periods.resize(4);
  for (int v = -32768; v <= 32767; ++v) all.periods[size_t(v + 32768) / 16384].push_back(int16_t(v));
  for (double factor : {0.0, 1.0, 2.0, 3.0, -1.0, 40000.0, 0.5, 1.7, -2.25, 1e-9}) {
    vc_track t = all;
    vc_volume(t, factor);
    int wrong = 0;
    for (size_t p = 0; p < all.periods.size(); ++p)
      for (size_t i = 0; i < all.periods[p].size(); ++i) {
        const double product = double(all.periods[p][i]) * factor;
        const double limited = product > 32766 ? 32766 : product < -32766 ? -32766 : product;
        wrong += t.periods[p][i] != int16_t(long(limited));
      }
    EXPECT_EQ(wrong, 0) << "factor " << factor;
  }
}

TEST(Silence, WholeTenMillisecondPeriodsWithFades) {
  vc_track t = Periods(3, 100);
  vc_insert_silence(t, 1, 400);  // 25 ms at 16 kHz: two periods of 160
  ASSERT_EQ(t.count(), 5);
  EXPECT_EQ(t.length(1), 160u);
  EXPECT_EQ(t.length(2), 160u);
  EXPECT_EQ(std::accumulate(t.periods[1].begin(), t.periods[1].end(), 0), 0);
  EXPECT_EQ(t.periods[0][0], 1000) << "fade-out starts at full level";
  EXPECT_LT(abs(t.periods[0][99]), 10) << "and ends near silence";
  EXPECT_EQ(t.periods[3][0], 0) << "fade-in starts at silence";
  EXPECT_GT(t.periods[3][99], 1900);
  // Fewer samples than a period still fade.
  vc_track u = Periods(2, 100);
  vc_insert_silence(u, 1, 100);
  EXPECT_EQ(u.count(), 2);
  EXPECT_EQ(u.periods[1][0], 0);
}

// A unit over a hand-built utterance: segment lengths decide how pauses fit.
class PauseFitTest : public ::testing::Test {
 protected:
  void SetUp() override { utt_ = new_utterance(); }
  void TearDown() override { delete_utterance(utt_); }
  // "pau a" with the pause `pause` seconds long, a recorded "pau-a" with a
  // 0.1 s pause (five 10 ms periods in its half) and four periods of "a".
  vc_track Fit(float pause) {
    vtest::BuildUtterance(utt_, "a");
    cst_item* pau = relation_head(utt_relation(utt_, "Segment"));
    item_set_float(pau, "end", pause);
    item_set_float(item_next(pau), "end", pause + 0.08f);
    names_[0] = names_[1] = names_[2] = "pau";
    names_[3] = "a";
    left_.names[2] = "pau";
    right_.names[2] = "a";
    lh_.phone = &left_;
    rh_.phone = &right_;
    lh_.duration = 0.1f;
    candidate_ = {0, 0, 1, &lh_, &rh_};
    vs_unit u;
    u.s1 = pau;
    u.s2 = item_next(pau);
    u.diphone = &candidate_;
    vc_track t = Periods(5, 160);
    vc_track a = Periods(4, 100);
    t.periods.insert(t.periods.end(), a.periods.begin(), a.periods.end());
    vr_fit_pauses(t, u, lh_.duration);
    return t;
  }
  cst_utterance* utt_ = nullptr;
  const char* names_[5] = {};
  v_phone_context left_{}, right_{};
  v_half_phone lh_{}, rh_{};
  v_unit_candidate candidate_{};
};

TEST_F(PauseFitTest, AShortLeadingPauseGrowsByWholeTenMillisecondPeriods) {
  // 75 ms wanted, 50 ms recorded: the 25 ms shortfall adds 20 ms.
  vc_track t = Fit(0.075f);
  EXPECT_EQ(t.count(), 11);
  EXPECT_EQ(t.total(), 800u + 400u + 320u);
  EXPECT_EQ(t.samples(0, 1), 320u);
  EXPECT_EQ(t.periods[0], std::vector<int16_t>(160, 0));
}

TEST_F(PauseFitTest, ALongLeadingPauseIsShortened) {
  vc_track t = Fit(0.025f);  // 400 of the recorded 800 samples
  // The pass may merge the pause's last period with the vowel's first.
  EXPECT_NEAR(static_cast<double>(t.total()), 800.0, 160.0);
  EXPECT_EQ(t.periods.back().size(), 100u);
}

TEST(Output, PendingPeriodsCrossFadeIntoTheNextUnit) {
  vc_output out(16000);
  EXPECT_EQ(out.append(vc_track()), 0u) << "a track without periods adds nothing";
  EXPECT_EQ(out.pending(), 0u);
  vc_track first = Periods(3, 100);
  EXPECT_EQ(out.append(first), 200u);
  EXPECT_EQ(out.pending(), 100u);
  vc_track second = Periods(2, 80);
  // The pending 100 and the first 80 join into 80 samples.
  EXPECT_EQ(out.append(second), 80u);
  EXPECT_EQ(out.available(), 280u);
  EXPECT_EQ(out.pending(), 80u);
  // A single period replaces the pending one without a join.
  EXPECT_EQ(out.append(Periods(1, 50)), 0u);
  EXPECT_EQ(out.pending(), 50u);
  std::vector<int16_t> head = out.take(150);
  ASSERT_EQ(head.size(), 150u);
  EXPECT_EQ(head[0], first.periods[0][0]);
  EXPECT_EQ(head[100], first.periods[1][0]);
  EXPECT_EQ(out.available(), 130u);
  EXPECT_EQ(out.take(0).size(), 130u);
  EXPECT_EQ(out.take(0).size(), 0u) << "the pending period is never handed out";
}

class UnitStreamerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    voice_ = vv_load(TONE_VOICE_DIR, "voice_pl_lirae16s.so");
    ASSERT_NE(voice_, nullptr);
    utt_ = new_utterance();
    ASSERT_EQ(vv_setup_utterance(voice_, utt_), 0);
    feat_set_float(utt_->features, "duration_stretch", 1.0f);
  }
  void TearDown() override {
    vv_release_utterance(utt_);
    delete_utterance(utt_);
    vv_unload(voice_);
  }
  vr_unit_streamer Streamer() {
    return vr_unit_streamer(utt_, voice_->descriptor->unit_db, vv_utterance_voxdb(utt_), VS_OPT_NORMAL,
                            16000);
  }
  VoiceHandle* voice_ = nullptr;
  cst_utterance* utt_ = nullptr;
};

TEST_F(UnitStreamerTest, ARequestOfZeroReturnsTheWholeUtterance) {
  vtest::BuildUtterance(utt_, "ama, emu");
  vr_unit_streamer all = Streamer();
  std::vector<int16_t> whole = all.request(0);
  EXPECT_TRUE(all.finished());
  EXPECT_TRUE(all.request(0).empty());
  EXPECT_TRUE(all.request(100).empty());
  // Phone lengths of the tone voice: the audio is about as long as the
  // segments want (pauses fitted, joins cross-faded).
  double wanted = ffeature_float(relation_tail(utt_relation(utt_, "Segment")), "end");
  EXPECT_NEAR(whole.size() / 16000.0, wanted, 0.1);
}

TEST_F(UnitStreamerTest, AUnitWithoutARecordAddsNothingAndItsSegmentsLastNoTime) {
  vtest::BuildUtterance(utt_, "amxa");
  vr_unit_streamer s = Streamer();
  std::vector<int16_t> wave = s.request(0);
  EXPECT_FALSE(wave.empty());
  cst_item* seg = relation_head(utt_relation(utt_, "Segment"));  // pau a m x a pau
  std::vector<float> ends;
  for (; seg; seg = item_next(seg)) ends.push_back(item_feat_float(seg, "real_end"));
  ASSERT_EQ(ends.size(), 6u);
  EXPECT_EQ(ends[3], ends[2]) << "x takes no time";
  EXPECT_GT(ends[2], ends[1]);
  EXPECT_GT(ends[4], ends[3]);
  EXPECT_NEAR(ends[5] * 16000, wave.size(), 1) << "the last segment ends with the audio";
}

TEST_F(UnitStreamerTest, UnitsAreSelectedAPhraseAtATime) {
  vtest::BuildUtterance(utt_, "ama, emu, oi");
  vr_unit_streamer s = Streamer();
  std::vector<int16_t> first = s.request(10);
  EXPECT_EQ(first.size(), 10u);
  EXPECT_EQ(s.units().size(), 4u) << "only the first phrase";
  while (!s.request(10).empty()) {
  }
  EXPECT_EQ(s.units().size(), 11u);
}

}  // namespace

namespace {

TEST_F(UnitStreamerTest, PitchChangesThePeriodsAndDurationMakesUpForIt) {
  vtest::BuildUtterance(utt_, "aaa");
  std::vector<int16_t> plain = Streamer().request(0);
  feat_set_float(utt_->features, "pitch_stretch", 0.8f);
  std::vector<int16_t> higher = Streamer().request(0);
  // The same length, within a period per unit...
  EXPECT_NEAR(static_cast<double>(higher.size()), static_cast<double>(plain.size()), 4 * 100.0);
  // ... and the vowel's period of 100 samples is now 80, that of "i".
  std::vector<vtest::Run> runs = vtest::PhoneRuns(higher, 16000);
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[1].phone, "i") << vtest::RunNames(runs);
  EXPECT_EQ(vtest::RunNames(vtest::PhoneRuns(plain, 16000)).substr(0, 5), "pau a");
}

}  // namespace

// Voice_Torvin's cross-fade reads its weights from a 17-point table with
// linear interpolation and rounds toward B: at i = n/2 the weight is 0.5,
// between table points it is interpolated.
TEST(ConcatTableFade, WeightsComeFromTheTable) {
  std::vector<int16_t> a(32, 1000), b(32, 0);
  std::vector<int16_t> out = vc_crossfade(a, b, VC_FADE_TABLE);
  ASSERT_EQ(out.size(), 32u);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[16], 500);                       // x = 8: 0.5
  EXPECT_EQ(out[1], static_cast<int16_t>(995));  // x = 0.5: (1.0 + 0.99039) / 2
  EXPECT_EQ(out[31], static_cast<int16_t>(4));   // x = 15.5: (0.00961 + 0) / 2 = 0.0048
  std::vector<int16_t> negative =
      vc_crossfade(std::vector<int16_t>(16, -1000), std::vector<int16_t>(16, 0), VC_FADE_TABLE);
  EXPECT_EQ(negative[15], -9) << "truncated toward B";  // x = 15: -1000 x 0.00961
}

// Units that were neighbours in the recordings: the first is joined without
// its last period and leaves nothing pending, so the next one's first period
// follows as it is.
TEST(ConcatNeighbours, NoPendingPeriodBeforeARecordedNeighbour) {
  vc_track k;
  k.rate = 16000;
  k.periods = {std::vector<int16_t>(100, 1), std::vector<int16_t>(100, 2), std::vector<int16_t>(100, 3)};
  vc_output out(16000);
  EXPECT_EQ(out.append_before_neighbour(k), 200u);
  EXPECT_EQ(out.pending(), 0u);
  vc_track next;
  next.rate = 16000;
  next.periods = {std::vector<int16_t>(100, 7), std::vector<int16_t>(100, 8)};
  EXPECT_EQ(out.append(next), 100u);
  std::vector<int16_t> all = out.take(0);
  ASSERT_EQ(all.size(), 300u);
  EXPECT_EQ(all[200], 7) << "copied without a cross-fade";
}
