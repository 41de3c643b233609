#include "voice/english/en_stages.h"

#include <ctype.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "voice/english/en_flite.h"
#include "voice/polish/pl_feat.h"
#include "voice/polish/pl_ffeatures.h"
#include "voice/polish/pl_stages.h"
#include "voice/v_feature.h"

namespace {

// The most words a phrase holds: as in the Polish phrasing, a phrase that no
// mark ends is closed after this many words, so that the cost of every
// segment (finding a parent walks the elder siblings) stays bounded.
constexpr int kEnMaxPhraseWords = 64;

// The longest word read whole, in bytes: a longer one is read in pieces of
// this length, as in the Polish front end. Finding a segment's syllable and
// a syllable's word walks their elder siblings, so the cost of every segment
// would otherwise grow with its word.
constexpr size_t kEnMaxWordBytes = 64;

// The longest token handed to the dependency's token to words whole, in
// bytes: it calls itself once for every symbol of a run of symbols, so a
// longer token goes to it in pieces of this length and its depth stays
// bounded (a line of 65,000 dashes overran the speaking thread's stack).
constexpr size_t kEnMaxTokenBytes = 1024;

// The Sorelle voice's pauses, in seconds: the text's first pause, a full
// break ("BB", the voice feature "pause_base_len" with this default, longer
// by `full_break_inside` when more speech follows) and a comma break ("B").
struct en_pause_lengths {
  float text_start = 0.099f, full_break = 0.4f, full_break_inside = 0.1f, comma_break = 0.2f;
};
constexpr en_pause_lengths kEnPauses{};

// The Sorelle voice's phone lengths (mean, deviation in seconds); the first
// row is the fallback of a phone without a row.
const dur_stat kSorelleStats[] = {
    {"ah", 0.061785f, 0.032229f},  {"ax", 0.045273f, 0.024539f}, {"jh", 0.116039f, 0.040707f},
    {"d", 0.064630f, 0.034916f},   {"oy", 0.185721f, 0.065585f}, {"y", 0.089305f, 0.038879f},
    {"ey", 0.143831f, 0.079882f},  {"k", 0.100812f, 0.032814f},  {"iy", 0.112061f, 0.071270f},
    {"g", 0.084531f, 0.030924f},   {"sh", 0.145429f, 0.033495f}, {"aa", 0.099859f, 0.054637f},
    {"th", 0.119975f, 0.049261f},  {"t", 0.074711f, 0.039863f},  {"er", 0.117847f, 0.061222f},
    {"v", 0.071465f, 0.030376f},   {"s", 0.128953f, 0.043372f},  {"ih", 0.056559f, 0.028112f},
    {"b", 0.068325f, 0.018264f},   {"z", 0.111302f, 0.047015f},  {"eh", 0.079049f, 0.038528f},
    {"ow", 0.136391f, 0.079214f},  {"w", 0.095029f, 0.036570f},  {"uw", 0.085848f, 0.064419f},
    {"r", 0.073784f, 0.042550f},   {"ao", 0.105938f, 0.055232f}, {"dh", 0.054774f, 0.019877f},
    {"ch", 0.128080f, 0.042469f},  {"f", 0.111859f, 0.038212f},  {"n", 0.072189f, 0.043177f},
    {"aw", 0.144080f, 0.067230f},  {"zh", 0.131826f, 0.046947f}, {"m", 0.083728f, 0.038612f},
    {"pau", 0.452409f, 0.288967f}, {"ay", 0.146490f, 0.067970f}, {"l", 0.091122f, 0.054499f},
    {"ng", 0.111110f, 0.050905f},  {"p", 0.099346f, 0.032315f},  {"uh", 0.062746f, 0.040714f},
    {"ae", 0.097028f, 0.050603f},  {"hh", 0.088540f, 0.032537f},
};
constexpr int kSorelleStatRows = sizeof kSorelleStats / sizeof kSorelleStats[0];
static_assert(kSorelleStatRows == 41, "the voice's 41 rows");

// The rows as the "dur_stats" feature wants them: pointers ending in NULL.
const dur_stat* const* en_stats() {
  static const dur_stat* rows[kSorelleStatRows + 1] = {};
  static bool filled = [] {
    for (int i = 0; i < kSorelleStatRows; ++i) rows[i] = &kSorelleStats[i];
    return true;
  }();
  (void)filled;
  return rows;
}

// A row by name, from the first row, never past the 41st; a name without a
// row takes the first.
const dur_stat* en_stat_row(const char* name) {
  for (int i = 0; i < kSorelleStatRows; ++i)
    if (!strcmp(kSorelleStats[i].phone, name)) return &kSorelleStats[i];
  return &kSorelleStats[0];
}

const char* en_string(const cst_val* v) {
  return v && !cst_val_consp(v) && CST_VAL_TYPE(v) == CST_VAL_TYPE_STRING ? CST_VAL_STRING(v) : nullptr;
}

const cst_lexicon* en_feature_lexicon(cst_utterance* utt) {
  const cst_val* v = feat_val(utt->features, "lexicon");
  return v && !cst_val_consp(v) && CST_VAL_TYPE(v) == cst_val_type_lexicon
             ? static_cast<const cst_lexicon*>(CST_VAL_VOID(v))
             : nullptr;
}

cst_itemfunc en_feature_itemfunc(cst_utterance* utt, const char* name) {
  const cst_val* v = feat_val(utt->features, name);
  return v && !cst_val_consp(v) && CST_VAL_TYPE(v) == cst_val_type_itemfunc
             ? reinterpret_cast<cst_itemfunc>(CST_VAL_VOID(v))
             : nullptr;
}

std::string en_lower(const char* s) { return plat::AsciiLower(s ? s : ""); }

cst_val* en_lex_lookup(const cst_lexicon* lexicon, const std::string& word) {
  if (!lexicon || word.empty()) return nullptr;
  return lex_lookup(const_cast<cst_lexicon*>(lexicon), word.c_str(), nullptr, nullptr);
}

// The tokens of the words of a walk over them in text order. A word's token
// is its parent in the Token relation, which Flite finds by walking the
// word's elder siblings: a token spelled letter by letter holds thousands of
// words, and asking for each word's token would cost each its place in it.
// The walk asks only when a token begins, or when the word before it was not
// the one met last.
class en_token_walk {
 public:
  cst_item* token_of(const cst_item* word) {
    cst_item* in_token = item_as(word, "Token");
    if (!in_token) return nullptr;
    cst_item* elder = item_prev(in_token);
    if (!elder || !last_ || !item_equal(elder, last_)) token_ = item_parent(in_token);
    last_ = in_token;
    return token_;
  }

