// Voice_Sorelle's word marks: each word's mark sits at the exact sample
// where the word's last segment ends in the rendered signal ("real_sig_end"
// of the unit that segment begins), whatever chunk size the caller asks
// for, once each, in order, in the chunk whose samples reach it.
#include <gtest/gtest.h>
#include <math.h>

#include <map>
#include <string>
#include <vector>

#include "utt_builder.h"
#include "voice/v_streamer.h"
#include "voice/v_voice.h"

namespace {

struct DeliveredMark {
  int text;
  long sample;  // from the start of the stream
};

struct Spoken {
  std::vector<int16_t> samples;
  std::vector<DeliveredMark> marks;
  // Where each token's last segment ends in the signal, by the token's
  // position in the text, read from the utterances as they are rendered.
  std::map<int, long> token_ends;
  int chunks = 0;
};

// The last segment of a token: that of its last word's last syllable.
cst_item* LastSegment(cst_item* token) {
  cst_item* word = item_last_daughter(token);
  cst_item* in_syls = word ? item_as(word, "SylStructure") : nullptr;
  cst_item* syl = in_syls ? item_last_daughter(in_syls) : nullptr;
  return syl ? item_last_daughter(syl) : nullptr;
}

// Adds the signal ends the current piece's utterance has so far. The
// seconds are a float: rounding gives back the sample they were made from.
void ReadTokenEnds(const SpeechStream* s, int rate, std::map<int, long>& ends) {
  if (!s->utt || !utt_relation_present(s->utt, "Token")) return;
  for (cst_item* t = relation_head(utt_relation(s->utt, "Token")); t; t = item_next(t)) {
    cst_item* seg = LastSegment(t);
    if (!seg || !item_feat_present(seg, "real_sig_end")) continue;
    int at = static_cast<int>(s->piece_start) + item_feat_int(t, "file_pos");
    ends[at] = static_cast<long>(s->piece_samples) + lround(item_feat_float(seg, "real_sig_end") * rate);
  }
}

class SorelleWordMarks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    voice_ = vv_load(VOICE_STAGE_DIR, kVBuildSorelle.data_module, &kVBuildSorelle);
  }
  static void TearDownTestSuite() {
    vv_unload(voice_);
    voice_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(voice_, nullptr); }

  // Speaks `text` in chunks of at most `max` samples, checking each chunk's
  // marks against the chunk itself.
  static Spoken Speak(const std::string& text, int max, VoiceHandle* voice = voice_,
                      const vv_stage_list* stages = nullptr) {
    Spoken out;
    SpeechStream* s = vst_start(voice, text.c_str(), -1.0f, stages, stages == nullptr);
    EXPECT_NE(s, nullptr);
    if (!s) return out;
    const int rate = static_cast<int>(voice->sample_rate);
    while (AudioChunk* c = vst_synth(s, max)) {
      EXPECT_EQ(c->sample_rate, rate);
      if (max > 0) {
        EXPECT_LE(c->sample_count, max);
      }
      for (int i = 0; i < c->mark_count; ++i) {
        // The chunk that reaches a mark carries it: after the chunk's
        // first sample boundary, at most at its end.
        EXPECT_GT(c->sample_offsets[i], 0) << "chunk " << out.chunks;
        EXPECT_LE(c->sample_offsets[i], c->sample_count) << "chunk " << out.chunks;
        out.marks.push_back(
            {c->text_offsets[i], static_cast<long>(out.samples.size()) + c->sample_offsets[i]});
      }
      out.samples.insert(out.samples.end(), c->samples, c->samples + c->sample_count);
      ++out.chunks;
      vst_chunk_free(c);
      ReadTokenEnds(s, rate, out.token_ends);
    }
    vst_stop(s);
    return out;
  }

  static VoiceHandle* voice_;
};

VoiceHandle* SorelleWordMarks::voice_ = nullptr;

// Each word's mark position: the offset just after the white space that
// ends it (the text's length + 1 for the last word).
std::vector<int> WordEnds(const std::string& text) {
  std::vector<int> ends;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == ' ') ends.push_back(static_cast<int>(i) + 1);
  ends.push_back(static_cast<int>(text.size()) + 1);
  return ends;
}

