/*
 * Turns each text stage's name into a function and runs the stages in order, handing every stage
 * the utterance the one before returned. A function stored in the utterance's features wins over
 * the built-in default. Names and defaults are parallel arrays, so both must keep the same order.
 */
#include "voice/v_stages.h"

#include <string.h>

#include "voice/english/en_stages.h"
#include "voice/polish/pl_stages.h"
#include "voice/v_build.h"

const char* const vv_stage_names[VV_STAGE_COUNT] = {
    "tokenizer_func",         "textconv_func",        "textanalysis_func", "phrasing_func",
    "lexical_insertion_func", "pause_insertion_func", "intonation_func",   "duration_model_func",
};

namespace {

// The stage function stored in the utterance, or NULL when there is none or
// the feature holds something else (Flite's own accessor would end the
// process on such a value).
cst_uttfunc vv_stage_feature(cst_utterance* utt, const char* name) {
  const cst_val* v = feat_val(utt->features, name);
  if (!v || CST_VAL_TYPE(v) != cst_val_type_uttfunc) return nullptr;
  return reinterpret_cast<cst_uttfunc>(CST_VAL_VOID(v));
}

bool vv_stage_has_default(int stage) {
  return strcmp(vv_stage_names[stage], "textconv_func") != 0 &&
         strcmp(vv_stage_names[stage], "textanalysis_func") != 0;
}

}  // namespace

cst_utterance* vv_run_stages(cst_utterance* utt, const cst_uttfunc defaults[VV_STAGE_COUNT]) {
  for (int stage = 0; utt && stage < VV_STAGE_COUNT; ++stage) {
    // Looked up only when its turn comes, on the current utterance, so an earlier stage can still
    // set or replace a later stage's function.
    cst_uttfunc fn = vv_stage_feature(utt, vv_stage_names[stage]);
    // Entries 1 and 2 of `defaults` are never used, even when they are not NULL.
    if (!fn && defaults && vv_stage_has_default(stage)) fn = defaults[stage];
    if (fn) utt = fn(utt);
  }
  return utt;
}

cst_utterance* vv_run_stage_list(cst_utterance* utt, const vv_stage_list* list, bool defaults) {
  for (int stage = 0; utt && stage < list->count; ++stage) {
    cst_uttfunc fn = vv_stage_feature(utt, list->names[stage]);
    // Unlike vv_run_stages, no stage is excluded by name: any non-NULL default in the list runs.
    if (!fn && defaults) fn = list->defaults[stage];
    if (fn) utt = fn(utt);
  }
  return utt;
}

const cst_uttfunc* vv_front_end_stages() { return pl_stage_defaults; }

cst_utterance* vv_text_stages(cst_utterance* utt) { return vv_run_stages(utt, vv_front_end_stages()); }

const vv_stage_list* vv_build_stages(const v_build* build) {
  static const vv_stage_list polish = {VV_STAGE_COUNT, vv_stage_names, pl_stage_defaults};
  // No build at all counts as Polish.
  if (!build || build->language == V_LANG_POLISH) return &polish;
  return en_stage_list(build->loading == V_LOAD_VOICE_MODULE ? EN_LINE_142 : EN_LINE_13);
}