 private:
  cst_item* last_ = nullptr;  // the word last met, in the Token relation
  cst_item* token_ = nullptr;
};

bool en_last_word_of_token(const cst_item* word) {
  cst_item* in_token = item_as(word, "Token");
  return in_token && !item_next(in_token);
}

// The phrasing tree of the voice: "BB" closes the phrase after the word of
// `token`.
bool en_phrase_break(const cst_item* word, const cst_item* token) {
  cst_item* in_token = item_as(word, "Token");
  if (token && item_next(token) && !strcmp(pl_item_string(item_next(token), "name", ""), "--")) return true;
  if (!in_token || !item_next(in_token)) {
    if (*pl_item_string(token, "punc", "")) return true;
    return !strcmp(pl_item_string(token, "break", "0"), "1") ||
           !strcmp(pl_item_string(word, "break", "0"), "1");
  }
  if (!item_next(word)) return true;
  return !strcmp(pl_item_string(word, "break", "0"), "1");
}

// The phrase walk of both phrasing stages; `tree` asks the phrasing tree.
cst_utterance* en_phrase_walk(cst_utterance* utt, bool tree) {
  cst_relation* phrases = utt_relation_create(utt, "Phrase");
  cst_item* open = nullptr;
  cst_item* last = nullptr;
  int words_in_phrase = 0;
  cst_relation* words = pl_relation(utt, "Word");
  en_token_walk tokens;
  for (cst_item* w = words ? relation_head(words) : nullptr; w; w = item_next(w)) {
    const cst_item* token = tokens.token_of(w);
    if (!open) {
      open = relation_append(phrases, nullptr);
      item_set_string(open, "name", "BB");
      last = nullptr;
      words_in_phrase = 0;
    }
    last = last ? item_append(last, w) : item_add_daughter(open, w);
    ++words_in_phrase;
    const char* punc = en_last_word_of_token(w) ? pl_item_string(token, "punc", "") : "";
    char mark = *punc ? punc[strlen(punc) - 1] : 0;
    bool full = mark && strchr(".?!", mark), comma = mark && strchr(",;:", mark);
    if (tree) {
      if (en_phrase_break(w, token)) {
        if (full) item_set_string(open, "name", "BB");
        if (comma) item_set_string(open, "name", "B");
        open = nullptr;
      }
    } else if (full || comma) {
      item_set_string(open, "name", full ? "BB" : "B");
      open = nullptr;
    }
    if (open && words_in_phrase == kEnMaxPhraseWords && item_next(w)) {
      item_set_string(open, "name", "B");
      open = nullptr;
    }
  }
  return utt;
}

// The word's phones for lexical insertion: its token's "phones", the user
// lexicon's, or `fallback`'s.
cst_val* en_word_phones(cst_utterance* utt, cst_item* word, const cst_item* token, bool* owned,
                        cst_val* (*fallback)(cst_utterance*, cst_item*)) {
  *owned = true;
  const cst_val* given = token ? item_feat(token, "phones") : nullptr;
  if (given && cst_val_consp(given)) {
    *owned = false;
    return const_cast<cst_val*>(given);
  }
  const char* name = pl_item_string(word, "name", "");
  const cst_val* user = feat_val(utt->features, "user_lexicon");
  if (user && !cst_val_consp(user) && CST_VAL_TYPE(user) == cst_val_type_lexicon) {
    cst_val* phones = en_lex_lookup(static_cast<const cst_lexicon*>(CST_VAL_VOID(user)), en_lower(name));
    if (phones) return phones;
  }
  return fallback(utt, word);
}

cst_val* en_lexicon_phones(cst_utterance* utt, cst_item* word) {
  return en_lex_lookup_apostrophe(en_feature_lexicon(utt), pl_item_string(word, "name", ""));
}

cst_val* en_lts_phones(cst_utterance* utt, cst_item* word) {
  cst_itemfunc lts = en_feature_itemfunc(utt, "lettertosound_func");
  return lts ? lts(word) : nullptr;
}

// A phone's stress digit: removed from `name`, returned ('\0' for none).
char en_take_stress(std::string& name, const char* digits) {
  if (name.size() > 1 && strchr(digits, name.back())) {
    char d = name.back();
    name.pop_back();
    return d;
  }
  return 0;
}

// Word class for the duration tree: the class of the US English function
// words that holds the word, else "content". The values are made once and
// shared by all threads.
struct en_word_classes {
  std::vector<const cst_val*> values;  // one per class of us_gpos, then "content"
  en_word_classes() {
    for (int c = 0; us_gpos[c]; ++c) values.push_back(pl_shared_string(us_gpos[c][0]));
    values.push_back(pl_shared_string("content"));
  }
  ~en_word_classes() {
    for (const cst_val* v : values) delete_val(const_cast<cst_val*>(v));
  }
};

const cst_val* en_ff_gpos(const cst_item* word) {
  static const en_word_classes classes;
  const char* name = pl_item_string(word, "name", "");
  for (int c = 0; us_gpos[c]; ++c)
    for (int i = 1; us_gpos[c][i]; ++i)
      if (!strcmp(us_gpos[c][i], name)) return classes.values[c];
  return classes.values.back();
}

const char* const kEn13Names[] = {
    "tokenizer_func",         "textconv_func",        "textanalysis_func", "pos_tagger_func", "phrasing_func",
    "lexical_insertion_func", "pause_insertion_func", "postlex_func",      "intonation_func", "duration_func",
};
const cst_uttfunc kEn13Defaults[] = {
    pl_tokenization,    nullptr, en_textanalysis, nullptr,           en_phrasing_punct, nullptr,
    pl_pause_insertion, nullptr, en_intonation,   en_duration_model,
};
const char* const kEn142Names[] = {
    "tokenizer_func",        "textconv_func",        "text_analysis_func", "pos_tagger_func", "phrasing_func",
    "lexical_analysis_func", "pause_insertion_func", "postlex_func",       "intonation_func", "duration_func",
};
const cst_uttfunc kEn142Defaults[] = {
    pl_tokenization,    nullptr, en_textanalysis, nullptr,           en_phrasing_punct, en_lexical_analysis,
    pl_pause_insertion, nullptr, en_intonation,   en_duration_model,
};
const vv_stage_list kEn13List = {10, kEn13Names, kEn13Defaults};
const vv_stage_list kEn142List = {10, kEn142Names, kEn142Defaults};

}  // namespace

