/* Unit selection: for every pair of neighbouring segments of a phrase, one
 * recorded diphone of the unit database, chosen by target and join costs
 * with a dynamic-programming search. All costs are integers. */
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "voice/v_build.h"
#include "voice/v_flite.h"
#include "voice_data.h"

/* The wanted context of one segment, as the front end left it. Counts are
 * kept as bytes, as the recorded contexts keep them. */
struct vs_target {
  float dur = 0;
  std::string pp, p, name, n, nn;
  uint8_t pos_in_syl = 0, pos_from_syl_end = 0;
  uint8_t prev_stress = 0, prev_syl_phones = 0, stress = 0, syl_phones = 0;
  uint8_t pos_in_word = 0, pos_from_word_end = 0;
  uint8_t syl_in = 0, syl_out = 0, ssyl_in = 0, ssyl_out = 0, ssyl_from = 0, ssyl_to = 0;
  std::string syl_vowel;
  uint8_t next_stress = 0, next_syl_phones = 0;
  uint8_t prev_word_syls = 0, word_syls = 0, next_word_syls = 0;
  uint8_t pos_in_phrase = 0, pos_from_phrase_end = 0;
  uint8_t prev_phrase_syls = 0, prev_phrase_words = 0, phrase_syls = 0, phrase_words = 0;
  uint8_t next_phrase_syls = 0, next_phrase_words = 0;
  uint8_t pos_in_utt = 0, pos_from_utt_end = 0;
  std::string end_tone;
  std::string vc, cvox, ctype;

  bool vowel() const { return vc == "+"; }
};

/* The target features of a segment item (any relation; read through the
 * Segment relation's neighbours and the SylStructure, Word and Phrase
 * relations, with the utterance's feature functions). */
struct vs_target_cache;
vs_target vs_target_of(const cst_item* segment, vs_target_cache* cache = nullptr);

/* The syllable, word and phrase fields of targets already read, by
 * syllable: every segment of a syllable shares them, and reading them
 * walks the phrase (a phrase's selection reads each syllable once). The
 * word and phrase features are kept by word and by phrase too: the
 * syllables of a word, and the words of a phrase, share them, and counting
 * a phrase's syllables walks the whole phrase. */
struct vs_target_cache {
  struct syllable {
    vs_target fields;
    int syl_num_phones;
  };
  struct word {
    int num_syls, prev_num_syls, next_num_syls, pos_in_phrase;
  };
  struct phrase {
    int num_words, num_syls, prev_num_syls, prev_num_words, next_num_syls, next_num_words;
    int pos_in_utt, num_phrases;
    std::string end_tone;
  };
  std::unordered_map<const void*, syllable> syllables;
  std::unordered_map<const void*, word> words;
  std::unordered_map<const void*, phrase> phrases;
  /* The utterance's feature functions by name, each looked up once: Flite
   * searches the whole list by name for every feature path it reads, even
   * for an item's own features. */
  const cst_features* functions_of = nullptr;
  std::unordered_map<std::string, const cst_val*> functions;
};

/* A feature path read as Flite's ffeature reads it (the same moves, then
 * the utterance's feature function of the last name, else the item's own
 * feature, else "0"), with the feature functions found through `cache`;
 * without a cache, by ffeature itself. */
const char* vs_feature_string(const cst_item* item, const char* path, vs_target_cache* cache);

/* Distance of a recorded half against a target. */
int vs_target_distance(const v_half_phone* h, const vs_target& x);

/* The parts of a target distance every build adds up the same way, each
 * build with its own weights (v_select_weights.h, v_select_other_weights.h):
 * the phone context, the place in syllable and word with stress, and the
 * prosodic positions of syllable, word and phrase. */
struct vs_context_weights;
struct vs_position_weights;
struct vs_prosody_weights;
int vs_context_cost(const vs_context_weights& weights, const v_half_phone* h, const vs_target& x);
int vs_position_cost(const vs_position_weights& weights, const v_half_phone* h, const vs_target& x);
int vs_prosody_cost(const vs_prosody_weights& weights, const v_half_phone* h, const vs_target& x);

