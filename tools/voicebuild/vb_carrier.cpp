// The utterance of a recorded carrier, built by the voice's own front end:
// its tokenizer, phrasing, lexical insertion, pause insertion and intonation
// stages and its feature functions, so that the contexts stored with the
// halves are the ones unit selection will compute for real text. Only two
// things come from the recording instead of the text: the phones (espeak-ng
// assimilates, and what it said is what the units hold) and their ends.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "vb_espeak.h"
#include "voice/polish/pl_lts.h"
#include "voice/polish/pl_stages.h"
#include "voice/polish/pl_text.h"
#include "voice/v_stages.h"

namespace {

// The feature holding the carrier's phones for the letter-to-sound stand-in:
// one entry per word, words separated by ";", phones by "|".
constexpr const char* kCarrierPhones = "vb_carrier_phones";

pl_variant g_variant = PL_LIRAE;

// A voice with the voice's Polish language set-up; the carriers' utterances
// start from its features as every synthesised utterance does.
struct vb_front_voice {
  cst_voice* voice;
  explicit vb_front_voice(pl_variant variant) : voice(new_voice()) {
    pl_lang_init(voice, variant);
    if (variant == PL_TORVIN) feat_set_int(voice->features, "super_spelling", 1);
  }
  ~vb_front_voice() {
    pl_lang_free(voice);
    delete_voice(voice);
  }
};

cst_voice* vb_front_end() {
  static vb_front_voice lirae(PL_LIRAE);
  static vb_front_voice torvin(PL_TORVIN);
  return g_variant == PL_TORVIN ? torvin.voice : lirae.voice;
}

std::vector<std::string> vb_split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(sep, start);
    if (end == std::string::npos) end = s.size();
    out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The front end's syllables and stress over a run of recorded phones: its
// syllable rules and stress placement take the phone string the letter
// rules would have given ("#|" word boundaries, each phone ending in "|").
std::vector<std::string> vb_marked_phones(const std::vector<std::string>& run) {
  std::string phones = "#|";
  for (const std::string& p : run) phones += p + "|";
  phones += "#|";
  std::string syllables;
  pl_lts_apply_rules(phones, pl_lts_rules_syllables(), &syllables);
  std::vector<std::string> out;
  for (const std::string& p : vb_split(pl_place_stress(syllables), '|'))
    if (!p.empty()) out.push_back(p);
  return out;
}

// Stands in for the voice's "pl_lts": the word's phones are the recorded
// ones of its run, with the front end's syllable and stress marks.
cst_val* vb_carrier_lts(cst_item* word) {
  cst_utterance* utt = word ? item_utt(word) : nullptr;
  const cst_val* v = utt ? feat_val(utt->features, kCarrierPhones) : nullptr;
  if (!v || CST_VAL_TYPE(v) != CST_VAL_TYPE_STRING) return nullptr;
  size_t index = 0;
  for (cst_item* w = item_prev(word); w; w = item_prev(w)) ++index;
  std::vector<std::string> words = vb_split(CST_VAL_STRING(v), ';');
  if (index >= words.size()) return nullptr;
  std::vector<std::string> run;
  for (const std::string& p : vb_split(words[index], '|'))
    if (!p.empty()) run.push_back(p);
  cst_val* list = nullptr;
  std::vector<std::string> marked = vb_marked_phones(run);
  for (auto it = marked.rbegin(); it != marked.rend(); ++it) list = cons_val(string_val(it->c_str()), list);
  return list;
}

// The ends come from the recording once the segments are matched to it.
cst_utterance* vb_recorded_durations(cst_utterance* utt) { return utt; }

}  // namespace

cst_utterance* vb_carrier_utterance(const std::vector<std::string>& phones, const std::vector<double>& ends,
                                    std::string* error) {
  // Each run of phones between the recording's pauses is a word of a phrase
  // of its own, so that the front end's pause insertion puts its pauses
  // where the recording has them.
  std::string runs, text;
  bool open = false;
  for (const std::string& p : phones) {
    if (p == "pau") {
      open = false;
      continue;
    }
    if (!open) {
      if (!text.empty()) {
        runs += ";";
        text += ", ";
      }
      text += "ta";
      open = true;
    }
    runs += p + "|";
  }
  text += ".";

  cst_voice* voice = vb_front_end();
  cst_utterance* utt = new_utterance();
  feat_copy_into(voice->features, utt->features);
  feat_copy_into(voice->ffunctions, utt->ffunctions);
  feat_set_int(utt->features, "use_devel_enc", 0);
  feat_set_string(utt->features, kCarrierPhones, runs.c_str());
  feat_set(utt->features, "pl_lts", itemfunc_val(vb_carrier_lts));
  feat_set(utt->features, "duration_model_func", uttfunc_val(vb_recorded_durations));
  utt_set_input_text(utt, text.c_str());
  if (!vv_text_stages(utt)) {
    *error = "the front end gave no utterance for a carrier";
    delete_utterance(utt);
    return nullptr;
  }

  // The front end's segments must be the recording's phones, one for one.
  cst_relation* segments = utt_relation_present(utt, "Segment") ? utt_relation(utt, "Segment") : nullptr;
  size_t count = 0;
  bool same = true;
  std::string said;
  for (cst_item* s = segments ? relation_head(segments) : nullptr; s; s = item_next(s), ++count) {
    const char* name = item_feat_string(s, "name");
    said += std::string(count ? " " : "") + name;
    if (count < phones.size() && phones[count] == name)
      item_set_float(s, "end", static_cast<float>(ends[count]));
    else
      same = false;
  }
  if (!same || count != phones.size()) {
    std::string recorded;
    for (const std::string& p : phones) recorded += (recorded.empty() ? "" : " ") + p;
    *error = "the front end's segments (" + said + ") differ from the carrier's phones (" + recorded + ")";
    delete_utterance(utt);
    return nullptr;
  }
  return utt;
}

void vb_set_front_end_variant(pl_variant variant) { g_variant = variant; }

std::vector<vb_letter_unit> vb_letter_units() {
  static const char* const kLetters[] = {"a", "ą", "b", "c", "ć", "d", "e", "ę", "f", "g", "h", "i",
                                         "j", "k", "l", "ł", "m", "n", "ń", "o", "ó", "p", "q", "r",
                                         "s", "ś", "t", "u", "v", "w", "x", "y", "z", "ź", "ż"};
  std::vector<vb_letter_unit> units;
  for (const char* letter : kLetters) {
    // The phones the Torvin front end gives the letter unit "S" + letter.
    std::string iso = pl_iso(letter);
    std::vector<std::string> phones = pl_lts_word("S" + iso, "0");
    if (phones.size() != 1) continue;
    std::string phone = phones[0];
    if (!phone.empty() && (phone[0] == '!' || phone[0] == '-')) phone.erase(0, 1);
    units.push_back({letter, phone});
  }
  return units;
}
