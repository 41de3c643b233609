// The target distance of a recorded half, the target-cost weights of a
// candidate and the join distance between two halves. Every number comes
// from the tables of v_select_weights.h.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "voice/v_select.h"
#include "voice/v_select_weights.h"

namespace {

// Past the knee each unit of boundary distance counts five times.
int vs_steepened(int boundary, int knee) {
  // Beyond the knee the curve goes on from the knee's own value, so there is no jump: with a knee
  // of 100, a boundary of 100 stays 100, 101 becomes 105 and 130 becomes 250.
  return boundary > knee ? boundary + 4 * (boundary - knee) : boundary;
}

// What a half costs for standing in a phrase that ends otherwise than the
// target's, and for ending its phrase where the target does not.
int vs_phrase_end_terms(const v_half_phone* half, const vs_target& target, double length_mismatch,
                        double length_penalty) {
  // The syllable, word, phrase and phone contexts are read without a null test, so a half must
  // have all four before it gets here. Only the tone string may be missing; it then compares as
  // empty.
  const v_syl_context* syl = half->syl;
  const v_word_context* word = half->word;
  const char* half_tone = vs_s(half->phrase->end_tone);
  // Only "-" counts as voiceless: a target whose voicing feature is "0" or empty is treated as
  // voiced.
  const bool vowel = target.vowel(), voiced = target.cvox != "-";
  const bool half_last_word = word->pos_from_phrase_end == 1, half_last_syl = syl->pos_from_word_end == 1;
  const bool half_last_phone = half->phone->pos_from_syl_end == 1;
  const bool shorter = half->duration < target.dur;
  const bool stressed = target.stress == 1;
  const bool last_syl = target.pos_from_word_end == 1, last_phone = target.pos_from_syl_end == 1;
  int cost = 0;
  // The tone terms count only for targets in the last word of their phrase. A pause target keeps 0
  // in this field, so it skips the whole block.
  if (target.pos_from_phrase_end == 1) {
    // Kept as 0 or 1 so that it can multiply a weight below.
    const int differs = target.end_tone != half_tone;
    // A comma fall and a full fall sound alike enough for the loose test.
    const int differs_loosely = differs && !((target.end_tone == "L" && !strcmp(half_tone, "L*")) ||
                                             (target.end_tone == "L*" && !strcmp(half_tone, "L")));
    const bool half_rises = !strcmp(half_tone, "H"), half_falls = !strcmp(half_tone, "L");
    // Only the tones "L*", "H" and "L" have weights of their own; a target with another end tone
    // adds nothing in this block.
    if (target.end_tone == "L*") {
      const vs_comma_fall_weights& w = kVsCommaFall;
      if (stressed && vowel) cost += w.stressed_vowel_differs * differs;
      if (last_syl) {
        cost += w.last_syllable_differs * differs;
        if (half_rises) cost += w.last_syllable_after_rise;
        if (vowel) {
          cost += w.last_vowel_differs * differs;
          // This tone scales the raw mismatch by its own weight, while the other two tones use the
          // ready-made length_penalty.
          if (shorter) cost += vs_trunc(length_mismatch * w.last_vowel_length);
          if (!half_last_syl) cost += w.last_vowel_not_final;
        }
        if (last_phone) {
          cost += w.last_phone_differs * differs;
          if (half_rises) cost += w.last_phone_after_rise;
        }
      } else {
        cost += w.earlier_differs * differs;
      }
    } else if (target.end_tone == "H") {
      const vs_rise_weights& w = kVsRise;
      if (stressed && shorter) cost += vs_trunc(length_penalty) + w.short_stressed;
      // For a rise target the loose test gives the same answer as the strict one, because its
      // exception covers only the pair "L" and "L*".
      cost += w.differs_loosely * differs_loosely;
      if (stressed && vowel) cost += w.stressed_vowel_differs * differs;
      if (last_syl) {
        cost += w.last_syllable_differs * differs;
        if (half_falls) cost += w.last_syllable_after_fall;
        if (vowel) {
          cost += w.last_vowel_differs * differs;
          if (shorter) cost += vs_trunc(length_penalty);
        }
        if (last_phone) {
          cost += w.last_phone_differs * differs;
          if (half_falls) cost += w.last_phone_after_fall;
        }
      }
    } else if (target.end_tone == "L") {
      const vs_fall_weights& w = kVsFall;
      // The recorded syllable must end its word and that word must end its phrase; either one
      // alone does not make it final.
      const bool half_final = half_last_word && half_last_syl;
      if (stressed && shorter) cost += vs_trunc(length_penalty) + w.short_stressed;
      cost += w.differs_loosely * differs_loosely;
      if (stressed && vowel) {
        cost += w.stressed_vowel_differs * differs;
        // A differing tone is charged twice on a stressed vowel: by the weight above and again
        // here, even when the recorded word is the last of its phrase.
        if (!half_last_word || syl->stress != 1 || differs) cost += w.stressed_vowel_not_final;
      }
      if (last_syl) {
        if (voiced) cost += w.voiced_last_syllable_differs * differs;
        // Only a final recording is charged for its tone here. One that is not final pays the
        // fixed not_final instead, whatever its tone.
        if (half_final)
          cost += w.final_differs * differs;
        else
          cost += w.not_final;
        if (vowel) {
          cost += w.last_vowel_differs * differs;
          if (!half_final || differs) cost += w.last_vowel_not_final;
          if (shorter) cost += vs_trunc(length_penalty) + w.short_last_vowel;
        }
        if (last_phone) {
          cost += w.last_phone_differs * differs;
          if (!half_final || !half_last_phone) cost += w.last_phone_not_final;
        }
      }
    }
  }
  // From here on the terms apply to targets anywhere in the phrase and with any end tone, not just
  // to those in the last word.
  const bool target_last_word = target.pos_from_phrase_end == 1;
  if (half_last_word && half_last_syl) {
    if (!target_last_word || !last_syl) cost += kVsPhraseEnd.final_syllable_elsewhere;
    // The two costs add up. A phrase-final phone used in an earlier word pays both; used in the
    // last syllable of the last word, but before its last phone, it pays only this one.
    if (half_last_phone && (!target_last_word || !last_syl || !last_phone))
      cost += kVsPhraseEnd.final_phone_elsewhere;
  }
  // A recording from the first or last word of a rising phrase is charged when the target's phrase
  // does not rise; words in between are not.
  if ((word->pos_in_phrase == 1 || word->pos_from_phrase_end == 1) && !strcmp(half_tone, "H") &&
      target.end_tone != "H")
    cost += kVsPhraseEnd.rise_elsewhere;
  return cost;
}

// Pitch of a voiced half: inside the phrase within the band, at a rise high
// and at a fall low.
int vs_pitch_terms(const v_half_phone* half, const vs_target& target) {
  const int pitch = half->pitch;
  // Voicing is taken from the target, not from the recording, so the half's pitch is weighed
  // whenever the target is voiced.
  const bool vowel = target.vowel(), voiced = target.cvox != "-";
  int cost = 0;
  if (target.end_tone == "H") {
    // syl_out is stored with one added: 1 is the last syllable of the phrase and 2 the one before
    // it.
    if (target.syl_out == 2 && voiced) cost += vs_steps_above(pitch, kVsRiseBeforeLastAbove);
    if (target.syl_out == 1 && target.pos_from_syl_end == 1) {
      // The two tests are independent, so a vowel that is also voiced is charged by both tables.
      if (vowel) cost += vs_steps_below(pitch, kVsRiseVowelBelow);
      if (voiced) cost += vs_steps_below(pitch, kVsRiseVoicedBelow);
    }
  }
  if (voiced) {
    // Both counts above 1 means neither the first nor the last syllable of the phrase. Inside the
    // band the cost is 0, outside it the distance to the nearer edge: with a band of 100 to 200, a
    // pitch of 210 costs 10 and 95 costs 5.
    if (target.syl_in > 1 && target.syl_out > 1) {
      if (pitch > kVsMidPhrasePitch.high)
        cost += pitch - kVsMidPhrasePitch.high;
      else if (pitch < kVsMidPhrasePitch.low)
        cost += kVsMidPhrasePitch.low - pitch;
    } else if (target.syl_out == 1 && vowel) {
      if (target.end_tone == "L")
        cost += vs_steps_above(pitch, kVsFallVowelAbove);
      else if (target.end_tone == "L*")
        cost += vs_steps_above(pitch, kVsCommaVowelAbove);
    }
  }
  return cost;
}

}  // namespace

