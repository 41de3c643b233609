/* CMU Flite's utterance, feature and value model. Its headers declare C
 * functions without C++ linkage markers, so they are included through here. */
#pragma once

extern "C" {
#include <flite/cst_features.h>
#include <flite/cst_phoneset.h>
#include <flite/cst_utt_utils.h>
#include <flite/cst_utterance.h>
#include <flite/cst_val.h>
#include <flite/cst_voice.h>
}
