/*
 * Defines the Polish phones with their feature values and builds two sets from the one table, one
 * for each voice variant. The Torvin set passes an extra function that replaces some ctype values,
 * so a change to a row of the table reaches both sets. pl_phoneset hands out the shared sets, and
 * pl_phone_feature looks up one value by phone and feature name.
 */
#include "voice/polish/pl_phoneset.h"

#include <string.h>

#include <string>
#include <vector>

#include "voice/v_phoneset.h"
#include "voice/v_voice.h"

namespace {

// The order is that of the value columns in kPlPhones, and the closing null ends the search in
// pl_phone_feature.
const char* const kPlFeatNames[] = {"vc",   "cvox",  "vcar",   "vheight", "vfront",
                                    "vrnd", "ctype", "cplace", nullptr};

// phone, vc, cvox, vcar, vheight, vfront, vrnd, ctype, cplace
const vv_phone_row kPlPhones[] = {
    {"a", {"+", "+", "o", "3", "2", "-", "0", "0"}},  {"aa", {"+", "+", "n", "2", "3", "+", "0", "0"}},
    {"b", {"-", "+", "0", "-", "-", "-", "s", "l"}},  {"c", {"-", "-", "0", "-", "-", "-", "a", "d"}},
    {"ci", {"-", "-", "0", "-", "-", "-", "a", "p"}}, {"cz", {"-", "-", "0", "-", "-", "-", "a", "a"}},
    {"d", {"-", "+", "0", "-", "-", "-", "s", "d"}},  {"drz", {"-", "+", "0", "-", "-", "-", "a", "a"}},
    {"dz", {"-", "+", "0", "-", "-", "-", "a", "d"}}, {"dzi", {"-", "+", "0", "-", "-", "-", "a", "p"}},
    {"e", {"+", "+", "o", "2", "1", "-", "0", "0"}},  {"ee", {"+", "+", "n", "2", "1", "+", "0", "0"}},
    {"f", {"-", "-", "0", "-", "-", "-", "f", "b"}},  {"g", {"-", "+", "0", "-", "-", "-", "s", "v"}},
    {"h", {"-", "-", "0", "-", "-", "-", "f", "v"}},  {"i", {"+", "+", "o", "1", "1", "-", "0", "0"}},
    {"j", {"-", "+", "0", "-", "-", "-", "g", "p"}},  {"k", {"-", "-", "0", "-", "-", "-", "s", "v"}},
    {"l", {"-", "+", "0", "-", "-", "-", "l", "a"}},  {"ll", {"-", "+", "0", "-", "-", "-", "g", "v"}},
    {"m", {"-", "+", "0", "-", "-", "-", "n", "l"}},  {"n", {"-", "+", "0", "-", "-", "-", "n", "d"}},
    {"ni", {"-", "+", "0", "-", "-", "-", "n", "p"}}, {"o", {"+", "+", "o", "2", "3", "+", "0", "0"}},
    {"p", {"-", "-", "0", "-", "-", "-", "s", "l"}},  {"pau", {"-", "+", "0", "-", "-", "-", "0", "0"}},
    {"r", {"-", "+", "0", "-", "-", "-", "r", "a"}},  {"rz", {"-", "+", "0", "-", "-", "-", "f", "a"}},
    {"s", {"-", "-", "0", "-", "-", "-", "f", "d"}},  {"si", {"-", "-", "0", "-", "-", "-", "f", "p"}},
    {"sz", {"-", "-", "0", "-", "-", "-", "f", "a"}}, {"t", {"-", "-", "0", "-", "-", "-", "s", "d"}},
    {"u", {"+", "+", "o", "1", "3", "+", "0", "0"}},  {"w", {"-", "+", "0", "-", "-", "-", "f", "b"}},
    {"y", {"+", "+", "o", "1", "1", "-", "0", "0"}},  {"z", {"-", "+", "0", "-", "-", "-", "f", "d"}},
    {"zi", {"-", "+", "0", "-", "-", "-", "f", "p"}},
};
constexpr int kPlPhoneCount = sizeof kPlPhones / sizeof kPlPhones[0];
// Catches a phone added or dropped by accident.
static_assert(kPlPhoneCount == 37, "lang_pl has 37 phones");

// The position of "ctype" in kPlFeatNames, counted from 0; it must move with that name.
constexpr int kCtype = 6;

// Where Torvin's set differs: ctype of the stops and of r.
const char* pl_torvin_ctype(const char* phone, int feature, const char* lirae) {
  // Other features keep the value given in lirae, as do phones not named below. Whole names are
  // compared, so "rz" keeps "f" while "r" turns from "r" to "t".
  if (feature != kCtype) return lirae;
  static const char* const kStops[] = {"p", "b", "t", "d", "k", "g"};
  for (const char* s : kStops)
    if (strcmp(phone, s) == 0) return "p";
  if (strcmp(phone, "r") == 0) return "t";
  return lirae;
}

}  // namespace

// The first call builds both sets, whichever variant is asked for; a variant other than PL_TORVIN
// gets the Lirae set.
const cst_phoneset* pl_phoneset(pl_variant variant) {
  // Kept until the library is unloaded (or the process ends); voices are
  // released before that.
  static const vv_built_phoneset lirae("lang_pl", kPlFeatNames, kPlPhones, kPlPhoneCount, "pau");
  static const vv_built_phoneset torvin("lang_pl", kPlFeatNames, kPlPhones, kPlPhoneCount, "pau",
                                        pl_torvin_ctype);
  return variant == PL_TORVIN ? torvin.set() : lirae.set();
}

const cst_val* pl_phone_feature(const cst_phoneset* set, const char* phone, const char* feature) {
  if (!set || !phone || !feature) return nullptr;
  int feat = -1;
  for (int i = 0; set->featnames[i]; ++i)
    if (strcmp(set->featnames[i], feature) == 0) feat = i;
  // An unknown feature ends here, before feat could serve as a column.
  if (feat < 0) return nullptr;
  int index = vv_phone_index(set->phonenames, set->num_phones, 1, phone);
  if (index < 0) return nullptr;
  // Two steps: fvtable holds, for the phone and feature, the index of the value in featvals. The
  // result points to the set's own value, not a copy, so the caller must not free it.
  return set->featvals[set->fvtable[index][feat]];
}
