#include "voice/polish/pl_stages.h"

#include <string.h>

#include <array>
#include <string>
#include <unordered_map>

#include "platform/text.h"
#include "voice/polish/pl_feat.h"
#include "voice/polish/pl_ffeatures.h"
#include "voice/polish/pl_lts.h"
#include "voice/polish/pl_phoneset.h"
#include "voice/polish/pl_ttw.h"
#include "voice/v_feature.h"

namespace {

// The longest run of punctuation marks a token may end in when it reaches the
// dependency's tokenizer (see pl_tokenization); real text needs a few at most.
constexpr size_t kPlMaxMarkRun = 64;

// The most words a phrase holds (see pl_phrasing); a sentence of real text
// has far fewer between two marks.
constexpr size_t kPlMaxPhraseWords = 64;

// The Lirae voice's timing, in seconds. Pauses of the duration model
// (pl_duration_model) by what ends the phrase before them: a full break is
// the voice feature "pause_base_len" (this default until it is set), longer
// by `full_break_inside` when more speech follows.
struct pl_pause_lengths {
  float text_start = 0.099f, full_break = 0.4f, full_break_inside = 0.1f;
  float letter_unit = 0.1f, short_break = 0.2f;
};
constexpr pl_pause_lengths kPlPauses{};
// Pauses of the item function "pl_duration" by their "length" feature; the
// middle three are voice features, these their defaults.
struct pl_pause_kind_lengths {
  float ultra_short = 0.001f, short_pause = 0.05f, medium_pause = 0.15f, long_pause = 0.2f, other = 0.1f;
};
constexpr pl_pause_kind_lengths kPlPauseKinds{};
// "pl_duration" of a phone: `mean` times its mean length, moved by these
// shares of its deviation: longer at the text's end and before a pause, a
// stressed vowel longer, a glide before a vowel and an unstressed vowel
// shorter.
struct pl_phone_length_shares {
  float mean = 1.5f;
  float text_start = 0.1f, text_end = 1.0f, after_pause = 0.3f, before_pause = 1.0f;
  float unstressed_glide = 0.3f, stressed_glide = 0.4f, stressed_vowel = 0.4f, unstressed_vowel = 0.1f;
};
constexpr pl_phone_length_shares kPlPhoneLength{};

const dur_stat kLiraeStats[] = {
    {"pau", 0.292554f, 0.246936f}, {"a", 0.077161f, 0.034619f},  {"e", 0.060943f, 0.036979f},
    {"i", 0.083996f, 0.051973f},   {"y", 0.059786f, 0.035383f},  {"o", 0.069582f, 0.033816f},
    {"u", 0.086549f, 0.048618f},   {"ee", 0.129067f, 0.042991f}, {"aa", 0.138817f, 0.051443f},
    {"p", 0.078465f, 0.022528f},   {"b", 0.089420f, 0.022178f},  {"t", 0.075869f, 0.023881f},
    {"d", 0.083416f, 0.022894f},   {"k", 0.087964f, 0.027308f},  {"g", 0.082709f, 0.022041f},
    {"f", 0.088484f, 0.044903f},   {"w", 0.073543f, 0.024406f},  {"s", 0.119383f, 0.035147f},
    {"z", 0.106548f, 0.027643f},   {"sz", 0.113233f, 0.043595f}, {"rz", 0.116709f, 0.027456f},
    {"si", 0.128309f, 0.036504f},  {"zi", 0.125281f, 0.033840f}, {"h", 0.104105f, 0.049026f},
    {"c", 0.121760f, 0.037697f},   {"dz", 0.106642f, 0.022542f}, {"cz", 0.109668f, 0.032989f},
    {"drz", 0.104863f, 0.022629f}, {"ci", 0.129494f, 0.052213f}, {"dzi", 0.110851f, 0.025421f},
    {"m", 0.090987f, 0.033579f},   {"n", 0.087521f, 0.029819f},  {"ni", 0.110476f, 0.032365f},
    {"l", 0.067690f, 0.025434f},   {"r", 0.063203f, 0.018522f},  {"ll", 0.090511f, 0.034189f},
    {"j", 0.073855f, 0.032563f},
};
constexpr int kLiraeStatRows = sizeof kLiraeStats / sizeof kLiraeStats[0];
static_assert(kLiraeStatRows == 37, "one row per phone");

// The Torvin voice's own statistics, in the same phone order: its "pau" row,
// the fallback of every name without a row (the letter units among them), is
// shorter than Lirae's; each phone's row is the mean and deviation of that
// phone's lengths in the Torvin voice's recordings (espeak-ng's lower Polish
// variant, which speaks its vowels longer and more evenly).
const dur_stat kTorvinStats[] = {
    {"pau", 0.163000f, 0.094000f}, {"a", 0.116123f, 0.036465f},  {"e", 0.115775f, 0.038948f},
    {"i", 0.114893f, 0.034451f},   {"y", 0.115761f, 0.039070f},  {"o", 0.115871f, 0.039171f},
    {"u", 0.116837f, 0.039813f},   {"ee", 0.138704f, 0.040101f}, {"aa", 0.140559f, 0.040920f},
    {"p", 0.050645f, 0.031178f},   {"b", 0.067031f, 0.027212f},  {"t", 0.039101f, 0.004240f},
    {"d", 0.057774f, 0.031512f},   {"k", 0.052199f, 0.015149f},  {"g", 0.064756f, 0.033729f},
    {"f", 0.078425f, 0.007146f},   {"w", 0.078653f, 0.012021f},  {"s", 0.074140f, 0.004789f},
    {"z", 0.079702f, 0.014433f},   {"sz", 0.092581f, 0.001313f}, {"rz", 0.075081f, 0.013278f},
    {"si", 0.088425f, 0.002314f},  {"zi", 0.083035f, 0.011742f}, {"h", 0.089288f, 0.006808f},
    {"c", 0.101690f, 0.013441f},   {"dz", 0.105084f, 0.023699f}, {"cz", 0.072943f, 0.025045f},
    {"drz", 0.082999f, 0.047581f}, {"ci", 0.072334f, 0.015394f}, {"dzi", 0.083035f, 0.047636f},
    {"m", 0.088473f, 0.012390f},   {"n", 0.085687f, 0.013356f},  {"ni", 0.126143f, 0.032209f},
    {"l", 0.066052f, 0.018837f},   {"r", 0.061009f, 0.014068f},  {"ll", 0.100134f, 0.023769f},
    {"j", 0.075053f, 0.018690f},
};
static_assert(sizeof kTorvinStats / sizeof kTorvinStats[0] == kLiraeStatRows, "one row per phone");

const char kDevelFrom[] = "aAeEsScCnNoOzZxXlL";
const unsigned char kDevelTo[] = {0xB1, 0xA1, 0xEA, 0xCA, 0xB6, 0xA6, 0xE6, 0xC6, 0xF1,
                                  0xD1, 0xF3, 0xD3, 0xBF, 0xAF, 0xBC, 0xAC, 0xB3, 0xA3};

cst_relation* pl_relation_or_new(cst_utterance* utt, const char* name) {
  cst_relation* r = pl_relation(utt, name);
  return r ? r : utt_relation_create(utt, name);
}

// An item function stored in the utterance, or `fallback`.
cst_itemfunc pl_item_function(cst_utterance* utt, const char* name, cst_itemfunc fallback) {
  const cst_val* v = feat_val(utt->features, name);
  if (v && !cst_val_consp(v) && CST_VAL_TYPE(v) == cst_val_type_itemfunc)
    return reinterpret_cast<cst_itemfunc>(CST_VAL_VOID(v));
  return fallback;
}

bool pl_is_letter_unit(const cst_item* word) {
  const char* name = word ? pl_item_string(word, "name", "") : "";
  return strlen(name) == 2 && name[0] == 'S';
}

const char* pl_phone_of(const cst_item* seg, const char* feature) {
  return pl_phone_string(seg, pl_item_string(seg, "name", ""), feature);
}

bool pl_ends_with(const char* s, char c) {
  size_t n = strlen(s);
  return n > 0 && s[n - 1] == c;
}

// Voicing across a word boundary inside a phrase: "przez rzekę" ends its
// first word in "z", "w" before a voiced sound stays "w".
void pl_cross_word_voicing(cst_utterance* utt) {
  cst_relation* words = pl_relation(utt, "Word");
  for (cst_item* w = words ? relation_head(words) : nullptr; w; w = item_next(w)) {
    cst_item* in_phrase = item_as(w, "Phrase");
    if (!in_phrase || !item_next(in_phrase)) continue;
    cst_item* last = path_to_item(w, "R:SylStructure.daughtern.daughtern");
    cst_item* seg = last ? item_as(last, "Segment") : nullptr;
    cst_item* next = seg ? item_next(seg) : nullptr;
    if (!next) continue;
    if (strcmp(pl_phone_of(next, "vc"), "+") != 0 && strcmp(pl_phone_of(next, "cvox"), "+") != 0) continue;
    const char* phone = pl_item_string(seg, "name", "");
    const char* name = pl_item_string(w, "name", "");
    if (strcmp(phone, "s") == 0 && pl_ends_with(name, 'z'))
      item_set_string(seg, "name", "z");
    else if (strcmp(phone, "f") == 0 && pl_ends_with(name, 'w'))
      item_set_string(seg, "name", "w");
  }
}

// The voice's statistics as the utterance carries them, or those of the
// utterance's voice when it carries none.
const dur_stat* const* pl_stats_of(const cst_features* f) {
  const cst_val* v = f ? feat_val(f, "dur_stats") : nullptr;
  const dur_stat* const* stats = v && !cst_val_consp(v) && CST_VAL_TYPE(v) == cst_val_type_dur_stats
                                     ? static_cast<const dur_stat* const*>(CST_VAL_VOID(v))
                                     : nullptr;
  if (stats && stats[0]) return stats;
  const bool torvin = f && strcmp(pl_feat_string(f, "pl_variant", ""), "torvin") == 0;
  return torvin ? pl_torvin_dur_stats() : pl_lirae_dur_stats();
}

const dur_stat* pl_stat_row(const dur_stat* const* stats, const char* phone) {
  for (int i = 0; stats[i]; ++i)
    if (strcmp(stats[i]->phone, phone) == 0) return stats[i];
  return stats[0];
}

bool pl_is_vowel_name(const char* name) {
  static const char* const kVowels[] = {"a", "e", "o", "u", "y", "aa", "ee"};
  for (const char* v : kVowels)
    if (strcmp(v, name) == 0) return true;
  return false;
}

// The rows as the "dur_stats" feature holds them: pointers ending in NULL.
std::array<const dur_stat*, kLiraeStatRows + 1> pl_row_pointers(const dur_stat* table) {
  std::array<const dur_stat*, kLiraeStatRows + 1> r{};
  for (int i = 0; i < kLiraeStatRows; ++i) r[i] = &table[i];
  return r;
}

}  // namespace

