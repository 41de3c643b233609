/* Defensive reads of utterance features: Flite's own accessors end the
 * process when a value has an unexpected type. */
#pragma once

#include "voice/v_flite.h"

int pl_feat_int(const cst_features* f, const char* name, int def);
float pl_feat_float(const cst_features* f, const char* name, float def);
const char* pl_feat_string(const cst_features* f, const char* name, const char* def);

/* A string feature of an item, or `def` when it is absent or not a string. */
const char* pl_item_string(const cst_item* item, const char* name, const char* def);

/* The relation of that name, or NULL when the utterance has none (Flite's
 * own lookup ends the process on a missing relation). */
cst_relation* pl_relation(cst_utterance* utt, const char* name);
