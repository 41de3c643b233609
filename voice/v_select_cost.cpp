// Target features of a segment: what the front end wants for it, read
// through its syllable, word and phrase with the utterance's feature functions.
#include <string.h>

#include <string>
#include <utility>

#include "voice/v_feature.h"
#include "voice/v_select.h"

namespace {

uint8_t vs_byte(int v) { return static_cast<uint8_t>(v); }

// The feature function of `name` among the utterance's, or null.
const cst_val* vs_function(const cst_features* functions, const char* name, vs_target_cache* cache) {
  if (cache->functions_of != functions) {
    cache->functions.clear();
    cache->functions_of = functions;
  }
  auto found = cache->functions.find(name);
  if (found == cache->functions.end())
    found = cache->functions.emplace(name, functions ? feat_val(functions, name) : nullptr).first;
  return found->second;
}

// The value at `path` as ffeature finds it, the feature functions looked up
// through `cache`; null where ffeature gives its default "0". A path with a
// move ffeature does not know is read by ffeature itself.
const cst_val* vs_value(const cst_item* item, const char* path, vs_target_cache* cache, bool* unknown) {
  vf_path parsed;
  *unknown = !vf_parse(path, &parsed);
  if (*unknown) return nullptr;
  const cst_item* at = vf_walk(item, parsed);
  if (!at) return nullptr;
  const cst_utterance* utt = item_utt(at);
  const cst_val* function = utt ? vs_function(utt->ffunctions, vf_name(parsed), cache) : nullptr;
  return function ? (*val_ffunc(function))(at) : item_feat(at, vf_name(parsed));
}

int vs_int(const cst_item* item, const char* path, vs_target_cache* cache) {
  bool unknown = false;
  const cst_val* v = cache ? vs_value(item, path, cache, &unknown) : nullptr;
  if (!cache || unknown) return ffeature_int(item, path);
  return v ? val_int(v) : 0;
}

float vs_float(const cst_item* item, const char* path, vs_target_cache* cache) {
  bool unknown = false;
  const cst_val* v = cache ? vs_value(item, path, cache, &unknown) : nullptr;
  if (!cache || unknown) return ffeature_float(item, path);
  return v ? val_float(v) : 0.0f;
}

int vs_int(const cst_item* item, const std::string& path, vs_target_cache* cache) {
  return vs_int(item, path.c_str(), cache);
}

}  // namespace

const char* vs_feature_string(const cst_item* item, const char* path, vs_target_cache* cache) {
  bool unknown = false;
  const cst_val* v = cache ? vs_value(item, path, cache, &unknown) : nullptr;
  if (!cache || unknown) return ffeature_string(item, path);
  return v ? val_string(v) : "0";
}

namespace {

std::string vs_str(const cst_item* item, const std::string& path, vs_target_cache* cache) {
  const char* s = vs_feature_string(item, path.c_str(), cache);
  return s ? s : "";
}

int vs_syllable_fields(const cst_item* s, vs_target& x, vs_target_cache* cache);

// Copies the syllable, word and phrase fields of `from` into `x`.
void vs_target_syllable_fields(const vs_target& from, vs_target& x) {
  vs_target segment = std::move(x);
  x = from;
  x.dur = segment.dur;
  x.pp = std::move(segment.pp), x.p = std::move(segment.p), x.name = std::move(segment.name);
  x.n = std::move(segment.n), x.nn = std::move(segment.nn);
  x.vc = std::move(segment.vc), x.cvox = std::move(segment.cvox), x.ctype = std::move(segment.ctype);
}

}  // namespace

