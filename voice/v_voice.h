/* The voice: the loaded voice data module, its descriptor, the voice
 * features (CMU Flite's feature sets) and the user dictionary. */
#pragma once

#include <stdint.h>
#include "voice/v_flite.h"

#include "voice/v_build.h"
#include "voice/v_dict.h"
#include "voice/v_record_cache.h"
#include "voice/v_select.h"
#include "voice/v_voxdb.h"
#include "voice_data.h"
#include "voice_lib.h"

/* Hosts read the first two words (descriptor, sample rate); see VoiceHandleHead. */
struct VoiceHandle {
  const v_voice_data* descriptor;
  intptr_t sample_rate;
  vd_list dict;
  cst_voice* voice;
  void* module; /* dlopen handle of the voice data module */
  const v_build* build;
  /* A voice module's own voice (V_LOAD_VOICE_MODULE), handed back through
   * its unregister_voice when the voice is unloaded. */
  void (*unregister)(cst_voice*);
  /* Decoded records of the voice's audio database, shared by all its
   * streams (made with the voice, freed with it). */
  vr_record_cache* records;
  /* The unit database's rows by name, built when the voice is loaded. */
  vs_row_index* rows;
  /* The voice's audio database, opened and checked once for all its
   * streams; each utterance reads it through a handle of its own. */
  struct vv_shared_audio* audio;
};

/* Loads the data module `file` from `folder` (narrow, UTF-8 file names) and
 * creates the voice of `build` on it. NULL on failure, with one diagnostic
 * line. A build that registers its voice through a voice module loads that
 * module (`file`) and registers the build's audio database beside it. */
VoiceHandle* vv_load(const char* folder, const char* file, const v_build* build = &kVBuildLirae13);
void vv_unload(VoiceHandle* voice);

/* Checks a descriptor before a voice is built on it. Returns NULL when it is
 * usable, else the reason. */
const char* vv_check_descriptor(const v_voice_data* data);

/* Utterance set-up: copies the voice's features and feature functions into
 * the utterance, calls the data module's utt_init hook, then opens the
 * voice audio database named by "voxdb_path" and checks its name and
 * timestamp against the unit database. The open database is the utterance
 * feature "voxdb"; vv_release_utterance closes it. The file is opened
 * and checked once for all the voice's utterances while it stays the same
 * file; every utterance gets a handle of its own on it, with a decoder in
 * its first state made when the utterance first decodes a record. Returns
 * 0, or -1 after "**Error: cannot load data file %s". */
int vv_setup_utterance(VoiceHandle* voice, cst_utterance* utt);
vx_db* vv_utterance_voxdb(cst_utterance* utt);
void vv_release_utterance(cst_utterance* utt);

/* Defensive reads of features that may be missing or of another type:
 * Flite's own accessors end the process on a type mismatch. */
const char* vv_feat_string(const cst_features* f, const char* name, const char* def);
void* vv_feat_userdata(const cst_features* f, const char* name);

/* The phone index of a name in a sorted or unsorted name list: a name that
 * is not found gives the last index. */
int vv_phone_index(const char* const* names, int count, int sorted, const char* name);

/* The value text of a phone's feature in a phone set (`sorted`: its phone
 * names are in strcmp order). NULL, with a diagnostic line, for a feature
 * name the set does not have. */
const char* vv_phone_feature(const cst_phoneset* set, int sorted, const char* phone, const char* feature);
