/* The numbers of unit selection of the Torvin builds (Voice_Torvin13 and
 * Voice_Torvin) and of the English 1.3 build (Voice_Sorelle13), in named
 * tables beside the Lirae ones of v_select_weights.h, whose glossary names
 * the terms and whose types most of these tables share.
 *
 * Where they come from: each table is one voice's own selection tuning. The
 * Torvin voice (a lower voice, its pitch values in Hz around 97) and the
 * English voice had their unit databases recorded and labelled to be chosen
 * from with exactly these costs, so a change to one changes which
 * recordings are heard. Where a Torvin or English number equals a Lirae one
 * it is still that voice's own: the voices are tuned apart.
 *
 * Glossary beyond v_select_weights.h:
 *   length mismatch  e = |half - target| / (half + target); the Torvin
 *                 builds hold it as a 32-bit float
 *   join values A, B, C (join_a, join_b, join_c): energy, zero crossings
 *                 and the join pitch of the recorded period at the join
 *   quiet / loud  a join value A below 3 / from 20 (or past 19) on
 *   E1 .. E7      the English build's join functions, by the phone where
 *                 two diphones meet: E1 vowel, E2 voiceless stop, E3 voiced
 *                 stop, E4 glide, E5 "r"-like liquid, E6 other voiceless,
 *                 E7 other voiced */
#pragma once

#include <limits.h>
#include <stddef.h>

#include "voice/v_select_weights.h"

/* ---- Target distance: the parts both voices share in form ---------------- */

/* Phone context. The English voice has no "o before n" and no long-neighbour
 * rule (their factors are 1). */
inline constexpr vs_context_weights kVsTorvinContext{.most = 12,
                                                     .pp = 2,
                                                     .p = 4,
                                                     .n = 4,
                                                     .nn = 2,
                                                     .around_r = 5,
                                                     .o_before_n = 3,
                                                     .next_to_r = 5,
                                                     .next_to_r_vowel = 2,
                                                     .next_to_long = 3};
inline constexpr vs_context_weights kVsSorelleContext{.most = 12,
                                                      .pp = 2,
                                                      .p = 4,
                                                      .n = 4,
                                                      .nn = 2,
                                                      .around_r = 3,
                                                      .o_before_n = 1,
                                                      .next_to_r = 3,
                                                      .next_to_r_vowel = 2,
                                                      .next_to_long = 1};

/* Place in the syllable and word, and stress: the Torvin voice weighs the
 * place in the word half as much. */
inline constexpr vs_position_weights kVsTorvinPosition{.pos_in_syl = 3,
                                                       .pos_from_syl_end = 3,
                                                       .prev_stress = 3,
                                                       .stress = 5,
                                                       .stress_of_vowel = 505,
                                                       .pos_in_word = 1,
                                                       .pos_from_word_end = 1,
                                                       .phrase_start = 2};
inline constexpr vs_position_weights kVsSorellePosition{.pos_in_syl = 3,
                                                        .pos_from_syl_end = 3,
                                                        .prev_stress = 3,
                                                        .stress = 5,
                                                        .stress_of_vowel = 505,
                                                        .pos_in_word = 2,
                                                        .pos_from_word_end = 2,
                                                        .phrase_start = 2};

/* A clipped phrase-final syllable. */
inline constexpr vs_final_length_weights kVsTorvinFinalLength{.short_final_syllable = 15,
                                                              .short_final_phone = 30};
inline constexpr vs_final_length_weights kVsSorelleFinalLength{.short_final_syllable = 20,
                                                               .short_final_phone = 50};