const dur_stat* const* pl_lirae_dur_stats() {
  static const std::array<const dur_stat*, kLiraeStatRows + 1> rows = pl_row_pointers(kLiraeStats);
  return rows.data();
}

const dur_stat* const* pl_torvin_dur_stats() {
  static const std::array<const dur_stat*, kLiraeStatRows + 1> rows = pl_row_pointers(kTorvinStats);
  return rows.data();
}

namespace {

// One leaf: every phone gets a z-score of 0, its mean length.
struct pl_neutral_cart {
  cst_val* zero = float_val(0.0f);
  cst_cart_node nodes[1] = {{255, CST_CART_OP_LEAF, 0, zero}};
  const char* feats[2] = {"name", nullptr};
  cst_cart cart{nodes, feats};
  ~pl_neutral_cart() { delete_val(zero); }
};

}  // namespace

const cst_cart* pl_neutral_dur_cart() {
  static const pl_neutral_cart neutral;
  return &neutral.cart;
}

void pl_devel_decode(char* text) {
  char* out = text;
  for (char* p = text; *p; ++p) {
    if (*p != '/') {
      *out++ = *p;
      continue;
    }
    if (!p[1]) break;  // a trailing "/" is dropped
    const char* hit = strchr(kDevelFrom, p[1]);
    if (hit) {
      *out++ = static_cast<char>(kDevelTo[hit - kDevelFrom]);
      ++p;
    } else {
      *out++ = '/';
    }
  }
  *out = 0;
}

