/* The feature functions that the duration trees and the unit-selection
 * costs ask by name (word, syllable, segment and phrase counts and phone-set
 * questions). */
#pragma once

#include "voice/polish/pl_variant.h"
#include "voice/v_flite.h"

/* Registers the functions on a feature-function table, in their order. The
 * Torvin voice uses its own names for six of them. */
void pl_ff_register(cst_features* ffunctions, pl_variant variant);

/* The phone set of the item's utterance (the Lirae set when it has none). */
const cst_phoneset* pl_item_phoneset(const cst_item* item);
/* A phone-set feature of a phone name, "0" when the set lacks the feature. */
const char* pl_phone_string(const cst_item* item, const char* phone, const char* feature);