/* Where syllable, word and phrase stand: the same tuning in both voices. */
inline constexpr vs_prosody_weights kVsOtherProsody{.last_syllable_elsewhere = 10,
                                                    .elsewhere_last_syllable = 3,
                                                    .ssyl_from = 1,
                                                    .ssyl_to = 1,
                                                    .vowel = 3,
                                                    .next_stress = 3,
                                                    .word_syls = 1,
                                                    .first_word_elsewhere = 2,
                                                    .elsewhere_first_word = 1,
                                                    .last_word_elsewhere = 2,
                                                    .elsewhere_last_word = 1,
                                                    .phrase_words = 1,
                                                    .next_word_syls = 1,
                                                    .first_phrase = 1,
                                                    .last_phrase = 1};

/* A half that ends its phrase used elsewhere, phone by phone, and a rise
 * where none is wanted: the Torvin voice counts the rise only where the
 * half's word stands at a phrase edge the target's word does not; the
 * English voice at any phrase edge, and all but forbids it. */
inline constexpr vs_phrase_end_weights kVsTorvinPhraseEnd{
    .final_syllable_elsewhere = 5, .final_phone_elsewhere = 5, .rise_elsewhere = 20};
inline constexpr vs_phrase_end_weights kVsSorellePhraseEnd{
    .final_syllable_elsewhere = 5, .final_phone_elsewhere = 5, .rise_elsewhere = 1000};

/* ---- Pitch --------------------------------------------------------------- */

/* Inside a phrase a voiced half costs `per_hz` for every Hz above `high`
 * counted from `from_high`, or below `low` counted from `from_low`. The
 * Torvin voice counts from its middle pitch once it leaves the band. */
struct vs_pitch_band_cost {
  int low, from_low, high, from_high, per_hz;
};
inline constexpr vs_pitch_band_cost kVsTorvinMidPhrasePitch{
    .low = 67, .from_low = 97, .high = 127, .from_high = 97, .per_hz = 1};
inline constexpr vs_pitch_band_cost kVsSorelleMidPhrasePitch{
    .low = 110, .from_low = 110, .high = 190, .from_high = 190, .per_hz = 2};

/* Torvin: before a rise the syllable before the last stays low, at the rise
 * the last phone is high (a vowel more so), at a fall it is low. */
inline constexpr vs_pitch_step kVsTorvinRiseBeforeLastAbove[] = {{97, 550}, {92, 10}};
inline constexpr vs_pitch_step kVsTorvinRiseVowelBelow[] = {{107, 2000}, {117, 600}, {127, 200}};
inline constexpr vs_pitch_step kVsTorvinRiseVoicedBelow[] = {{117, 200}, {127, 20}};
inline constexpr vs_pitch_step kVsTorvinFallAbove[] = {{87, 100}, {77, 50}};
/* English: the same places, and the phrase-final voiced phones of a fall
 * ("L") or a comma fall ("L*"), a vowel's steps apart from a consonant's. */
inline constexpr vs_pitch_step kVsSorelleRiseBeforeLastAbove[] = {{160, 15}, {155, 10}};
inline constexpr vs_pitch_step kVsSorelleRiseVowelBelow[] = {{170, 30}, {180, 10}, {190, 5}};
inline constexpr vs_pitch_step kVsSorelleRiseVoicedBelow[] = {{180, 10}, {190, 5}};
inline constexpr vs_pitch_step kVsSorelleFallVowelAbove[] = {{160, 2000}, {150, 500}, {140, 20}};
inline constexpr vs_pitch_step kVsSorelleCommaVowelAbove[] = {{160, 50}, {150, 50}};
inline constexpr vs_pitch_step kVsSorelleFallVoicedAbove[] = {{160, 500}, {150, 200}, {140, 10}};
inline constexpr vs_pitch_step kVsSorelleCommaVoicedAbove[] = {{160, 30}, {150, 30}};

/* ---- The phrase's end tone, in the target's last word --------------------- */
/* "differs": the half's phrase ended with another tone; "loosely": a fall
 * and a comma fall count as alike. "... length" weights multiply the length
 * mismatch of a half shorter than wanted. "not final": the half does not
 * stand where the target does (last word, syllable, phone). */

