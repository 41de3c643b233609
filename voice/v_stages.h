/* The text stages through which an utterance's text becomes timed segments.
 * Each stage is the utterance feature of its name when the language set-up
 * placed a function there, otherwise the stage's built-in default. */
#pragma once

#include "voice/v_flite.h"

enum { VV_STAGE_COUNT = 8 };

/* "tokenizer_func", "textconv_func", "textanalysis_func", "phrasing_func",
 * "lexical_insertion_func", "pause_insertion_func", "intonation_func",
 * "duration_model_func". */
extern const char* const vv_stage_names[VV_STAGE_COUNT];

/* A front end's list of stages: their feature names and built-in defaults
 * (NULL = none: the stage runs only when the utterance names a function). */
struct vv_stage_list {
  int count;
  const char* const* names;
  const cst_uttfunc* defaults;
};

/* Runs the stages of a list in order; `defaults` false runs only the stages
 * the utterance names. NULL as soon as a stage returns none. */
cst_utterance* vv_run_stage_list(cst_utterance* utt, const vv_stage_list* list, bool defaults);

/* Runs the stages in order. `defaults` gives the built-in default of each
 * stage (NULL = none); "textconv_func" and "textanalysis_func" have no
 * default and are skipped when the utterance has no function for them.
 * Returns the utterance, or NULL as soon as a stage returns none. */
cst_utterance* vv_run_stages(cst_utterance* utt, const cst_uttfunc defaults[VV_STAGE_COUNT]);

/* The built-in stages of this build's front end (the Polish front end in the
 * Lirae and Torvin builds), VV_STAGE_COUNT entries. */
const cst_uttfunc* vv_front_end_stages();

struct v_build;
/* The stage list of a build's front end: the Polish list, or the English
 * list of the build's line. */
const vv_stage_list* vv_build_stages(const v_build* build);

/* The text stages of this build's voice: its front end's built-in stages as
 * the defaults. */
cst_utterance* vv_text_stages(cst_utterance* utt);
