/* The numbers of unit selection, in named tables.
 *
 * Every weight and threshold below is part of the Lirae voice's selection
 * tuning: its unit database (the recorded contexts, join values and pitch
 * marks) was made to be chosen from with exactly these costs, so a change to
 * one changes which recordings are heard. They are grouped in the order the
 * target distance (vs_target_distance) and the join cost (vs_join_cost) add
 * them up; the comment of each group says what it rewards.
 *
 * Glossary (here and in v_select.h / v_select_cost.cpp):
 *   target        what the front end wants for one segment (vs_target)
 *   half          a recorded half phone with its context (v_half_phone)
 *   pp, p, n, nn  the phones two before, one before, one after, two after
 *   ssyl          a stressed syllable; ssyl_from / ssyl_to count them
 *   syl_in/out    the syllable's place from the phrase's start / end (1 = first / last)
 *   end tone      the phrase's final tone: "L" fall, "L*" comma fall, "H" rise
 *   length mismatch  |half - target| / (half + target) of the two durations
 *   pitch         the recorded half's pitch value (Hz-like, 125 .. 200 mid-phrase)
 *   join values A, B, C and the boundary vector: measures of the recorded
 *                 period at the join (energy, zero crossings, pitch / 10, the
 *                 period's shape in 16 slices), compared only with each other
 *   k0 .. k6      the parts of a join distance: k0 pitch, k1 duration,
 *                 k2 join value A, k3 join value B, k4 boundary shape,
 *                 k5 join value C, k6 unused (always 0)
 *   VS_J1 .. VS_J6  the join functions, by the phone where two diphones meet:
 *                 J1 vowel, J2 voiceless stop, J3 voiced stop, J4 glide or
 *                 liquid, J5 other voiceless, J6 other voiced */
#pragma once

#include <limits.h>
#include <stddef.h>

/* Phone context: a half recorded among other phones than the wanted ones. */
struct vs_context_weights {
  int most = 12;                    /* no neighbour matches */
  int pp = 2, p = 4, n = 4, nn = 2; /* taken off for each neighbour that matches */
  int around_r = 5;                 /* the phone is "r": its neighbours colour it most */
  int o_before_n = 3;               /* "o" before "n" (a nasal vowel in speech) */
  int next_to_r = 5;                /* a neighbour is "r" ... */
  int next_to_r_vowel = 2;          /* ... and, for a vowel, twice that */
  int next_to_long = 3;             /* a neighbour is "aa", "ee" or "j" */
};
inline constexpr vs_context_weights kVsContext{};

/* Place in the syllable and word, and stress. A vowel of the wrong stress
 * is all but never worth it. */
struct vs_position_weights {
  int pos_in_syl = 3, pos_from_syl_end = 3, prev_stress = 3;
  int stress = 5, stress_of_vowel = 505;
  int pos_in_word = 2, pos_from_word_end = 2;
  int phrase_start = 2; /* first syllable of the phrase against a later one */
};
inline constexpr vs_position_weights kVsPosition{};

/* A phrase's last syllable must not come out clipped: a half shorter than
 * wanted there costs, more so for the syllable's last phone. */
struct vs_final_length_weights {
  int short_final_syllable = 20, short_final_phone = 50;
};
inline constexpr vs_final_length_weights kVsFinalLength{};

/* Pitch steps: a half whose pitch is above (or below) `pitch` adds `cost`;
 * every step of a table is tested on its own. */
struct vs_pitch_step {
  int pitch, cost;
};
/* Before a rise ("H"): the voiced phones of the syllable before the last
 * must stay low. */
inline constexpr vs_pitch_step kVsRiseBeforeLastAbove[] = {{170, 15}, {165, 10}};
/* At a rise: the last phone must be high; a vowel more so. */
inline constexpr vs_pitch_step kVsRiseVowelBelow[] = {{180, 30}, {190, 10}, {200, 5}};
inline constexpr vs_pitch_step kVsRiseVoicedBelow[] = {{190, 10}, {200, 5}};
/* A phrase-final vowel of a fall ("L") or a comma fall ("L*") must be low. */
inline constexpr vs_pitch_step kVsFallVowelAbove[] = {{170, 2000}, {155, 200}, {145, 20}};
inline constexpr vs_pitch_step kVsCommaVowelAbove[] = {{170, 50}, {155, 50}};
/* Inside a phrase, voiced halves cost one per step outside this band. */
struct vs_pitch_band {
  int low = 125, high = 200;
};
inline constexpr vs_pitch_band kVsMidPhrasePitch{};

