// The decoded records a loaded voice keeps for all its streams: a host that
// speaks a document a sentence at a time starts a stream for each sentence,
// and the records decoded for one sentence serve the next ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/scratch.h"
#include "tone_speech.h"
#include "voice/v_record_cache.h"

namespace fs = std::filesystem;

namespace {

std::vector<int16_t> SpeakOnce(VoiceHandle* voice, const char* text) {
  std::vector<int16_t> samples;
  if (SpeechStream* s = vst_start(voice, text, -1.0f)) {
    samples = vtest::SpeakAll(s, 1600).samples;
    vst_stop(s);
  }
  return samples;
}

// Overwrites everything after the header of an audio database with zeros:
// the file still opens, but no record decodes to what it held.
void BlankRecords(const std::string& path) {
  const auto size = fs::file_size(path);
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(VX_HEADER6);
  const std::string zeros(size - VX_HEADER6, '\0');
  f.write(zeros.data(), std::streamsize(zeros.size()));
}

TEST(VoiceRecordCache, ALaterStreamOfTheVoiceIsRenderedFromTheRecordsAnEarlierOneDecoded) {
  plat::test::ScratchFolder scratch;
  const std::string folder = scratch / "tone";
  fs::copy(TONE_VOICE_DIR, folder);
  VoiceHandle* voice = vv_load(folder.c_str(), "voice_pl_lirae16s.so");
  ASSERT_NE(voice, nullptr);
  vtest::UseHandBuiltFrontEnd(voice->voice);
  const char* sentence = "ama emu, oi umo mie ama";
  const std::vector<int16_t> first = SpeakOnce(voice, sentence);
  ASSERT_GT(first.size(), 8000u);

  // The records are gone from the file: only what the voice kept can give
  // the sentence its audio again. A voice loaded now hears the damage.
  BlankRecords(folder + "/vox_pl_tone16s");
  EXPECT_EQ(SpeakOnce(voice, sentence), first) << "the second sentence decoded its records again";
  VoiceHandle* fresh = vv_load(folder.c_str(), "voice_pl_lirae16s.so");
  ASSERT_NE(fresh, nullptr);
  vtest::UseHandBuiltFrontEnd(fresh->voice);
  EXPECT_NE(SpeakOnce(fresh, sentence), first);
  vv_unload(fresh);
  vv_unload(voice);
}

// Each sentence reads the database through a handle of its own; its Speex
// decoder is made when it first decodes a record, so a sentence whose
// records the voice keeps makes none.
TEST(VoiceRecordCache, ASentenceWhoseRecordsAreKeptMakesNoDecoder) {
  VoiceHandle* voice = vv_load(TONE_VOICE_DIR, "voice_pl_lirae16s.so");
  ASSERT_NE(voice, nullptr);
  vtest::UseHandBuiltFrontEnd(voice->voice);
  const char* sentence = "ama emu, oi umo mie ama";
  std::vector<std::vector<int16_t>> spoken;
  std::vector<bool> decoders;
  for (int i = 0; i < 2; ++i) {
    SpeechStream* s = vst_start(voice, sentence, -1.0f);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(vv_utterance_voxdb(s->utt), nullptr);
    EXPECT_EQ(vv_utterance_voxdb(s->utt)->decoder, nullptr) << "made before any record is decoded";
    spoken.push_back(vtest::SpeakAll(s, 1600).samples);
    decoders.push_back(vv_utterance_voxdb(s->utt)->decoder != nullptr);
    vst_stop(s);
  }
  EXPECT_EQ(decoders, (std::vector<bool>{true, false}));
  ASSERT_GT(spoken[0].size(), 8000u);
  EXPECT_EQ(spoken[1], spoken[0]);
  vv_unload(voice);
}

std::shared_ptr<const vr_decoded> Record(size_t samples) {
  auto d = std::make_shared<vr_decoded>();
  d->rate = 16000;
  d->samples.assign(samples, 7);
  d->ends = {uint32_t(samples / 2), uint32_t(samples)};
  return d;
}

TEST(VoiceRecordCache, StaysWithinItsBudgetLettingTheRecordUsedLongestAgoGo) {
  const size_t record = Record(1000)->bytes();
  vr_record_cache cache(3 * record + record / 2);
  for (uint64_t key : {1, 2, 3}) cache.keep(key, Record(1000));
  ASSERT_EQ(cache.size(), 3u);
  // Record 1 is used again, so record 2 is the one used longest ago.
  ASSERT_NE(cache.find(1), nullptr);
  cache.keep(4, Record(1000));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_LE(cache.bytes(), cache.budget());
  EXPECT_EQ(cache.find(2), nullptr);
  for (uint64_t key : {1, 3, 4}) EXPECT_NE(cache.find(key), nullptr) << key;

  // A record bigger than the whole budget is not kept and takes nothing.
  cache.keep(5, Record(10 * 1000));
  EXPECT_EQ(cache.find(5), nullptr);
  EXPECT_EQ(cache.size(), 3u);
  // Many records through a small cache: never over the budget.
  for (uint64_t key = 10; key < 200; ++key) {
    cache.keep(key, Record(500 + key * 7 % 900));
    ASSERT_LE(cache.bytes(), cache.budget()) << key;
  }
  // A record handed out stays whole after the cache let it go.
  std::shared_ptr<const vr_decoded> held = cache.find(199);
  ASSERT_NE(held, nullptr);
  for (uint64_t key = 300; key < 320; ++key) cache.keep(key, Record(1000));
  EXPECT_EQ(cache.find(199), nullptr);
  EXPECT_EQ(held->samples.size(), size_t(500 + 199 * 7 % 900));
}

TEST(VoiceRecordCache, ADecodedRecordGivesBackItsPeriods) {
  const uint32_t lengths[] = {3, 0, 2};
  v_track* t = vt_new(16000, 3, lengths);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < lengths[i]; ++j) t->periods[i][j] = int16_t(10 * i + j);
  const vc_track k = vr_decoded_of(t)->track();
  vt_free(t);
  EXPECT_EQ(k.rate, 16000);
  ASSERT_EQ(k.count(), 3);
  EXPECT_EQ(k.periods[0], (std::vector<int16_t>{0, 1, 2}));
  EXPECT_TRUE(k.periods[1].empty());
  EXPECT_EQ(k.periods[2], (std::vector<int16_t>{20, 21}));
}

}  // namespace
