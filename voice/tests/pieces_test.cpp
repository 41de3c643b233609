// A long text is spoken a piece at a time: where the pieces end, and that
// the word marks of a text of many pieces all come, once each, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voice/v_streamer.h"

namespace {

TEST(StreamPieces, PiecesEndAfterASentenceOrAtWhiteSpace) {
  const std::string sentence = "Ala ma kota. ";  // 13 bytes
  std::string many;
  while (many.size() < 400) many += sentence;
  struct Case {
    std::string text;
    size_t from, end;
  } cases[] = {
      {"Krotko.", 0, 7},  // shorter than a piece: all of it
      {many, 0, 169},     // the first sentence end at or past 160 bytes, with its blank
      {many, 169, 338},
      {std::string(5000, 'a') + " b", 0, 5001},  // no sentence end: the first blank past 4096
      {std::string(70000, '7'), 0, 70000},       // no blank at all: one piece
  };
  for (const Case& c : cases) EXPECT_EQ(vst_piece_end(c.text, c.from), c.end) << c.text.substr(0, 20);
}

TEST(StreamPieces, EveryWordOfAManyPieceTextIsMarkedOnceInOrder) {
  VoiceHandle* voice = vv_load(VOICE_STAGE_DIR, "voice_pl_lirae16s.so");
  ASSERT_NE(voice, nullptr);
  std::string text;
  std::vector<int> ends;  // each word's mark: the offset after its blank
  for (int i = 0; i < 40; ++i) {
    for (const char* w : {"Ala ", "ma ", "kota. "}) {
      text += w;
      ends.push_back(static_cast<int>(text.size()));
    }
  }
  ends.back() = static_cast<int>(text.size());  // the text ends in a blank
  SpeechStream* s = vst_start(voice, text.c_str(), -1.0f);
  ASSERT_NE(s, nullptr);
  std::vector<int> marks;
  long total = 0, last_sample = -1;
  while (AudioChunk* c = vst_synth(s, 2048)) {
    for (int m = 0; m < c->mark_count; ++m) {
      marks.push_back(c->text_offsets[m]);
      long at = total + c->sample_offsets[m];
      EXPECT_GE(at, last_sample);
      last_sample = at;
    }
    total += c->sample_count;
    vst_chunk_free(c);
  }
  vst_stop(s);
  vv_unload(voice);
  EXPECT_EQ(marks, ends);
  EXPECT_GT(total, 16000 * 20) << "forty sentences of speech";
}

}  // namespace
