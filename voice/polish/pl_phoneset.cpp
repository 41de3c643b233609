#include "voice/polish/pl_phoneset.h"

#include <string.h>

#include <string>
#include <vector>

#include "voice/v_voice.h"

namespace {

const char* const kFeatNames[] = {"vc",   "cvox",  "vcar",   "vheight", "vfront",
                                  "vrnd", "ctype", "cplace", nullptr};

// phone, vc, cvox, vcar, vheight, vfront, vrnd, ctype, cplace
struct pl_phone_row {
  const char* name;
  const char* vals[8];
};
const pl_phone_row kPhones[] = {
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
constexpr int kPhoneCount = sizeof kPhones / sizeof kPhones[0];
static_assert(kPhoneCount == 37, "lang_pl has 37 phones");

constexpr int kCtype = 6;

// Where Torvin's set differs: ctype of the stops and of r.
const char* pl_torvin_ctype(const char* phone, const char* lirae) {
  static const char* const kStops[] = {"p", "b", "t", "d", "k", "g"};
  for (const char* s : kStops)
    if (strcmp(phone, s) == 0) return "p";
  if (strcmp(phone, "r") == 0) return "t";
  return lirae;
}

// A phone set built once and kept for the life of the process.
struct pl_built_set {
  std::vector<std::string> value_text;
  std::vector<const cst_val*> values;
  std::vector<const char*> names;
  std::vector<std::vector<int>> rows;
  std::vector<const int*> row_ptrs;
  cst_phoneset* set = nullptr;

  explicit pl_built_set(pl_variant variant) {
    for (const pl_phone_row& row : kPhones) {
      names.push_back(row.name);
      std::vector<int> indexes(8);
      for (int f = 0; f < 8; ++f) {
        const char* text = row.vals[f];
        if (variant == PL_TORVIN && f == kCtype) text = pl_torvin_ctype(row.name, text);
        indexes[f] = ValueIndex(text);
      }
      rows.push_back(indexes);
    }
    names.push_back(nullptr);
    for (auto& r : rows) row_ptrs.push_back(r.data());
    row_ptrs.push_back(nullptr);
    values.push_back(nullptr);
    set = new cst_phoneset{"lang_pl", kFeatNames,  values.data(),   names.data(),
                           "pau",     kPhoneCount, row_ptrs.data(), 0};
  }

  ~pl_built_set() {
    for (const cst_val* v : values)
      if (v) delete_val(const_cast<cst_val*>(v));
    delete set;
  }
  pl_built_set(const pl_built_set&) = delete;
  pl_built_set& operator=(const pl_built_set&) = delete;

  int ValueIndex(const char* text) {
    for (size_t i = 0; i < value_text.size(); ++i)
      if (value_text[i] == text) return static_cast<int>(i);
    value_text.push_back(text);
    values.push_back(string_val(text));
    return static_cast<int>(value_text.size() - 1);
  }
};

}  // namespace

const cst_phoneset* pl_phoneset(pl_variant variant) {
  // Kept until the library is unloaded (or the process ends); voices are
  // released before that.
  static const pl_built_set lirae(PL_LIRAE);
  static const pl_built_set torvin(PL_TORVIN);
  return variant == PL_TORVIN ? torvin.set : lirae.set;
}

const cst_val* pl_phone_feature(const cst_phoneset* set, const char* phone, const char* feature) {
  if (!set || !phone || !feature) return nullptr;
  int feat = -1;
  for (int i = 0; set->featnames[i]; ++i)
    if (strcmp(set->featnames[i], feature) == 0) feat = i;
  if (feat < 0) return nullptr;
  int index = vv_phone_index(set->phonenames, set->num_phones, 1, phone);
  if (index < 0) return nullptr;
  return set->featvals[set->fvtable[index][feat]];
}
