/* The English front end: the language set-up of the Sorelle voice and the
 * utterance stages that turn text into timed segments grouped in syllables,
 * words and phrases, over CMU Flite's US English text analysis, the CMU
 * lexicon and its post-lexical rules. */
#pragma once

#include "voice/v_flite.h"
#include "voice/v_stages.h"

/* The two build lines of the voice. */
enum en_line {
  EN_LINE_13,  /* Voice_Sorelle13: the engine's own set-up, lexicon lookups */
  EN_LINE_142, /* Voice_Sorelle: set up by its voice module, letter-to-sound lookups */
};

/* The phone set "us": 50 phones sorted byte-wise, silence "pau", features
 * vc, cvox, vlng, vheight, vfront, vrnd, ctype, cplace. */
const cst_phoneset* en_phoneset();

/* Sets the voice's features (phone set, symbol sets, duration model,
 * token-to-words, phrasing, lexical stage, post-lexical rules, the CMU
 * lexicon) and registers the feature functions. */
void en_lang_init(cst_voice* voice, en_line line);

/* The stage lists of the two lines: names and built-in defaults. */
const vv_stage_list* en_stage_list(en_line line);

cst_utterance* en_textanalysis(cst_utterance* utt);
cst_utterance* en_phrasing(cst_utterance* utt);
cst_utterance* en_phrasing_punct(cst_utterance* utt);
cst_utterance* en_lexical_insertion(cst_utterance* utt);
cst_utterance* en_lexical_analysis(cst_utterance* utt);
cst_utterance* en_intonation(cst_utterance* utt);
cst_utterance* en_duration_model(cst_utterance* utt);

/* The lexicon's phones of a word; a word with an apostrophe that the
 * lexicon does not hold is looked up as the part before its last
 * apostrophe followed by the rest ("john's": "john", "'s"). The list is
 * the caller's. */
cst_val* en_lex_lookup_apostrophe(const cst_lexicon* lexicon, const char* word);

/* The letter-to-sound function of the 1.4.2 line's voice: the lexicon's
 * phones of the word with "-" between syllables. */
cst_val* en_letter_to_sound(cst_item* word);
