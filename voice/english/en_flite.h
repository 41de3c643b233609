/* The parts of CMU Flite's US English modules that the English front end
 * calls. Debian ships libflite_usenglish and libflite_cmulex without
 * headers: these are their prototypes, as the libraries define them (the
 * one place they are declared). Only defensive accessors may be used around
 * them: Flite ends the process on some strict feature reads. */
#pragma once

#include "voice/v_flite.h"

extern "C" {
#include <flite/cst_cart.h>
#include <flite/cst_lexicon.h>
#include <flite/cst_synth.h>

/* libflite_usenglish */
void usenglish_init(cst_voice* v);
/* Token to words: numbers, abbreviations, letters, punctuation. Reads the
 * utterance's "lexicon" feature, which must be set first. */
cst_val* us_tokentowords(cst_item* token);
/* The function-word classes (in, to, det, md, cc, wp, pps, aux, punc):
 * rows of {class, word, word, ..., NULL}, ended by a NULL row. */
extern const char* const* const us_gpos[];
void us_ff_register(cst_features* ffunctions);
/* Duration z-scores of US English phones. */
extern const cst_cart us_durz_cart;

/* libflite_cmulex */
cst_lexicon* cmu_lex_init(void);
cst_utterance* cmu_postlex(cst_utterance* u);
int cmu_syl_boundary(const cst_item* i, const cst_val* p);
}
