/* The voice library interface: thirteen plain functions over opaque handles.
 *
 * Every voice library (voices/<Name>.so) exports exactly these names. Text
 * arguments are zero-terminated UTF-16 strings; the library converts them to
 * the thread's ANSI code page before use. Results are NULL, 0 or -1 on
 * failure; nothing is thrown across the interface. */
#ifndef LECTAVO_VOICE_LIB_H
#define LECTAVO_VOICE_LIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VoiceHandle VoiceHandle;   /* opaque except its first two words */
typedef struct SpeechStream SpeechStream; /* opaque */

/* The first two pointer-sized words of every voice handle, which hosts read to
 * learn the sample rate: word 0 points at the voice data descriptor (whose
 * sample_rate field is its word 5), word 1 holds the rate itself. */
typedef struct VoiceHandleHead {
  const void* descriptor;
  intptr_t sample_rate;
} VoiceHandleHead;

/* One chunk of audio with its word marks. Owned by the library until it is
 * handed to v_wave_delete. */
typedef struct AudioChunk {
  int16_t* samples;    /* mono, machine byte order */
  int32_t sample_rate; /* Hz */
  int32_t sample_count;
  int32_t mark_count;      /* 0 when the chunk carries no mark */
  int32_t* text_offsets;   /* mark_count offsets into the narrow text */
  int32_t* sample_offsets; /* mark_count sample positions within this chunk */
  void* wave;              /* the library's own record, released with the chunk */
} AudioChunk;

/* v_streamer_start reads at most this many characters of a text and drops the
 * rest; a host gives a longer text in pieces. */
enum { V_STREAMER_MAX_TEXT = 65535 };

VoiceHandle* v_load_voice(const char16_t* folder);
int v_unload_voice(VoiceHandle* voice);
int v_voice_param(VoiceHandle* voice, const char16_t* command, int* value);
SpeechStream* v_streamer_start(VoiceHandle* voice, const char16_t* text, float speed);
AudioChunk* v_streamer_synth(SpeechStream* stream, int maxSamples);
int v_wave_delete(AudioChunk* chunk);
int v_streamer_stop(SpeechStream* stream);
int v_dict_insert(VoiceHandle* voice, const char16_t* pattern, const char16_t* replacement, int position);
int v_dict_remove(VoiceHandle* voice, int index);
int v_dict_save(VoiceHandle* voice, const char16_t* path, const char16_t* reserved);
int v_dict_load(VoiceHandle* voice, const char16_t* path);
void* v_dict_cleanup(VoiceHandle* voice);
int v_get_data(const char16_t** engine, const char16_t** voiceName, const char16_t** vendor,
               const char16_t** version);

/* Pointer types for hosts that resolve the exports by name. */
typedef VoiceHandle* (*v_load_voice_fn)(const char16_t*);
typedef int (*v_unload_voice_fn)(VoiceHandle*);
typedef int (*v_voice_param_fn)(VoiceHandle*, const char16_t*, int*);
typedef SpeechStream* (*v_streamer_start_fn)(VoiceHandle*, const char16_t*, float);
typedef AudioChunk* (*v_streamer_synth_fn)(SpeechStream*, int);
typedef int (*v_wave_delete_fn)(AudioChunk*);
typedef int (*v_streamer_stop_fn)(SpeechStream*);
typedef int (*v_dict_insert_fn)(VoiceHandle*, const char16_t*, const char16_t*, int);
typedef int (*v_dict_remove_fn)(VoiceHandle*, int);
typedef int (*v_dict_save_fn)(VoiceHandle*, const char16_t*, const char16_t*);
typedef int (*v_dict_load_fn)(VoiceHandle*, const char16_t*);
typedef void* (*v_dict_cleanup_fn)(VoiceHandle*);
typedef int (*v_get_data_fn)(const char16_t**, const char16_t**, const char16_t**, const char16_t**);

#ifdef __cplusplus
}
#endif

#endif
