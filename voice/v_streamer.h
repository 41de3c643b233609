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
class vst_clock {
 public:
  virtual ~vst_clock() = default;
  virtual int64_t now_ms() = 0;
  virtual void sleep_ms(int64_t ms) = 0;
};
/* The process's monotonic clock. */
vst_clock* vst_system_clock();

enum { VST_MAX_TEXT = V_STREAMER_MAX_TEXT };

/* Text preparation steps, in the order the start runs them. */
std::string vst_cap_text(const char* text);
std::vector<v_text_mark> vst_word_marks(const std::string& text);
/* "/a" and its kin become the ISO-8859-2 letters they stand for. */
std::string vst_devel_encoding(const std::string& text);
/* Windows-1250 letters that differ from ISO-8859-2 are recoded. */
void vst_cp1250_to_iso(std::string& text);

/* Where the front end's next piece of a text ends: after the first sentence
 * end (".", "?" or "!" followed by white space) at or past `from` +
 * VST_PIECE_LEAST bytes, else at the first white space past `from` +
 * VST_PIECE_MOST bytes, else at the text's end. The first chunk of a long
 * text thus waits for one sentence's front end, not the whole text's. */
enum { VST_PIECE_LEAST = 160, VST_PIECE_MOST = 4096 };
size_t vst_piece_end(const std::string& text, size_t from);

struct SpeechStream {
  VoiceHandle* voice = nullptr;
  std::vector<v_text_mark> marks; /* ends with {-1, -1} */
  size_t next_mark = 0;
  /* The prepared text, spoken a piece at a time: each piece is an utterance
   * of its own, made when the one before has given all its audio. */
  std::string text;
  size_t piece_start = 0, piece_end = 0;
  const vv_stage_list* stages = nullptr;
  bool built_in_stages = true;
  /* Samples handed out before the current piece began. */
  uint64_t piece_samples = 0;
  /* Seconds of work of the pieces so far, for the benchmark: the text
   * stages, unit selection and rendering. */
  double front_seconds = 0, select_seconds = 0, render_seconds = 0;
  cst_utterance* utt = nullptr;
  std::unique_ptr<vr_unit_streamer> units;
  float speed = 1.0f;
  /* Pacing: started on the first chunk. */
  vst_clock* clock = nullptr;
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

/* `text` is the narrow text (byte 255 already blanked). `stages` lists the
 * text stages (NULL: those of the voice's build); `built_in_stages` runs
 * their built-in defaults where the voice's features name none (false: only
 * the stages the features name). NULL when the utterance cannot be built. */
SpeechStream* vst_start(VoiceHandle* voice, const char* text, float speed,
                        const vv_stage_list* stages = nullptr, bool built_in_stages = true);
AudioChunk* vst_synth(SpeechStream* stream, int max_samples);
void vst_stop(SpeechStream* stream);
void vst_chunk_free(AudioChunk* chunk);