cst_utterance* pl_tokenization(cst_utterance* utt) {
  const char* given = pl_feat_string(utt->features, "input_text", nullptr);
  if (!given) {
    feat_set_string(utt->features, "input_text", "");
    given = "";
  }
  const std::string text = given;
  const char* white = pl_feat_string(utt->features, "text_whitespace", " \t\n\r");
  // The dependency's tokenizer overruns its buffer for the punctuation that
  // ends a token once a token ends in about three hundred marks: such runs
  // are shortened (with blanks, so that no position moves) before it reads
  // the text, and the tokens they end get back the end positions the whole
  // run would have given them.
  std::string shortened = text;
  const std::string boundaries =
      std::string(white) + pl_feat_string(utt->features, "text_singlecharsymbols", "");
  const std::vector<plat::ShortenedRun> runs = plat::ShortenRunsAtWordEnds(
      shortened, boundaries, pl_feat_string(utt->features, "text_postpunctuation", ""), kPlMaxMarkRun);
  if (!runs.empty()) feat_set_string(utt->features, "input_text", shortened.c_str());
  default_tokenization(utt);
  if (!runs.empty()) feat_set_string(utt->features, "input_text", text.c_str());
  // The dependency may store an empty text as a string value without
  // characters (a null pointer); every token carries all three as real
  // strings, empty or not.
  cst_relation* tokens = pl_relation(utt, "Token");
  size_t next_run = 0;
  for (cst_item* t = tokens ? relation_head(tokens) : nullptr; t; t = item_next(t)) {
    for (const char* name : {"whitespace", "prepunctuation", "punc"})
      if (!pl_item_string(t, name, nullptr)) item_set_string(t, name, "");
    // A token ends where a blank of its shortened run begins.
    int file_pos = item_feat_int(t, "file_pos");
    while (next_run < runs.size() && runs[next_run].blanksFrom + 1 < static_cast<size_t>(file_pos))
      ++next_run;
    if (next_run < runs.size() && runs[next_run].blanksFrom + 1 == static_cast<size_t>(file_pos)) {
      size_t end = runs[next_run].runEnd;
      item_set_int(t, "file_pos", static_cast<int>(end < text.size() ? end + 1 : end));
    }
  }
  // The token that ends the text gets the position one past its end, the
  // convention of the word marks, so that the last word's mark is reached.
  size_t length = text.size();
  cst_item* last = tokens ? relation_tail(tokens) : nullptr;
  if (last && length > 0 && !strchr(white, text[length - 1]) &&
      item_feat_int(last, "file_pos") == static_cast<int>(length))
    item_set_int(last, "file_pos", static_cast<int>(length) + 1);
  return utt;
}

