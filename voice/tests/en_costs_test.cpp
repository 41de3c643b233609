// The English builds speak hostile text at a cost that grows with its length
// only: one long word, a token spelled letter by letter, a long stretch of
// words without a mark and a long run of symbols.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "voice/tests/linear_cost.h"
#include "voice/v_build.h"
#include "voice/v_streamer.h"
#include "voice/v_voice.h"

namespace {

struct EnglishBuild {
  const char* name;
  const v_build* build;
};

void PrintTo(const EnglishBuild& b, std::ostream* os) { *os << b.name; }

class SorelleCostTest : public ::testing::TestWithParam<EnglishBuild> {};

// Four times the text takes about four times as long, where one long word
// took about three times as long for each doubling before (a 16,000-letter
// word took 15 s). The best of three runs is compared, and a
// round that a busy machine spoiled is measured again.
TEST_P(SorelleCostTest, TheCostOfLongWordsPhrasesAndSymbolRunsGrowsLinearly) {
  VoiceHandle* voice = vv_load(VOICE_STAGE_DIR, GetParam().build->data_module, GetParam().build);
  ASSERT_NE(voice, nullptr);
  voice_test::ExpectLinearCost(voice, {{"one long word", "ko", 2048},
                                       {"a token spelled letter by letter", "xq", 1024},
                                       {"words without a mark", "hello ", 1024},
                                       {"symbols", "#", 500},
                                       {"digits", "1", 500}});
  vv_unload(voice);
}

INSTANTIATE_TEST_SUITE_P(EnglishBuilds, SorelleCostTest,
                         ::testing::Values(EnglishBuild{"Sorelle13", &kVBuildSorelle13},
                                           EnglishBuild{"Sorelle", &kVBuildSorelle}),
                         [](const ::testing::TestParamInfo<EnglishBuild>& info) { return info.param.name; });

}  // namespace
