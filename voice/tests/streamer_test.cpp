// The streamer over the staged tone voice: units joined in order, marks
// where the words meet, chunking, pacing and the text preparation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/large_allocations.h"
#include "tone_speech.h"
#include "voice/v_param.h"
#include "voice/v_streamer.h"

namespace {

using vtest::Mark;

// A clock that only moves when the streamer sleeps, or by `step` at every
// reading (a slow synthesis). Real time would make the pacing tests slow.
class ManualClock : public vst_clock {
 public:
  int64_t now_ms() override { return now += step; }
  void sleep_ms(int64_t ms) override {
    sleeps.push_back(ms);
    now += ms;
  }
  int64_t now = 1000, step = 0;
  std::vector<int64_t> sleeps;
};

class ToneStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    voice_ = vtest::LoadToneVoice();
    ASSERT_NE(voice_, nullptr);
  }
  void TearDown() override { vv_unload(voice_); }

  vtest::Spoken Speak(const std::string& text, int max) {
    SpeechStream* s = vst_start(voice_, text.c_str(), -1.0f);
    EXPECT_NE(s, nullptr);
    if (!s) return {};
    vtest::Spoken out = vtest::SpeakAll(s, max);
    vst_stop(s);
    return out;
  }

  VoiceHandle* voice_ = nullptr;
};

// A chunk's samples go from the rendered output into the chunk's own
// buffer: no buffer of the chunk's size is made on the way for each chunk.
TEST_F(ToneStreamTest, AChunksSamplesGoIntoItsBufferWithoutABufferBetween) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "ama emu, oi. ";
  constexpr int kChunk = 4096;
  SpeechStream* s = vst_start(voice_, text.c_str(), -1.0f);
  ASSERT_NE(s, nullptr);
  int chunks = 0;
  const long before = plat::test::LargeAllocations(kChunk * sizeof(int16_t));
  while (AudioChunk* c = vst_synth(s, kChunk)) {
    chunks += c->sample_count == kChunk;
    vst_chunk_free(c);
  }
  const long large = plat::test::LargeAllocations(kChunk * sizeof(int16_t)) - before;
  vst_stop(s);
  ASSERT_GT(chunks, 20);
  EXPECT_LT(large, chunks / 4) << large << " allocations of a chunk's size or more for " << chunks
                               << " chunks";
}

TEST_F(ToneStreamTest, UnitsAreJoinedInOrderAndEachMarkFallsWhereTheNextWordBegins) {
  const std::string text = "ama emu, oi";
  vtest::Spoken out = Speak(text, 0);
  std::vector<vtest::Run> runs = vtest::PhoneRuns(out.samples, 16000);
  ASSERT_EQ(vtest::RunNames(runs), "pau a m a e m u pau o i pau");
  // One mark per word: its end position in the text (where the next word
  // begins), placed where the audio of the word's last phone gives way to
  // what follows, and never after the next word's first phone.
  ASSERT_EQ(out.marks.size(), 3u);
  const int texts[] = {4, 9, static_cast<int>(text.size()) + 1};
  const size_t after_word[] = {4, 7, 10};  // "e", the pause, the final pause
  const long next_word[] = {runs[4].start, runs[8].start, static_cast<long>(out.samples.size())};
  const long tolerance = 16000 * 0.02;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out.marks[i].text, texts[i]);
    EXPECT_GE(out.marks[i].sample, runs[after_word[i]].start - tolerance) << "mark " << i;
    EXPECT_LE(out.marks[i].sample, next_word[i] + tolerance) << "mark " << i;
  }
  // Between two words that touch, the mark is at their join.
  EXPECT_NEAR(out.marks[0].sample, runs[4].start, tolerance);
  // A pause between phrases: the mark is inside it, well before "oi".
  EXPECT_LT(out.marks[1].sample, runs[8].start - 16000 * 0.03);
}

TEST_F(ToneStreamTest, SmallChunksCarryTheSameAudioAndEveryMarkOnce) {
  const std::string text = "ama emu, oi umo mie";
  vtest::Spoken whole = Speak(text, 0);
  ASSERT_GT(whole.samples.size(), 16000u / 2);
  for (int max : {1, 100, 1601}) {
    vtest::Spoken parts = Speak(text, max);
    for (int n : parts.chunk_sizes) ASSERT_LE(n, max);
    EXPECT_EQ(parts.samples, whole.samples) << max;
    ASSERT_EQ(parts.marks.size(), whole.marks.size()) << max;
    for (size_t i = 0; i < whole.marks.size(); ++i) {
      EXPECT_EQ(parts.marks[i].text, whole.marks[i].text);
      EXPECT_EQ(parts.marks[i].sample, whole.marks[i].sample) << "mark " << i << " with chunks of " << max;
    }
  }
  ASSERT_EQ(whole.marks.size(), 5u);
  for (size_t i = 1; i < whole.marks.size(); ++i) EXPECT_GT(whole.marks[i].sample, whole.marks[i - 1].sample);
}

