/* The feature functions that the duration trees and the unit-selection
 * costs ask by name (word, syllable, segment and phrase counts and phone-set
 * questions). */
#pragma once

#include "voice/polish/pl_variant.h"
#include "voice/v_flite.h"

/* Registers the functions on a feature-function table, in their order. The
 * Torvin voice uses its own names for six of them. */
void pl_ff_register(cst_features* ffunctions, pl_variant variant);

/* The same functions under the English voice's names ("asyls_from",
 * "asyls_to", "ph_vlng"), with its own word class function `gpos`. */
void pl_ff_register_english(cst_features* ffunctions, cst_ffunction gpos);

/* Marks every syllable with its stress context ("ssyl_in", "ssyl_out",
 * "ssyl_from", "ssyl_to") in two passes over the syllables, so that asking
 * for them later costs no walk: the walks reach the phrase's ends or the
 * nearest stressed syllable, which in a long word without stress is the
 * utterance's end. The functions answer from the marks when a syllable has
 * them; a stage that changes stress or phrasing afterwards must mark again. */
void pl_mark_stress_context(cst_utterance* utt);

/* A string value that outlives every use: it holds a reference of its own,
 * so that Flite's tree evaluation (which takes and gives back a reference)
 * never frees it. Freed with delete_val. */
const cst_val* pl_shared_string(const char* text);

/* The phone set of the item's utterance (the Lirae set when it has none). */
const cst_phoneset* pl_item_phoneset(const cst_item* item);
/* A phone-set feature of a phone name, "0" when the set lacks the feature. */
const char* pl_phone_string(const cst_item* item, const char* phone, const char* feature);
