// Checks that the voice's cost grows in proportion to a text's length: each
// kind of text (a unit repeated) is spoken at one size and at four times that
// size, and the larger must not take more than about four times as long. The
// best of two runs of each is compared, with room for timer noise. Time is
// this thread's CPU time for the whole text: front end, selection and
// concatenation.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "voice/v_streamer.h"
#include "voice/v_voice.h"

namespace voice_test {

struct CostKind {
  const char* what;
  std::string unit;
  size_t bytes;  // the smaller text; past where the front end's caps apply
};

inline double SecondsToSpeak(VoiceHandle* voice, const std::string& text) {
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

inline void ExpectLinearCost(VoiceHandle* voice, const std::vector<CostKind>& kinds) {
  for (const CostKind& k : kinds) {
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
}

}  // namespace voice_test