/* Where syllable, word and phrase stand, and what is around them. */
struct vs_prosody_weights {
  int last_syllable_elsewhere = 10; /* the half ends its phrase, the target does not */
  int elsewhere_last_syllable = 3;  /* the target ends its phrase, the half does not */
  int ssyl_from = 1, ssyl_to = 1, vowel = 3, next_stress = 3, word_syls = 1;
  int first_word_elsewhere = 2, elsewhere_first_word = 1;
  int last_word_elsewhere = 2, elsewhere_last_word = 1;
  int phrase_words = 1, next_word_syls = 1;
  int first_phrase = 1, last_phrase = 1; /* each way of differing */
};
inline constexpr vs_prosody_weights kVsProsody{};

/* The last word of a phrase carries its end tone: a half from a phrase that
 * ended otherwise costs by where it stands in its syllable and word. The
 * "differs" weights count when the half's end tone is not the target's. */
struct vs_comma_fall_weights { /* target "L*" */
  int stressed_vowel_differs = 50;
  int last_syllable_differs = 31, last_syllable_after_rise = 20;
  int last_vowel_differs = 50, last_vowel_length = 100, last_vowel_not_final = 5;
  int last_phone_differs = 50, last_phone_after_rise = 20;
  int earlier_differs = 1;
};
inline constexpr vs_comma_fall_weights kVsCommaFall{};
struct vs_rise_weights {   /* target "H" */
  int short_stressed = 20; /* plus the length penalty */
  int differs_loosely = 1, stressed_vowel_differs = 50;
  int last_syllable_differs = 30, last_syllable_after_fall = 20;
  int last_vowel_differs = 50;
  int last_phone_differs = 30, last_phone_after_fall = 20;
};
inline constexpr vs_rise_weights kVsRise{};
struct vs_fall_weights {   /* target "L" */
  int short_stressed = 20; /* plus the length penalty */
  int differs_loosely = 10, stressed_vowel_differs = 100, stressed_vowel_not_final = 200;
  int voiced_last_syllable_differs = 70, final_differs = 20, not_final = 60;
  int last_vowel_differs = 100, last_vowel_not_final = 150, short_last_vowel = 30;
  int last_phone_differs = 100, last_phone_not_final = 60;
};
inline constexpr vs_fall_weights kVsFall{};
/* A half that ends its phrase used where the target does not, phone by
 * phone; and a rise used where none is wanted, which is always heard. */
struct vs_phrase_end_weights {
  int final_syllable_elsewhere = 5, final_phone_elsewhere = 5;
  int rise_elsewhere = 1000;
};
inline constexpr vs_phrase_end_weights kVsPhraseEnd{};

/* A half standing at other word edges than the target. */
inline constexpr int kVsWordEdge = 10;

/* Length: a cost growing with the length mismatch, steeper past each knee;
 * a half longer than wanted is forgiven a little more than a shorter one. */
struct vs_length_knee {
  double above, slope, offset; /* adds trunc(mismatch x slope - offset) past `above` */
};
inline constexpr double kVsLengthSlope = 150;  /* every mismatch */
inline constexpr double kVsLengthPenalty = 50; /* the "length penalty" of the end-tone terms */
inline constexpr vs_length_knee kVsLongerKnees[] = {{0.15, 50, 7.5}, {0.35, 120, 42}};
inline constexpr vs_length_knee kVsShorterKnees[] = {{0.2, 40, 8}, {0.3, 70, 21}, {0.4, 140, 60}};

/* Target-cost weights of a candidate's two halves: vowels weigh most,
 * voiceless consonants least; "j" and "l" on the left take weight from the
 * right half. */
struct vs_half_weights {
  float vowel = 0.5f, j_or_l_left = 0.4f, j_or_l_right = 0.2f, voiced = 0.3f, voiceless = 0.1f;
};
inline constexpr vs_half_weights kVsHalf{};

