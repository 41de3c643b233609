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

struct TtwContext;
typedef void (*TtwHandler)(const TtwContext& ctx, const std::string& middle, WordList& list);

/* A rule: patterns for the left, middle and right (NULL: that side must be
 * empty) and an action. A table ends with a rule without a middle. */
struct TtwRule {
  const char* left;
  const char* middle;
  const char* right;
  const char* word;   /* fixed word (ISO-8859-2), or NULL */
  TtwHandler handler; /* used when there is no fixed word */
};

const TtwRule* pl_ttw_normal_rules();
const TtwRule* pl_ttw_spell_rules();

/* `special` is the escape character ("~") or 0 for none. */
bool ttw_pattern_match(std::string_view s, const char* pattern, char special);
bool ttw_rule_match(std::string_view left, std::string_view middle, std::string_view right,
                    const TtwRule& rule, char special);

/* The words of one token. */
WordList pl_tokentowords(cst_utterance* utt, cst_item* token, const TtwRule* table);

/* The stage: builds the Word relation from the Token relation. */
cst_utterance* pl_textanalysis(cst_utterance* utt);
