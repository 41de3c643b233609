// The English builds speak hostile text at a cost that grows with its length
// only: one long word, a token spelled letter by letter, a long stretch of
// words without a mark and a long run of symbols.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "voice/v_build.h"
#include "voice/v_streamer.h"
#include "voice/v_voice.h"

namespace {

// CPU time of this thread for the whole of a text: the front end, selection
// and concatenation.
double SecondsToSpeak(VoiceHandle* voice, const std::string& text) {
  timespec a{}, b{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
  SpeechStream* s = vst_start(voice, text.c_str(), -1.0f);
  EXPECT_NE(s, nullptr);
  if (s) {
    int chunks = 0;
    while (AudioChunk* c = vst_synth(s, 4096)) {
      vst_chunk_free(c);
      ++chunks;
    }
    EXPECT_GT(chunks, 0);
    vst_stop(s);
  }
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
  return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

struct EnglishBuild {
  const char* name;
  const v_build* build;
};

void PrintTo(const EnglishBuild& b, std::ostream* os) { *os << b.name; }

class SorelleCostTest : public ::testing::TestWithParam<EnglishBuild> {};

// Four times the text takes about four times as long, where one long word
// took about three times as long for each doubling before (a 16,000-letter
// word took 15 s). The best of two runs is compared, with a little room for
// timer noise.
TEST_P(SorelleCostTest, TheCostOfLongWordsPhrasesAndSymbolRunsGrowsLinearly) {
  VoiceHandle* voice = vv_load(VOICE_STAGE_DIR, GetParam().build->data_module, GetParam().build);
  ASSERT_NE(voice, nullptr);
  struct Kind {
    const char* what;
    std::string unit;
    size_t bytes;  // the smaller text; past where the front end's caps apply
  };
  const Kind kinds[] = {{"one long word", "ko", 2048},
                        {"a token spelled letter by letter", "xq", 1024},
                        {"words without a mark", "hello ", 1024},
                        {"symbols", "#", 500},
                        {"digits", "1", 500}};
  for (const Kind& k : kinds) {
    auto text = [&](size_t bytes) {
      std::string t;
      while (t.size() < bytes) t += k.unit;
      return t;
    };
    double small = 1e9, large = 1e9;
    for (int run = 0; run < 2; ++run) {
      small = std::min(small, SecondsToSpeak(voice, text(k.bytes)));
      large = std::min(large, SecondsToSpeak(voice, text(4 * k.bytes)));
    }
    EXPECT_LT(large, 7.0 * small + 0.05) << k.what << ": " << small << " s, then " << large << " s";
  }
  vv_unload(voice);
}

INSTANTIATE_TEST_SUITE_P(EnglishBuilds, SorelleCostTest,
                         ::testing::Values(EnglishBuild{"Sorelle13", &kVBuildSorelle13},
                                           EnglishBuild{"Sorelle", &kVBuildSorelle}),
                         [](const ::testing::TestParamInfo<EnglishBuild>& info) { return info.param.name; });

}  // namespace
