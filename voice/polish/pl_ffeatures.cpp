#include "voice/polish/pl_ffeatures.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "voice/polish/pl_feat.h"
#include "voice/polish/pl_phoneset.h"
#include "voice/polish/pl_text.h"

namespace {

// Counts are shared constants of the dependency, which go up to 19: every
// count is capped there, so a walk that counts may stop once it gets there
// (long words and phrases would otherwise make each count cost their length).
constexpr int kMaxCount = 19;
const cst_val* CountString(int n) { return val_string_n(std::min(std::max(n, 0), kMaxCount)); }
const cst_val* CountInt(int n) { return val_int_n(std::min(std::max(n, 0), kMaxCount)); }
const cst_val* Truth(bool b) { return val_string_n(b ? 1 : 0); }

// Every string a function returns, made once and shared by all threads;
// freed when the library is unloaded.
struct Constants {
  std::unordered_map<std::string, const cst_val*> values;
  Constants() {
    for (const char* t :
         {"",        "1",  "3",  "4",       "0",  "onset", "coda", "single", "initial", "final", "mid",
          "content", "in", "to", "każdemu", "md", "cc",    "wp",   "pps",    "aux",     "punc"})
      values.emplace(pl_iso(t), string_val(pl_iso(t).c_str()));
  }
  ~Constants() {
    for (auto& [text, v] : values) delete_val(const_cast<cst_val*>(v));
  }
};

const cst_val* Constant(const char* text) {
  static const Constants constants;
  auto it = constants.values.find(text);
  return it != constants.values.end() ? it->second : val_string_n(0);
}

cst_item* As(const cst_item* i, const char* relation) { return i ? item_as(i, relation) : nullptr; }

const char* Name(const cst_item* i) { return pl_item_string(i, "name", ""); }

bool IsVowel(const cst_item* seg) { return strcmp(pl_phone_string(seg, Name(seg), "vc"), "+") == 0; }

bool Stressed(const cst_item* syl) { return strcmp(pl_item_string(syl, "stress", "0"), "1") == 0; }

bool Accented(const cst_item* syl) {
  const char* accent = pl_item_string(syl, "accent", nullptr);
  const char* tone = pl_item_string(syl, "endtone", nullptr);
  return (accent && strcmp(accent, "NONE") != 0) || (tone && strcmp(tone, "NONE") != 0);
}

int CountDaughters(const cst_item* i) {
  int n = 0;
  for (cst_item* d = i ? item_daughter(i) : nullptr; d && n < kMaxCount; d = item_next(d)) ++n;
  return n;
}

int CountPrev(const cst_item* i) {
  int n = 0;
  for (cst_item* p = i ? item_prev(i) : nullptr; p && n < kMaxCount; p = item_prev(p)) ++n;
  return n;
}

cst_item* PhraseFirstSyl(const cst_item* syl) {
  return path_to_item(syl, "R:SylStructure.parent.R:Phrase.parent.daughter.R:SylStructure.daughter");
}
cst_item* PhraseLastSyl(const cst_item* syl) {
  return path_to_item(syl, "R:SylStructure.parent.R:Phrase.parent.daughtern.R:SylStructure.daughtern");
}

// Counts syllables of the Syllable relation that satisfy `test` from the one
// next to `syl` in the given direction up to and including `bound`.
int CountToward(const cst_item* syl, cst_item* bound, bool forward, bool (*test)(const cst_item*)) {
  cst_item* s = As(syl, "Syllable");
  cst_item* b = As(bound, "Syllable");
  if (!s || (b && item_equal(s, b))) return 0;
  int n = 0;
  for (cst_item* p = forward ? item_next(s) : item_prev(s); p; p = forward ? item_next(p) : item_prev(p)) {
    if (test(p) && ++n == kMaxCount) break;
    if (b && item_equal(p, b)) break;
  }
  return n;
}

// Steps from `syl` to `bound` in the Syllable relation, or to the relation's
// end when the bound is never met.
int StepsToward(const cst_item* syl, cst_item* bound, bool forward) {
  cst_item* s = As(syl, "Syllable");
  cst_item* b = As(bound, "Syllable");
  if (!s) return 0;
  int n = 0;
  for (cst_item* p = s; p && n < kMaxCount && !(b && item_equal(p, b));
       p = forward ? item_next(p) : item_prev(p)) {
    if (!(forward ? item_next(p) : item_prev(p))) break;
    ++n;
  }
  return n;
}

// Distance to the nearest syllable satisfying `test` (1 = the neighbour),
// 0 when there is none.
int DistanceTo(const cst_item* syl, bool forward, bool (*test)(const cst_item*)) {
  cst_item* s = As(syl, "Syllable");
  int n = 0;
  for (cst_item* p = s ? (forward ? item_next(s) : item_prev(s)) : nullptr; p;
       p = forward ? item_next(p) : item_prev(p)) {
    ++n;
    if (test(p)) return n;
  }
  return 0;
}

// Syllables between this one and the nearest accented one, not counting
// either; all of them when none is accented.
int BetweenAccent(const cst_item* syl, bool forward) {
  cst_item* s = As(syl, "Syllable");
  int n = 0;
  for (cst_item* p = s ? (forward ? item_next(s) : item_prev(s)) : nullptr; p && n < kMaxCount;
       p = forward ? item_next(p) : item_prev(p)) {
    if (Accented(p)) return n;
    ++n;
  }
  return n;
}

const char* WordBreak(const cst_item* word) {
  cst_item* w = As(word, "Phrase");
  if (!w || item_next(w)) return "1";
  const char* phrase = Name(item_parent(w));
  if (strcmp(phrase, "BB") == 0) return "4";
  if (strcmp(phrase, "B") == 0) return "3";
  return "1";
}

// --- word functions ---
const cst_val* ff_word_break(const cst_item* w) { return Constant(WordBreak(w)); }

const cst_val* ff_word_punc(const cst_item* w) {
  cst_item* t = As(w, "Token");
  if (!t || item_next(t)) return Constant("");
  const cst_val* punc = item_feat(item_parent(t), "punc");
  return punc && !cst_val_consp(punc) && CST_VAL_TYPE(punc) == CST_VAL_TYPE_STRING ? punc : Constant("");
}

// Function words by class; a word in two rows gets the earlier one. The
// first entry of a row is the class and not one of its words.
const char* const kGposRows[] = {
    "in bo poniewaz dla jako tak przeciwko dlatego jeśli następnie podczas nowy dopóki jest nie",
    "to do od w na z ze przez poprzez przed obok pod nad bez pomiędzy",
    "każdemu każdej każdą żadną żadnym żadnemu wszystkie det to dużo ktoś coś każdy każda wy wszyscy nikt "
    "nikogo nikomu żaden żadna dużo mało",
    "md był chce chcę chcą mogą mogę mogłaby mogą potrafią potrafię powinni powinna musimy musicie muszą "
    "musieli będzie może chciałby potrafi powinien musi mógłby potrafimy",
    "cc i ale lub albo że niż oraz",
    "wp kąd dokąd czy czemu dlaczego komu który która czyj czyja czyje kogo czego kim czym ile kto co gdzie "
    "jak kiedy",
    "pps kogoś naszego naszych naszym naszej naszemu moje moich mojej mojego moim waszych waszej waszemu "
    "waszym tych tamtych tego tamtego tamtym tej tamtej jej jego ich nasz wasz mój",
    "aux byłem miała mieli jest jestem są był byli miał ma być była",
    "punc . , : ; \" ' ( ? ) !",
};

const char* GposOf(const char* name) {
  static const std::unordered_map<std::string, std::string> classes = [] {
    std::unordered_map<std::string, std::string> map;
    for (const char* row : kGposRows) {
      std::string text = pl_iso(row);
      size_t blank = text.find(' ');
      std::string cls = text.substr(0, blank);
      size_t at = blank;
      while (at != std::string::npos && at < text.size()) {
        size_t next = text.find(' ', at + 1);
        std::string word = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (!word.empty()) map.emplace(word, cls);  // emplace keeps the earlier row
        at = next;
      }
    }
    return map;
  }();
  auto it = classes.find(name);
  return it == classes.end() ? "content" : it->second.c_str();
}

const cst_val* ff_gpos(const cst_item* w) { return Constant(GposOf(Name(w))); }
const cst_val* ff_word_num_syls(const cst_item* w) { return CountInt(CountDaughters(As(w, "SylStructure"))); }

// --- syllable and phrase functions ---
const cst_val* ff_syl_num_phones(const cst_item* s) {
  return CountInt(CountDaughters(As(s, "SylStructure")));
}
const cst_val* ff_phrase_num_words(const cst_item* p) { return CountString(CountDaughters(As(p, "Phrase"))); }
const cst_val* ff_phrase_num_syls(const cst_item* p) {
  int n = 0;
  for (cst_item* w = item_daughter(As(p, "Phrase")); w && n < kMaxCount; w = item_next(w))
    n += CountDaughters(As(w, "SylStructure"));
  return CountString(n);
}
const cst_val* ff_num_phrases(const cst_item* p) {
  cst_utterance* utt = p ? item_utt(p) : nullptr;
  cst_relation* r = utt ? pl_relation(utt, "Phrase") : nullptr;
  int n = 0;
  for (cst_item* i = r ? relation_head(r) : nullptr; i && n < kMaxCount; i = item_next(i)) ++n;
  return CountString(n);
}
const cst_val* ff_ssyl_in(const cst_item* s) {
  return CountString(CountToward(s, PhraseFirstSyl(s), false, Stressed));
}
const cst_val* ff_ssyl_out(const cst_item* s) {
  return CountString(CountToward(s, PhraseLastSyl(s), true, Stressed));
}
const cst_val* ff_asyl_in(const cst_item* s) {
  return CountString(CountToward(s, PhraseFirstSyl(s), false, Accented));
}
const cst_val* ff_asyl_out(const cst_item* s) {
  return CountString(CountToward(s, PhraseLastSyl(s), true, Accented));
}
const cst_val* ff_syl_in(const cst_item* s) { return CountString(StepsToward(s, PhraseFirstSyl(s), false)); }
const cst_val* ff_syl_out(const cst_item* s) { return CountString(StepsToward(s, PhraseLastSyl(s), true)); }
const cst_val* ff_ssyl_from(const cst_item* s) { return CountString(DistanceTo(s, false, Stressed)); }
const cst_val* ff_ssyl_to(const cst_item* s) { return CountString(DistanceTo(s, true, Stressed)); }
const cst_val* ff_asyl_from(const cst_item* s) { return CountString(DistanceTo(s, false, Accented)); }
const cst_val* ff_asyl_to(const cst_item* s) { return CountString(DistanceTo(s, true, Accented)); }

const cst_val* ff_syl_break(const cst_item* s) {
  cst_item* ss = As(s, "SylStructure");
  if (!ss || !item_parent(ss)) return Constant("1");
  if (item_next(ss)) return Constant("0");
  return Constant(WordBreak(item_parent(ss)));
}

// Phones before the first vowel; all of them when there is none.
const cst_val* ff_syl_onsetsize(const cst_item* s) {
  int n = 0;
  for (cst_item* p = item_daughter(As(s, "SylStructure")); p; p = item_next(p)) {
    if (IsVowel(p)) break;
    ++n;
  }
  return CountString(n);
}

const cst_val* ff_syl_codasize(const cst_item* s) {
  int n = 0;
  for (cst_item* p = item_last_daughter(As(s, "SylStructure")); p; p = item_prev(p)) {
    if (IsVowel(p)) break;
    ++n;
  }
  return CountString(n);
}

const cst_val* PhoneFeature(const cst_item* seg, const char* feature) {
  const cst_phoneset* set = pl_item_phoneset(seg);
  const cst_val* v = pl_phone_feature(set, Name(seg), feature);
  return v ? v : Constant("0");
}
const cst_val* ff_ph_vc(const cst_item* g) { return PhoneFeature(g, "vc"); }
const cst_val* ff_ph_vcar(const cst_item* g) { return PhoneFeature(g, "vcar"); }
const cst_val* ff_ph_vlng(const cst_item* g) { return PhoneFeature(g, "vlng"); }
const cst_val* ff_ph_vheight(const cst_item* g) { return PhoneFeature(g, "vheight"); }
const cst_val* ff_ph_vfront(const cst_item* g) { return PhoneFeature(g, "vfront"); }
const cst_val* ff_ph_vrnd(const cst_item* g) { return PhoneFeature(g, "vrnd"); }
const cst_val* ff_ph_ctype(const cst_item* g) { return PhoneFeature(g, "ctype"); }
const cst_val* ff_ph_cplace(const cst_item* g) { return PhoneFeature(g, "cplace"); }
const cst_val* ff_ph_cvox(const cst_item* g) { return PhoneFeature(g, "cvox"); }

const cst_val* ff_accented(const cst_item* s) { return Truth(Accented(s)); }

// Walks the segment's syllable from one end toward its first vowel, looking
// for a phone of the given consonant types.
bool SylHasType(const cst_item* seg, bool coda, const char* types) {
  cst_item* syl = item_parent(As(seg, "SylStructure"));
  if (!syl) return false;
  for (cst_item* p = coda ? item_last_daughter(syl) : item_daughter(syl); p;
       p = coda ? item_prev(p) : item_next(p)) {
    if (IsVowel(p)) return false;
    const char* ctype = pl_phone_string(p, Name(p), "ctype");
    if (*ctype && strchr(types, ctype[0]) && ctype[1] == 0) return true;
  }
  return false;
}
const cst_val* ff_seg_coda_fric(const cst_item* g) { return Truth(SylHasType(g, true, "f")); }
const cst_val* ff_seg_onset_fric(const cst_item* g) { return Truth(SylHasType(g, false, "f")); }
const cst_val* ff_seg_coda_stop(const cst_item* g) { return Truth(SylHasType(g, true, "s")); }
const cst_val* ff_seg_onset_stop(const cst_item* g) { return Truth(SylHasType(g, false, "s")); }
const cst_val* ff_seg_coda_nasal(const cst_item* g) { return Truth(SylHasType(g, true, "n")); }
const cst_val* ff_seg_onset_nasal(const cst_item* g) { return Truth(SylHasType(g, false, "n")); }
const cst_val* ff_seg_coda_glide(const cst_item* g) { return Truth(SylHasType(g, true, "rl")); }
const cst_val* ff_seg_onset_glide(const cst_item* g) { return Truth(SylHasType(g, false, "rl")); }

const cst_val* ff_seg_onsetcoda(const cst_item* g) {
  for (cst_item* p = item_next(As(g, "SylStructure")); p; p = item_next(p))
    if (IsVowel(p)) return Constant("onset");
  return Constant("coda");
}

const cst_val* ff_pos_in_syl(const cst_item* g) { return CountString(CountPrev(As(g, "SylStructure"))); }
const cst_val* ff_pos_in_word(const cst_item* s) { return CountString(CountPrev(As(s, "SylStructure"))); }
const cst_val* ff_pos_in_phrase(const cst_item* i) { return CountString(CountPrev(As(i, "Phrase"))); }

const cst_val* ff_position_type(const cst_item* s) {
  cst_item* ss = As(s, "SylStructure");
  if (!ss || !item_parent(ss)) return Constant("single");
  bool first = !item_prev(ss), last = !item_next(ss);
  if (first && last) return Constant("single");
  if (first) return Constant("initial");
  if (last) return Constant("final");
  return Constant("mid");
}

const cst_val* ff_sub_phrases(const cst_item* s) {
  return CountString(CountPrev(path_to_item(s, "R:SylStructure.parent.R:Phrase.parent")));
}
const cst_val* ff_last_accent(const cst_item* s) { return CountString(BetweenAccent(s, false)); }
const cst_val* ff_next_accent(const cst_item* s) { return CountString(BetweenAccent(s, true)); }

const cst_val* ff_syl_final(const cst_item* s) {
  cst_item* ss = As(s, "SylStructure");
  return Truth(!ss || !item_parent(ss) || !item_next(ss));
}

const cst_val* ff_num_digits(const cst_item* i) { return CountInt(static_cast<int>(strlen(Name(i)))); }

// Float results need storage that outlives the call: a small ring per thread,
// enough for the few values a tree question holds at once.
const cst_val* FloatResult(float f) {
  struct Ring {
    std::array<cst_val*, 16> vals{};
    size_t next = 0;
    ~Ring() {
      for (cst_val* v : vals) delete_val(v);
    }
  };
  thread_local Ring ring;
  cst_val*& slot = ring.vals[ring.next++ % ring.vals.size()];
  if (slot) delete_val(slot);
  slot = float_val(f);
  return slot;
}

float EndOf(const cst_item* seg) { return pl_feat_float(seg ? item_feats(seg) : nullptr, "end", 0.0f); }

const cst_val* ff_segment_duration(const cst_item* g) {
  cst_item* s = As(g, "Segment");
  if (!s) return val_string_n(0);
  cst_item* p = item_prev(s);
  return FloatResult(p ? EndOf(s) - EndOf(p) : EndOf(s));
}

const cst_val* ff_syl_vowel(const cst_item* s) {
  for (cst_item* p = s ? item_daughter(s) : nullptr; p; p = item_next(p))
    if (IsVowel(p)) {
      const cst_val* name = item_feat(p, "name");
      if (name) return name;
    }
  return val_string_n(0);
}

struct FfEntry {
  const char* lirae;
  const char* torvin;
  cst_ffunction fn;
};

const FfEntry kFunctions[] = {
    {"word_break", "word_break", ff_word_break},
    {"word_punc", "word_punc", ff_word_punc},
    {"gpos", "gpos", ff_gpos},
    {"word_num_syls", "word_num_syls", ff_word_num_syls},
    {"syl_num_phones", "syl_num_phones", ff_syl_num_phones},
    {"phrase_num_words", "phrase_num_words", ff_phrase_num_words},
    {"phrase_num_syls", "phrase_num_syls", ff_phrase_num_syls},
    {"num_phrases", "num_phrases", ff_num_phrases},
    {"ssyl_in", "ssyl_in", ff_ssyl_in},
    {"ssyl_out", "ssyl_out", ff_ssyl_out},
    {"syl_in", "syl_in", ff_syl_in},
    {"syl_out", "syl_out", ff_syl_out},
    {"ssyl_from", "ssyls_from", ff_ssyl_from},
    {"ssyl_to", "ssyls_to", ff_ssyl_to},
    {"asyl_from", "asyls_from", ff_asyl_from},
    {"asyl_to", "asyls_to", ff_asyl_to},
    {"syl_break", "syl_break", ff_syl_break},
    {"syl_onsetsize", "syl_onsetsize", ff_syl_onsetsize},
    {"syl_codasize", "syl_codasize", ff_syl_codasize},
    {"ph_vc", "ph_vc", ff_ph_vc},
    {"ph_vcar", "ph_vlng", nullptr},  // resolved per variant below
    {"ph_vheight", "ph_vheight", ff_ph_vheight},
    {"ph_vfront", "ph_vfront", ff_ph_vfront},
    {"ph_vrnd", "ph_vrnd", ff_ph_vrnd},
    {"ph_ctype", "ph_ctype", ff_ph_ctype},
    {"ph_cplace", "ph_cplace", ff_ph_cplace},
    {"ph_cvox", "ph_cvox", ff_ph_cvox},
    {"accented", "accented", ff_accented},
    {"asyl_in", "asyl_in", ff_asyl_in},
    {"asyl_out", "asyl_out", ff_asyl_out},
    {"seg_coda_fric", "seg_coda_fric", ff_seg_coda_fric},
    {"seg_onset_fric", "seg_onset_fric", ff_seg_onset_fric},
    {"seg_coda_stop", "seg_coda_stop", ff_seg_coda_stop},
    {"seg_onset_stop", "seg_onset_stop", ff_seg_onset_stop},
    {"seg_coda_nasal", "seg_coda_nasal", ff_seg_coda_nasal},
    {"seg_onset_nasal", "seg_onset_nasal", ff_seg_onset_nasal},
    {"seg_coda_glide", "seg_coda_glide", ff_seg_coda_glide},
    {"seg_onset_glide", "seg_onset_glide", ff_seg_onset_glide},
    {"seg_onsetcoda", "seg_onsetcoda", ff_seg_onsetcoda},
    {"pos_in_syl", "pos_in_syl", ff_pos_in_syl},
    {"pos_in_word", "pos_in_word", ff_pos_in_word},
    {"pos_in_phrase", "pos_in_phrase", ff_pos_in_phrase},
    {"pos_in_utt", "pos_in_utt", ff_pos_in_phrase},
    {"position_type", "position_type", ff_position_type},
    {"sub_phrases", "sub_phrases", ff_sub_phrases},
    {"last_accent", "last_accent", ff_last_accent},
    {"next_accent", "next_accent", ff_next_accent},
    {"syl_final", "syl_final", ff_syl_final},
    {"num_digits", "num_digits", ff_num_digits},
    {"segment_duration", "segment_duration", ff_segment_duration},
    {"syl_vowel", "syl_vowel", ff_syl_vowel},
};

}  // namespace

const cst_phoneset* pl_item_phoneset(const cst_item* item) {
  cst_utterance* utt = item ? item_utt(item) : nullptr;
  const cst_val* v = utt ? feat_val(utt->features, "phoneset") : nullptr;
  if (v && !cst_val_consp(v) && CST_VAL_TYPE(v) == cst_val_type_phoneset)
    return static_cast<const cst_phoneset*>(CST_VAL_VOID(v));
  return pl_phoneset(PlVariant::kLirae);
}

const char* pl_phone_string(const cst_item* item, const char* phone, const char* feature) {
  const cst_val* v = pl_phone_feature(pl_item_phoneset(item), phone, feature);
  return v && CST_VAL_TYPE(v) == CST_VAL_TYPE_STRING ? CST_VAL_STRING(v) : "0";
}

void pl_ff_register(cst_features* ffunctions, PlVariant variant) {
  for (const FfEntry& e : kFunctions) {
    bool torvin = variant == PlVariant::kTorvin;
    cst_ffunction fn = e.fn ? e.fn : (torvin ? ff_ph_vlng : ff_ph_vcar);
    ff_register(ffunctions, torvin ? e.torvin : e.lirae, fn);
  }
}