vs_target vs_target_of(const cst_item* s, vs_target_cache* cache) {
  vs_target x;
  x.dur = vs_float(s, "end", cache) - vs_float(s, "p.end", cache);
  x.pp = vs_str(s, "p.p.name", cache);
  x.p = vs_str(s, "p.name", cache);
  x.name = vs_str(s, "name", cache);
  x.n = vs_str(s, "n.name", cache);
  x.nn = vs_str(s, "n.n.name", cache);
  x.vc = vs_str(s, "ph_vc", cache);
  x.cvox = vs_str(s, "ph_cvox", cache);
  x.ctype = vs_str(s, "ph_ctype", cache);
  if (x.name == "pau") {
    // A pause belongs to no syllable: only its neighbours' contexts count.
    x.prev_stress = vs_byte(vs_int(s, "p.R:SylStructure.parent.stress", cache));
    x.prev_syl_phones = vs_byte(vs_int(s, "p.R:SylStructure.parent.syl_num_phones", cache));
    x.next_stress = vs_byte(vs_int(s, "n.R:SylStructure.parent.stress", cache));
    x.next_syl_phones = vs_byte(vs_int(s, "n.R:SylStructure.parent.syl_num_phones", cache));
    const std::string pw = "p.R:SylStructure.parent.R:SylStructure.parent.R:Word";
    const std::string nw = "n.R:SylStructure.parent.R:SylStructure.parent.R:Word";
    x.prev_word_syls = vs_byte(vs_int(s, pw + ".word_num_syls", cache));
    x.next_word_syls = vs_byte(vs_int(s, nw + ".word_num_syls", cache));
    x.prev_phrase_syls = vs_byte(vs_int(s, pw + ".R:Phrase.parent.phrase_num_syls", cache));
    x.prev_phrase_words = vs_byte(vs_int(s, pw + ".R:Phrase.parent.phrase_num_words", cache));
    x.next_phrase_syls = vs_byte(vs_int(s, nw + ".R:Phrase.parent.phrase_num_syls", cache));
    x.next_phrase_words = vs_byte(vs_int(s, nw + ".R:Phrase.parent.phrase_num_words", cache));
    return x;
  }
  // The syllable's fields from the cache when another of its segments was
  // read before.
  const cst_item* syllable = cache ? path_to_item(s, "R:SylStructure.parent") : nullptr;
  const void* key = syllable ? syllable->contents : nullptr;
  const vs_target_cache::syllable* hit = nullptr;
  if (key) {
    auto found = cache->syllables.find(key);
    if (found != cache->syllables.end()) hit = &found->second;
  }
  int syl_num_phones;
  if (hit) {
    vs_target_syllable_fields(hit->fields, x);
    syl_num_phones = hit->syl_num_phones;
  } else {
    syl_num_phones = vs_syllable_fields(s, x, cache);
    if (key) cache->syllables.emplace(key, vs_target_cache::syllable{x, syl_num_phones});
  }
  int pos_in_syl = vs_int(s, "pos_in_syl", cache) + 1;
  x.pos_in_syl = vs_byte(pos_in_syl);
  x.pos_from_syl_end = vs_byte(syl_num_phones - pos_in_syl + 1);
  return x;
}

namespace {

// Features read from a segment through one path prefix ("R:SylStructure.parent."
// ...): from the item the prefix leads to, found once, or, when it leads
// nowhere, through the whole path from the segment, which answers as Flite
// answers a path that leads nowhere.
struct vs_through {
  const cst_item* segment;
  std::string prefix;
  vs_target_cache* cache;
  const cst_item* item;

