/*
 * Runs short text commands against the feature set of a voice. vp_command splits the text at its
 * colons, picks the table that suits the voice's build, finds the parameter's row and hands that
 * row's feature name to its handler, which checks the request before it stores or reads. Callers
 * deal in small integers (a 1-99 scale, a 0/1 flag or a 1/2 choice) while the features hold
 * floats, ints or strings. vp_set_defaults drives the same handlers directly, without a command
 * text.
 */
#include "voice/v_param.h"

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

enum vp_modifier { VP_NONE, VP_MIN, VP_MAX, VP_DEF };
enum vp_verb { VP_SET, VP_GET };

// Returns 1 when done and 0 when refused; a handler refuses before it writes to the feature or to
// *value. `value` is input on a set and output on a get.
typedef int (*vp_handler)(VoiceHandle*, vp_verb, const char* feature, vp_modifier, int* value);

struct vp_row {
  const char* parameter;
  const char* feature;
  vp_handler handler;
};

// The floats are the minimum, maximum and default, in that order. A feature without a range gives
// nullptr, which makes vp_scale refuse.
const float* vp_range(const VoiceHandle* voice, const char* feature) {
  const v_param_ranges* r = voice->descriptor->ranges;
  if (!strcmp(feature, "duration_stretch")) return r->duration_stretch;
  if (!strcmp(feature, "volume")) return r->volume;
  if (!strcmp(feature, "pitch_stretch")) return r->pitch_stretch;
  return nullptr;
}

// Position on the 1-99 scale: the cut value, plus one when the cut-off
// fraction exceeds one half.
int vp_to_scale(double x, double min, double max) {
  // The range spans 98 steps starting at 1: with a range of 0 to 2, x = 1 gives 1 * 98 / 2 + 1 =
  // 50. Rounding matters because a set value is narrowed to float and may come back as, say,
  // 49.9999, which cutting alone would answer as 49.
  double s = (x - min) * 98.0 / (max - min) + 1.0;
  double whole = trunc(s);
  return static_cast<int>(whole) + (s - whole > 0.5 ? 1 : 0);
}

int vp_scale(VoiceHandle* voice, vp_verb verb, const char* feature, vp_modifier modifier, int* value) {
  const float* range = vp_range(voice, feature);
  if (!range) return 0;
  double min = range[0], max = range[1], def = range[2];
  cst_features* f = voice->voice->features;
  // A modifier takes the place of the number, so `value` may be null on a set that has one;
  // vp_set_defaults relies on this. On a get with a modifier the answer is that point of the
  // range, and the stored feature is not read.
  double picked = modifier == VP_MIN ? min : modifier == VP_MAX ? max : def;
  if (verb == VP_SET) {
    if (modifier != VP_NONE) {
      feat_set_float(f, feature, static_cast<float>(picked));
      return 1;
    }
    if (!value) return 0;
    int v = *value;
    // 1 and 99 are the range's ends exactly; in between the step is computed
    // in double so that no rounding pushes a value past an end.
    if (v < 1 || v > 99) return 0;
    double x = v == 1 ? min : v == 99 ? max : min + (v - 1) * (max - min) / 98.0;
    if (x < min || x > max) return 0;
    feat_set_float(f, feature, static_cast<float>(x));
    return 1;
  }
  if (!value) return 0;
  double x = modifier != VP_NONE ? picked : get_param_float(f, feature, static_cast<float>(def));
  *value = vp_to_scale(x, min, max);
  return 1;
}

int vp_flag(VoiceHandle* voice, vp_verb verb, const char* feature, vp_modifier modifier, int* value) {
  // Flags have no range to take a minimum, maximum or default from, so any modifier is refused.
  if (modifier != VP_NONE || !value) return 0;
  cst_features* f = voice->voice->features;
  if (verb == VP_SET) {
    if (*value != 0 && *value != 1) return 0;
    feat_set_int(f, feature, *value);
    return 1;
  }
  *value = get_param_int(f, feature, 0);
  return 1;
}

// A two-way choice stored as a float or a string: `first` is answered as 1.
int vp_pause(VoiceHandle* voice, vp_verb verb, const char* feature, vp_modifier modifier, int* value) {
  if (modifier != VP_NONE || !value) return 0;
  cst_features* f = voice->voice->features;
  if (verb == VP_SET) {
    if (*value != 1 && *value != 2) return 0;
    // The get below tests for equality with this same 0.4f, so the two literals must change
    // together. Any other number read back answers 2.
    feat_set_float(f, feature, *value == 1 ? 0.4f : 0.65f);
    return 1;
  }
  *value = get_param_float(f, feature, 0.4f) == 0.4f ? 1 : 2;
  return 1;
}

