// Two voices synthesising at once, as the reader and a speak-to-file worker
// do: each thread's audio and marks equal what it gets alone. Run under
// ThreadSanitizer by the "tsan" suite.
#include <gtest/gtest.h>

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

TEST(VoiceThreads, TwoVoicesSynthesiseAtOnce) {
  // The voices are loaded first: the dynamic loader's own locking is not
  // visible to ThreadSanitizer. Each stream opens its own audio database.
  VoiceHandle* voices[2] = {vtest::LoadToneVoice(), vtest::LoadToneVoice()};
  ASSERT_NE(voices[0], nullptr);
  ASSERT_NE(voices[1], nullptr);
  const std::string texts[2] = {"ama emu, oi umo mie ama", "oi umo, ama emu mie"};
  vtest::Spoken alone[2] = {SpeakWith(voices[0], texts[0], 0), SpeakWith(voices[1], texts[1], 0)};
  ASSERT_FALSE(alone[0].samples.empty());
  ASSERT_FALSE(alone[1].samples.empty());
  for (int round = 0; round < 3; ++round) {
    vtest::Spoken together[2];
    std::thread a([&] { together[0] = SpeakWith(voices[0], texts[0], 333); });
    std::thread b([&] { together[1] = SpeakWith(voices[1], texts[1], 160); });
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
  vv_unload(voices[1]);
}

TEST(VoiceThreads, TwoLiraeVoicesReadPolishTextAtOnce) {
  // The whole front end on both threads: token-to-words with numbers and
  // dates (byte tests under a thread-local locale), letter-to-sound,
  // phrasing, durations and the feature functions the costs ask for.
  VoiceHandle* voices[2] = {vv_load(VOICE_STAGE_DIR, "voice_pl_lirae16s.so"),
                            vv_load(VOICE_STAGE_DIR, "voice_pl_lirae16s.so")};
  ASSERT_NE(voices[0], nullptr);
  ASSERT_NE(voices[1], nullptr);
  // ISO-8859-2: "Ala ma kota, a kot ma Alę. Dziś jest 12 maja 2024 r." and
  // "Przyjdę o 17:30, jeśli zdążę."
  const std::string texts[2] = {"Ala ma kota, a kot ma Al\xea. Dzi\xb6 jest 12 maja 2024 r.",
                                "Przyjd\xea o 17:30, je\xb6li zd\xb1\xbf\xea."};
  vtest::Spoken alone[2] = {SpeakWith(voices[0], texts[0], 0), SpeakWith(voices[1], texts[1], 0)};
  ASSERT_GT(alone[0].samples.size(), 16000u);
  ASSERT_GT(alone[1].samples.size(), 8000u);
  EXPECT_EQ(alone[0].marks.size(), 13u);
  EXPECT_EQ(alone[1].marks.size(), 5u);
  vtest::Spoken together[2];
  std::thread a([&] { together[0] = SpeakWith(voices[0], texts[0], 500); });
  std::thread b([&] { together[1] = SpeakWith(voices[1], texts[1], 160); });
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
  vv_unload(voices[0]);
  vv_unload(voices[1]);
}

}  // namespace
