// A voice as the builder holds it before it is written: the unit database
// with its half-phone records and contexts, and the descriptor's fields.
#pragma once

#include <stdint.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

struct vb_syl {
  int prev_stress = 0, stress = 0, pos_in_word = 1, pos_from_word_end = 1;
  int pos_in_phrase = 1, pos_from_phrase_end = 1, ssyl_from = 0, ssyl_to = 0, next_stress = 0;
  std::string vowel;
};
struct vb_word {
  int prev_syls = 0, syls = 1, pos_in_phrase = 1, pos_from_phrase_end = 1, next_syls = 0;
};
struct vb_phrase {
  int words = 1, pos_in_utt = 1, pos_from_utt_end = 1;
  std::string end_tone = "L";
};

struct vb_half {
  float duration = 0;
  std::array<std::string, 5> names;  // two before, one before, itself, after, two after
  int pos_in_syl = 1, pos_from_syl_end = 1;
  int syl = 0, word = 0, phrase = 0;  // indices into the voice's context pools
  int join_a = 0, pitch = 0, join_b = 0, join_c = 0;
  std::array<uint8_t, 16> boundary{};
};

struct vb_candidate {
  int32_t offset = -1, length = 0;  // filled in when the database is written
  int left = 0, right = 0;          // half indices
  int audio = -1;                   // index of the unit's audio
};

struct vb_diphone {
  std::string name;
  std::vector<vb_candidate> candidates;
};

struct vb_voice {
  std::string voice_name, language, db_name;
  int sample_rate = 16000;
  uint32_t timestamp = 0;
  float ranges[9] = {0.5f, 2.0f, 1.0f, 0.1f, 2.0f, 1.0f, 0.8f, 1.25f, 1.0f};
  // The Torvin voice: its data module's hook gives the front end Torvin's
  // own duration tree rather than Lirae's.
  bool torvin = false;
  // Decibels a step of the halves' boundary vectors: the larger the step,
  // the less the spectral part of a join weighs against the other costs.
  double boundary_db_step = 1.0;
  std::vector<vb_syl> syls;
  std::vector<vb_word> words;
  std::vector<vb_phrase> phrases;
  std::vector<vb_half> halves;
  std::vector<vb_diphone> diphones;
};

// An empty voice of these names and rate; `timestamp` is fixed per voice, so
// that builds are reproducible.
inline vb_voice vb_new_voice(const std::string& name, const std::string& language, const std::string& db_name,
                             int rate, uint32_t timestamp) {
  vb_voice voice;
  voice.voice_name = name;
  voice.language = language;
  voice.db_name = db_name;
  voice.sample_rate = rate;
  voice.timestamp = timestamp;
  return voice;
}

// Writes the voice data module as C source: the `voice_lib` descriptor and
// everything it points at, as constant data.
bool vb_emit_c(const vb_voice& voice, std::ostream& out, std::string* error);

// A C string literal of arbitrary bytes.
std::string vb_c_string(const std::string& bytes);