TEST_F(ToneStreamTest, AWordWithoutSegmentsGetsItsMarkWithTheNextWord) {
  // "-" is read as a word without segments: its token never gets a sample
  // position, and its mark rides on the next token's instead of blocking
  // the marks after it.
  for (int max : {0, 200}) {
    vtest::Spoken out = Speak("ama - emu oi", max);
    ASSERT_EQ(out.marks.size(), 4u) << max;
    EXPECT_EQ(out.marks[0].text, 4);
    EXPECT_EQ(out.marks[1].text, 6);
    EXPECT_EQ(out.marks[2].text, 10);
    EXPECT_EQ(out.marks[3].text, 13);
    EXPECT_EQ(out.marks[1].sample, out.marks[2].sample) << max;
    EXPECT_GT(out.marks[1].sample, out.marks[0].sample) << max;
  }
}

TEST_F(ToneStreamTest, ABlankTextGivesNoAudioAndNoMarks) {
  for (const char* text : {"", "   ", " \t\r\n"}) {
    SpeechStream* s = vst_start(voice_, text, -1.0f);
    ASSERT_NE(s, nullptr);
    AudioChunk* c = vst_synth(s, 0);
    if (c) {
      EXPECT_EQ(c->mark_count, 0);
    }
    vst_chunk_free(c);
    vst_stop(s);
  }
}

TEST(Streamer, AVoiceWithoutTokenizerGivesAStreamWithoutAudio) {
  // No built-in stages and no tokenizer: the Polish stages the voice's
  // set-up names find no tokens (and must not end the process over the
  // missing relations); no stage builds any segment, so the stream ends at
  // once.
  VoiceHandle* voice = vv_load(TONE_VOICE_DIR, "voice_pl_lirae16s.so");
  ASSERT_NE(voice, nullptr);
  SpeechStream* s = vst_start(voice, "Ala ma kota.", -1.0f, nullptr, false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vst_synth(s, 0), nullptr);
  EXPECT_EQ(vst_synth(s, 100), nullptr);
  vst_stop(s);
  vv_unload(voice);
}

TEST_F(ToneStreamTest, AStreamStoppedEarlyReleasesEverything) {
  SpeechStream* s = vst_start(voice_, "ama emu, oi umo", 1.0f);
  ASSERT_NE(s, nullptr);
  ManualClock clock;
  s->clock = &clock;
  AudioChunk* c = vst_synth(s, 160);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->sample_count, 160);
  vst_chunk_free(c);
  vst_stop(s);  // with units selected and not rendered: ASan reports any leak
}

TEST_F(ToneStreamTest, PacingSleepsTheChunksDurationOverSpeed) {
  struct Case {
    float speed;
    int64_t step;  // ms the clock advances at every reading
    bool sleeps;
    float effective;
  } cases[] = {
      {2.0f, 0, true, 2.0f}, {1.0f, 0, true, 1.0f},      {0.5f, 0, true, 1.0f},  // below 1 is taken as 1
      {-1.0f, 0, false, 0},  {2.0f, 10000, false, 2.0f},  // synthesis slower than speech
  };
  for (const Case& c : cases) {
    SpeechStream* s = vst_start(voice_, "ama emu, oi umo ama emu, oi umo", c.speed);
    ASSERT_NE(s, nullptr);
    ManualClock clock;
    clock.step = c.step;
    s->clock = &clock;
    int64_t expected = 0;
    while (AudioChunk* chunk = vst_synth(s, 8000)) {
      if (c.effective > 0)
        expected += static_cast<int64_t>(chunk->sample_count / 16000.0 / c.effective * 1000);
      vst_chunk_free(chunk);
    }
    vst_stop(s);
    int64_t slept = 0;
    for (int64_t ms : clock.sleeps) slept += ms;
    if (c.sleeps) {
      EXPECT_EQ(slept, expected) << "speed " << c.speed;
      EXPECT_GT(expected, 500);
    } else {
      EXPECT_TRUE(clock.sleeps.empty()) << "speed " << c.speed;
    }
  }
}

