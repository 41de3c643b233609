// Two voices synthesising at once, as the reader and a speak-to-file worker
// do, and two streams of one voice on two threads, sharing the records the
// voice keeps: each thread's audio and marks equal what it gets alone. Run
// under ThreadSanitizer by the "tsan" suite.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tone_speech.h"

namespace {

vtest::Spoken SpeakWith(VoiceHandle* voice, const std::string& text, int chunk) {
  vtest::Spoken out;
  if (SpeechStream* s = vst_start(voice, text.c_str(), -1.0f)) {
    out = vtest::SpeakAll(s, chunk);
    vst_stop(s);
  }
  return out;
}

TEST(VoiceThreads, TwoVoicesSynthesiseAtOnceAsEachDoesAlone) {
  struct Case {
    const char* what;
    std::function<VoiceHandle*()> load;
    std::string texts[2];
    // Chunk sizes of the two threads together; the samples each text gives
    // alone at the least, and the marks it gives (0: not checked).
    int chunks[2];
    size_t minSamples[2];
    size_t marks[2];
    int rounds;
    bool oneVoice;
  } cases[] = {
      // Each stream opens its own audio database.
      {"the tone voice",
       [] { return vtest::LoadToneVoice(); },
       {"ama emu, oi umo mie ama", "oi umo, ama emu mie"},
       {333, 160},
       {1, 1},
       {0, 0},
       3,
       false},
      // Both threads' streams take the records of one voice, which the first
      // streams (spoken alone) decoded, and add the records they decode.
      {"one tone voice on both threads",
       [] { return vtest::LoadToneVoice(); },
       {"ama emu, oi umo mie ama", "oi umo, ama emu mie"},
       {333, 160},
       {1, 1},
       {0, 0},
       3,
       true},
      // The whole front end on both threads: token-to-words with numbers and
      // dates (byte tests under a thread-local locale), letter-to-sound,
      // phrasing, durations and the feature functions the costs ask for.
      // ISO-8859-2: "Ala ma kota, a kot ma Alę. Dziś jest 12 maja 2024 r."
      // and "Przyjdę o 17:30, jeśli zdążę."
      {"a Polish voice",
       [] { return vv_load(VOICE_STAGE_DIR, "voice_pl_lirae16s.so"); },
       {"Ala ma kota, a kot ma Al\xea. Dzi\xb6 jest 12 maja 2024 r.",
        "Przyjd\xea o 17:30, je\xb6li zd\xb1\xbf\xea."},
       {500, 160},
       {16001, 8001},
       {13, 5},
       1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The voices are loaded first: the dynamic loader's own locking is not
    // visible to ThreadSanitizer.
    VoiceHandle* voices[2] = {c.load(), nullptr};
    voices[1] = c.oneVoice ? voices[0] : c.load();
    ASSERT_NE(voices[0], nullptr);
    ASSERT_NE(voices[1], nullptr);
    vtest::Spoken alone[2] = {SpeakWith(voices[0], c.texts[0], 0), SpeakWith(voices[1], c.texts[1], 0)};
    for (int i = 0; i < 2; ++i) {
      ASSERT_GE(alone[i].samples.size(), c.minSamples[i]) << "text " << i;
      if (c.marks[i]) {
        EXPECT_EQ(alone[i].marks.size(), c.marks[i]) << "text " << i;
      }
    }
    for (int round = 0; round < c.rounds; ++round) {
      vtest::Spoken together[2];
      std::thread a([&] { together[0] = SpeakWith(voices[0], c.texts[0], c.chunks[0]); });
      std::thread b([&] { together[1] = SpeakWith(voices[1], c.texts[1], c.chunks[1]); });
      a.join();
      b.join();
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(together[i].samples, alone[i].samples) << "text " << i;
        ASSERT_EQ(together[i].marks.size(), alone[i].marks.size()) << "text " << i;
        for (size_t m = 0; m < alone[i].marks.size(); ++m) {
          EXPECT_EQ(together[i].marks[m].text, alone[i].marks[m].text);
          EXPECT_EQ(together[i].marks[m].sample, alone[i].marks[m].sample);
        }
      }
    }
    vv_unload(voices[0]);
    if (!c.oneVoice) vv_unload(voices[1]);
  }
}

}  // namespace
