// Checks that the voice's cost grows in proportion to a text's length: each
// kind of text (a unit repeated) is spoken at one size and at four times that
// size. The voice's own count of its work (v_steps.h: the utterances' items,
// the feature walks and trees, the joins weighed) may grow at most twice as
// much, in every build; and in the plain build the larger must not take more
// than about seven times as long (plat::test::ExpectLinearCost: best of three
// runs, a round over the bound measured again), on this thread's processor
// time for the whole text: front end, selection and concatenation.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/timing.h"
#include "voice/v_steps.h"
#include "voice/v_streamer.h"
#include "voice/v_voice.h"

namespace voice_test {

struct CostKind {
  const char* what;
  std::string unit;
  size_t bytes;  // the smaller text; past where the front end's caps apply
};

inline void SpeakWhole(VoiceHandle* voice, const std::string& text) {
  SpeechStream* s = vst_start(voice, text.c_str(), -1.0f);
  ASSERT_NE(s, nullptr);
  int chunks = 0;
  while (AudioChunk* c = vst_synth(s, 4096)) {
    vst_chunk_free(c);
    ++chunks;
  }
  EXPECT_GT(chunks, 0);
  vst_stop(s);
}

inline void ExpectLinearCost(VoiceHandle* voice, const std::vector<CostKind>& kinds) {
  for (const CostKind& k : kinds) {
    plat::test::ExpectLinearWork(k.what, k.bytes, [&](size_t bytes) {
      std::string text;
      while (text.size() < bytes) text += k.unit;
      plat::test::MeasuredWork work;
      const uint64_t before = v_steps();
      work.seconds = plat::test::ThreadCpuSeconds([&] { SpeakWhole(voice, text); });
      work.count = v_steps() - before;
      return work;
    });
  }
}

}  // namespace voice_test