TEST_F(ToneStreamTest, AVolumeChangeReachesTheRunningStreamAtItsNextChunk) {
  SpeechStream* s = vst_start(voice_, "ama ama ama", -1.0f);
  ASSERT_NE(s, nullptr);
  auto peak = [](const AudioChunk* c) {
    int p = 0;
    for (int i = 0; i < c->sample_count; ++i) p = std::max(p, abs(c->samples[i]));
    return p;
  };
  AudioChunk* first = vst_synth(s, 1600);
  ASSERT_NE(first, nullptr);
  vst_chunk_free(first);
  AudioChunk* loud = vst_synth(s, 1600);  // inside the first "a m a"
  ASSERT_NE(loud, nullptr);
  int value = 1;  // the bottom of the volume scale
  ASSERT_EQ(vp_command(voice_, "set:volume", &value), 1);
  // Audio rendered before the change is still handed out first: the chunk
  // after next is rendered at the new volume.
  AudioChunk* mixed = vst_synth(s, 1600);
  ASSERT_NE(mixed, nullptr);
  vst_chunk_free(mixed);
  AudioChunk* quiet = vst_synth(s, 1600);
  ASSERT_NE(quiet, nullptr);
  EXPECT_LT(peak(quiet) * 3, peak(loud));
  vst_chunk_free(loud);
  vst_chunk_free(quiet);
  vst_stop(s);
}

TEST_F(ToneStreamTest, DevelopmentEncodingAndCodePageFollowTheVoiceSettings) {
  auto input = [&](const char* text) {
    SpeechStream* s = vst_start(voice_, text, -1.0f);
    std::string in = s ? utt_input_text(s->utt) : "(no stream)";
    vst_stop(s);
    return in;
  };
  // Unset, the development encoding counts as on.
  EXPECT_EQ(input("/a /L"), "\xB1 \xA3");
  int value = 0;
  ASSERT_EQ(vp_command(voice_, "set:use_devel_enc", &value), 1);
  EXPECT_EQ(input("/a"), "/a");
  EXPECT_EQ(input("\xB9\x9C"), "\xB9\x9C");
  value = 2;
  ASSERT_EQ(vp_command(voice_, "set:pl_encoding", &value), 1);
  EXPECT_EQ(input("\xB9\xA5\x9C\x8C\x9F\x8F!"), "\xB1\xA1\xB6\xA6\xBC\xAC!");
}

TEST(StreamerText, LengthCapAt65535Bytes) {
  std::string exact(65535, 'a'), over(65536, 'a');
  testing::internal::CaptureStderr();
  EXPECT_EQ(vst_cap_text(exact.c_str()).size(), 65535u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(vst_cap_text(over.c_str()).size(), 65535u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "voice: Text to synth is too long! Truncating to 65535\n");
}

TEST(StreamerText, WordMarksAreEndPositionsOfEveryWord) {
  struct Case {
    const char* text;
    std::vector<int> ends;
  } cases[] = {
      {"Ala ma kota.", {4, 7, 13}},
      {"Ala  ma\tkota.\r\n", {4, 8, 14}},
      {"  Ala ma", {6, 9}},  // leading blanks start no word
      {"", {}},
      {" \n ", {}},
  };
  for (const Case& c : cases) {
    std::vector<v_text_mark> marks = vst_word_marks(c.text);
    ASSERT_EQ(marks.size(), c.ends.size() + 1) << c.text;
    for (size_t i = 0; i < c.ends.size(); ++i) {
      EXPECT_EQ(marks[i].source, c.ends[i]) << c.text;
      EXPECT_EQ(marks[i].current, c.ends[i]) << c.text;
    }
    EXPECT_EQ(marks.back().source, -1);
    EXPECT_EQ(marks.back().current, -1);
  }
}

TEST(StreamerText, DevelopmentEncodingTable) {
  const char from[] = "aAeEsScCnNoOzZxXlL";
  const unsigned char to[] = {0xB1, 0xA1, 0xEA, 0xCA, 0xB6, 0xA6, 0xE6, 0xC6, 0xF1,
                              0xD1, 0xF3, 0xD3, 0xBF, 0xAF, 0xBC, 0xAC, 0xB3, 0xA3};
  for (int i = 0; i < 18; ++i)
    EXPECT_EQ(vst_devel_encoding(std::string("x/") + from[i] + "y"), std::string("x") + char(to[i]) + "y");
  EXPECT_EQ(vst_devel_encoding("a/b"), "a/b");
  EXPECT_EQ(vst_devel_encoding("ab/"), "ab");
  EXPECT_EQ(vst_devel_encoding("//a"), "/\xB1");
}

}  // namespace