const vv_stage_list* en_stage_list(en_line line) { return line == EN_LINE_142 ? &kEn142List : &kEn13List; }

void en_lang_init(cst_voice* voice, en_line line) {
  cst_features* f = voice->features;
  feat_set(f, "phoneset", phoneset_val(en_phoneset()));
  feat_set_string(f, "silence", "pau");
  feat_set_string(f, "text_whitespace", " \t\n\r");
  feat_set_string(f, "text_postpunctuation", ".,:;!?");
  feat_set_string(f, "text_prepunctuation", "");
  feat_set_string(f, "text_singlecharsymbols", "");
  // Constant data: the values never free it.
  feat_set(f, "dur_stats", dur_stats_val((dur_stats*)en_stats()));
  feat_set(f, "dur_cart", cart_val(const_cast<cst_cart*>(&us_durz_cart)));
  feat_set(f, "tokentowords_func", itemfunc_val(us_tokentowords));
  feat_set(f, "phrasing_func", uttfunc_val(en_phrasing));
  if (line == EN_LINE_142)
    feat_set(f, "lettertosound_func", itemfunc_val(en_letter_to_sound));
  else
    feat_set(f, "lexical_insertion_func", uttfunc_val(en_lexical_insertion));
  feat_set(f, "postlex_func", uttfunc_val(cmu_postlex));
  // Token to words reads the lexicon: it is set before any text is read.
  feat_set(f, "lexicon", lexicon_val(cmu_lex_init()));
  // The dependency's own feature functions first (its duration tree asks
  // for some of them), the voice's under the same names over them.
  us_ff_register(voice->ffunctions);
  pl_ff_register_english(voice->ffunctions, en_ff_gpos);
}