// Starts from the cost of a half with no matching neighbour and takes off one weight for each of
// the four neighbours that match. The middle name, names[2], is the half's own phone and is not
// compared here. The result is then scaled by the phones around the target.
int vs_context_cost(const vs_context_weights& c, const v_half_phone* half, const vs_target& target) {
  const v_phone_context* ph = half->phone;
  int context = c.most - c.pp * vs_eq(ph->names[0], target.pp) - c.p * vs_eq(ph->names[1], target.p) -
                c.n * vs_eq(ph->names[3], target.n) - c.nn * vs_eq(ph->names[4], target.nn);
  // This factor and the neighbour factor below multiply: an "r" followed by "aa" is scaled by
  // around_r and then by next_to_long.
  if (target.name == "r")
    context *= c.around_r;
  else if (target.name == "o" && target.n == "n")
    context *= c.o_before_n;
  int cost;
  // A neighbouring "r" takes precedence over the long ones: with "aa" before and "r" after, only
  // the r factors apply.
  if (target.p == "r" || target.n == "r") {
    cost = c.next_to_r * context;
    if (target.vowel()) cost *= c.next_to_r_vowel;
  } else if (target.p == "aa" || target.p == "ee" || target.p == "j" || target.n == "aa" ||
             target.n == "ee" || target.n == "j") {
    cost = c.next_to_long * context;
  } else {
    cost = context;
  }
  return cost;
}