cst_utterance* pl_textconv(cst_utterance* utt) {
  if (pl_feat_int(utt->features, "use_devel_enc", 1) == 0) return utt;
  cst_relation* tokens = pl_relation(utt, "Token");
  for (cst_item* t = tokens ? relation_head(tokens) : nullptr; t; t = item_next(t)) {
    std::string name = pl_item_string(t, "name", "");
    pl_devel_decode(name.data());
    item_set_string(t, "name", name.c_str());
  }
  return utt;
}

cst_utterance* pl_phrasing(cst_utterance* utt) {
  cst_relation* phrases = utt_relation_create(utt, "Phrase");
  cst_item* open = nullptr;
  cst_item* last = nullptr;
  size_t words_in_phrase = 0;
  cst_relation* words = pl_relation(utt, "Word");
  for (cst_item* w = words ? relation_head(words) : nullptr; w; w = item_next(w)) {
    if (!open) {
      open = relation_append(phrases, nullptr);
      item_set_string(open, "name", "LB");
      last = nullptr;
      words_in_phrase = 0;
    }
    // Appending after the last daughter keeps a phrase of many words linear.
    last = last ? item_append(last, w) : item_add_daughter(open, w);
    ++words_in_phrase;
    cst_item* in_token = item_as(w, "Token");
    bool token_ends = in_token && !item_next(in_token);
    const char* punc = token_ends ? pl_item_string(item_parent(in_token), "punc", "") : "";
    if (*punc) {
      item_set_string(open, "name", strchr(".?!", punc[strlen(punc) - 1]) ? "LB" : "SB");
      open = nullptr;
    }
    if (open && (pl_is_letter_unit(item_next(w)) || pl_is_letter_unit(w))) {
      item_set_string(open, "name", "SSB");
      open = nullptr;
    }
    // A phrase that no mark ends is closed with a short break after
    // kPlMaxPhraseWords words: finding an item's parent walks its elder
    // siblings, so the cost of every segment grows with its phrase.
    if (open && words_in_phrase == kPlMaxPhraseWords && item_next(w)) {
      item_set_string(open, "name", "SB");
      open = nullptr;
    }
  }
  return utt;
}

