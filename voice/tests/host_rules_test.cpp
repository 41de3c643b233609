// The six staged voice libraries through the reader's own binding: both
// adapters list all six in one order, each loads the libraries of its
// version range (1.3.0.1 up to 1.4.1.1, and 1.4.1.1 on) and refuses the
// others', and every library loaded so speaks a sentence with its marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/module.h"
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

// A sentence longer than a library reads at once (a text pasted without
// punctuation): the binding gives it in pieces, so its last words are spoken
// and marked too, at their places in the whole text, where the library alone
// dropped everything past its limit. The fillers cost no speech: a run of
// blanks, and a run without any blank, which the binding must cut inside.
TEST(VoiceHostRules, HostileASentenceLongerThanALibraryReadsIsSpokenToItsEnd) {
  const std::string voices = VOICE_STAGE_DIR;
  CStreamerTTS_1_3_1 adapter(voices);
  ASSERT_EQ(adapter.EnumerateVoices(), 6);
  int index = -1;
  for (int i = 0; i < 6; ++i)
    if (adapter.Voices()[i].voice == u"Sorelle" && adapter.Voices()[i].version == u"1.4.2") index = i;
  ASSERT_GE(index, 0);
  ASSERT_EQ(adapter.LoadVoice(index), 1);
  const std::u16string fillers[] = {std::u16string(V_STREAMER_MAX_TEXT + 5000, u' '),
                                    std::u16string(V_STREAMER_MAX_TEXT + 5000, u'.')};
  for (const std::u16string& filler : fillers) {
    SCOPED_TRACE(int(filler[0]));
    const std::u16string text = u"Hello " + filler + u" good night";
    const int lastWord = int(text.size()) - 5;  // "night"
    ASSERT_EQ(adapter.StartStream(text), 0);
    std::vector<int> marks;
    int samples = 0, chunks = 0;
    while (adapter.SynthChunk(16000) == 0 && ++chunks < 2000) {
      const int16_t* data = nullptr;
      int count = 0;
      adapter.GetChunkSamples(&data, &count);
      samples += count;
      for (int j = 0; j < adapter.GetChunkMarkCount(); ++j) marks.push_back(adapter.GetChunkMarkText(j));
      adapter.FreeChunk();
    }
    adapter.StopStream();
    ASSERT_LT(chunks, 2000) << "the stream ends";
    ASSERT_FALSE(marks.empty());
    EXPECT_TRUE(std::is_sorted(marks.begin(), marks.end())) << "marks count in the whole text";
    EXPECT_GT(marks.back(), lastWord) << "the last word is spoken";
    EXPECT_LE(marks.back(), int(text.size()) + 1);
    EXPECT_GT(samples, 16000);
  }
  adapter.UnloadVoice();
}

// The hosts list a library from its version block, without loading it: the
// block of every build names its voice exactly as its v_get_data does.
TEST(VoiceHostRules, EveryLibraryIsListedFromItsVersionBlockAsItsExportNamesIt) {
  const std::vector<OwnVoiceEntry>& listed = ListOwnVoices(VOICE_STAGE_DIR);
  ASSERT_EQ(listed.size(), 6u);
  for (const OwnVoiceEntry& e : listed) {
    SCOPED_TRACE(e.path);
    const auto version = plat::GetFileVersion(e.path);
    ASSERT_TRUE(version);
    for (const char* key : {kVoiceNoteEngine, kVoiceNoteName, kVoiceNoteVendor, kVoiceNoteVersion})
      EXPECT_NE(version->Find(key), nullptr) << key;
    std::unique_ptr<plat::Module> library = plat::Module::Open(e.path);
    ASSERT_TRUE(library);
    const auto getData = library->Function<v_get_data_fn>("v_get_data");
    ASSERT_NE(getData, nullptr);
    const char16_t *engine = nullptr, *voice = nullptr, *vendor = nullptr, *text = nullptr;
    ASSERT_EQ(getData(&engine, &voice, &vendor, &text), 0);
    EXPECT_EQ(e.engine, engine);
    EXPECT_EQ(e.voice, voice);
    EXPECT_EQ(e.vendor, vendor);
    EXPECT_EQ(e.version, text);
  }
}

}  // namespace
