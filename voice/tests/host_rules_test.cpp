// The six staged voice libraries through the reader's own binding: both
// adapters list all six in one order, each loads the libraries of its
// version range (1.3.0.1 up to 1.4.1.1, and 1.4.1.1 on) and refuses the
// others', and every library loaded so speaks a sentence with its marks.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "reader/speech/engines/voice_binding.h"

namespace {

TEST(VoiceHostRules, EachAdapterLoadsItsOwnRangeOfTheSixLibraries) {
  const std::string voices = VOICE_STAGE_DIR;
  CStreamerTTS old(voices);
  CStreamerTTS_1_3_1 current(voices);
  ASSERT_EQ(old.EnumerateVoices(), 6);
  ASSERT_EQ(current.EnumerateVoices(), 6);
  int loaded = 0;
  for (int i = 0; i < 6; ++i) {
    const OwnVoiceEntry& e = old.Voices()[i];
    SCOPED_TRACE(e.path);
    EXPECT_EQ(current.Voices()[i].path, e.path) << "one order for both adapters";
    const bool second = e.version == u"1.4.0" || e.version == u"1.4.2";
    EXPECT_EQ(old.LoadVoice(i), second ? -2 : 1);
    EXPECT_EQ(current.LoadVoice(i), second ? 1 : -2);
    CStreamerTTS_base& adapter = second ? static_cast<CStreamerTTS_base&>(current) : old;
    EXPECT_EQ(adapter.GetSampleRate(), 16000);
    const bool english = e.voice == u"Sorelle";
    ASSERT_EQ(adapter.StartStream(plat::U16(english ? "Hello, world." : "Ala ma kota.")), 0);
    int marks = 0, samples = 0;
    while (adapter.SynthChunk(4096) == 0) {
      const int16_t* data = nullptr;
      int count = 0;
      adapter.GetChunkSamples(&data, &count);
      samples += count;
      marks += adapter.GetChunkMarkCount();
      adapter.FreeChunk();
    }
    adapter.StopStream();
    EXPECT_EQ(marks, english ? 2 : 3);
    EXPECT_GT(samples, 8000);
    adapter.UnloadVoice();
    ++loaded;
  }
  EXPECT_EQ(loaded, 6);
}

}  // namespace
