/* The Polish phone set "lang_pl": 37 phones sorted byte-wise, silence "pau",
 * eight features (vc, cvox, vcar, vheight, vfront, vrnd, ctype, cplace). The
 * Torvin voice's set differs in ctype: its stops are "p" and its r is "t". */
#pragma once

#include "voice/polish/pl_variant.h"
#include "voice/v_flite.h"

const cst_phoneset* pl_phoneset(pl_variant variant);

/* The value of a phone's feature: a name outside the set reads as the set's
 * last phone ("zi"); a feature the set does not have gives NULL. */
const cst_val* pl_phone_feature(const cst_phoneset* set, const char* phone, const char* feature);