/* Candidates beyond this many are pruned by target cost. */
inline constexpr size_t kVsPruneAbove = 21;

/* The parts of a join distance. */
struct vs_join_part_weights {
  int pitch_tolerance = 5, pitch_slope = 10, pitch_offset = 50; /* k0: 0 below the tolerance */
  double length_scale = 30, length_least = 0.001;               /* k1 */
  int length_unknown = 100;                                     /* k1 of two halves without length */
  int energy_divisor = 5;                                       /* k2 */
  int energy_quiet = 3, energy_loud = 20, quiet_against_loud = 500;
  int energy_none = 0, energy_some = 1, none_against_some = 200;
};
inline constexpr vs_join_part_weights kVsJoinParts{};
/* k3 and k5: bands of a difference d; the first band whose `up_to` holds
 * gives d x multiply / divide - offset. */
struct vs_difference_band {
  int up_to, multiply, divide, offset;
};
inline constexpr vs_difference_band kVsCrossingsBands[] = {
    {9, 0, 1, 0}, {15, 1, 3, 0}, {23, 1, 1, 0}, {INT_MAX, 2, 1, 0}}; /* k3, join value B */
inline constexpr vs_difference_band kVsPitchValueBands[] = {
    {1, 1, 1, 0}, {3, 3, 1, 3}, {INT_MAX, 5, 1, 9}}; /* k5, join value C */
/* k4: the boundary vector's slices, nearest the join first, each group
 * weighing less. */
struct vs_boundary_group {
  int from, to;
  double weight;
};
inline constexpr vs_boundary_group kVsBoundaryGroups[] = {
    {0, 2, 1.0}, {3, 5, 0.75}, {6, 8, 0.5}, {9, 15, 0.25}};

/* The join functions: past `knee`, each unit of boundary distance counts
 * five times; the sum of the parts is multiplied by `scale`. */
struct vs_join_weights {
  int knee;
  double scale;
};
inline constexpr vs_join_weights kVsJoinVowel{35, 1.5};     /* J1 */
inline constexpr vs_join_weights kVsJoinStop{70, 0.6};      /* J2 and J3 */
inline constexpr vs_join_weights kVsJoinGlide{0, 1.8};      /* J4: no knee */
inline constexpr vs_join_weights kVsJoinVoiceless{90, 0.6}; /* J5 */
inline constexpr vs_join_weights kVsJoinVoiced{40, 0.6};    /* J6 */
/* J2 (voiceless stop): the boundary shape, pitch and C count a part. */
struct vs_voiceless_stop_divisors {
  int boundary = 3, pitch = 5, c = 5;
};
inline constexpr vs_voiceless_stop_divisors kVsVoicelessStop{};
/* J4: join value C counts half. */
inline constexpr double kVsGlideC = 2.0;
/* J5 (other voiceless): shares of the boundary shape, duration and pitch. */
struct vs_voiceless_shares {
  double boundary = 0.3, length = 0.6, pitch = 0.05;
};
inline constexpr vs_voiceless_shares kVsVoiceless{};

/* How the tables are read (here and in v_select_other_weights.h). */
template <size_t N>
inline int vs_steps_above(int pitch, const vs_pitch_step (&steps)[N]) {
  int cost = 0;
  for (const vs_pitch_step& step : steps)
    if (pitch > step.pitch) cost += step.cost;
  return cost;
}

template <size_t N>
inline int vs_steps_below(int pitch, const vs_pitch_step (&steps)[N]) {
  int cost = 0;
  for (const vs_pitch_step& step : steps)
    if (pitch < step.pitch) cost += step.cost;
  return cost;
}

template <size_t N>
inline int vs_length_knees(double mismatch, const vs_length_knee (&knees)[N]) {
  int cost = 0;
  for (const vs_length_knee& knee : knees)
    if (mismatch > knee.above) cost += static_cast<int>(mismatch * knee.slope - knee.offset);
  return cost;
}

template <size_t N>
inline int vs_band(int d, const vs_difference_band (&bands)[N]) {
  for (const vs_difference_band& band : bands)
    if (d <= band.up_to) return d * band.multiply / band.divide - band.offset;
  return 0;
}