cst_utterance* en_textanalysis(cst_utterance* utt) {
  cst_relation* words = utt_relation_create(utt, "Word");
  cst_itemfunc ttw = en_feature_itemfunc(utt, "tokentowords_func");
  cst_relation* tokens = pl_relation(utt, "Token");
  for (cst_item* t = tokens ? relation_head(tokens) : nullptr; t; t = item_next(t)) {
    const std::string token = pl_item_string(t, "name", "");
    cst_val* list = nullptr;
    if (!ttw) {
      list = cons_val(string_val(token.c_str()), nullptr);
    } else if (token.size() <= kEnMaxTokenBytes) {
      list = ttw(t);
    } else {
      for (size_t at = 0; at < token.size(); at += kEnMaxTokenBytes) {
        item_set_string(t, "name", token.substr(at, kEnMaxTokenBytes).c_str());
        list = val_append(list, ttw(t));
      }
      item_set_string(t, "name", token.c_str());
    }
    cst_item* last = nullptr;  // appending after it keeps tokens of many words linear
    for (const cst_val* p = list; p; p = val_cdr(p)) {
      const cst_val* element = val_car(p);
      // (name . features), or the name alone. Token to words gives the
      // features as a feature set (a date's words carry their kind); a
      // list of (key . value) pairs is read too.
      const bool with_features = element && cst_val_consp(element);
      const char* name_or_null = en_string(with_features ? val_car(element) : element);
      const std::string name = name_or_null ? name_or_null : "";
      const cst_val* extra = with_features ? val_cdr(element) : nullptr;
      const cst_features* extra_set =
          extra && !cst_val_consp(extra) && CST_VAL_TYPE(extra) == cst_val_type_features ? val_features(extra)
                                                                                         : nullptr;
      const cst_val* extra_pairs = extra && cst_val_consp(extra) ? extra : nullptr;
      // A word longer than any real one is read in pieces, each with the
      // word's features.
      size_t at = 0;
      do {
        cst_item* word = last ? item_append(last, nullptr) : item_add_daughter(t, nullptr);
        last = word;
        item_set_string(word, "name", name.substr(at, kEnMaxWordBytes).c_str());
        if (extra_set) feat_copy_into(extra_set, item_feats(word));
        for (const cst_val* fp = extra_pairs; fp && cst_val_consp(fp); fp = val_cdr(fp)) {
          const cst_val* pair = val_car(fp);
          const char* key = pair && cst_val_consp(pair) ? en_string(val_car(pair)) : nullptr;
          if (key && val_cdr(pair)) item_set(word, key, val_cdr(pair));
        }
        if (*pl_item_string(word, "name", "")) relation_append(words, word);
        at += kEnMaxWordBytes;
      } while (at < name.size());
    }
    delete_val(list);
  }
  return utt;
}

