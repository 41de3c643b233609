/* The Polish front end: the language set-up of a voice and the utterance
 * stages that turn prepared ISO-8859-2 text into timed segments grouped in
 * syllables, words and phrases (relations Token, Word, Phrase, SylStructure,
 * Syllable and Segment). */
#pragma once

#include "voice/polish/pl_flite.h"
#include "voice/polish/pl_variant.h"
#include "voice/v_stages.h"

/* Installs the phone set, the item functions, the duration model and the
 * text symbol sets as voice features and registers the feature functions. */
void pl_lang_init(cst_voice* voice, pl_variant variant);
void pl_lang_free(cst_voice* voice);

/* The built-in stage of each entry of the text stage list (NULL for the two
 * entries that have none). */
extern const cst_uttfunc pl_stage_defaults[VV_STAGE_COUNT];

cst_utterance* pl_tokenization(cst_utterance* utt);
cst_utterance* pl_textconv(cst_utterance* utt);
cst_utterance* pl_phrasing(cst_utterance* utt);
cst_utterance* pl_lexical_insertion(cst_utterance* utt);
cst_utterance* pl_pause_insertion(cst_utterance* utt);
cst_utterance* pl_intonation(cst_utterance* utt);
cst_utterance* pl_duration_model(cst_utterance* utt);

/* Item functions stored as voice features. */
cst_val* pl_int_accent(cst_item* syllable);
cst_val* pl_int_tone(cst_item* syllable);
cst_val* pl_duration(cst_item* segment);

/* The development encoding: "/a" -> ą ... "/x" -> ź, a trailing "/" dropped. */
void pl_devel_decode(char* text);

/* The voices' duration statistics (37 rows each, "pau" first and the
 * fallback) and the neutral duration tree (every phone's mean length) used
 * until a voice's data supplies a trained one. */
const dur_stat* const* pl_lirae_dur_stats();
const dur_stat* const* pl_torvin_dur_stats();
const cst_cart* pl_neutral_dur_cart();