cst_utterance* pl_lexical_insertion(cst_utterance* utt) {
  cst_relation* syllables = utt_relation_create(utt, "Syllable");
  cst_relation* structure = utt_relation_create(utt, "SylStructure");
  cst_relation* segments = utt_relation_create(utt, "Segment");
  cst_itemfunc lts = pl_item_function(utt, "pl_lts", pl_lts);
  cst_relation* words = pl_relation(utt, "Word");
  for (cst_item* w = words ? relation_head(words) : nullptr; w; w = item_next(w)) {
    cst_item* word = relation_append(structure, w);
    cst_val* phones = lts(w);
    cst_item* syl = nullptr;
    cst_item* syl_in_structure = nullptr;
    const char* pending = "0";
    for (const cst_val* p = phones; p; p = val_cdr(p)) {
      const cst_val* head = val_car(p);
      if (!head || cst_val_consp(head) || CST_VAL_TYPE(head) != CST_VAL_TYPE_STRING) continue;
      const char* text = CST_VAL_STRING(head);
      if (!syl) {
        syl = relation_append(syllables, nullptr);
        syl_in_structure = item_add_daughter(word, syl);
        pending = "0";
      }
      cst_item* seg = relation_append(segments, nullptr);
      if (text[0] == '!' || text[0] == '-') {
        if (text[0] == '!') pending = "1";
        ++text;
      }
      item_set_string(seg, "name", text);
      item_add_daughter(syl_in_structure, seg);
      const cst_val* rest = val_cdr(p);
      const cst_val* next = rest ? val_car(rest) : nullptr;
      const char* next_text = next && !cst_val_consp(next) && CST_VAL_TYPE(next) == CST_VAL_TYPE_STRING
                                  ? CST_VAL_STRING(next)
                                  : nullptr;
      if (!next_text || next_text[0] == '-' || next_text[0] == '!') {
        item_set_string(syl, "stress", pending);
        syl = nullptr;
      }
    }
    delete_val(phones);
  }
  pl_cross_word_voicing(utt);
  return utt;
}

cst_utterance* pl_pause_insertion(cst_utterance* utt) {
  // The dependency's stage walks these relations without checking for them.
  pl_relation_or_new(utt, "Segment");
  pl_relation_or_new(utt, "Phrase");
  if (!pl_feat_string(utt->features, "silence", nullptr)) feat_set_string(utt->features, "silence", "pau");
  return default_pause_insertion(utt);
}

cst_val* pl_int_accent(cst_item*) { return string_val("NONE"); }