/* Torvin, target "L" (in the last syllable; "earlier" before it). */
struct vs_torvin_fall_weights {
  int vowel_differs_loosely = 110, consonant_differs_loosely = 60;
  int short_vowel = 10;
  int last_phone_differs = 200, last_phone_not_final = 10;
  int earlier_differs_loosely = 10;
};
inline constexpr vs_torvin_fall_weights kVsTorvinFall{};
/* Torvin, target "L*". */
struct vs_torvin_comma_fall_weights {
  int last_syllable_differs_loosely = 2, last_syllable_after_rise = 20;
  double short_vowel_length = 50;
  int last_phone_differs_loosely = 1, last_phone_after_rise = 20;
  int earlier_differs_loosely = 1;
};
inline constexpr vs_torvin_comma_fall_weights kVsTorvinCommaFall{};

/* English, target "L". */
struct vs_sorelle_fall_weights {
  double short_stressed_length = 150;
  int differs_loosely = 10;
  int stressed_vowel_differs = 100, stressed_vowel_not_final = 200;
  double short_stressed_vowel_length = 500;
  int voiced_last_syllable_differs = 70, final_differs = 20, not_final = 60;
  int last_vowel_differs = 100, last_vowel_not_final = 150;
  double short_last_vowel_length = 200;
  int last_phone_differs = 100;
  double last_phone_length = 100; /* any length mismatch, shorter or not */
  int last_phone_not_final = 60;
};
inline constexpr vs_sorelle_fall_weights kVsSorelleFall{};
/* English, target "L*". */
struct vs_sorelle_comma_fall_weights {
  int stressed_vowel_differs = 50;
  double short_stressed_vowel_length = 100;
  int last_syllable_differs = 31;
  double short_last_syllable_length = 100;
  int last_syllable_after_rise = 20;
  int last_vowel_differs = 50;
  double short_last_vowel_length = 100;
  int last_vowel_not_final = 5;
  int last_phone_differs = 100, last_phone_not_final = 60, last_phone_after_rise = 20;
  double short_last_phone_length = 100;
  int earlier_differs = 1;
};
inline constexpr vs_sorelle_comma_fall_weights kVsSorelleCommaFall{};
/* English, target "H". */
struct vs_sorelle_rise_weights {
  double short_stressed_length = 100;
  int differs_loosely = 1, stressed_vowel_differs = 50;
  int last_syllable_differs = 30, last_syllable_after_fall = 20;
  int last_vowel_differs = 50;
  double short_last_vowel_length = 50;
  int last_phone_differs = 30, last_phone_after_fall = 20;
};
inline constexpr vs_sorelle_rise_weights kVsSorelleRise{};

/* ---- Word edges ------------------------------------------------------------ */

/* Torvin: a half at a word edge the target is not at, and the other way. */
struct vs_torvin_word_edge_weights {
  int half_at_edge = 3, target_at_edge = 1;
};
inline constexpr vs_torvin_word_edge_weights kVsTorvinWordEdge{};
/* English: a half from a word edge inside a word costs by its phone (a "t"
 * or "d" released at a word's end is heard most); missing an edge the
 * target stands at costs little. */
struct vs_sorelle_word_edge_weights {
  int t_inside = 300, d_inside = 850, other_inside = 100, edge_missed = 25;
};
inline constexpr vs_sorelle_word_edge_weights kVsSorelleWordEdge{};

/* ---- Length ---------------------------------------------------------------- */

/* Every length mismatch costs `slope` x e, then more past each knee
 * (vs_length_knee of v_select_weights.h). */
inline constexpr double kVsTorvinLongerSlope = 100, kVsTorvinShorterSlope = 20;
inline constexpr vs_length_knee kVsTorvinLongerKnees[] = {{0.25, 50, 0}, {0.45, 120, 0}};
inline constexpr vs_length_knee kVsTorvinShorterKnees[] = {{0.3, 40, 0}, {0.4, 50, 0}, {0.5, 100, 0}};
inline constexpr double kVsSorelleLongerSlope = 150, kVsSorelleShorterSlope = 250;
inline constexpr vs_length_knee kVsSorelleLongerKnees[] = {{0.15, 150, 22.5}, {0.35, 360, 126}};
inline constexpr vs_length_knee kVsSorelleShorterKnees[] = {{0.2, 120, 24}, {0.3, 150, 45}, {0.4, 300, 120}};