  vs_through(const cst_item* s, std::string path, vs_target_cache* c)
      : segment(s), prefix(std::move(path)), cache(c) {
    item = path_to_item(s, prefix.substr(0, prefix.size() - 1).c_str());
  }
  int i(const char* feature) const {
    return item ? vs_int(item, feature, cache) : vs_int(segment, prefix + feature, cache);
  }
  std::string str(const char* feature) const {
    return item ? vs_str(item, feature, cache) : vs_str(segment, prefix + feature, cache);
  }
};

// The word features of a target, kept by word when there is a cache.
vs_target_cache::word vs_word_of(const vs_through& word, vs_target_cache* cache) {
  const void* key = cache && word.item ? word.item->contents : nullptr;
  if (key) {
    auto found = cache->words.find(key);
    if (found != cache->words.end()) return found->second;
  }
  vs_target_cache::word w{word.i("word_num_syls"), word.i("p.word_num_syls"), word.i("n.word_num_syls"),
                          word.i("pos_in_phrase")};
  if (key) cache->words.emplace(key, w);
  return w;
}

// The phrase features of a target, kept by phrase when there is a cache.
vs_target_cache::phrase vs_phrase_of(const vs_through& phrase, vs_target_cache* cache) {
  const void* key = cache && phrase.item ? phrase.item->contents : nullptr;
  if (key) {
    auto found = cache->phrases.find(key);
    if (found != cache->phrases.end()) return found->second;
  }
  vs_target_cache::phrase p{phrase.i("phrase_num_words"),
                            phrase.i("phrase_num_syls"),
                            phrase.i("p.phrase_num_syls"),
                            phrase.i("p.phrase_num_words"),
                            phrase.i("n.phrase_num_syls"),
                            phrase.i("n.phrase_num_words"),
                            phrase.i("pos_in_utt"),
                            phrase.i("num_phrases"),
                            phrase.str("daughtern.R:SylStructure.daughtern.endtone")};
  if (key) cache->phrases.emplace(key, p);
  return p;
}

// The fields of `x` that belong to the segment's syllable, word and phrase;
// returns the syllable's phone count.
int vs_syllable_fields(const cst_item* s, vs_target& x, vs_target_cache* cache) {
  const vs_through syl(s, "R:SylStructure.parent.", cache);
  const vs_through word_items(s, "R:SylStructure.parent.R:SylStructure.parent.R:Word.", cache);
  const vs_through phrase_items(s, word_items.prefix + "R:Phrase.parent.", cache);
  const vs_target_cache::word word = vs_word_of(word_items, cache);
  const vs_target_cache::phrase phrase = vs_phrase_of(phrase_items, cache);
  const int syl_num_phones = syl.i("syl_num_phones");
  x.prev_stress = vs_byte(syl.i("p.stress"));
  x.prev_syl_phones = vs_byte(syl.i("p.syl_num_phones"));
  x.stress = vs_byte(syl.i("stress"));
  x.syl_phones = vs_byte(syl_num_phones);
  int pos_in_word = syl.i("pos_in_word") + 1;
  x.pos_in_word = vs_byte(pos_in_word);
  x.pos_from_word_end = vs_byte(word.num_syls - pos_in_word + 1);
  x.syl_in = vs_byte(syl.i("syl_in") + 1);
  x.syl_out = vs_byte(syl.i("syl_out") + 1);
  x.ssyl_in = vs_byte(syl.i("ssyl_in"));
  x.ssyl_out = vs_byte(syl.i("ssyl_out"));
  x.ssyl_from = vs_byte(syl.i("ssyl_from"));
  x.ssyl_to = vs_byte(syl.i("ssyl_to"));
  x.syl_vowel = syl.str("syl_vowel");
  x.next_stress = vs_byte(syl.i("n.stress"));
  x.next_syl_phones = vs_byte(syl.i("n.syl_num_phones"));
  x.prev_word_syls = vs_byte(word.prev_num_syls);
  x.word_syls = vs_byte(word.num_syls);
  x.next_word_syls = vs_byte(word.next_num_syls);
  int pos_in_phrase = word.pos_in_phrase + 1;
  x.pos_in_phrase = vs_byte(pos_in_phrase);
  x.pos_from_phrase_end = vs_byte(phrase.num_words - pos_in_phrase + 1);
  x.prev_phrase_syls = vs_byte(phrase.prev_num_syls);
  x.prev_phrase_words = vs_byte(phrase.prev_num_words);
  x.phrase_syls = vs_byte(phrase.num_syls);
  x.phrase_words = vs_byte(phrase.num_words);
  x.next_phrase_syls = vs_byte(phrase.next_num_syls);
  x.next_phrase_words = vs_byte(phrase.next_num_words);
  int pos_in_utt = phrase.pos_in_utt + 1;
  x.pos_in_utt = vs_byte(pos_in_utt);
  x.pos_from_utt_end = vs_byte(phrase.num_phrases - pos_in_utt + 1);
  x.end_tone = phrase.end_tone;
  return syl_num_phones;
}

}  // namespace