cst_val* pl_int_tone(cst_item* syl) {
  // The phrase's last syllable is the last syllable of the phrase's last
  // word; asked from this end, without walking the phrase.
  cst_item* in_structure = item_as(syl, "SylStructure");
  if (!in_structure || item_next(in_structure)) return string_val("NONE");
  cst_item* word = item_parent(in_structure);
  cst_item* in_phrase = word ? item_as(word, "Phrase") : nullptr;
  if (!in_phrase || item_next(in_phrase)) return string_val("NONE");
  cst_item* token = path_to_item(syl, "R:SylStructure.parent.R:Token.parent");
  const char* punc = pl_item_string(token, "punc", "");
  if (strcmp(punc, ",") == 0) return string_val("L*");
  if (strcmp(punc, "?") == 0) return string_val("H");
  return string_val("L");
}

cst_utterance* pl_intonation(cst_utterance* utt) {
  cst_itemfunc accent = pl_item_function(utt, "pl_int_accent", pl_int_accent);
  cst_itemfunc tone = pl_item_function(utt, "pl_int_tone", pl_int_tone);
  cst_relation* syllables = pl_relation(utt, "Syllable");
  for (cst_item* s = syllables ? relation_head(syllables) : nullptr; s; s = item_next(s)) {
    item_set(s, "accent", accent(s));
    item_set(s, "endtone", tone(s));
  }
  return utt;
}

cst_utterance* pl_duration_model(cst_utterance* utt) {
  const cst_val* cart_val = feat_val(utt->features, "dur_cart");
  const cst_cart* cart = cart_val && !cst_val_consp(cart_val) && CST_VAL_TYPE(cart_val) == cst_val_type_cart
                             ? static_cast<const cst_cart*>(CST_VAL_VOID(cart_val))
                             : pl_neutral_dur_cart();
  const dur_stat* const* stats = pl_stats_of(utt->features);
  float base = pl_feat_float(utt->features, "pause_base_len", kPlPauses.full_break);
  // Each word's "local_duration_stretch" from its token, found once per token
  // rather than once per segment (a token may hold thousands of words).
  std::unordered_map<const void*, float> stretch_of_word;
  cst_relation* tokens = pl_relation(utt, "Token");
  for (cst_item* t = tokens ? relation_head(tokens) : nullptr; t; t = item_next(t)) {
    float stretch = pl_feat_float(item_feats(t), "local_duration_stretch", 0.0f);
    if (stretch == 0.0f) continue;
    for (cst_item* w = item_daughter(t); w; w = item_next(w)) stretch_of_word[w->contents] = stretch;
  }
  // The tree's paths are parsed once for all the segments.
  vf_tree_reader tree(cart);
  float end = 0.0f;
  cst_relation* segments = pl_relation(utt, "Segment");
  for (cst_item* s = segments ? relation_head(segments) : nullptr; s; s = item_next(s)) {
    const char* name = pl_item_string(s, "name", "");
    float duration;
    if (strcmp(name, "pau") != 0) {
      const cst_val* z_val = tree.interpret(s);
      float z = z_val ? val_float(z_val) : 0.0f;
      const dur_stat* row = pl_stat_row(stats, name);
      cst_item* word = path_to_item(s, "R:SylStructure.parent.parent");
      auto found = word ? stretch_of_word.find(word->contents) : stretch_of_word.end();
      float stretch = found == stretch_of_word.end() ? 1.0f : found->second;
      duration = (z * row->stddev + row->mean) * stretch;
    } else if (!item_prev(s)) {
      duration = kPlPauses.text_start;
    } else {
      cst_item* phrase = path_to_item(item_prev(s), "R:SylStructure.parent.parent.R:Phrase.parent");
      const char* kind = pl_item_string(phrase, "name", "0");
      if (strcmp(kind, "LB") == 0)
        duration = base + (item_next(s) ? kPlPauses.full_break_inside : 0.0f);
      else if (strcmp(kind, "SSB") == 0)
        duration = kPlPauses.letter_unit;
      else
        duration = kPlPauses.short_break;
    }
    end += duration;
    item_set_float(s, "end", end);
  }
  return utt;
}

