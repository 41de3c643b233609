/* Polish token-to-words: the stage "textanalysis_func". A token is consumed
 * from left to right; at each position the longest stretch that some rule
 * accepts, given what lies to its left and right within the token, goes to
 * that rule's action (a fixed word or a handler). Two tables exist, chosen by
 * "spell_mode". */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "voice/polish/pl_numbers.h"
#include "voice/v_flite.h"

struct pl_ttw_context;
typedef void (*pl_ttw_handler)(const pl_ttw_context& ctx, const std::string& middle, pl_word_list& list);

/* A rule: patterns for the left, middle and right (NULL: that side must be
 * empty) and an action. A table ends with a rule without a middle. */
struct pl_ttw_rule {
  const char* left;
  const char* middle;
  const char* right;
  const char* word;       /* fixed word (ISO-8859-2), or NULL */
  pl_ttw_handler handler; /* used when there is no fixed word */
};

const pl_ttw_rule* pl_ttw_normal_rules();
const pl_ttw_rule* pl_ttw_spell_rules();

/* `special` is the escape character ("~") or 0 for none. */
bool pl_ttw_pattern_match(std::string_view s, const char* pattern, char special);
bool pl_ttw_rule_match(std::string_view left, std::string_view middle, std::string_view right,
                       const pl_ttw_rule& rule, char special);

/* The words of one token. */
pl_word_list pl_tokentowords(cst_utterance* utt, cst_item* token, const pl_ttw_rule* table);

/* The stage: builds the Word relation from the Token relation. */
cst_utterance* pl_textanalysis(cst_utterance* utt);