// Position differences cost in proportion to their size: a half in place 1 for a target in place 3
// pays twice the weight. The byte counts are widened to int before the subtraction, so a negative
// difference does not wrap around.
int vs_position_cost(const vs_position_weights& pw, const v_half_phone* half, const vs_target& target) {
  const v_phone_context* ph = half->phone;
  const v_syl_context* syl = half->syl;
  int cost = pw.pos_in_syl * abs(ph->pos_in_syl - target.pos_in_syl) +
             pw.pos_from_syl_end * abs(ph->pos_from_syl_end - target.pos_from_syl_end) +
             pw.prev_stress * abs(syl->prev_stress - target.prev_stress);
  // A stress mismatch costs a fixed amount, whatever the difference between the two values.
  if (syl->stress != target.stress) cost += target.vowel() ? pw.stress_of_vowel : pw.stress;
  cost += pw.pos_in_word * abs(syl->pos_in_word - target.pos_in_word) +
          pw.pos_from_word_end * abs(syl->pos_from_word_end - target.pos_from_word_end);
  // Charged when just one of the two stands in the first syllable of its phrase. The 0 of a pause
  // target matches neither side, so it costs nothing.
  if ((syl->pos_in_phrase == 1 && target.syl_in > 1) || (syl->pos_in_phrase > 1 && target.syl_in == 1))
    cost += pw.phrase_start;
  return cost;
}

// Most terms here are fixed charges for a mismatch, not distances; next_stress alone grows with
// the difference. Where a pair of tests has two weights, using an edge recording inside costs
// differently from using an inside recording at the edge.
int vs_prosody_cost(const vs_prosody_weights& pr, const v_half_phone* half, const vs_target& target) {
  const v_syl_context* syl = half->syl;
  const v_word_context* word = half->word;
  const v_phrase_context* phrase = half->phrase;
  int cost = 0;
  if (syl->pos_from_phrase_end == 1 && target.syl_out > 1) cost += pr.last_syllable_elsewhere;
  if (syl->pos_from_phrase_end > 1 && target.syl_out == 1) cost += pr.elsewhere_last_syllable;
  cost += pr.ssyl_from * (syl->ssyl_from != target.ssyl_from) +
          pr.ssyl_to * (syl->ssyl_to != target.ssyl_to) + pr.vowel * !vs_eq(syl->vowel, target.syl_vowel) +
          pr.next_stress * abs(syl->next_stress - target.next_stress);
  cost += pr.word_syls * (word->syls != target.word_syls);
  if (word->pos_in_phrase == 1 && target.pos_in_phrase > 1) cost += pr.first_word_elsewhere;
  if (word->pos_in_phrase > 1 && target.pos_in_phrase == 1) cost += pr.elsewhere_first_word;
  if (word->pos_from_phrase_end == 1 && target.pos_from_phrase_end > 1) cost += pr.last_word_elsewhere;
  if (word->pos_from_phrase_end > 1 && target.pos_from_phrase_end == 1) cost += pr.elsewhere_last_word;
  cost += pr.phrase_words * (phrase->words != target.phrase_words) +
          pr.next_word_syls * (word->next_syls != target.next_word_syls);
  // For the place in the utterance both directions share one weight.
  if (phrase->pos_in_utt == 1 && target.pos_in_utt >= 2) cost += pr.first_phrase;
  if (phrase->pos_in_utt >= 2 && target.pos_in_utt == 1) cost += pr.first_phrase;
  if (phrase->pos_from_utt_end == 1 && target.pos_from_utt_end > 1) cost += pr.last_phrase;
  if (phrase->pos_from_utt_end > 1 && target.pos_from_utt_end == 1) cost += pr.last_phrase;
  return cost;
}