cst_val* pl_duration(cst_item* seg) {
  const char* ph = pl_item_string(seg, "name", "");
  cst_utterance* utt = item_utt(seg);
  const cst_features* f = utt ? utt->features : nullptr;
  if (strcmp(ph, "pau") == 0) {
    const char* length = pl_item_string(seg, "length", "");
    const pl_pause_kind_lengths& k = kPlPauseKinds;
    if (strcmp(length, "ultra_short") == 0) return float_val(k.ultra_short);
    if (strcmp(length, "short") == 0) return float_val(pl_feat_float(f, "short_pau", k.short_pause));
    if (strcmp(length, "medium") == 0) return float_val(pl_feat_float(f, "medium_pau", k.medium_pause));
    if (strcmp(length, "long") == 0) return float_val(pl_feat_float(f, "long_pau", k.long_pause));
    return float_val(k.other);
  }
  const dur_stat* row = pl_stat_row(pl_stats_of(f), ph);
  std::string prev = item_prev(seg) ? pl_item_string(item_prev(seg), "name", "") : "(null)";
  std::string next = item_next(seg) ? pl_item_string(item_next(seg), "name", "") : "(null)";
  std::string stress = pl_item_string(path_to_item(seg, "R:SylStructure.parent"), "stress", "0");
  bool vowel = strcmp(pl_phone_string(seg, ph, "vc"), "+") == 0;
  const pl_phone_length_shares& sh = kPlPhoneLength;
  float deviation = row->stddev;
  float shift = 0.0f;
  if (prev == "(null)") shift = sh.text_start * deviation;
  if (next == "(null)") shift = sh.text_end * deviation;
  if (prev == "pau") shift = sh.after_pause * deviation;
  if (next == "pau") shift = sh.before_pause * deviation;
  bool glide = strcmp(ph, "i") == 0 || strcmp(ph, "j") == 0;
  bool next_vowel = pl_is_vowel_name(next.c_str());
  if (glide && next_vowel && stress != "1") shift -= sh.unstressed_glide * deviation;
  if (stress == "1") {
    if (prev == "k" && strcmp(ph, "i") == 0 && next_vowel)
      shift -= sh.stressed_glide * deviation;
    else if (glide && next_vowel)
      shift -= sh.stressed_glide * deviation;
    else if (vowel)
      shift += sh.stressed_vowel * deviation;
  }
  if (stress == "0" && vowel) shift -= sh.unstressed_vowel * deviation;
  return float_val(sh.mean * row->mean + shift);
}

const cst_uttfunc pl_stage_defaults[VV_STAGE_COUNT] = {
    pl_tokenization,    nullptr,       nullptr,           pl_phrasing, pl_lexical_insertion,
    pl_pause_insertion, pl_intonation, pl_duration_model,
};

void pl_lang_init(cst_voice* voice, pl_variant variant) {
  cst_features* f = voice->features;
  feat_set(f, "phoneset", phoneset_val(pl_phoneset(variant)));
  feat_set_string(f, "silence", "pau");
  feat_set(f, "pl_lts", itemfunc_val(pl_lts));
  feat_set(f, "pl_int_accent", itemfunc_val(pl_int_accent));
  feat_set(f, "pl_int_tone", itemfunc_val(pl_int_tone));
  feat_set(f, "pl_duration", itemfunc_val(pl_duration));
  // Constant data of the library: the values never free it.
  feat_set(f, "dur_cart", cart_val(const_cast<cst_cart*>(pl_neutral_dur_cart())));
  const dur_stat* const* stats = variant == PL_TORVIN ? pl_torvin_dur_stats() : pl_lirae_dur_stats();
  feat_set(f, "dur_stats", dur_stats_val((dur_stats*)stats));
  feat_set_string(f, "text_whitespace", " \t\n\r");
  feat_set_string(f, "text_singlecharsymbols", "");
  feat_set_string(f, "text_prepunctuation", "");
  feat_set_string(f, "text_postpunctuation", ".,:;!?");
  feat_set(f, "textconv_func", uttfunc_val(pl_textconv));
  feat_set(f, "textanalysis_func", uttfunc_val(pl_textanalysis));
  // Which of the two voices' differences apply (letter units in spelling).
  feat_set_string(f, "pl_variant", variant == PL_TORVIN ? "torvin" : "lirae");
  pl_ff_register(voice->ffunctions, variant);
}

void pl_lang_free(cst_voice*) {}
