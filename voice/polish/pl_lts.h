/* Polish letter-to-sound: exceptions, rule set 1 (letters to phones), rule
 * set 2 (syllables) and stress. Words are lower-case ISO-8859-2 and may carry
 * "!" (stress mark) and "'" (a letter boundary that blocks digraphs). */
#pragma once

#include <string>
#include <vector>

#include "voice/polish/pl_lts_rules.h"
#include "voice/v_flite.h"

/* The phones of `word`, each with an optional leading mark: "-" starts a
 * syllable, "!" starts the stressed one. `next_word` is the following word's
 * name ("0" when there is none); it decides the voicing of "z" and "w". */
std::vector<std::string> pl_lts_word(const std::string& word, const std::string& next_word);

/* The item function stored as the voice feature "pl_lts": a word item of the
 * Word relation -> a list of phone strings (NULL for none). */
cst_val* pl_lts(cst_item* word);

/* The rewritten word of the first matching exception, or false. */
bool pl_lts_exception_rewrite(const std::string& word, std::string* out);

/* Appends the output of every rule that fires along `input`. */
void pl_lts_apply_rules(const std::string& input, const std::vector<pl_lts_rule>& rules, std::string* out);
bool pl_lts_rule_matches(const pl_lts_rule& rule, const std::string& s, size_t i);

/* Stress over a phone string with "-" syllable marks and "|" phone ends. */
std::string pl_place_stress(const std::string& s);
std::string pl_stress_penultimate(const std::string& s);
std::string pl_stress_antepenultimate(const std::string& s);
std::string pl_stress_at_phone(const std::string& s, int phone);
int pl_count_syllables(const std::string& s);