int vs_target_distance(const v_half_phone* half, const vs_target& target) {
  const v_phone_context* ph = half->phone;
  const v_syl_context* syl = half->syl;
  // The mismatch is the difference over the sum, so it runs from 0 to 1 for lengths that are not
  // negative: 0.06 against 0.04 gives 0.02 / 0.10 = 0.2.
  const double sum = static_cast<double>(half->duration) + target.dur;
  // Two zero lengths are equal lengths, not a division by zero.
  const double length_mismatch = sum > 0 ? fabs(static_cast<double>(half->duration) - target.dur) / sum : 0;
  const double length_penalty = length_mismatch * kVsLengthPenalty;

  int cost = vs_context_cost(kVsContext, half, target) + vs_position_cost(kVsPosition, half, target);

  // In the phrase's last syllable a recording that is too short pays one of two weights, never
  // both: one for the syllable's last phone, the other for the phones before it.
  if (target.syl_out == 1 && half->duration < target.dur)
    cost +=
        target.pos_from_syl_end == 1 ? kVsFinalLength.short_final_phone : kVsFinalLength.short_final_syllable;

  cost += vs_pitch_terms(half, target);

  cost += vs_prosody_cost(kVsProsody, half, target);

  cost += vs_phrase_end_terms(half, target, length_mismatch, length_penalty);

  // Word edges: no penalty when the recording stands at every edge the
  // target stands at, and inside the word when the target is.
  const bool half_end = ph->pos_from_syl_end == 1 && syl->pos_from_word_end == 1;
  const bool half_start = ph->pos_in_syl == 1 && syl->pos_in_word == 1;
  const bool target_end = target.pos_from_syl_end == 1 && target.pos_from_word_end == 1;
  const bool target_start = target.pos_in_syl == 1 && target.pos_in_word == 1;
  // Extra edges of the recording are forgiven once the target stands at an edge itself: a
  // one-phone word, at both edges, fits a target that only starts its word. For a target inside a
  // word, either recorded edge is a mismatch.
  const bool edges_match = (!target_end || half_end) && (!target_start || half_start) &&
                           (target_end || target_start || (!half_end && !half_start));
  if (!edges_match) cost += kVsWordEdge;

  // A pause is as long as the front end needs: its length does not count.
  if (vs_eq(ph->names[2], "pau")) return cost;
  // A linear part plus a part from the knee tables, which differ for recordings that are too long
  // and too short. Equal lengths use the longer table with a mismatch of 0.
  cost += vs_trunc(length_mismatch * kVsLengthSlope);
  cost += half->duration >= target.dur ? vs_length_knees(length_mismatch, kVsLongerKnees)
                                       : vs_length_knees(length_mismatch, kVsShorterKnees);
  return cost;
}

vs_join_fn vs_join_function(const vs_target& r) {
  if (r.vowel()) return VS_J1;
  // The defaults differ: a stop needs "+" to count as voiced, while the remaining consonants need
  // "-" to count as voiceless. The order matters too, since a vowel is settled before its
  // consonant type is looked at.
  if (r.ctype == "s") return r.cvox == "+" ? VS_J3 : VS_J2;
  if (r.ctype == "g" || r.ctype == "r") return VS_J4;
  return r.cvox == "-" ? VS_J5 : VS_J6;
}

// All parts are cleared first because two paths rely on it: the early return for a shared half,
// and halves without boundary bytes, whose k[4] stays 0. Sharing is tested by address, so an equal
// copy of a record is still measured.
void vs_join_parts(const v_half_phone* x, const v_half_phone* y, int k[7]) {
  for (int i = 0; i < 7; ++i) k[i] = 0;
  // Neighbours in the recordings share the half at their join.
  if (x == y) return;
  const vs_join_part_weights& w = kVsJoinParts;
  const int pitch_difference = abs(x->pitch - y->pitch);
  k[0] = pitch_difference < w.pitch_tolerance ? 0 : w.pitch_slope * pitch_difference - w.pitch_offset;
  const double sum = static_cast<double>(x->duration) + y->duration;
  // When the two lengths together are below length_least, their ratio is not computed and a fixed
  // cost stands in for it.
  k[1] = sum >= w.length_least
             ? vs_trunc(fabs(static_cast<double>(x->duration) - y->duration) / sum * w.length_scale)
             : w.length_unknown;
  const int a = x->join_a, b = y->join_a;
  k[2] = abs(a - b) / w.energy_divisor;
  // Both step charges work in either direction and can add up on the same pair, on top of the
  // plain difference.
  if ((a < w.energy_quiet && b >= w.energy_loud) || (b < w.energy_quiet && a >= w.energy_loud))
    k[2] += w.quiet_against_loud;
  if ((a <= w.energy_none && b > w.energy_some) || (b <= w.energy_none && a > w.energy_some))
    k[2] += w.none_against_some;
  k[3] = vs_band(abs(x->join_b - y->join_b), kVsCrossingsBands);
  const unsigned char* bx = x->boundary;
  const unsigned char* by = y->boundary;
  if (bx && by) {
    int k4 = 0;
    for (const vs_boundary_group& g : kVsBoundaryGroups) {
      int group = 0;
      for (int i = g.from; i <= g.to; ++i) group += abs(bx[i] - by[i]);
      // The running total is truncated after every group, so the order of truncation and addition
      // counts: two groups of 3 with weight 0.5 give 1 and then 2, not 3.
      k4 = vs_trunc(g.weight * group + k4);
    }
    k[4] = k4;
  }
  k[5] = vs_band(abs(x->join_c - y->join_c), kVsPitchValueBands);
}