/* Join functions, chosen by the phone where a diphone meets the next. */
enum vs_join_fn { VS_J1 = 1, VS_J2, VS_J3, VS_J4, VS_J5, VS_J6 };
vs_join_fn vs_join_function(const vs_target& right);

/* The seven parts k0 .. k6 of the distance between the right half `x` of
 * a left candidate and the left half `y` of the right one. */
void vs_join_parts(const v_half_phone* x, const v_half_phone* y, int k[7]);
int vs_join_cost(vs_join_fn fn, const v_half_phone* x, const v_half_phone* y);

/* Target-cost weights of a candidate for the targets L and R. */
void vs_target_weights(const vs_target& l, const vs_target& r, const v_half_phone* left, float* wl,
                       float* wr);

enum vs_optimisation { VS_OPT_NORMAL, VS_OPT_AGGRESSIVE };

/* One candidate of a unit with its target cost. */
struct vs_scored {
  const v_unit_candidate* candidate;
  int cost;
};

/* Candidates of a diphone row for the targets L and R: the stress filter,
 * the target costs and the pruning of lists longer than 21. */
std::vector<vs_scored> vs_candidates(const v_diphone_row& row, const vs_target& l, const vs_target& r,
                                     vs_optimisation opt);

/* Pruning of a scored list longer than `keep`: the threshold is the
 * smallest cost that `keep` candidates reach; candidates above it stay only
 * when their recorded neighbours match the targets' (normal: one side;
 * aggressive: both phones on one side). Order is kept. */
std::vector<vs_scored> vs_prune(std::vector<vs_scored> scored, const vs_target& l, const vs_target& r,
                                vs_optimisation opt, size_t keep);

/* A half record the engine can read: outside data may lack a context. */
bool vs_half_usable(const v_half_phone* h);

/* A unit: two neighbouring segments and the diphone chosen for them. */
struct vs_unit {
  cst_item* s1 = nullptr; /* Segment relation items */
  cst_item* s2 = nullptr;
  std::string name;
  int row = -1; /* diphone row ("diphoneset_num"), -1 = none */
  const v_unit_candidate* diphone = nullptr;
};

/* One column of the search lattice, for tests and the search itself. */
struct vs_column {
  std::vector<vs_scored> entries;
  vs_join_fn join = VS_J1;
};

/* The cheapest path through the columns; returns the chosen entry index of
 * every column. Path costs saturate at UINT32_MAX - 1 (all ones is the
 * unreached mark). */
std::vector<int> vs_search(const std::vector<vs_column>& columns);

/* The diphone rows of a unit database by name (the first equal name wins).
 * A loaded voice builds it once and its streams' selectors share it. */
struct vs_row_index {
  explicit vs_row_index(const v_unit_db* db);
  const v_unit_db* db;
  std::unordered_map<std::string, int> rows;
};

/* Unit selection over one unit database. */
class vs_selector {
 public:
  /* `rows`: the index of the database's rows a voice keeps (NULL, or of
   * another database: the selector builds its own). */
  vs_selector(const v_unit_db* db, vs_optimisation opt, v_costs costs = V_COSTS_LIRAE,
              const vs_row_index* rows = nullptr);

  /* The diphone row of a name, -1 when the table has none (the first
   * equal name wins). */
  int row_of(const std::string& name) const;

  /* Appends the units of a phrase item (Phrase relation) to `units` with
   * their chosen diphones. Returns the number of units appended; 0 when
   * no word of the phrase has segments. */
  size_t select_phrase(const cst_item* phrase, std::vector<vs_unit>& units) const;

 private:
  const v_unit_db* db_;
  vs_optimisation opt_;
  v_costs costs_;
  std::unique_ptr<vs_row_index> own_rows_;
  const vs_row_index* rows_;
};

/* Saturating addition of path costs. */
uint32_t vs_add_cost(uint32_t path, int64_t cost);

/* The path cost of an entry no path has reached yet. */
inline constexpr uint32_t kUnreached = UINT32_MAX;

/* Recorded strings may be missing in outside data: they compare as empty. */
inline const char* vs_s(const char* s) { return s ? s : ""; }
inline bool vs_eq(const char* a, const std::string& b) { return b == vs_s(a); }

/* A distance in whole units, the fraction dropped. */
inline int vs_trunc(double v) { return static_cast<int>(v); }
