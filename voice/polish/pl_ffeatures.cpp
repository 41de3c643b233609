/*
 * Computes the features of words, syllables, phrases and segments that Flite's decision trees ask
 * for by name. The two registration functions at the end bind the entries of one table to their
 * names for a voice; from then on Flite calls a function with an item, which is viewed in the
 * relation that is needed, walked from there, and answered with a borrowed value, often a shared
 * constant. Stress counts can be worked out beforehand for a whole utterance by
 * pl_mark_stress_context; the functions that read them fall back to a walk when a syllable carries
 * no mark.
 */
#include "voice/polish/pl_ffeatures.h"

#include <stdint.h>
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
#include "voice/v_steps.h"

namespace {

// Counts are shared constants of the dependency, which go up to 19: every
// count is capped there, so a walk that counts may stop once it gets there
// (long words and phrases would otherwise make each count cost their length).
constexpr int kMaxCount = 19;
// Counts leave here either as text or as integers, and each feature has to keep its kind, since
// the two are values of different types. Both clamp to 0..19, so 25 becomes 19.
const cst_val* pl_count_string(int n) { return val_string_n(std::min(std::max(n, 0), kMaxCount)); }
const cst_val* pl_count_int(int n) { return val_int_n(std::min(std::max(n, 0), kMaxCount)); }
const cst_val* pl_truth(bool b) { return val_string_n(b ? 1 : 0); }

// Every string a function returns, made once and shared by all threads;
// freed when the library is unloaded. Each holds one reference of its own:
// Flite's tree evaluation takes a reference to every value it asks for and
// gives it back when it is done, which would free a value made with none.
struct pl_constants {
  // The keys have gone through pl_iso, so a text to be looked up must be in that encoding too. The
  // classes from pl_gpos_of are, because they are cut from converted rows.
  std::unordered_map<std::string, const cst_val*> values;
  pl_constants() {
    for (const char* t :
         {"",        "1",  "3",  "4",       "0",  "onset", "coda", "single", "initial", "final", "mid",
          "content", "in", "to", "każdemu", "md", "cc",    "wp",   "pps",    "aux",     "punc"})
      values.emplace(pl_iso(t), pl_shared_string(pl_iso(t).c_str()));
  }
  ~pl_constants() {
    for (auto& [text, v] : values) delete_val(const_cast<cst_val*>(v));
  }
};

// A text that is not in the list above gives "0" and no error, so a new result string has to be
// added to that list first.
const cst_val* pl_constant(const char* text) {
  static const pl_constants constants;
  auto it = constants.values.find(text);
  return it != constants.values.end() ? it->second : val_string_n(0);
}

// An item is one view of its contents in one relation; neighbours, parent and daughters differ
// from view to view. Gives null when the item is not in the relation, which callers read as "no
// structure".
cst_item* pl_as(const cst_item* i, const char* relation) { return i ? item_as(i, relation) : nullptr; }

const char* pl_name(const cst_item* i) { return pl_item_string(i, "name", ""); }

// A phone that the phone set does not know reads as "0" here and so counts as a consonant.
bool pl_is_vowel(const cst_item* seg) { return strcmp(pl_phone_string(seg, pl_name(seg), "vc"), "+") == 0; }

bool pl_stressed(const cst_item* syl) { return strcmp(pl_item_string(syl, "stress", "0"), "1") == 0; }

// An end tone alone is enough to make a syllable accented. An absent feature and the value "NONE"
// mean the same.
bool pl_accented(const cst_item* syl) {
  const char* accent = pl_item_string(syl, "accent", nullptr);
  const char* tone = pl_item_string(syl, "endtone", nullptr);
  return (accent && strcmp(accent, "NONE") != 0) || (tone && strcmp(tone, "NONE") != 0);
}

int pl_count_daughters(const cst_item* i) {
  int n = 0;
  for (cst_item* d = i ? item_daughter(i) : nullptr; d && n < kMaxCount; d = item_next(d)) ++n;
  return n;
}

// This is also the item's position among its siblings, counted from 0 and held at 19.
int pl_count_prev(const cst_item* i) {
  int n = 0;
  for (cst_item* p = i ? item_prev(i) : nullptr; p && n < kMaxCount; p = item_prev(p)) ++n;
  return n;
}

// The path climbs from the syllable to its word, crosses to the word's place in the Phrase
// relation, climbs to the phrase, and comes down through the first word to its first syllable.
// pl_mark_stress_context uses the lower half of the same path, so the two must be changed
// together.
cst_item* pl_phrase_first_syl(const cst_item* syl) {
  return path_to_item(syl, "R:SylStructure.parent.R:Phrase.parent.daughter.R:SylStructure.daughter");
}
// In these paths "daughtern" is the last daughter, where "daughter" is the first.
cst_item* pl_phrase_last_syl(const cst_item* syl) {
  return path_to_item(syl, "R:SylStructure.parent.R:Phrase.parent.daughtern.R:SylStructure.daughtern");
}

// Counts syllables of the Syllable relation that satisfy `test` from the one
// next to `syl` in the given direction up to and including `bound`.
int pl_count_toward(const cst_item* syl, cst_item* bound, bool forward, bool (*test)(const cst_item*)) {
  cst_item* s = pl_as(syl, "Syllable");
  // The bound comes from a SylStructure path, so it is brought into the Syllable relation before
  // it can be compared with the items of the walk. Without a bound the walk runs to the end of the
  // relation.
  cst_item* b = pl_as(bound, "Syllable");
  // A syllable that is its own bound has nothing to count; without this test the walk would start
  // beyond the bound and run on through other phrases.
  if (!s || (b && item_equal(s, b))) return 0;
  int n = 0;
  for (cst_item* p = forward ? item_next(s) : item_prev(s); p; p = forward ? item_next(p) : item_prev(p)) {
    v_step();
    if (test(p) && ++n == kMaxCount) break;
    // The bound is checked after it has been tested and counted, which is what includes it. From
    // syllable 5 back to bound 2, syllables 4, 3 and 2 are tested.
    if (b && item_equal(p, b)) break;
  }
  return n;
}

// Steps from `syl` to `bound` in the Syllable relation, or to the relation's
// end when the bound is never met.
int pl_steps_toward(const cst_item* syl, cst_item* bound, bool forward) {
  cst_item* s = pl_as(syl, "Syllable");
  cst_item* b = pl_as(bound, "Syllable");
  if (!s) return 0;
  int n = 0;
  // From syllable 3 back to bound 1 this gives 2: the loop stops on reaching the bound, before
  // another step is added.
  for (cst_item* p = s; p && n < kMaxCount && !(b && item_equal(p, b));
       p = forward ? item_next(p) : item_prev(p)) {
    v_step();
    // At the end of the relation there is no further step to count. With no bound, syllable 3
    // counted backwards gives 3, not 4.
    if (!(forward ? item_next(p) : item_prev(p))) break;
    ++n;
  }
  return n;
}

// Distance to the nearest syllable satisfying `test` (1 = the neighbour),
// 0 when there is none.
int pl_distance_to(const cst_item* syl, bool forward, bool (*test)(const cst_item*)) {
  cst_item* s = pl_as(syl, "Syllable");
  int n = 0;
  // This walk cannot stop at the cap as the counting ones do: a match 25 syllables away has to end
  // up as 19, once pl_count_string has clamped it, while no match at all has to give 0.
  for (cst_item* p = s ? (forward ? item_next(s) : item_prev(s)) : nullptr; p;
       p = forward ? item_next(p) : item_prev(p)) {
    v_step();
    ++n;
    if (test(p)) return n;
  }
  return 0;
}

// Syllables between this one and the nearest accented one, not counting
// either; all of them when none is accented.
int pl_between_accent(const cst_item* syl, bool forward) {
  cst_item* s = pl_as(syl, "Syllable");
  int n = 0;
  for (cst_item* p = s ? (forward ? item_next(s) : item_prev(s)) : nullptr; p && n < kMaxCount;
       p = forward ? item_next(p) : item_prev(p)) {
    v_step();
    // Both returns give the same kind of count, so 3 can mean an accent on the fourth syllable
    // along or just three syllables left without one.
    if (pl_accented(p)) return n;
    ++n;
  }
  return n;
}

const char* pl_word_break(const cst_item* word) {
  cst_item* w = pl_as(word, "Phrase");
  // Only the last word of a phrase can have a break above "1"; a word outside the Phrase relation
  // is treated like one inside a phrase.
  if (!w || item_next(w)) return "1";
  // The phrase's name sets the strength: "BB" gives "4", "B" gives "3", and other names give the
  // same "1" as no break.
  const char* phrase = pl_name(item_parent(w));
  if (strcmp(phrase, "BB") == 0) return "4";
  if (strcmp(phrase, "B") == 0) return "3";
  return "1";
}

// --- word functions ---
const cst_val* pl_ff_word_break(const cst_item* w) { return pl_constant(pl_word_break(w)); }

const cst_val* pl_ff_word_punc(const cst_item* w) {
  cst_item* t = pl_as(w, "Token");
  // A token can be spoken as several words. Only the last of them reports the token's punctuation,
  // so that it is not seen once per word.
  if (!t || item_next(t)) return pl_constant("");
  const cst_val* punc = item_feat(item_parent(t), "punc");
  // The value belongs to the token's features and is handed out as it is, without a copy.
  return punc && !cst_val_consp(punc) && CST_VAL_TYPE(punc) == CST_VAL_TYPE_STRING ? punc : pl_constant("");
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

// The table is built on the first call and kept, so the returned pointer stays valid after the
// call. The name is compared byte for byte in the encoding of pl_iso, with no change of case.
const char* pl_gpos_of(const char* name) {
  static const std::unordered_map<std::string, std::string> classes = [] {
    std::unordered_map<std::string, std::string> map;
    for (const char* row : kGposRows) {
      std::string text = pl_iso(row);
      size_t blank = text.find(' ');
      // The row "cc i ale" gives the class "cc", and the loop below then enters "i" and "ale"
      // under it.
      std::string cls = text.substr(0, blank);
      size_t at = blank;
      while (at != std::string::npos && at < text.size()) {
        size_t next = text.find(' ', at + 1);
        std::string word = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        // "jest" stands in the rows "in" and "aux" and so gets "in"; reordering the rows would
        // change such words.
        if (!word.empty()) map.emplace(word, cls);  // emplace keeps the earlier row
        at = next;
      }
    }
    return map;
  }();
  auto it = classes.find(name);
  // Words in no row are content words. That includes a name used only as a class, such as "pps".
  return it == classes.end() ? "content" : it->second.c_str();
}

const cst_val* pl_ff_gpos(const cst_item* w) { return pl_constant(pl_gpos_of(pl_name(w))); }
const cst_val* pl_ff_word_num_syls(const cst_item* w) {
  return pl_count_int(pl_count_daughters(pl_as(w, "SylStructure")));
}

// --- syllable and phrase functions ---
const cst_val* pl_ff_syl_num_phones(const cst_item* s) {
  return pl_count_int(pl_count_daughters(pl_as(s, "SylStructure")));
}
const cst_val* pl_ff_phrase_num_words(const cst_item* p) {
  return pl_count_string(pl_count_daughters(pl_as(p, "Phrase")));
}
const cst_val* pl_ff_phrase_num_syls(const cst_item* p) {
  int n = 0;
  // The cap is tested between words, so the sum can pass it: 18 and a word of 5 make 23, which
  // pl_count_string brings back to 19.
  for (cst_item* w = item_daughter(pl_as(p, "Phrase")); w && n < kMaxCount; w = item_next(w))
    n += pl_count_daughters(pl_as(w, "SylStructure"));
  return pl_count_string(n);
}
const cst_val* pl_ff_num_phrases(const cst_item* p) {
  // The item only serves to find its utterance, so the answer is the same for all items of one
  // utterance.
  cst_utterance* utt = p ? item_utt(p) : nullptr;
  cst_relation* r = utt ? pl_relation(utt, "Phrase") : nullptr;
  int n = 0;
  for (cst_item* i = r ? relation_head(r) : nullptr; i && n < kMaxCount; i = item_next(i)) ++n;
  return pl_count_string(n);
}
// The stress context pl_mark_stress_context left on a syllable, or -1.
int pl_marked(const cst_item* s, const char* name) {
  const cst_val* v = s ? item_feat(s, name) : nullptr;
  // 0 is a valid mark, so a missing one is reported as -1.
  return v && !cst_val_consp(v) && CST_VAL_TYPE(v) == CST_VAL_TYPE_INT ? val_int(v) : -1;
}
// The marks are written by pl_mark_stress_context and read by the four stress functions below
// under the same names.
const char* const kMarkedSsylIn = "marked_ssyl_in";
const char* const kMarkedSsylOut = "marked_ssyl_out";
const char* const kMarkedSsylFrom = "marked_ssyl_from";
const char* const kMarkedSsylTo = "marked_ssyl_to";

const cst_val* pl_ff_ssyl_in(const cst_item* s) {
  // A mark wins over a walk without being checked against the syllable's present stress. Stress or
  // phrasing changed after marking is not seen until the marks are made again.
  const int marked = pl_marked(s, kMarkedSsylIn);
  if (marked >= 0) return pl_count_string(marked);
  return pl_count_string(pl_count_toward(s, pl_phrase_first_syl(s), false, pl_stressed));
}
const cst_val* pl_ff_ssyl_out(const cst_item* s) {
  const int marked = pl_marked(s, kMarkedSsylOut);
  if (marked >= 0) return pl_count_string(marked);
  return pl_count_string(pl_count_toward(s, pl_phrase_last_syl(s), true, pl_stressed));
}
const cst_val* pl_ff_asyl_in(const cst_item* s) {
  return pl_count_string(pl_count_toward(s, pl_phrase_first_syl(s), false, pl_accented));
}
const cst_val* pl_ff_asyl_out(const cst_item* s) {
  return pl_count_string(pl_count_toward(s, pl_phrase_last_syl(s), true, pl_accented));
}
const cst_val* pl_ff_syl_in(const cst_item* s) {
  return pl_count_string(pl_steps_toward(s, pl_phrase_first_syl(s), false));
}
const cst_val* pl_ff_syl_out(const cst_item* s) {
  return pl_count_string(pl_steps_toward(s, pl_phrase_last_syl(s), true));
}
const cst_val* pl_ff_ssyl_from(const cst_item* s) {
  const int marked = pl_marked(s, kMarkedSsylFrom);
  // The mark spares a walk that may otherwise run to the start of the utterance for each syllable
  // asked about.
  if (marked >= 0) return pl_count_string(marked);
  return pl_count_string(pl_distance_to(s, false, pl_stressed));
}
const cst_val* pl_ff_ssyl_to(const cst_item* s) {
  const int marked = pl_marked(s, kMarkedSsylTo);
  if (marked >= 0) return pl_count_string(marked);
  return pl_count_string(pl_distance_to(s, true, pl_stressed));
}
const cst_val* pl_ff_asyl_from(const cst_item* s) {
  return pl_count_string(pl_distance_to(s, false, pl_accented));
}
const cst_val* pl_ff_asyl_to(const cst_item* s) {
  return pl_count_string(pl_distance_to(s, true, pl_accented));
}

// Inside a word the break is "0"; the last syllable takes the break of its word. The last syllable
// of the last word in a "BB" phrase therefore gives "4".
const cst_val* pl_ff_syl_break(const cst_item* s) {
  cst_item* ss = pl_as(s, "SylStructure");
  if (!ss || !item_parent(ss)) return pl_constant("1");
  if (item_next(ss)) return pl_constant("0");
  return pl_constant(pl_word_break(item_parent(ss)));
}

// Phones before the first vowel; all of them when there is none.
const cst_val* pl_ff_syl_onsetsize(const cst_item* s) {
  int n = 0;
  for (cst_item* p = item_daughter(pl_as(s, "SylStructure")); p; p = item_next(p)) {
    v_step();
    if (pl_is_vowel(p)) break;
    ++n;
  }
  return pl_count_string(n);
}

// Counts from the end back to the last vowel. In a syllable without a vowel all phones count here,
// and all count as onset as well.
const cst_val* pl_ff_syl_codasize(const cst_item* s) {
  int n = 0;
  for (cst_item* p = item_last_daughter(pl_as(s, "SylStructure")); p; p = item_prev(p)) {
    v_step();
    if (pl_is_vowel(p)) break;
    ++n;
  }
  return pl_count_string(n);
}

// Gives the phone set's own value where there is one, and "0" for an unknown phone or feature.
const cst_val* pl_phone_value(const cst_item* seg, const char* feature) {
  const cst_phoneset* set = pl_item_phoneset(seg);
  const cst_val* v = pl_phone_feature(set, pl_name(seg), feature);
  return v ? v : pl_constant("0");
}
const cst_val* pl_ff_ph_vc(const cst_item* g) { return pl_phone_value(g, "vc"); }
const cst_val* pl_ff_ph_vcar(const cst_item* g) { return pl_phone_value(g, "vcar"); }
const cst_val* pl_ff_ph_vlng(const cst_item* g) { return pl_phone_value(g, "vlng"); }
const cst_val* pl_ff_ph_vheight(const cst_item* g) { return pl_phone_value(g, "vheight"); }
const cst_val* pl_ff_ph_vfront(const cst_item* g) { return pl_phone_value(g, "vfront"); }
const cst_val* pl_ff_ph_vrnd(const cst_item* g) { return pl_phone_value(g, "vrnd"); }
const cst_val* pl_ff_ph_ctype(const cst_item* g) { return pl_phone_value(g, "ctype"); }
const cst_val* pl_ff_ph_cplace(const cst_item* g) { return pl_phone_value(g, "cplace"); }
const cst_val* pl_ff_ph_cvox(const cst_item* g) { return pl_phone_value(g, "cvox"); }

const cst_val* pl_ff_accented(const cst_item* s) { return pl_truth(pl_accented(s)); }

// Walks the segment's syllable from one end toward its first vowel, looking
// for a phone of the given consonant types.
bool pl_syl_has_type(const cst_item* seg, bool coda, const char* types) {
  // Starts from the segment but asks about its whole syllable, so all phones of one syllable get
  // the same answer.
  cst_item* syl = item_parent(pl_as(seg, "SylStructure"));
  if (!syl) return false;
  for (cst_item* p = coda ? item_last_daughter(syl) : item_daughter(syl); p;
       p = coda ? item_prev(p) : item_next(p)) {
    v_step();
    // The vowel ends the search, which keeps a coda question from finding an onset consonant and
    // the other way round.
    if (pl_is_vowel(p)) return false;
    const char* ctype = pl_phone_string(p, pl_name(p), "ctype");
    // Each character of `types` is one type, so "rl" accepts "r" or "l". The test for an empty
    // ctype is needed because strchr finds the terminating zero of `types` when it is asked for
    // one.
    if (*ctype && strchr(types, ctype[0]) && ctype[1] == 0) return true;
  }
  return false;
}
const cst_val* pl_ff_seg_coda_fric(const cst_item* g) { return pl_truth(pl_syl_has_type(g, true, "f")); }
const cst_val* pl_ff_seg_onset_fric(const cst_item* g) { return pl_truth(pl_syl_has_type(g, false, "f")); }
const cst_val* pl_ff_seg_coda_stop(const cst_item* g) { return pl_truth(pl_syl_has_type(g, true, "s")); }
const cst_val* pl_ff_seg_onset_stop(const cst_item* g) { return pl_truth(pl_syl_has_type(g, false, "s")); }
const cst_val* pl_ff_seg_coda_nasal(const cst_item* g) { return pl_truth(pl_syl_has_type(g, true, "n")); }
const cst_val* pl_ff_seg_onset_nasal(const cst_item* g) { return pl_truth(pl_syl_has_type(g, false, "n")); }
const cst_val* pl_ff_seg_coda_glide(const cst_item* g) { return pl_truth(pl_syl_has_type(g, true, "rl")); }
const cst_val* pl_ff_seg_onset_glide(const cst_item* g) { return pl_truth(pl_syl_has_type(g, false, "rl")); }

const cst_val* pl_ff_seg_onsetcoda(const cst_item* g) {
  // The search starts after the segment itself, so a syllable's only vowel is reported as "coda",
  // like the consonants behind it.
  for (cst_item* p = item_next(pl_as(g, "SylStructure")); p; p = item_next(p)) {
    v_step();
    if (pl_is_vowel(p)) return pl_constant("onset");
  }
  return pl_constant("coda");
}

const cst_val* pl_ff_pos_in_syl(const cst_item* g) {
  return pl_count_string(pl_count_prev(pl_as(g, "SylStructure")));
}
const cst_val* pl_ff_pos_in_word(const cst_item* s) {
  return pl_count_string(pl_count_prev(pl_as(s, "SylStructure")));
}
// Serves as both pos_in_phrase and pos_in_utt. A word's siblings in the Phrase relation are the
// words of its phrase, while a phrase's siblings are the phrases of the utterance.
const cst_val* pl_ff_pos_in_phrase(const cst_item* i) {
  return pl_count_string(pl_count_prev(pl_as(i, "Phrase")));
}

// In a word of three syllables the answers are "initial", "mid" and "final". A syllable without a
// word is treated as a word of one.
const cst_val* pl_ff_position_type(const cst_item* s) {
  cst_item* ss = pl_as(s, "SylStructure");
  if (!ss || !item_parent(ss)) return pl_constant("single");
  bool first = !item_prev(ss), last = !item_next(ss);
  if (first && last) return pl_constant("single");
  if (first) return pl_constant("initial");
  if (last) return pl_constant("final");
  return pl_constant("mid");
}

// Counts the phrases that come before the one holding the syllable, so it is 0 throughout the
// first phrase.
const cst_val* pl_ff_sub_phrases(const cst_item* s) {
  return pl_count_string(pl_count_prev(path_to_item(s, "R:SylStructure.parent.R:Phrase.parent")));
}
const cst_val* pl_ff_last_accent(const cst_item* s) { return pl_count_string(pl_between_accent(s, false)); }
const cst_val* pl_ff_next_accent(const cst_item* s) { return pl_count_string(pl_between_accent(s, true)); }

const cst_val* pl_ff_syl_final(const cst_item* s) {
  cst_item* ss = pl_as(s, "SylStructure");
  // A syllable that belongs to no word counts as final.
  return pl_truth(!ss || !item_parent(ss) || !item_next(ss));
}

const cst_val* pl_ff_num_digits(const cst_item* i) {
  // This is the length of the name in bytes; the characters are not checked to be digits.
  return pl_count_int(static_cast<int>(strlen(pl_name(i))));
}

// Float results need storage that outlives the call: a small ring per thread,
// enough for the few values a tree question holds at once.
const cst_val* pl_float_result(float f) {
  struct pl_float_ring {
    std::array<cst_val*, 16> vals{};
    size_t next = 0;
    ~pl_float_ring() {
      for (cst_val* v : vals) delete_val(v);
    }
  };
  thread_local pl_float_ring ring;
  cst_val*& slot = ring.vals[ring.next++ % ring.vals.size()];
  if (slot) delete_val(slot);
  slot = float_val(f);
  return slot;
}

float pl_end_of(const cst_item* seg) { return pl_feat_float(seg ? item_feats(seg) : nullptr, "end", 0.0f); }

const cst_val* pl_ff_segment_duration(const cst_item* g) {
  cst_item* s = pl_as(g, "Segment");
  if (!s) return val_string_n(0);
  cst_item* p = item_prev(s);
  // Segments store only their end times, so the length is the gap to the previous end: ends of
  // 0.12 and 0.20 give 0.08. The first segment is taken to start at 0.
  return pl_float_result(p ? pl_end_of(s) - pl_end_of(p) : pl_end_of(s));
}

const cst_val* pl_ff_syl_vowel(const cst_item* s) {
  // The daughters are taken in the relation the item was reached through; unlike its neighbours,
  // this function does not switch to SylStructure.
  for (cst_item* p = s ? item_daughter(s) : nullptr; p; p = item_next(p)) {
    v_step();
    if (pl_is_vowel(p)) {
      const cst_val* name = item_feat(p, "name");
      if (name) return name;
    }
  }
  return val_string_n(0);
}

// One feature with its name in each of the two variants. A null function means that the variants
// differ in what they compute, so both registration functions have to fill it in.
struct pl_ff_entry {
  const char* lirae;
  const char* torvin;
  cst_ffunction fn;
};

const pl_ff_entry kFunctions[] = {
    {"word_break", "word_break", pl_ff_word_break},
    {"word_punc", "word_punc", pl_ff_word_punc},
    {"gpos", "gpos", pl_ff_gpos},
    {"word_num_syls", "word_num_syls", pl_ff_word_num_syls},
    {"syl_num_phones", "syl_num_phones", pl_ff_syl_num_phones},
    {"phrase_num_words", "phrase_num_words", pl_ff_phrase_num_words},
    {"phrase_num_syls", "phrase_num_syls", pl_ff_phrase_num_syls},
    {"num_phrases", "num_phrases", pl_ff_num_phrases},
    {"ssyl_in", "ssyl_in", pl_ff_ssyl_in},
    {"ssyl_out", "ssyl_out", pl_ff_ssyl_out},
    {"syl_in", "syl_in", pl_ff_syl_in},
    {"syl_out", "syl_out", pl_ff_syl_out},
    {"ssyl_from", "ssyls_from", pl_ff_ssyl_from},
    {"ssyl_to", "ssyls_to", pl_ff_ssyl_to},
    {"asyl_from", "asyls_from", pl_ff_asyl_from},
    {"asyl_to", "asyls_to", pl_ff_asyl_to},
    {"syl_break", "syl_break", pl_ff_syl_break},
    {"syl_onsetsize", "syl_onsetsize", pl_ff_syl_onsetsize},
    {"syl_codasize", "syl_codasize", pl_ff_syl_codasize},
    {"ph_vc", "ph_vc", pl_ff_ph_vc},
    {"ph_vcar", "ph_vlng", nullptr},  // resolved per variant below
    {"ph_vheight", "ph_vheight", pl_ff_ph_vheight},
    {"ph_vfront", "ph_vfront", pl_ff_ph_vfront},
    {"ph_vrnd", "ph_vrnd", pl_ff_ph_vrnd},
    {"ph_ctype", "ph_ctype", pl_ff_ph_ctype},
    {"ph_cplace", "ph_cplace", pl_ff_ph_cplace},
    {"ph_cvox", "ph_cvox", pl_ff_ph_cvox},
    {"accented", "accented", pl_ff_accented},
    {"asyl_in", "asyl_in", pl_ff_asyl_in},
    {"asyl_out", "asyl_out", pl_ff_asyl_out},
    {"seg_coda_fric", "seg_coda_fric", pl_ff_seg_coda_fric},
    {"seg_onset_fric", "seg_onset_fric", pl_ff_seg_onset_fric},
    {"seg_coda_stop", "seg_coda_stop", pl_ff_seg_coda_stop},
    {"seg_onset_stop", "seg_onset_stop", pl_ff_seg_onset_stop},
    {"seg_coda_nasal", "seg_coda_nasal", pl_ff_seg_coda_nasal},
    {"seg_onset_nasal", "seg_onset_nasal", pl_ff_seg_onset_nasal},
    {"seg_coda_glide", "seg_coda_glide", pl_ff_seg_coda_glide},
    {"seg_onset_glide", "seg_onset_glide", pl_ff_seg_onset_glide},
    {"seg_onsetcoda", "seg_onsetcoda", pl_ff_seg_onsetcoda},
    {"pos_in_syl", "pos_in_syl", pl_ff_pos_in_syl},
    {"pos_in_word", "pos_in_word", pl_ff_pos_in_word},
    {"pos_in_phrase", "pos_in_phrase", pl_ff_pos_in_phrase},
    {"pos_in_utt", "pos_in_utt", pl_ff_pos_in_phrase},
    {"position_type", "position_type", pl_ff_position_type},
    {"sub_phrases", "sub_phrases", pl_ff_sub_phrases},
    {"last_accent", "last_accent", pl_ff_last_accent},
    {"next_accent", "next_accent", pl_ff_next_accent},
    {"syl_final", "syl_final", pl_ff_syl_final},
    {"num_digits", "num_digits", pl_ff_num_digits},
    {"segment_duration", "segment_duration", pl_ff_segment_duration},
    {"syl_vowel", "syl_vowel", pl_ff_syl_vowel},
};

}  // namespace

const cst_phoneset* pl_item_phoneset(const cst_item* item) {
  cst_utterance* utt = item ? item_utt(item) : nullptr;
  const cst_val* v = utt ? feat_val(utt->features, "phoneset") : nullptr;
  // The type is checked before the cast below, since the feature could hold another kind of value.
  // Without a usable set the Lirae one is used, so the caller does not depend on the utterance
  // having the feature.
  if (v && !cst_val_consp(v) && CST_VAL_TYPE(v) == cst_val_type_phoneset)
    return static_cast<const cst_phoneset*>(CST_VAL_VOID(v));
  return pl_phoneset(PL_LIRAE);
}

// Gives "0" and not null when there is nothing to read, so callers can pass the result straight to
// strcmp.
const char* pl_phone_string(const cst_item* item, const char* phone, const char* feature) {
  const cst_val* v = pl_phone_feature(pl_item_phoneset(item), phone, feature);
  return v && CST_VAL_TYPE(v) == CST_VAL_TYPE_STRING ? CST_VAL_STRING(v) : "0";
}

// The caller owns the one reference taken here and gives it back with delete_val, as pl_constants
// does.
const cst_val* pl_shared_string(const char* text) { return val_inc_refcount(string_val(text)); }

// Leaves on each syllable the four values that the stress walks would find, using running sums so
// that the cost grows with the utterance and not with its square. Stress, phrases and syllable
// structure must be in place before the call. The results have to agree with pl_count_toward and
// pl_distance_to, so a change to those walks belongs here too.
void pl_mark_stress_context(cst_utterance* utt) {
  cst_relation* relation = pl_relation(utt, "Syllable");
  std::vector<cst_item*> syls;
  std::unordered_map<const void*, size_t> index;  // by the items' shared contents
  for (cst_item* s = relation ? relation_head(relation) : nullptr; s; s = item_next(s)) {
    // The same syllable is a different item in Syllable and in SylStructure, but the contents are
    // shared, so their address identifies it in both.
    index.emplace(s->contents, syls.size());
    syls.push_back(s);
  }
  const size_t n = syls.size();
  // As the largest index value it also fails the test `first[i] < i` below, so a missing first
  // bound falls through to the count from the start.
  constexpr size_t kNone = SIZE_MAX;
  // stressed_before[i]: stressed syllables among the first i.
  std::vector<int> stressed_before(n + 1, 0);
  // Stresses 0 1 0 1 1 give the sums 0 0 1 1 2 3. The stressed syllables from a up to but not
  // including b are then the sum at b less the sum at a.
  for (size_t i = 0; i < n; ++i) stressed_before[i + 1] = stressed_before[i] + (pl_stressed(syls[i]) ? 1 : 0);
  // The bounds of the walks: the first and last syllable of the syllable's
  // phrase, as the paths of the walks find them (none for a syllable whose
  // word is in no phrase, or a bound outside the Syllable relation).
  std::vector<size_t> first(n, kNone), last(n, kNone);
  cst_relation* phrases = pl_relation(utt, "Phrase");
  for (cst_item* ph = phrases ? relation_head(phrases) : nullptr; ph; ph = item_next(ph)) {
    auto bound = [&](const char* path) {
      cst_item* b = path_to_item(ph, path);
      // A phrase whose first or last word has no syllables has no bound on that side, just as in
      // the walks.
      auto it = b ? index.find(b->contents) : index.end();
      return it == index.end() ? kNone : it->second;
    };
    const size_t f = bound("daughter.R:SylStructure.daughter");
    const size_t l = bound("daughtern.R:SylStructure.daughtern");
    for (cst_item* w = item_daughter(ph); w; w = item_next(w))
      for (cst_item* s = item_daughter(item_as(w, "SylStructure")); s; s = item_next(s)) {
        auto it = index.find(s->contents);
        // A syllable found only in the word structure has no place in the sums and gets no marks.
        if (it == index.end()) continue;
        first[it->second] = f;
        last[it->second] = l;
      }
  }
  auto capped = [](int count) { return std::min(count, kMaxCount); };
  size_t stressed_earlier = kNone;
  // With the stresses above and a phrase from syllable 1 to 4, syllable 3 gets 1 - 0 = 1 counting
  // in, for syllable 1, and 3 - 2 = 1 counting out, for syllable 4. Its own stress is in neither.
  for (size_t i = 0; i < n; ++i) {
    // Counted back to the phrase's first syllable, itself included; the
    // whole way to the start when the walk never meets it.
    int in = first[i] == i  ? 0
             : first[i] < i ? stressed_before[i] - stressed_before[first[i]]
                            : stressed_before[i];
    // The +1 on both sides leaves out syllable i and takes in the bound. A missing bound needs its
    // own test here because it compares greater than i; a missing bound, or one behind the
    // syllable, counts to the end of the utterance.
    int out = last[i] == i                      ? 0
              : last[i] != kNone && last[i] > i ? stressed_before[last[i] + 1] - stressed_before[i + 1]
                                                : stressed_before[n] - stressed_before[i + 1];
    item_set_int(syls[i], kMarkedSsylIn, capped(in));
    item_set_int(syls[i], kMarkedSsylOut, capped(out));
    // For stresses 0 1 0 1 1 the distances back are 0 0 1 2 1, where 0 means no stressed syllable
    // earlier.
    item_set_int(syls[i], kMarkedSsylFrom, stressed_earlier == kNone ? 0 : capped(int(i - stressed_earlier)));
    // Updated after the mark is set, so that a stressed syllable does not find itself at distance
    // 0.
    if (pl_stressed(syls[i])) stressed_earlier = i;
  }
  size_t stressed_later = kNone;
  // The index is unsigned, so it is tested before it is lowered: the loop covers n-1 down to 0 and
  // does nothing when n is 0. The distances forward for the same stresses are 1 2 1 1 0.
  for (size_t i = n; i-- > 0;) {
    item_set_int(syls[i], kMarkedSsylTo, stressed_later == kNone ? 0 : capped(int(stressed_later - i)));
    if (pl_stressed(syls[i])) stressed_later = i;
  }
}

// `gpos` replaces the word classes above, whose word lists are Polish; the other functions are
// shared with the Polish voices.
void pl_ff_register_english(cst_features* ffunctions, cst_ffunction gpos) {
  for (const pl_ff_entry& e : kFunctions) {
    const char* name = e.lirae;
    cst_ffunction fn = e.fn;
    // The English voice counts accented syllables under the Torvin names
    // and asks for vowel length, as Torvin does; its stressed-syllable
    // counts keep their names.
    if (!strcmp(e.lirae, "asyl_from") || !strcmp(e.lirae, "asyl_to")) name = e.torvin;
    // The only entry without a function is the vowel length one, so this also gives it the name
    // "ph_vlng".
    if (!fn) {
      name = e.torvin;
      fn = pl_ff_ph_vlng;
    }
    if (!strcmp(e.lirae, "gpos")) fn = gpos;
    ff_register(ffunctions, name, fn);
  }
}

void pl_ff_register(cst_features* ffunctions, pl_variant variant) {
  for (const pl_ff_entry& e : kFunctions) {
    bool torvin = variant == PL_TORVIN;
    // The entry without a function becomes vlng for Torvin and vcar for Lirae, matching the name
    // registered with it.
    cst_ffunction fn = e.fn ? e.fn : (torvin ? pl_ff_ph_vlng : pl_ff_ph_vcar);
    ff_register(ffunctions, torvin ? e.torvin : e.lirae, fn);
  }
}
