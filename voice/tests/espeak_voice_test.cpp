// The staged Lirae voice, recorded from espeak-ng by the build: every pair
// of the Polish phone set has a row, every record decodes, neighbours from
// one carrier share their half at the join, and a hand-built utterance is
// spoken at a plausible length with a mark per word, and nothing is clipped
// at the loudest volume.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data_module_fixture.h"
#include "pl_test_util.h"
#include "signal_compare.h"
#include "tone_speech.h"
#include "vb_english.h"
#include "vb_espeak.h"
#include "voice/polish/pl_text.h"
#include "voice/v_param.h"
#include "voice/v_select.h"
#include "voice/v_voxdb.h"
#include "voice_data.h"

namespace {

const char* const kPhones[] = {"a", "aa", "b", "c",  "ci", "cz", "d",  "drz", "dz", "dzi", "e", "ee", "f",
                               "g", "h",  "i", "j",  "k",  "l",  "ll", "m",   "n",  "ni",  "o", "p",  "pau",
                               "r", "rz", "s", "si", "sz", "t",  "u",  "w",   "y",  "z",   "zi"};

class LiraeVoiceTest : public vtest::DataModuleTest {
 protected:
  LiraeVoiceTest() : DataModuleTest(VOICE_STAGE_DIR "/voice_pl_lirae16s.so") {}
};

TEST_F(LiraeVoiceTest, EveryPairHasARowAndEveryRecordDecodes) {
  const v_unit_db* db = data_->unit_db;
  EXPECT_STREQ(db->name, "vox_pl_lirae16s");
  std::map<std::string, const v_diphone_row*> rows;
  for (intptr_t i = 0; i < db->diphone_count; ++i) rows[db->diphones[i].name] = &db->diphones[i];
  for (const char* x : kPhones)
    for (const char* y : kPhones)
      if (std::string(x) != "pau" || std::string(y) != "pau") {
        EXPECT_TRUE(rows.count(std::string(x) + "-" + y)) << x << "-" << y;
      }

  vx_db* audio = nullptr;
  ASSERT_EQ(vx_open(VOICE_STAGE_DIR "/vox_pl_lirae16s", &audio), VX_OK);
  int recorded = 0;
  std::map<const v_half_phone*, const v_unit_candidate*> by_right;
  for (const auto& [name, row] : rows)
    for (intptr_t c = 0; c < row->count; ++c) by_right[row->candidates[c].right] = &row->candidates[c];
  for (const auto& [name, row] : rows) {
    ASSERT_GT(row->count, 0) << name;
    const v_unit_candidate& c = row->candidates[0];
    std::string own = std::string(c.left->phone->names[2]) + "-" + c.right->phone->names[2];
    if (own == name) ++recorded;  // otherwise an alias row
    v_track* t = vx_read_record(audio, c.offset, c.length);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_GE(t->count, 2) << name;
    vt_free(t);
    // Vowels carry a pitch a voice can have.
    if (c.left->phone->names[2] == std::string("a")) {
      EXPECT_GE(c.left->pitch, 60) << name;
      EXPECT_LE(c.left->pitch, 400) << name;
    }
  }
  EXPECT_GE(recorded, 1100) << "rows recorded for their own pair";

  // Neighbours from one carrier share the half at their join, and the
  // period there: the first unit's last period is the second's first.
  int shared = 0;
  for (const auto& [name, row] : rows)
    for (intptr_t i = 0; i < row->count; ++i) {
      const v_unit_candidate& second = row->candidates[i];
      auto it = by_right.find(second.left);
      if (it == by_right.end()) continue;
      v_track* a = vx_read_record(audio, it->second->offset, it->second->length);
      v_track* b = vx_read_record(audio, second.offset, second.length);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(vt_period_length(a, a->count - 1), vt_period_length(b, 0)) << name;
      ++shared;
      vt_free(a);
      vt_free(b);
    }
  EXPECT_GE(shared, 150);
  vx_close(audio);
}

// The engine multiplies samples by the volume and stops them at full scale:
// the voice's loudest record at its loudest volume must stay below that.
TEST_F(LiraeVoiceTest, NoRecordReachesFullScaleAtTheLoudestVolume) {
  const v_unit_db* db = data_->unit_db;
  vx_db* audio = nullptr;
  ASSERT_EQ(vx_open(VOICE_STAGE_DIR "/vox_pl_lirae16s", &audio), VX_OK);
  int peak = 0;
  for (intptr_t r = 0; r < db->diphone_count; ++r)
    for (intptr_t c = 0; c < db->diphones[r].count; ++c) {
      const v_unit_candidate& u = db->diphones[r].candidates[c];
      v_track* t = vx_read_record(audio, u.offset, u.length);
      ASSERT_NE(t, nullptr);
      for (int p = 0; p < t->count; ++p)
        for (uint32_t j = 0; j < vt_period_length(t, p); ++j) peak = std::max(peak, abs(t->periods[p][j]));
      vt_free(t);
    }
  vx_close(audio);
  EXPECT_GT(peak, 8000) << "speech at a usable level";
  EXPECT_LT(peak * data_->ranges->volume[1], 32766.0f) << "peak " << peak;
}

TEST(LiraeVoice, SpeechAtTheLoudestVolumeIsNeverClipped) {
  VoiceHandle* voice = vv_load(VOICE_STAGE_DIR, "voice_pl_lirae16s.so");
  ASSERT_NE(voice, nullptr);
  int loudest = 99;
  ASSERT_EQ(vp_command(voice, "set:volume", &loudest), 1);
  const std::string text = pl_iso(
      "Wczoraj wieczorem poszliśmy nad rzekę, żeby zobaczyć, jak słońce zachodzi za lasem. Woda była "
      "spokojna, a nad łąką unosiła się lekka mgła. Dzieci biegały po piasku i zbierały kamyki, które "
      "błyszczały w ostatnich promieniach. Ojciec opowiadał o tym, jak przed laty łowił tu ryby z dziadkiem. "
      "Potem wróciliśmy do domu, zjedliśmy kolację i długo rozmawialiśmy przy herbacie. Jutro czeka nas "
      "podróż do miasta, więc trzeba wcześnie wstać i spakować wszystkie rzeczy. Czy zdążymy na pociąg o "
      "siódmej? Mam nadzieję, że tak!");
  SpeechStream* s = vst_start(voice, text.c_str(), -1.0f);
  ASSERT_NE(s, nullptr);
  vtest::Spoken out = vtest::SpeakAll(s, 4096);
  vst_stop(s);
  vv_unload(voice);
  ASSERT_GT(out.samples.size(), 16000u * 30) << "about forty seconds of speech";
  int peak = 0;
  size_t clipped = 0;
  for (int16_t v : out.samples) {
    peak = std::max(peak, abs(v));
    if (abs(v) >= 32766) ++clipped;
  }
  EXPECT_EQ(clipped, 0u) << "samples at full scale; peak " << peak;
  EXPECT_GT(peak, 20000) << "the loudest volume is loud";
}

TEST(LiraeVoice, SpeaksAtAPlausibleLengthWithAMarkPerWordInOrder) {
  struct Case {
    const char* what;
    bool handBuilt;  // the test's own front end instead of the voice's
    std::string text;
    double maxSeconds;
    // The text position after each word (its mark), when checked.
    std::vector<int> markTexts;
  } cases[] = {
      // Seven words and three pauses at the recorded phone lengths.
      {"a hand-built utterance", true, "ala ma kota, a kot ma ale", 3.5, {}},
      // "Ala ma kota, a kot ma Alę." in ISO-8859-2.
      {"Polish text through the front end",
       false,
       "Ala ma kota, a kot ma Al\xea.",
       4.0,
       {4, 7, 13, 15, 19, 22, 27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VoiceHandle* voice = vv_load(VOICE_STAGE_DIR, "voice_pl_lirae16s.so");
    ASSERT_NE(voice, nullptr);
    if (c.handBuilt) vtest::UseHandBuiltFrontEnd(voice->voice);
    SpeechStream* s = vst_start(voice, c.text.c_str(), -1.0f);
    ASSERT_NE(s, nullptr);
    vtest::Spoken out = vtest::SpeakAll(s, 1000);
    vst_stop(s);
    vv_unload(voice);
    double seconds = out.samples.size() / 16000.0;
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, c.maxSeconds);
    double energy = 0;
    for (int16_t v : out.samples) energy += static_cast<double>(v) * v;
    EXPECT_GT(sqrt(energy / out.samples.size()), 300) << "speech, not silence";
    ASSERT_EQ(out.marks.size(), 7u);
    for (size_t i = 0; i < out.marks.size(); ++i) {
      if (!c.markTexts.empty()) {
        EXPECT_EQ(out.marks[i].text, c.markTexts[i]);
      }
      if (i > 0) {
        EXPECT_GT(out.marks[i].sample, out.marks[i - 1].sample);
      }
    }
    EXPECT_LE(out.marks.back().sample, static_cast<long>(out.samples.size()));
  }
}

}  // namespace

namespace {

using pltest::Names;

TEST(EspeakPl, CarrierContextsComeFromTheFrontEnd) {
  // The front end's syllable rules keep "sz" with the first syllable
  // ("tasz-rza"), stress the penultimate one and end the phrase low.
  const std::vector<std::string> phones = {"pau", "t", "a", "sz", "rz", "a", "pau"};
  const std::vector<double> ends = {0.02, 0.1, 0.2, 0.3, 0.4, 0.5, 0.52};
  std::string error;
  cst_utterance* utt = vb_carrier_utterance(phones, ends, &error);
  ASSERT_NE(utt, nullptr) << error;
  EXPECT_EQ(Names(utt, "Segment"), phones);
  EXPECT_EQ(Names(utt, "Phrase"), std::vector<std::string>{"LB"});
  cst_item* seg = relation_head(utt_relation(utt, "Segment"));
  for (size_t i = 0; seg; seg = item_next(seg), ++i) EXPECT_FLOAT_EQ(item_feat_float(seg, "end"), ends[i]);
  cst_item* first = relation_head(utt_relation(utt, "Syllable"));
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(item_feat_string(first, "stress"), "1");
  EXPECT_STREQ(item_feat_string(relation_tail(utt_relation(utt, "Syllable")), "endtone"), "L");
  cst_item* sz = item_next(item_next(item_next(relation_head(utt_relation(utt, "Segment")))));
  vs_target x = vs_target_of(sz);
  EXPECT_EQ(x.name, "sz");
  EXPECT_EQ(x.stress, 1);
  EXPECT_EQ(x.pos_in_syl, 3);
  EXPECT_EQ(x.pos_from_syl_end, 1);
  EXPECT_EQ(x.word_syls, 2);
  EXPECT_EQ(x.end_tone, "L");  // the phrase's end tone
  delete_utterance(utt);

  // A pause inside a recording ends a phrase there.
  utt = vb_carrier_utterance({"pau", "a", "pau", "o", "pau"}, {0.02, 0.1, 0.2, 0.3, 0.32}, &error);
  ASSERT_NE(utt, nullptr) << error;
  EXPECT_EQ(Names(utt, "Segment"), (std::vector<std::string>{"pau", "a", "pau", "o", "pau"}));
  EXPECT_EQ(Names(utt, "Phrase"), (std::vector<std::string>{"SB", "LB"}));
  delete_utterance(utt);
}

TEST(EspeakPl, PhonemesMapToThePolishPhoneSet) {
  const char* const cases[][2] = {
      {"a", "a"},    {"a#", "a"},  {"E", "e"},    {"E~", "ee"},  {"O~", "aa"},  {"y", "y"},
      {"ts;", "ci"}, {"S;", "si"}, {"s;", "si"},  {"Z;", "zi"},  {"dZ", "drz"}, {"tS", "cz"},
      {"Z", "rz"},   {"v", "w"},   {"w", "ll"},   {"x", "h"},    {"n^", "ni"},  {"N", "n"},
      {"R", "r"},    {"_", "pau"}, {"_:", "pau"}, {"_!", "pau"}, {";", ""},     {"Q", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(vb_pl_from_espeak(c[0]), c[1]) << c[0];
  // Every phone of the set is asked for by a mnemonic that maps back to it.
  for (const vb_pl_phone& p : vb_lang_pl()) EXPECT_EQ(vb_pl_from_espeak(p.espeak), p.name) << p.name;
}

// A periodic signal of `period` samples, three harmonics.
std::vector<int16_t> Tone(double period, size_t n) {
  std::vector<int16_t> s(n);
  for (size_t j = 0; j < n; ++j) {
    double x = 2 * M_PI * j / period;
    s[j] = static_cast<int16_t>(6000 * sin(x) + 3000 * sin(2 * x) + 1500 * sin(3 * x));
  }
  return s;
}

bool VoicedA(const std::string& phone) { return phone == "a"; }

TEST(EspeakPl, PitchPeriodsFollowVoicingAndFrequency) {
  vb_recording r;
  r.samples = Tone(16000 / 150.0, 16000 * 3 / 10);
  r.phones = {"a"};
  r.starts = {0};
  std::vector<uint16_t> voiced = vb_pitch_periods(r, 16000, VoicedA);
  size_t sum = 0, near = 0;
  for (uint16_t p : voiced) {
    sum += p;
    if (abs(p - 107) <= 1) ++near;
  }
  EXPECT_EQ(sum, r.samples.size());
  EXPECT_GE(near, voiced.size() * 8 / 10) << "periods of a 150 Hz voice";
  r.phones = {"s"};  // voiceless: fixed 10 ms marks
  std::vector<uint16_t> voiceless = vb_pitch_periods(r, 16000, VoicedA);
  for (size_t i = 0; i + 1 < voiceless.size(); ++i) EXPECT_EQ(voiceless[i], 160);
}

TEST(EspeakPl, PeriodsOfOneSoundBeginAtTheSamePointOfItsCycle) {
  // The same voiced sound recorded twice, the second time starting 37
  // samples later in its cycle: periods of the two recordings cross-fade at
  // a join only when each begins at the same point of the cycle.
  std::vector<int16_t> tone = Tone(100, 16000 * 3 / 10);
  vb_recording r[2];
  size_t tenth[2], length[2];
  for (int k = 0; k < 2; ++k) {
    r[k].samples.assign(tone.begin() + (k ? 37 : 0), tone.end());
    r[k].phones = {"a"};
    r[k].starts = {0};
    std::vector<uint16_t> periods = vb_pitch_periods(r[k], 16000, VoicedA);
    ASSERT_GT(periods.size(), 12u);
    tenth[k] = 0;
    for (int i = 0; i < 10; ++i) tenth[k] += periods[i];
    length[k] = periods[10];
  }
  EXPECT_GT(
      vtest::Correlation(&r[0].samples[tenth[0]], &r[1].samples[tenth[1]], std::min(length[0], length[1])),
      0.95);
}

TEST(EspeakPl, JoinValuesCompareSpectraNotWaveforms) {
  // Harmonics under a spectral envelope peaking at `formant` Hz.
  auto voiced = [](double f0, double formant, double gain) {
    std::vector<int16_t> s(4000);
    for (size_t j = 0; j < s.size(); ++j) {
      double v = 0;
      for (int h = 1; f0 * h < 7000; ++h) {
        double away = (f0 * h - formant) / 300;
        v += exp(-away * away) * sin(2 * M_PI * f0 * h * static_cast<double>(j) / 16000 + h * 0.7);
      }
      s[j] = static_cast<int16_t>(gain * 3000 * v);
    }
    return s;
  };
  auto boundary = [](const std::vector<int16_t>& s, double f0) {
    vb_half h;
    size_t period = static_cast<size_t>(lrint(16000 / f0));
    vb_join_values(s, 2000, period, 16000, true, h);
    return h;
  };
  auto distance = [](const vb_half& a, const vb_half& b) {
    int d = 0;
    for (int k = 0; k < 16; ++k) d += abs(a.boundary[k] - b.boundary[k]);
    return d;
  };
  vb_half a = boundary(voiced(125, 500, 1), 125);
  vb_half louder_higher = boundary(voiced(160, 500, 2), 160);
  vb_half other = boundary(voiced(125, 2000, 1), 125);
  EXPECT_LT(distance(a, louder_higher) * 3, distance(a, other))
      << "the same sound at another pitch and level is nearer than another sound";
  EXPECT_GT(louder_higher.join_a, a.join_a) << "the level is in A";
  EXPECT_EQ(a.pitch, 125);
  EXPECT_EQ(louder_higher.pitch, 160);
  // At 2 dB a step the same envelope takes half the steps from the middle,
  // so that joins weigh it half as much.
  vb_half coarse;
  vb_join_values(voiced(125, 500, 1), 2000, 128, 16000, true, coarse, 2.0);
  for (int k = 0; k < 16; ++k)
    EXPECT_NEAR(coarse.boundary[k] - 128, (a.boundary[k] - 128) / 2.0, 1.0) << "band " << k;
}

TEST(VoiceBuilder, SpectralDistanceMeasuresHowFarACodingStrays) {
  // Two tones and some noise, so that every band holds energy.
  std::vector<int16_t> speech(3200);
  uint32_t state = 7;
  for (size_t j = 0; j < speech.size(); ++j) {
    state = state * 1103515245u + 12345u;
    double noise = static_cast<double>((state >> 16) & 0x7FFF) / 32768.0 - 0.5;
    speech[j] =
        static_cast<int16_t>(4000 * sin(2 * M_PI * 220 * static_cast<double>(j) / 16000) +
                             2000 * sin(2 * M_PI * 3100 * static_cast<double>(j) / 16000) + 1000 * noise);
  }
  auto scaled = [&](double by) {
    std::vector<int16_t> out(speech.size());
    for (size_t j = 0; j < out.size(); ++j) out[j] = static_cast<int16_t>(lrint(speech[j] * by));
    return out;
  };
  struct Case {
    const char* what;
    std::vector<int16_t> original, coded;
    double db;
    long frames;
  } cases[] = {
      {"the same audio", speech, speech, 0.0, 19},
      {"twice as loud: 6 dB in every band", speech, scaled(2), 6.02, 19},
      {"half as loud", speech, scaled(0.5), 6.02, 19},
      {"silence is not measured", std::vector<int16_t>(3200, 3), speech, 0.0, 0},
      {"only the shorter length counts", speech, std::vector<int16_t>(speech.begin(), speech.begin() + 800),
       0.0, 4},
  };
  for (const Case& c : cases) {
    vb_spectral_distance d;
    vb_add_spectral_distance(c.original, c.coded, 16000, d);
    EXPECT_EQ(d.frames, c.frames) << c.what;
    EXPECT_NEAR(d.mean(), c.db, 0.1) << c.what;
  }
  // Frames add up over calls.
  vb_spectral_distance both;
  vb_add_spectral_distance(speech, speech, 16000, both);
  vb_add_spectral_distance(speech, scaled(2), 16000, both);
  EXPECT_EQ(both.frames, 38);
  EXPECT_NEAR(both.mean(), 3.01, 0.1);
}

TEST(FliteEn, CandidatesKeepTheCommonestNeighbourhoodsFirst) {
  // a-b is recorded three times between x and y and once between z and w;
  // x-a always between pau and b.
  auto recording = [](const char* before, const char* after) {
    vb_recording r;
    r.phones = {"pau", before, "a", "b", after, "pau"};
    return r;
  };
  const std::vector<vb_recording> recordings = {recording("x", "y"), recording("x", "y"), recording("z", "w"),
                                                recording("x", "y")};
  struct Case {
    size_t limit;
    std::vector<std::set<size_t>> kept;  // phone positions per recording
  } cases[] = {
      // Rows of one neighbourhood (x-a at position 1 ...) keep the earliest
      // recordings; a-b (position 2) keeps the commonest neighbourhood
      // first, then the z_w one before a second x_y.
      {1, {{0, 1, 2, 3, 4}, {}, {0, 1, 3, 4}, {}}},
      {2, {{0, 1, 2, 3, 4}, {0, 1, 3, 4}, {0, 1, 2, 3, 4}, {}}},
      {3, {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 3, 4}}},
  };
  for (const Case& c : cases) EXPECT_EQ(vb_choose_instances(recordings, c.limit), c.kept) << c.limit;
}

TEST(EspeakPl, ResamplingKeepsTheFrequency) {
  std::vector<int16_t> in = Tone(22050 / 200.0, 22050);  // one second of 200 Hz
  std::vector<int16_t> out = vb_resample(in, 22050, 16000);
  ASSERT_NEAR(static_cast<double>(out.size()), 16000.0, 1.0);
  vb_recording r;
  r.samples.assign(out.begin() + 1000, out.end() - 1000);
  r.phones = {"a"};
  r.starts = {0};
  std::vector<uint16_t> periods = vb_pitch_periods(r, 16000, VoicedA);
  EXPECT_NEAR(periods[periods.size() / 2], 80, 1) << "16000 / 200";
}

}  // namespace
