/* The streamer behind v_streamer_start / v_streamer_synth / v_streamer_stop:
 * prepares the text (length cap, word marks, user dictionary, character
 * encoding), builds the utterance once and hands out its audio chunk by
 * chunk with the word marks each chunk reaches, paced to real time when
 * asked. */
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "voice/v_flite.h"
#include "voice/v_marks.h"
#include "voice/v_render.h"
#include "voice/v_stages.h"
#include "voice/v_voice.h"
#include "voice_lib.h"

/* Milliseconds and sleeping for the pacing; tests inject their own. */
class vs_clock {
 public:
  virtual ~vs_clock() = default;
  virtual int64_t now_ms() = 0;
  virtual void sleep_ms(int64_t ms) = 0;
};
/* The process's monotonic clock. */
vs_clock* vs_system_clock();

enum { VS_MAX_TEXT = 65535 };

/* Text preparation steps, in the order the start runs them. */
std::string vs_cap_text(const char* text);
std::vector<v_text_mark> vs_word_marks(const std::string& text);
/* "/a" and its kin become the ISO-8859-2 letters they stand for. */
std::string vs_devel_encoding(const std::string& text);
/* Windows-1250 letters that differ from ISO-8859-2 are recoded. */
void vs_cp1250_to_iso(std::string& text);

struct SpeechStream {
  VoiceHandle* voice = nullptr;
  std::vector<v_text_mark> marks; /* ends with {-1, -1} */
  size_t next_mark = 0;
  cst_utterance* utt = nullptr;
  std::unique_ptr<vr_unit_streamer> units;
  float speed = 1.0f;
  /* Pacing: started on the first chunk. */
  vs_clock* clock = nullptr;
  bool pace_started = false;
  int64_t pace_start = 0;
  int64_t pace_accumulated = 0;
  /* Samples handed out before the next chunk, and the next token to give a
   * sample position (each token is looked at until it is placed, never
   * again after). */
  uint64_t sample_offset = 0;
  bool tokens_started = false;
  cst_item* next_token = nullptr;
  /* The last segment of next_token's audio, and the token it was found for. */
  cst_item* next_token_segment = nullptr;
  cst_item* next_token_segment_of = nullptr;
  /* Flite reported a fault while the stream made a chunk: it gives no more. */
  bool failed = false;
};

/* `text` is the narrow text (byte 255 already blanked). `stage_defaults`
 * are the built-in text stages run where the voice's features name none:
 * this build's front end unless a caller asks for other ones (NULL: only
 * the stages the voice's features name). NULL when the utterance cannot be
 * built. */
SpeechStream* vs_start(VoiceHandle* voice, const char* text, float speed,
                       const cst_uttfunc* stage_defaults = vv_front_end_stages());
AudioChunk* vs_synth(SpeechStream* stream, int max_samples);
void vs_stop(SpeechStream* stream);
void vs_chunk_free(AudioChunk* chunk);
