/* Small voice data modules for the tests, one per defined case: a usable
 * one, refused descriptors, one without `voice_lib`, two that link CMU
 * Flite (whose library exports its own `utt_init`), with and without a hook
 * of their own, and one whose hook makes Flite report a fault. */
#include "voice_data.h"

#ifdef TEST_RATE
#define RATE TEST_RATE
#else
#define RATE 16000
#endif

#ifdef TEST_FLAT_RANGE
#define VOLUME_MAX 0.1f
#else
#define VOLUME_MAX 2.0f
#endif

#ifndef TEST_NO_VOICE_LIB
static const v_param_ranges ranges = {{0.5f, 2.0f, 1.0f}, {0.1f, VOLUME_MAX, 0.1f}, {0.8f, 1.25f, 1.0f}};
static const v_unit_db unit_db = {"vox_test", 7u, RATE, 0, 0};
__attribute__((visibility("default")))
const v_voice_data voice_lib = {"Test", "pl", {0, 0, 0}, RATE, &ranges, &unit_db};
#else
/* Something to load, without the descriptor. */
__attribute__((visibility("default"))) int not_a_voice = 1;
#endif

#if defined(TEST_OWN_HOOK) || defined(TEST_FLITE_ONLY) || defined(TEST_FLITE_FAULT)
#include <flite/cst_features.h>
#include <flite/cst_utterance.h>
#include <flite/cst_voice.h>
/* Keeps the link to libflite, so its `utt_init` is visible through this module. */
__attribute__((used)) static void* keep_flite(void) { return (void*)&new_features; }
#endif

#ifdef TEST_OWN_HOOK
__attribute__((visibility("default"))) cst_utterance* utt_init(cst_utterance* u, cst_voice* v) {
  (void)v;
  feat_set_int(u->features, "hooked", 1);
  return u;
}
#endif

#ifdef TEST_FLITE_FAULT
/* Reads a feature no utterance has with Flite's own accessor, which reports
 * the fault through cst_error(). */
static cst_utterance* faulty_phrasing(cst_utterance* u) {
  feat_set_int(u->features, "phrasing_reached", feat_int(u->features, "no_such_feature"));
  return u;
}

/* The module has no audio database: without "unitdb" the set-up needs none,
 * and the text stages run up to the faulty one. */
__attribute__((visibility("default"))) cst_utterance* utt_init(cst_utterance* u, cst_voice* v) {
  (void)v;
  feat_remove(u->features, "unitdb");
  feat_set(u->features, "phrasing_func", uttfunc_val(faulty_phrasing));
  return u;
}
#endif
