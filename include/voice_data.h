/* Voice data: the descriptor a voice data module exports as `voice_lib`, its
 * unit database and the records unit selection reads.
 *
 * Every "word" of these records is a pointer-sized slot, so the positions
 * hosts rely on (descriptor word 5 = sample rate, 6 = parameter ranges,
 * 7 = unit database) hold in 32- and 64-bit builds alike. The static asserts
 * at the end pin them. */
#ifndef LECTAVO_VOICE_DATA_H
#define LECTAVO_VOICE_DATA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Context of the phone a half record belongs to, as recorded. */
typedef struct v_phone_context {
  const char* names[5];           /* two before, one before, itself, one after, two after */
  unsigned char pos_in_syl;       /* from 1 */
  unsigned char pos_from_syl_end; /* the last phone is 1 */
} v_phone_context;

typedef struct v_syl_context {
  unsigned char prev_stress;
  unsigned char prev_phones; /* not read by the engine */
  unsigned char stress;
  unsigned char phones; /* not read by the engine */
  unsigned char pos_in_word;
  unsigned char pos_from_word_end;
  unsigned char pos_in_phrase;
  unsigned char pos_from_phrase_end;
  unsigned char reserved[2];
  unsigned char ssyl_from; /* stressed syllables from the phrase start */
  unsigned char ssyl_to;   /* stressed syllables to the phrase end */
  const char* vowel;
  unsigned char next_stress;
} v_syl_context;

typedef struct v_word_context {
  unsigned char prev_syls; /* not read by the engine */
  unsigned char syls;
  unsigned char pos_in_phrase;
  unsigned char pos_from_phrase_end;
  unsigned char next_syls;
} v_word_context;

typedef struct v_phrase_context {
  unsigned char reserved[3];
  unsigned char words;
  unsigned char pos_in_utt;
  unsigned char pos_from_utt_end;
  const char* end_tone;
} v_phrase_context;

/* One half of a recorded diphone. Neighbours in the recordings share the half
 * record at their join. */
typedef struct v_half_phone {
  float duration; /* of its phone in the recording, seconds */
  const v_phone_context* phone;
  const v_syl_context* syl;
  const v_word_context* word;
  const v_phrase_context* phrase;
  int16_t join_a;
  uint16_t pitch;
  int16_t join_b;
  uint16_t join_c;
  const unsigned char* boundary; /* 16 bytes */
} v_half_phone;

/* A recorded diphone. In format 6 databases `offset` counts from the end of
 * the header and `length` is the record's size; in format 4 databases
 * `offset` is the number of the record's index entry. -1 = no record. */
typedef struct v_unit_candidate {
  intptr_t reserved;
  int32_t offset;
  int32_t length;
  const v_half_phone* left;
  const v_half_phone* right;
} v_unit_candidate;

typedef struct v_diphone_row {
  const char* name; /* "a-b" */
  intptr_t count;
  const v_unit_candidate* candidates;
} v_diphone_row;

typedef struct v_unit_db {
  const char* name;    /* also the audio database's file name */
  uintptr_t timestamp; /* 32-bit value; must equal the audio database's */
  intptr_t sample_rate;
  intptr_t diphone_count;
  const v_diphone_row* diphones;
} v_unit_db;

/* Nine floats: {min, max, default} of duration_stretch, volume, pitch_stretch. */
typedef struct v_param_ranges {
  float duration_stretch[3];
  float volume[3];
  float pitch_stretch[3];
} v_param_ranges;

/* The descriptor, exported by the data module as `voice_lib`. */
typedef struct v_voice_data {
  const char* voice_name; /* word 0 */
  const char* language;   /* word 1: front end, "pl" or "en" */
  intptr_t reserved[3];
  intptr_t sample_rate;         /* word 5 */
  const v_param_ranges* ranges; /* word 6 */
  const v_unit_db* unit_db;     /* word 7 */
} v_voice_data;

#define V_WORD(n) ((n) * sizeof(void*))
#ifdef __cplusplus
static_assert(offsetof(v_voice_data, sample_rate) == V_WORD(5), "descriptor word 5");
static_assert(offsetof(v_voice_data, ranges) == V_WORD(6), "descriptor word 6");
static_assert(offsetof(v_voice_data, unit_db) == V_WORD(7), "descriptor word 7");
static_assert(offsetof(v_unit_db, diphones) == V_WORD(4), "unit database word 4");
static_assert(sizeof(v_diphone_row) == V_WORD(3), "diphone rows of three words");
static_assert(sizeof(v_param_ranges) == 9 * sizeof(float), "nine floats");
#endif

#ifdef __cplusplus
}
#endif

#endif
