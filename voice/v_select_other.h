/* The unit-selection costs of the Torvin builds and of the English 1.3
 * build: their target distances, target-cost weights, join costs (with a
 * cutoff in Voice_Torvin and Voice_Sorelle13), the column sort and the
 * searches. The Lirae builds' costs are in v_select.h.
 *
 * The half records are the same v_half_phone for every build; the Torvin
 * builds read `pitch` as their pitch value P and `join_c` as their join
 * pitch Q, both measured in Hz by the voice builder. */
#pragma once

#include <stdint.h>

#include <vector>

#include "voice/v_build.h"
#include "voice/v_select.h"

/* What a join with a cutoff returns once its partial cost shows that the
 * path through it cannot be better than the best one found. */
inline constexpr uint32_t kVsCutoffReached = 1000000;

/* Target distances. */
int vs_torvin_target_distance(const v_half_phone* h, const vs_target& x);
int vs_sorelle_target_distance(const v_half_phone* h, const vs_target& x);

/* Target-cost weights of the English build. */
void vs_sorelle_target_weights(const vs_target& l, const vs_target& r, const v_half_phone* left, float* wl,
                               float* wr);

/* Torvin 1.3: one join function; the search multiplies it by the column's
 * weight (vs_torvin13_join_weight, from the phone of the right half of the
 * column's first candidate). */
int vs_torvin13_join(const v_half_phone* x, const v_half_phone* y);
float vs_torvin13_join_weight(const char* phone, bool vowel, const char* cvox);

/* Torvin 1.4: the join weight chosen by the phone where two diphones meet,
 * and the join with a cutoff. */
float vs_torvin14_join_weight(const vs_target& r);
uint32_t vs_torvin14_join(float weight, const v_half_phone* x, const v_half_phone* y, uint32_t cutoff);

/* English 1.3: the join functions E1 .. E7 chosen by the phone where two
 * diphones meet, and the join with a cutoff. */
enum vs_sorelle_fn { VS_E1 = 1, VS_E2, VS_E3, VS_E4, VS_E5, VS_E6, VS_E7 };
vs_sorelle_fn vs_sorelle_join_function(const vs_target& r);
uint32_t vs_sorelle_join(vs_sorelle_fn fn, const v_half_phone* x, const v_half_phone* y, uint32_t cutoff);

/* The candidates of a diphone row for a build of this file. */
std::vector<vs_scored> vs_other_candidates(v_costs costs, const v_diphone_row& row, const vs_target& l,
                                           const vs_target& r, vs_optimisation opt);

/* One lattice column of these builds: entries, and what joins them to the
 * next column (a join weight and, for the English build, the function). */
struct vs_other_column {
  std::vector<vs_scored> entries;
  float weight = 1.0f;
  vs_sorelle_fn fn = VS_E1;
};

/* The sort of a column's entries by path cost (not stable: equal costs end
 * in the order these steps give). `path` gives each entry's cost. */
void vs_column_sort(std::vector<int>& order, const std::vector<uint32_t>& path);

/* The cheapest path; the chosen entry of every column (-1 = none).
 * `early_stop` (Torvin 1.4) stops scanning a sorted column at the first
 * entry that cannot improve a path; false scans every entry with no cutoff
 * (the exhaustive search the early stop must agree with). */
std::vector<int> vs_other_search(v_costs costs, const std::vector<vs_other_column>& columns,
                                 bool early_stop = true);