cst_utterance* en_phrasing(cst_utterance* utt) { return en_phrase_walk(utt, true); }
cst_utterance* en_phrasing_punct(cst_utterance* utt) { return en_phrase_walk(utt, false); }

cst_val* en_lex_lookup_apostrophe(const cst_lexicon* lexicon, const char* word) {
  std::string w = en_lower(word);
  size_t apostrophe = w.rfind('\'');
  if (apostrophe == std::string::npos || !lexicon ||
      in_lex(const_cast<cst_lexicon*>(lexicon), w.c_str(), nullptr, nullptr))
    return en_lex_lookup(lexicon, w);
  cst_val* head = en_lex_lookup(lexicon, w.substr(0, apostrophe));
  cst_val* tail = en_lex_lookup(lexicon, w.substr(apostrophe));
  return val_append(head, tail);
}

cst_utterance* en_lexical_insertion(cst_utterance* utt) {
  cst_relation* syllables = utt_relation_create(utt, "Syllable");
  cst_relation* structure = utt_relation_create(utt, "SylStructure");
  cst_relation* segments = utt_relation_create(utt, "Segment");
  const cst_lexicon* lexicon = en_feature_lexicon(utt);
  cst_relation* words = pl_relation(utt, "Word");
  en_token_walk tokens;
  for (cst_item* w = words ? relation_head(words) : nullptr; w; w = item_next(w)) {
    cst_item* word = relation_append(structure, w);
    bool owned = true;
    cst_val* phones = en_word_phones(utt, w, tokens.token_of(w), &owned, en_lexicon_phones);
    cst_item* syl = nullptr;
    cst_item* syl_in_structure = nullptr;
    const char* pending = "0";
    for (const cst_val* p = phones; p; p = val_cdr(p)) {
      const char* text = en_string(val_car(p));
      if (!text) continue;
      if (!syl) {
        syl = relation_append(syllables, nullptr);
        syl_in_structure = item_add_daughter(word, syl);
        pending = "0";
      }
      std::string name = text;
      char stress = en_take_stress(name, "01");
      if (stress) pending = stress == '1' ? "1" : "0";
      cst_item* seg = relation_append(segments, nullptr);
      item_set_string(seg, "name", name.c_str());
      cst_item* seg_in_structure = item_add_daughter(syl_in_structure, seg);
      bool boundary = lexicon && lexicon->syl_boundary ? lexicon->syl_boundary(seg_in_structure, val_cdr(p))
                                                       : val_cdr(p) == nullptr;
      if (boundary || !val_cdr(p)) {
        item_set_string(syl, "stress", pending);
        syl = nullptr;
      }
    }
    if (owned) delete_val(phones);
  }
  return utt;
}

cst_utterance* en_lexical_analysis(cst_utterance* utt) {
  cst_relation* syllables = utt_relation_create(utt, "Syllable");
  cst_relation* structure = utt_relation_create(utt, "SylStructure");
  cst_relation* segments = utt_relation_create(utt, "Segment");
  cst_relation* words = pl_relation(utt, "Word");
  en_token_walk tokens;
  for (cst_item* w = words ? relation_head(words) : nullptr; w; w = item_next(w)) {
    cst_item* word = relation_append(structure, w);
    bool owned = true;
    cst_val* phones = en_word_phones(utt, w, tokens.token_of(w), &owned, en_lts_phones);
    cst_item* syl = nullptr;
    cst_item* syl_in_structure = nullptr;
    int pending = 0;
    for (const cst_val* p = phones; p; p = val_cdr(p)) {
      const char* text = en_string(val_car(p));
      if (!text) continue;
      if (!strcmp(text, "-")) {
        // A syllable boundary: the open syllable ends.
        if (syl) item_set_int(syl, "stress", pending);
        syl = nullptr;
        continue;
      }
      if (!syl) {
        syl = relation_append(syllables, nullptr);
        syl_in_structure = item_add_daughter(word, syl);
        pending = 0;
      }
      std::string name = text;
      char stress = en_take_stress(name, "0123");
      if (stress) pending = stress - '0';
      cst_item* seg = relation_append(segments, nullptr);
      item_set_string(seg, "name", name.c_str());
      item_add_daughter(syl_in_structure, seg);
    }
    if (syl) item_set_int(syl, "stress", pending);
    if (owned) delete_val(phones);
  }
  return utt;
}