TEST_F(SorelleWordMarks, EachMarkIsAtItsWordsSignalEndForEveryChunkSize) {
  const std::string sentence = "Hello, this is a test of the English voice. It costs $12.50 on 3/4/2006.";
  // Two pieces: the streamer cuts after the first sentence end past 160
  // bytes, so the second piece's marks count from the first piece's audio.
  const std::string pieces =
      sentence +
      " The quick brown fox jumps over the lazy dog, and then it runs away into the dark"
      " green forest. Is it there now? Nobody knows.";
  ASSERT_LT(vst_piece_end(pieces, 0), pieces.size());
  for (const std::string& text : {sentence, pieces}) {
    SCOPED_TRACE(std::to_string(text.size()) + " bytes of text");
    const std::vector<int> words = WordEnds(text);
    Spoken whole = Speak(text, 0);
    ASSERT_GT(whole.samples.size(), 16000u) << "at least a second of speech";
    EXPECT_EQ(whole.token_ends.size(), words.size()) << "every word's last segment has a signal end";
    for (int max : {0, 333, 4096}) {
      SCOPED_TRACE("chunks of at most " + std::to_string(max));
      Spoken out = max == 0 ? whole : Speak(text, max);
      EXPECT_EQ(out.samples, whole.samples) << "the chunk size changes no sample";
      if (max == 333) {
        EXPECT_GT(out.chunks, 100);
      }
      ASSERT_EQ(out.marks.size(), words.size()) << "one mark per word";
      long last = 0;
      for (size_t i = 0; i < words.size(); ++i) {
        const DeliveredMark& m = out.marks[i];
        EXPECT_EQ(m.text, words[i]) << "mark " << i;
        auto end = out.token_ends.find(m.text);
        ASSERT_NE(end, out.token_ends.end()) << "no token ends at text offset " << m.text;
        EXPECT_EQ(m.sample, end->second) << "mark " << i << " (text offset " << m.text << ")";
        EXPECT_GT(m.sample, last) << "mark " << i << " after the one before";
        last = m.sample;
      }
      EXPECT_LT(last, static_cast<long>(whole.samples.size())) << "the last word ends before the final pause";
    }
  }
}

// A unit whose diphone the database lacks adds no samples, so the word it
// ends can end exactly where the samples made so far end. Asked for just
// those samples, the stream must still place that word's mark in this
// chunk, at its last sample, not pass it over to the next word's. The
// hand-built utterance has the phone "x", which the English database does
// not have: "m-x" and "x-m" have no record.
TEST_F(SorelleWordMarks, AWordEndingWhereTheSamplesSoFarEndIsMarkedInThatChunk) {
  VoiceHandle* hand = vv_load(VOICE_STAGE_DIR, kVBuildSorelle.data_module, &kVBuildSorelle);
  ASSERT_NE(hand, nullptr);
  vtest::UseHandBuiltFrontEnd(hand->voice);
  static const char* const kTokenizerOnly[] = {"tokenizer_func"};
  const vv_stage_list stages = {1, kTokenizerOnly, nullptr};
  const std::string text = "mx mm";  // segments pau m x m m pau
  Spoken whole = Speak(text, 0, hand, &stages);
  ASSERT_EQ(whole.token_ends.count(3), 1u);
  const long mx_end = whole.token_ends[3];
  ASSERT_GT(mx_end, 0) << "\"pau-m\" has audio";
  ASSERT_EQ(whole.marks.size(), 2u);
  EXPECT_EQ(whole.marks[0].sample, mx_end);

  Spoken cut = Speak(text, static_cast<int>(mx_end), hand, &stages);
  ASSERT_GE(cut.chunks, 2);
  EXPECT_EQ(cut.samples, whole.samples);
  ASSERT_EQ(cut.marks.size(), 2u);
  EXPECT_EQ(cut.marks[0].text, 3);
  EXPECT_EQ(cut.marks[0].sample, mx_end) << "the first word's mark, at the first chunk's last sample";
  EXPECT_EQ(cut.marks[1].sample, whole.marks[1].sample);
  vv_unload(hand);
}

}  // namespace
