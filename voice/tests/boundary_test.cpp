// The library's boundary holds whatever happens inside: a fault Flite
// reports fails the call instead of ending the process, an exception ends at
// the export as its failure result, and hostile text is spoken at a cost
// that grows with its length only.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" {
#include <flite/cst_error.h>
}

#include "platform/text.h"
#include "voice/polish/pl_stages.h"
#include "voice/tests/exports_fixture.h"
#include "voice/tests/linear_cost.h"
#include "voice/v_build.h"
#include "voice/v_streamer.h"
#include "voice_lib.h"

namespace {

// Reads a feature no utterance has with Flite's own accessor: Flite reports
// the fault through cst_error().
cst_utterance* FaultyPhrasing(cst_utterance* utt) {
  feat_set_int(utt->features, "phrasing_reached", feat_int(utt->features, "no_such_feature"));
  return utt;
}

int ChunksOf(SpeechStream* s) {
  int chunks = 0;
  while (AudioChunk* c = vst_synth(s, 4096)) {
    vst_chunk_free(c);
    ++chunks;
  }
  return chunks;
}

class LiraeStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    voice_ = vv_load(VOICE_STAGE_DIR, V_BUILD_DATA_MODULE);
    ASSERT_NE(voice_, nullptr);
  }
  void TearDown() override {
    vv_unload(voice_);
    EXPECT_EQ(cst_errjmp, nullptr) << "the error jump is given back";
  }
  // The voice still speaks after the fault.
  void ExpectStillSpeaks() {
    SpeechStream* s = vst_start(voice_, "Ala ma kota.", -1.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(ChunksOf(s), 0);
    vst_stop(s);
  }
  VoiceHandle* voice_ = nullptr;
};

TEST_F(LiraeStreamTest, AFaultInTheFrontEndFailsTheStartAndLeavesTheThreadAsItWas) {
  cst_uttfunc stages[VV_STAGE_COUNT];
  for (int i = 0; i < VV_STAGE_COUNT; ++i) stages[i] = pl_stage_defaults[i];
  stages[3] = FaultyPhrasing;  // "phrasing_func"
  ASSERT_STREQ(vv_stage_names[3], "phrasing_func");
  locale_t before = uselocale(static_cast<locale_t>(0));
  const vv_stage_list list = {VV_STAGE_COUNT, vv_stage_names, stages};
  EXPECT_EQ(vst_start(voice_, "Ala ma kota.", -1.0f, &list), nullptr);
  EXPECT_EQ(uselocale(static_cast<locale_t>(0)), before);
  ExpectStillSpeaks();
}

TEST_F(LiraeStreamTest, AFaultWhileMakingAChunkEndsTheStream) {
  SpeechStream* s = vst_start(voice_, "Ala ma kota.", -1.0f);
  ASSERT_NE(s, nullptr);
  // Each chunk copies the voice's volume as a float: a list in its place is
  // a fault Flite reports.
  feat_set(voice_->voice->features, "volume", cons_val(string_val("loud"), nullptr));
  EXPECT_EQ(vst_synth(s, 4096), nullptr);
  feat_set_float(voice_->voice->features, "volume", 1.0f);
  EXPECT_EQ(vst_synth(s, 4096), nullptr) << "a stream that failed gives nothing more";
  vst_stop(s);
  ExpectStillSpeaks();
}

// One long word, a long stretch of words without a mark, and a long run of
// spelled symbols each cost time in proportion to their length: four times
// the text takes about four times as long, where it took twelve to sixteen
// times as long before (a 16,000-letter word took 24 s). The best of three
// runs is compared, and a round a busy machine spoiled is measured again.
TEST_F(LiraeStreamTest, TheCostOfLongWordsPhrasesAndSymbolRunsGrowsLinearly) {
  voice_test::ExpectLinearCost(
      voice_,
      {{"one long word", "ko", 2048}, {"words without a mark", "ala ", 1024}, {"spelled symbols", "-", 500}});
}

// The exports as a host calls them, with the voice data modules built for
// these tests.
class BoundaryExportsTest : public vtest::VoiceExportsTest {
 protected:
  // Starts `text` and returns the stream's output as marks, or -1 for a
  // stream that did not start; `log` receives what went to stderr.
  static std::vector<int> Speak(VoiceHandle* voice, const std::u16string& text, std::string* log = nullptr) {
    testing::internal::CaptureStderr();
    SpeechStream* s = Get<v_streamer_start_fn>("v_streamer_start")(voice, text.c_str(), -1.0f);
    std::vector<int> marks;
    if (!s) {
      marks.push_back(-1);
    } else {
      while (AudioChunk* c = Get<v_streamer_synth_fn>("v_streamer_synth")(s, 4096)) {
        marks.insert(marks.end(), c->text_offsets, c->text_offsets + c->mark_count);
        Get<v_wave_delete_fn>("v_wave_delete")(c);
      }
      Get<v_streamer_stop_fn>("v_streamer_stop")(s);
    }
    std::string err = testing::internal::GetCapturedStderr();
    if (log) *log = err;
    return marks;
  }
};

TEST_F(BoundaryExportsTest, AFaultFliteReportsFailsTheStartAndTheHostGoesOn) {
  VoiceHandle* faulty = Load(VOICE_TEST_MODULES "/flite_fault");
  ASSERT_NE(faulty, nullptr);
  std::string log;
  EXPECT_EQ(Speak(faulty, u"Ala ma kota.", &log), std::vector<int>{-1});
  EXPECT_NE(log.find("Flite reported a fault"), std::string::npos) << log;
  Get<v_unload_voice_fn>("v_unload_voice")(faulty);

  VoiceHandle* lirae = Load(VOICE_STAGE_DIR);
  ASSERT_NE(lirae, nullptr);
  EXPECT_EQ(Speak(lirae, u"Ala ma kota."), (std::vector<int>{4, 7, 13}));
  Get<v_unload_voice_fn>("v_unload_voice")(lirae);
}

TEST_F(BoundaryExportsTest, AnExceptionInsideBecomesTheExportsFailureResult) {
  VoiceHandle* voice = Load(VOICE_TEST_MODULES "/throwing_hook");
  ASSERT_NE(voice, nullptr);
  std::string log;
  EXPECT_EQ(Speak(voice, u"Ala ma kota.", &log), std::vector<int>{-1});
  EXPECT_NE(log.find("v_streamer_start failed: the hook gave up"), std::string::npos) << log;
  Get<v_unload_voice_fn>("v_unload_voice")(voice);
}

// Flite's tokenizer overran its buffer once a word ended in about three
// hundred marks; every kind of mark, hundreds long, now ends a spoken word
// whose mark still points after the whole run.
TEST_F(BoundaryExportsTest, WordsEndingInHundredsOfMarksAreSpokenWithTheirMarks) {
  VoiceHandle* voice = Load(VOICE_STAGE_DIR);
  ASSERT_NE(voice, nullptr);
  std::string text;
  std::vector<int> expected;
  const char* words[] = {"Ala", "ma", "kota", "i", "psa", "oraz"};
  const std::string marks = ".!:;,?";
  for (size_t i = 0; i < marks.size(); ++i) {
    if (i) text += ' ';
    text += words[i] + std::string(400, marks[i]);
    expected.push_back(static_cast<int>(text.size()) + 1);
  }
  EXPECT_EQ(Speak(voice, plat::U16(text)), expected);
  Get<v_unload_voice_fn>("v_unload_voice")(voice);
}

}  // namespace