/* ---- Candidates -------------------------------------------------------------- */

/* Target-cost weights of an English candidate's halves: a glide ("y", "w")
 * on the left takes weight from the right half; a voiceless "t" on the left
 * weighs as a vowel. */
struct vs_sorelle_half_weights {
  float vowel = 0.5f, glide_left = 0.4f, glide_right = 0.2f, voiced = 0.2f, voiceless = 0.1f;
  float voiceless_t_left = 0.5f;
};
inline constexpr vs_sorelle_half_weights kVsSorelleHalf{};
/* The Torvin builds weigh both halves alike. */
inline constexpr double kVsTorvinHalfWeight = 0.2;
/* Candidates beyond this many are pruned by target cost. */
inline constexpr size_t kVsTorvinPruneAbove = 21, kVsSorellePruneAbove = 51;
/* The English database marks a recording between a pause and "s" it must
 * never use with this value in the candidate's reserved field. */
inline constexpr int kVsSorelleUnusableMark = 117;

/* ---- Joins ------------------------------------------------------------------- */

/* Join value A (energy) of the Torvin joins: a quiet period against a loud
 * one (all but forbidden), a silent one (A <= 0) against a sounding one, and
 * every `divisor` of difference. */
struct vs_torvin_energy_weights {
  int quiet_below = 3, loud_from = 20;
  int quiet_against_loud_13 = 1000, quiet_against_loud_14 = 1000000;
  int silent_up_to = 0, sounding_from = 2, silent_against_sounding = 200;
  int divisor = 5;
};
inline constexpr vs_torvin_energy_weights kVsTorvinEnergy{};

/* Torvin 1.3: the join pitch (C) as a percentage of difference, squared past
 * a tolerance; the duration; the boundary shape (kVsBoundaryGroups) counted
 * a fifth. */
struct vs_torvin13_join_weights {
  float pitch_tolerance = 3.73f;
  double pitch_percent = 100, pitch_square = 0.36;
  float length_least = 0.001f; /* either half at least this long (s) */
  double length_scale = 10;
  int length_unknown = 100;
  double boundary_share = 0.2;
};
inline constexpr vs_torvin13_join_weights kVsTorvin13Join{};
/* Torvin 1.3's column weights, by the phone of the column's right half. */
struct vs_torvin_join_factors {
  float vowel = 2.0f, voiceless = 0.75f, r = 6.0f, pause = 0.1f, other = 1.0f;
};
inline constexpr vs_torvin_join_factors kVsTorvin13JoinFactor{};
/* Torvin 1.4's weights, by the phone where two diphones meet (no pause). */
inline constexpr vs_torvin_join_factors kVsTorvin14JoinFactor{
    .vowel = 2.0f, .voiceless = 0.75f, .r = 6.0f, .pause = 1.0f, .other = 1.0f};

/* Torvin 1.4: the join pitch as in k0 of the Lirae joins; the duration; the
 * boundary slices weighted 4, 3, 2, 1 nearest the join first, the sum
 * counted a twentieth. */
struct vs_torvin14_join_weights {
  int pitch_tolerance = 5, pitch_slope = 10, pitch_offset = 50;
  double length_scale = 10;
  int length_unknown = 100;
  int boundary_divisor = 20;
};
inline constexpr vs_torvin14_join_weights kVsTorvin14Join{};
struct vs_boundary_weight {
  int from, to, weight;
};
inline constexpr vs_boundary_weight kVsTorvin14BoundaryGroups[] = {
    {0, 2, 4}, {3, 5, 3}, {6, 8, 2}, {9, 15, 1}};