// Each function combines the same parts with its own knee, shares and scale, and truncates the
// scaled result to a whole cost.
int vs_join_cost(vs_join_fn fn, const v_half_phone* x, const v_half_phone* y) {
  int k[7];
  vs_join_parts(x, y, k);
  switch (fn) {
    case VS_J1: {
      const int s = vs_steepened(k[4], kVsJoinVowel.knee);
      return vs_trunc((k[0] + s + k[3] + k[1] + k[2] + k[5]) * kVsJoinVowel.scale);
    }
    case VS_J2: {
      const int s = vs_steepened(k[4], kVsJoinStop.knee);
      const vs_voiceless_stop_divisors& d = kVsVoicelessStop;
      // Boundary, pitch and k[5] go through divisors of their own, while length, k[3] and k[2]
      // count in full.
      return vs_trunc((s / d.boundary + k[1] + k[3] + k[0] / d.pitch + k[2] + k[5] / d.c) *
                      kVsJoinStop.scale);
    }
    case VS_J3: {
      const int s = vs_steepened(k[4], kVsJoinStop.knee);
      // The same sum as for vowels, but with the knee and scale of stops.
      return vs_trunc((k[0] + s + k[3] + k[1] + k[2] + k[5]) * kVsJoinStop.scale);
    }
    case VS_J4:
      // The boundary stays linear here, without a knee, and the pitch difference k[0] is left out.
      return vs_trunc((k[4] + k[1] + k[3] + k[2] + k[5] / kVsGlideC) * kVsJoinGlide.scale);
    case VS_J5: {
      const int s = vs_steepened(k[4], kVsJoinVoiceless.knee);
      const vs_voiceless_shares& sh = kVsVoiceless;
      // k[5] is left out. The weighted shares are truncated before the scale is applied, which can
      // change the result: 10.7 scaled by 2 gives 20, not 21.
      return vs_trunc((vs_trunc(sh.boundary * s + k[3] + sh.length * k[1] + sh.pitch * k[0]) + k[2]) *
                      kVsJoinVoiceless.scale);
    }
    case VS_J6: {
      // k[4] is added and subtracted again, so the sum holds just the steepened boundary, as in
      // the vowel case.
      const int t = k[0] + k[4] + k[3] + k[1] + k[2] + k[5] + (vs_steepened(k[4], kVsJoinVoiced.knee) - k[4]);
      return vs_trunc(t * kVsJoinVoiced.scale);
    }
  }
  // Every enumerator returns from its own case; only a value outside the enum gets this far.
  return 0;
}

void vs_target_weights(const vs_target& l, const vs_target& r, const v_half_phone* left, float* wl,
                       float* wr) {
  // The recorded phone of the left half decides the j and l case for both weights; the rest comes
  // from the targets.
  const char* phone = vs_s(left->phone->names[2]);
  const bool j_or_l = !strcmp(phone, "j") || !strcmp(phone, "l");
  if (l.vowel())
    *wl = kVsHalf.vowel;
  else if (j_or_l)
    *wl = kVsHalf.j_or_l_left;
  else
    *wl = l.cvox != "-" ? kVsHalf.voiced : kVsHalf.voiceless;
  // This step can overwrite the left weight: with a recorded "j" or "l" and a right target that is
  // not a vowel, the left one becomes j_or_l_left even if a vowel target had set it above. It must
  // therefore run after the left weight is chosen.
  if (r.vowel()) {
    *wr = kVsHalf.vowel;
  } else if (j_or_l) {
    *wr = kVsHalf.j_or_l_right;
    *wl = kVsHalf.j_or_l_left;
  } else {
    *wr = r.cvox != "-" ? kVsHalf.voiced : kVsHalf.voiceless;
  }
}
