/* The letter-to-sound tables: the pronunciation exceptions and the two
 * ordered rule sets (letters to phones, then syllable marks). The tables are
 * written in UTF-8 and converted to ISO-8859-2 once, on first use. */
#pragma once

#include <string>
#include <vector>

/* A context is a sequence of slots, each a set of alternative strings; it
 * matches when some choice of one alternative per slot, concatenated,
 * matches. `star`: a left context that may match anywhere before the focus. */
struct pl_lts_context {
  std::vector<std::vector<std::string>> slots;
  bool star = false;
  /* Star contexts built from one definition share an id (> 0), so a rule
   * run computes each one's answer once per input. */
  int id = 0;
  bool none() const { return slots.empty() && !star; }
};

struct pl_lts_rule {
  pl_lts_context left;
  std::string focus;
  pl_lts_context right;
  std::string output;
};

struct pl_lts_exception {
  const char* pattern; /* POSIX extended expression, ISO-8859-2 */
  std::string templ;
};

const std::vector<pl_lts_rule>& pl_lts_rules_letters();   /* rule set 1: 242 rules */
const std::vector<pl_lts_rule>& pl_lts_rules_syllables(); /* rule set 2: 268 rules */

/* The exception patterns (UTF-8 source form, in order) and their templates. */
struct pl_lts_exception_row {
  const char* pattern;
  const char* templ;
};
extern const pl_lts_exception_row kPlLtsExceptions[];
extern const int kPlLtsExceptionCount;