/* English 1.3: the parts k0 .. k5 as in the Lirae joins, with the English
 * voice's own numbers. */
struct vs_sorelle_join_part_weights {
  int pitch_tolerance = 5, pitch_slope = 10, pitch_offset = 50; /* k0 */
  double length_least = 0.001, length_scale = 50;               /* k1 */
  int length_unknown = 100;
  int energy_divisor = 5; /* k2 */
  int quiet_below = 3, loud_above = 19, quiet_against_loud = 500;
  int silent_below = 1, sounding_above = 1, silent_against_sounding = 200;
};
inline constexpr vs_sorelle_join_part_weights kVsSorelleJoinParts{};
/* k1: the duration difference t bent upwards past 5 and 8. */
inline constexpr vs_difference_band kVsSorelleLengthBands[] = {
    {5, 1, 1, 0}, {8, 3, 1, 10}, {INT_MAX, 5, 1, 32}};
/* k3 (join value B) and k5 (twice the join pitch difference). */
inline constexpr vs_difference_band kVsSorelleCrossingsBands[] = {
    {9, 0, 1, 0}, {15, 1, 3, 0}, {23, 1, 1, 0}, {47, 2, 1, 0}, {INT_MAX, 4, 1, 0}};
inline constexpr vs_difference_band kVsSorellePitchValueBands[] = {
    {1, 1, 1, 0}, {3, 3, 1, 3}, {15, 10, 1, 9}, {INT_MAX, 20, 1, 0}};
inline constexpr int kVsSorellePitchValueFactor = 2;

/* E1 .. E7: the sum of the parts times `scale`, the boundary distance k4 bent
 * at `knee` (past it: slope x k4 - offset). */
struct vs_sorelle_join_weights {
  double scale;
  int knee, slope, offset;
};
inline constexpr vs_sorelle_join_weights kVsSorelleJoinVowel{
    .scale = 2.0, .knee = 35, .slope = 10, .offset = 315}; /* E1 */
inline constexpr vs_sorelle_join_weights kVsSorelleJoinVoicelessStop{
    .scale = 3.2, .knee = 70, .slope = 5, .offset = 280}; /* E2 */
inline constexpr vs_sorelle_join_weights kVsSorelleJoinVoicedStop{
    .scale = 0.8, .knee = 70, .slope = 5, .offset = 280}; /* E3 */
inline constexpr vs_sorelle_join_weights kVsSorelleJoinGlide{
    .scale = 2.0, .knee = 40, .slope = 7, .offset = 240}; /* E4 */
inline constexpr vs_sorelle_join_weights kVsSorelleJoinLiquid{
    .scale = 4.8, .knee = 60, .slope = 3, .offset = 120}; /* E5 */
inline constexpr vs_sorelle_join_weights kVsSorelleJoinVoiceless{
    .scale = 0.8, .knee = 90, .slope = 5, .offset = 360}; /* E6 */
inline constexpr vs_sorelle_join_weights kVsSorelleJoinVoiced{
    .scale = 0.8, .knee = 40, .slope = 5, .offset = 160}; /* E7 */
/* E2: pitch a third, C half, the boundary a third, and a constant. */
struct vs_sorelle_voiceless_stop_parts {
  int pitch_divisor = 3, c_divisor = 2, boundary_divisor = 3, constant = 10;
};
inline constexpr vs_sorelle_voiceless_stop_parts kVsSorelleVoicelessStop{};
/* E5: C counts half, pitch not at all. */
inline constexpr int kVsSorelleLiquidCDivisor = 2;
/* E6: shares of the boundary shape, duration and pitch (B and A whole). */
inline constexpr vs_voiceless_shares kVsSorelleVoicelessShares{.boundary = 0.3, .length = 0.6, .pitch = 0.05};
/* E7: an "l" on the left of the join weighs more. */
inline constexpr double kVsSorelleJoinAfterL = 2.0;