cst_val* en_letter_to_sound(cst_item* word) {
  cst_utterance* utt = word ? item_utt(word) : nullptr;
  const cst_lexicon* lexicon = utt ? en_feature_lexicon(utt) : nullptr;
  cst_val* phones = en_lex_lookup_apostrophe(lexicon, pl_item_string(word, "name", ""));
  if (!phones || !lexicon || !lexicon->syl_boundary) return phones;
  // The lexicon's syllable test asks for the segment as an item among the
  // syllable's earlier phones: a scratch relation holds them, a new one for
  // every syllable.
  cst_utterance* scratch = new_utterance();
  int syllable = 0;
  cst_relation* phones_so_far = utt_relation_create(scratch, "0");
  cst_val* out = nullptr;
  for (const cst_val* p = phones; p; p = val_cdr(p)) {
    const char* text = en_string(val_car(p));
    if (!text) continue;
    cst_item* seg = relation_append(phones_so_far, nullptr);
    std::string name = text;
    en_take_stress(name, "0123");
    item_set_string(seg, "name", name.c_str());
    out = cons_val(string_val(text), out);
    if (val_cdr(p) && lexicon->syl_boundary(seg, val_cdr(p))) {
      out = cons_val(string_val("-"), out);
      phones_so_far = utt_relation_create(scratch, std::to_string(++syllable).c_str());
    }
  }
  delete_utterance(scratch);
  delete_val(phones);
  return val_reverse(out);
}

cst_utterance* en_intonation(cst_utterance* utt) {
  cst_relation* phrases = pl_relation(utt, "Phrase");
  for (cst_item* ph = phrases ? relation_head(phrases) : nullptr; ph; ph = item_next(ph)) {
    cst_item* word = item_last_daughter(ph);
    cst_item* syl = nullptr;
    // The phrase's last syllable: of its last word that has syllables.
    for (cst_item* w = word; w && !syl; w = item_prev(w)) {
      cst_item* in_structure = item_as(w, "SylStructure");
      syl = in_structure ? item_last_daughter(in_structure) : nullptr;
    }
    if (!syl) continue;
    const char* name = pl_item_string(ph, "name", "");
    if (!strcmp(name, "BB")) {
      const char* punc = word ? pl_item_string(path_to_item(word, "R:Token.parent"), "punc", "") : "";
      size_t n = strlen(punc);
      item_set_string(syl, "endtone", n && punc[n - 1] == '?' ? "H" : "L");
    } else if (!strcmp(name, "B")) {
      item_set_string(syl, "endtone", "L*");
    }
  }
  return utt;
}

cst_utterance* en_duration_model(cst_utterance* utt) {
  const cst_val* cart_v = feat_val(utt->features, "dur_cart");
  const cst_cart* cart = cart_v && !cst_val_consp(cart_v) && CST_VAL_TYPE(cart_v) == cst_val_type_cart
                             ? static_cast<const cst_cart*>(CST_VAL_VOID(cart_v))
                             : &us_durz_cart;
  // Stress and phrasing are final here: the syllables' stress context is
  // counted once, for the duration tree and then unit selection. Walked
  // for every segment it would reach the utterance's ends in a long word
  // without stressed syllables.
  pl_mark_stress_context(utt);
  float base = pl_feat_float(utt->features, "pause_base_len", kEnPauses.full_break);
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
      const dur_stat* row = en_stat_row(name);
      duration = z * row->stddev + row->mean;
    } else if (!item_prev(s)) {
      duration = kEnPauses.text_start;
    } else {
      cst_item* phrase = path_to_item(item_prev(s), "R:SylStructure.parent.parent.R:Phrase.parent");
      if (!strcmp(pl_item_string(phrase, "name", ""), "BB"))
        duration = base + (item_next(s) ? kEnPauses.full_break_inside : 0.0f);
      else
        duration = kEnPauses.comma_break;
    }
    end += duration;
    item_set_float(s, "end", end);
  }
  return utt;
}