// `answers_two` decides how an unexpected stored text is answered. When it is null, only `one`
// answers 1 and the rest answer 2; when it is given, only that text answers 2 and the rest answer
// 1. A stored "abc" thus answers 2 for pl_encoding but 1 for optimization.
int vp_choice(VoiceHandle* voice, vp_verb verb, const char* feature, vp_modifier modifier, int* value,
              const char* one, const char* two, const char* absent, const char* answers_two) {
  if (modifier != VP_NONE || !value) return 0;
  cst_features* f = voice->voice->features;
  if (verb == VP_SET) {
    if (*value != 1 && *value != 2) return 0;
    feat_set_string(f, feature, *value == 1 ? one : two);
    return 1;
  }
  const char* stored = vv_feat_string(f, feature, absent);
  if (answers_two)
    *value = stored && !strcmp(stored, answers_two) ? 2 : 1;
  else
    *value = stored && !strcmp(stored, one) ? 1 : 2;
  return 1;
}

int vp_encoding(VoiceHandle* voice, vp_verb verb, const char* feature, vp_modifier modifier, int* value) {
  return vp_choice(voice, verb, feature, modifier, value, "iso8859-2", "cp1250", "iso8859-2", nullptr);
}

int vp_optimisation(VoiceHandle* voice, vp_verb verb, const char* feature, vp_modifier modifier, int* value) {
  // Any stored text other than "agressive" (the stored spelling) answers 1.
  return vp_choice(voice, verb, feature, modifier, value, "normal", "agressive", "normal", "agressive");
}

// The table of the Lirae build. Each handler works on the feature of its row.
const vp_row kRows[] = {
    {"volume", "volume", vp_scale},
    {"dur_stretch", "duration_stretch", vp_scale},
    {"pitch_stretch", "pitch_stretch", vp_scale},
    {"read_full_numbers", "read_full_numbers", vp_flag},
    {"spell_capitals", "spell_capitals", vp_flag},
    {"read_dates", "read_dates", vp_flag},
    {"spell_mode", "spell_mode", vp_flag},
    {"lts_spec_char", "lts_spec_char", vp_flag},
    {"pause_break", "pause_base_len", vp_pause},
    {"use_devel_enc", "eng_use_devel_enc", vp_flag},
    {"pl_encoding", "eng_pl_encoding", vp_encoding},
    {"dict_first_match", "eng_dict_first_match", vp_flag},
    {"optimization", "optimization", vp_optimisation},
};
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];

// The table of the Torvin builds: no pitch change, the letter units.
const vp_row kTorvinRows[] = {
    {"volume", "volume", vp_scale},
    {"dur_stretch", "duration_stretch", vp_scale},
    {"read_full_numbers", "read_full_numbers", vp_flag},
    {"spell_capitals", "spell_capitals", vp_flag},
    {"read_dates", "read_dates", vp_flag},
    {"spell_mode", "spell_mode", vp_flag},
    {"lts_spec_char", "lts_spec_char", vp_flag},
    {"super_spelling", "super_spelling", vp_flag},
    {"pause_break", "pause_base_len", vp_pause},
    {"use_devel_enc", "eng_use_devel_enc", vp_flag},
    {"pl_encoding", "eng_pl_encoding", vp_encoding},
    {"dict_first_match", "eng_dict_first_match", vp_flag},
    {"optimization", "optimization", vp_optimisation},
};
// Loops over either table run to kRowCount, so a shorter second table would be read past its end.
static_assert(sizeof kTorvinRows / sizeof kTorvinRows[0] == kRowCount, "13 rows in both tables");

const vp_row* vp_rows(const VoiceHandle* voice) {
  // A voice without a build gets kRows.
  return voice->build && voice->build->torvin ? kTorvinRows : kRows;
}

}  // namespace

int vp_count(void) { return kRowCount; }
const char* vp_name(int row) { return row >= 0 && row < kRowCount ? kRows[row].parameter : nullptr; }

int vp_command(VoiceHandle* voice, const char* command, int* value) {
  if (!voice || !command) return 0;
  std::vector<std::string> fields;
  std::string text = command;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    // Empty fields are kept, and a text without a colon still gives one field, so fields[0] exists
    // below. "get:volume:" becomes "get", "volume" and "", and the empty modifier is refused.
    fields.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  vp_verb verb;
  if (fields[0] == "set")
    verb = VP_SET;
  else if (fields[0] == "get")
    verb = VP_GET;
  else
    return 0;
  if (fields.size() < 2) return 0;
  const vp_row* row = nullptr;
  const vp_row* rows = vp_rows(voice);
  for (int i = 0; i < kRowCount; ++i)
    if (fields[1] == rows[i].parameter) row = &rows[i];
  if (!row) return 0;
  vp_modifier modifier = VP_NONE;
  if (fields.size() >= 3) {
    if (fields[2] == "min")
      modifier = VP_MIN;
    else if (fields[2] == "max")
      modifier = VP_MAX;
    else if (fields[2] == "def")
      modifier = VP_DEF;
    else
      return 0;
  }
  return row->handler(voice, verb, row->feature, modifier, value);
}

void vp_set_defaults(VoiceHandle* voice) {
  const vp_row* rows = vp_rows(voice);
  // Row order matters here: vp_flag refuses VP_DEF, so the loop ends at read_full_numbers, after
  // three rows of kRows or two of kTorvinRows. A scale row placed below a flag would not get its
  // default.
  for (int i = 0; i < kRowCount; ++i)
    if (!rows[i].handler(voice, VP_SET, rows[i].feature, VP_DEF, nullptr)) break;
}
