// The target distances, candidate weights and joins of the Torvin builds and
// of the English 1.3 build. Every number comes from the tables of
// v_select_other_weights.h (each voice's own selection tuning); the glossaries
// there and in v_select_weights.h name the terms.
#include "voice/v_select_other.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "voice/v_select_other_weights.h"

namespace {

// Prices recorded half phones for unit selection under two voice tunings: how well a half fits a
// wanted target, and how well two halves fit each other at a seam. vs_distance adds up the
// context, place, pitch, end-tone, word-edge and length costs of one half, and vs_other_candidates
// filters a diphone row, weighs the distances of a candidate's two halves into one cost and passes
// the list to vs_prune. The join functions are independent of that path and price the seam between
// two halves, two of them giving up early against a caller's cutoff. No state is kept between
// calls: the numbers come from constant tables, and vs_variant picks the table wherever both
// tunings share code.
enum vs_variant { VS_TORVIN, VS_SORELLE };

// Pitch of a voiced half: inside the phrase within the voice's band, at a
// rise high and at a fall low.
int vs_pitch_terms(vs_variant variant, const v_half_phone* half, const vs_target& target) {
  const bool torvin = variant == VS_TORVIN;
  const int pitch = half->pitch;
  const bool vowel = target.vowel(), voiced = target.cvox != "-";
  int cost = 0;
  // The rise terms come before the voicing test because the vowel term at the last phone does not
  // ask for voicing. A voiced vowel there pays both the vowel steps and the voiced steps.
  if (target.end_tone == "H") {
    if (target.syl_out == 2 && voiced)
      cost += torvin ? vs_steps_above(pitch, kVsTorvinRiseBeforeLastAbove)
                     : vs_steps_above(pitch, kVsSorelleRiseBeforeLastAbove);
    if (target.syl_out == 1 && target.pos_from_syl_end == 1) {
      if (vowel)
        cost += torvin ? vs_steps_below(pitch, kVsTorvinRiseVowelBelow)
                       : vs_steps_below(pitch, kVsSorelleRiseVowelBelow);
      if (voiced)
        cost += torvin ? vs_steps_below(pitch, kVsTorvinRiseVoicedBelow)
                       : vs_steps_below(pitch, kVsSorelleRiseVoicedBelow);
    }
  }
  if (!voiced) return cost;
  // Syllable counts run from both ends of the phrase, so this band covers syllables that are
  // neither first nor last. A first syllable with others after it gets no cost here, and a last
  // one goes to the end-tone branch.
  if (target.syl_in > 1 && target.syl_out > 1) {
    // The edge that triggers the cost and the point it is counted from are separate numbers. At
    // 127 Hz Torvin pays nothing, but at 130 Hz it pays 1 * (130 - 97) = 33, a jump; Sorelle
    // counts from the edge itself, so 195 Hz costs 2 * (195 - 190) = 10.
    const vs_pitch_band_cost& band = torvin ? kVsTorvinMidPhrasePitch : kVsSorelleMidPhrasePitch;
    if (pitch > band.high)
      cost += band.per_hz * (pitch - band.from_high);
    else if (pitch < band.low)
      cost += band.per_hz * (band.from_low - pitch);
  } else if (target.syl_out == 1) {
    // Torvin has a final pitch cost for "L" alone, so a voiced half for an "L*" target adds
    // nothing here. Sorelle prices both tones and splits vowels from voiced consonants.
    if (torvin) {
      if (target.end_tone == "L") cost += vs_steps_above(pitch, kVsTorvinFallAbove);
    } else if (target.end_tone == "L") {
      cost += vowel ? vs_steps_above(pitch, kVsSorelleFallVowelAbove)
                    : vs_steps_above(pitch, kVsSorelleFallVoicedAbove);
    } else if (target.end_tone == "L*") {
      cost += vowel ? vs_steps_above(pitch, kVsSorelleCommaVowelAbove)
                    : vs_steps_above(pitch, kVsSorelleCommaVoicedAbove);
    }
  }
  return cost;
}

// Where the half and the target stand at the end of their phrases, for the
// end-tone terms.
struct vs_phrase_end_place {
  // Kept as 0 or 1 so that the end-tone functions can multiply a weight by it instead of
  // branching.
  int differs;          // 1: the half's phrase ended with another tone
  int differs_loosely;  // the same, a fall and a comma fall counting alike
  bool vowel, voiced, shorter;
  bool stressed, last_syl, last_phone;  // the target's
  bool half_last_word, half_last_syl, half_last_phone, half_stressed;
  // Both stay false for a half whose phrase ended in "L*": half_falls means the plain "L" only.
  bool half_rises, half_falls;
  double length_mismatch;
};

// Works only on "L" and "L*" targets; a target ending in "H" gets 0 here. Costs add up as the
// place narrows from last syllable to last phone. For an "L" target on a last-phone vowel, a
// phrase-final half of full length from an "H" phrase costs 110 + 200 = 310, while one from an
// "L*" phrase costs only the strict 200.
int vs_torvin_end_tone(const vs_target& target, const vs_phrase_end_place& at) {
  int cost = 0;
  if (target.end_tone == "L") {
    const vs_torvin_fall_weights& w = kVsTorvinFall;
    if (at.last_syl) {
      cost += (at.vowel ? w.vowel_differs_loosely : w.consonant_differs_loosely) * at.differs_loosely;
      if (at.vowel && at.shorter) cost += w.short_vowel;
      if (at.last_phone) {
        cost += w.last_phone_differs * at.differs;
        if (!(at.half_last_word && at.half_last_syl && at.half_last_phone)) cost += w.last_phone_not_final;
      }
    } else {
      cost += w.earlier_differs_loosely * at.differs_loosely;
    }
  } else if (target.end_tone == "L*") {
    const vs_torvin_comma_fall_weights& w = kVsTorvinCommaFall;
    if (at.last_syl) {
      cost += w.last_syllable_differs_loosely * at.differs_loosely;
      if (at.half_rises) cost += w.last_syllable_after_rise;
      // Here a short vowel pays in proportion to the mismatch, not the flat amount of the "L"
      // case: a mismatch of 0.5 costs 50 * 0.5 = 25.
      if (at.vowel && at.shorter) cost += vs_trunc(w.short_vowel_length * at.length_mismatch);
      if (at.last_phone) {
        cost += w.last_phone_differs_loosely * at.differs_loosely;
        if (at.half_rises) cost += w.last_phone_after_rise;
      }
    } else {
      cost += w.earlier_differs_loosely * at.differs_loosely;
    }
  }
  return cost;
}

// The conditions nest and their costs pile up, so a stressed vowel that is also the last phone
// pays at each level. For such an "L" target, a stressed phrase-final half of equal length from an
// "H" phrase costs 10 + 100 + 200 + 70 + 20 + 100 + 150 + 100 = 750. Changing one weight therefore
// shifts the balance against the others.
int vs_sorelle_end_tone(const vs_target& target, const vs_phrase_end_place& at) {
  const double e = at.length_mismatch;
  int cost = 0;
  if (target.end_tone == "L") {
    const vs_sorelle_fall_weights& w = kVsSorelleFall;
    if (at.stressed && at.shorter) cost += vs_trunc(w.short_stressed_length * e);
    cost += w.differs_loosely * at.differs_loosely;
    if (at.stressed && at.vowel) {
      cost += w.stressed_vowel_differs * at.differs;
      // The "not final" weight is also charged to a half in the right place whose phrase ended
      // with another tone, on top of the "differs" weight above. The last-vowel test below follows
      // the same rule.
      if (!at.half_last_word || !at.half_stressed || at.differs) cost += w.stressed_vowel_not_final;
      if (at.shorter) cost += vs_trunc(w.short_stressed_vowel_length * e);
    }
    if (at.last_syl) {
      const bool half_final = at.half_last_word && at.half_last_syl;
      if (at.voiced) cost += w.voiced_last_syllable_differs * at.differs;
      // The two branches exclude each other: a phrase-final half pays for its tone, and any other
      // half pays a flat 60 whatever its tone.
      if (half_final)
        cost += w.final_differs * at.differs;
      else
        cost += w.not_final;
      if (at.vowel) {
        cost += w.last_vowel_differs * at.differs;
        if (!half_final || at.differs) cost += w.last_vowel_not_final;
        if (at.shorter) cost += vs_trunc(w.short_last_vowel_length * e);
      }
      if (at.last_phone) {
        cost += w.last_phone_differs * at.differs + vs_trunc(w.last_phone_length * e);
        if (!(half_final && at.half_last_phone)) cost += w.last_phone_not_final;
      }
    }
  } else if (target.end_tone == "L*") {
    const vs_sorelle_comma_fall_weights& w = kVsSorelleCommaFall;
    if (at.stressed && at.vowel) {
      cost += w.stressed_vowel_differs * at.differs;
      if (at.shorter) cost += vs_trunc(w.short_stressed_vowel_length * e);
    }
    if (at.last_syl) {
      cost += w.last_syllable_differs * at.differs;
      if (at.shorter) cost += vs_trunc(w.short_last_syllable_length * e);
      if (at.half_rises) cost += w.last_syllable_after_rise;
      if (at.vowel) {
        cost += w.last_vowel_differs * at.differs;
        if (at.shorter) cost += vs_trunc(w.short_last_vowel_length * e);
        // For a comma fall only the half's place in its word is tested, not whether that word
        // ended its phrase. A word-final syllable from mid-phrase is thus not charged here, though
        // the "L" case would charge it.
        if (!at.half_last_syl) cost += w.last_vowel_not_final;
      }
      if (at.last_phone) {
        cost += w.last_phone_differs * at.differs;
        if (!(at.half_last_syl && at.half_last_phone)) cost += w.last_phone_not_final;
        if (at.half_rises) cost += w.last_phone_after_rise;
        if (at.shorter) cost += vs_trunc(w.short_last_phone_length * e);
      }
    } else {
      // Uses the strict comparison, so before the last syllable even a half from an "L" phrase
      // pays this 1.
      cost += w.earlier_differs * at.differs;
    }
  } else if (target.end_tone == "H") {
    const vs_sorelle_rise_weights& w = kVsSorelleRise;
    if (at.stressed && at.shorter) cost += vs_trunc(w.short_stressed_length * e);
    // With an "H" target the loose and strict flags are equal, since the exemption covers only the
    // pair "L" and "L*". A half from an "L*" phrase pays both, but escapes the extra "after fall"
    // costs below.
    cost += w.differs_loosely * at.differs_loosely;
    if (at.stressed && at.vowel) cost += w.stressed_vowel_differs * at.differs;
    if (at.last_syl) {
      cost += w.last_syllable_differs * at.differs;
      if (at.half_falls) cost += w.last_syllable_after_fall;
      if (at.vowel) {
        cost += w.last_vowel_differs * at.differs;
        if (at.shorter) cost += vs_trunc(w.short_last_vowel_length * e);
      }
      if (at.last_phone) {
        cost += w.last_phone_differs * at.differs;
        if (at.half_falls) cost += w.last_phone_after_fall;
      }
    }
  }
  return cost;
}

// The last word of the phrase: what a half from a phrase that ended
// otherwise costs.
int vs_phrase_end_terms(vs_variant variant, const v_half_phone* half, const vs_target& target,
                        double length_mismatch) {
  // Places are counted from 1 at the end, so this keeps all the end-tone costs to the target's
  // last word. The half's own place is not a condition; it only enters the costs as a mismatch.
  if (target.pos_from_phrase_end != 1) return 0;
  const char* half_tone = vs_s(half->phrase->end_tone);
  vs_phrase_end_place at{};
  at.differs = target.end_tone != half_tone;
  // An "L" target with an "L*" half gives differs = 1 but differs_loosely = 0, and the same the
  // other way round. Any other unequal pair sets both.
  at.differs_loosely = at.differs && !((target.end_tone == "L" && !strcmp(half_tone, "L*")) ||
                                       (target.end_tone == "L*" && !strcmp(half_tone, "L")));
  at.vowel = target.vowel();
  at.voiced = target.cvox != "-";
  at.shorter = half->duration < target.dur;
  at.stressed = target.stress == 1;
  at.last_syl = target.pos_from_word_end == 1;
  at.last_phone = target.pos_from_syl_end == 1;
  at.half_last_word = half->word->pos_from_phrase_end == 1;
  at.half_last_syl = half->syl->pos_from_word_end == 1;
  at.half_last_phone = half->phone->pos_from_syl_end == 1;
  at.half_stressed = half->syl->stress == 1;
  at.half_rises = !strcmp(half_tone, "H");
  at.half_falls = !strcmp(half_tone, "L");
  at.length_mismatch = length_mismatch;
  return variant == VS_TORVIN ? vs_torvin_end_tone(target, at) : vs_sorelle_end_tone(target, at);
}

// The half's phone, syllable, word and phrase records are read without a null test, so they must
// be present. vs_other_candidates passes each half through vs_half_usable before it comes here.
int vs_distance(vs_variant variant, const v_half_phone* half, const vs_target& target) {
  const bool torvin = variant == VS_TORVIN;
  const v_phone_context* ph = half->phone;
  const v_syl_context* syl = half->syl;
  const v_word_context* word = half->word;
  const v_phrase_context* phrase = half->phrase;
  const double sum = static_cast<double>(half->duration) + target.dur;
  // Relative to the sum, so with durations that are not negative it runs from 0 to 1: 0.06 against
  // 0.10 gives 0.04 / 0.16 = 0.25. A zero sum counts as no mismatch and avoids the division.
  double length_mismatch = sum > 0 ? fabs(static_cast<double>(half->duration) - target.dur) / sum : 0;
  // The Torvin builds hold the length mismatch as a 32-bit float.
  if (torvin) length_mismatch = static_cast<float>(length_mismatch);
  // Equal durations count as not shorter, so they take the "longer" branch of the length cost with
  // a mismatch of 0.
  const bool shorter = half->duration < target.dur;

  int cost = vs_context_cost(torvin ? kVsTorvinContext : kVsSorelleContext, half, target) +
             vs_position_cost(torvin ? kVsTorvinPosition : kVsSorellePosition, half, target);
  // A clipped phrase-final syllable.
  if (target.syl_out == 1 && shorter) {
    const vs_final_length_weights& f = torvin ? kVsTorvinFinalLength : kVsSorelleFinalLength;
    // One or the other, not both: a short last phone costs 30 for Torvin and 50 for Sorelle, a
    // short earlier phone of that syllable 15 and 20.
    cost += target.pos_from_syl_end == 1 ? f.short_final_phone : f.short_final_syllable;
  }
  cost += vs_pitch_terms(variant, half, target);
  cost += vs_prosody_cost(kVsOtherProsody, half, target);
  // The phrase's end tone.
  cost += vs_phrase_end_terms(variant, half, target, length_mismatch);
  // A half that ends its phrase used elsewhere.
  const vs_phrase_end_weights& pe = torvin ? kVsTorvinPhraseEnd : kVsSorellePhraseEnd;
  const bool half_final_syl = word->pos_from_phrase_end == 1 && syl->pos_from_word_end == 1;
  const bool target_last_word = target.pos_from_phrase_end == 1,
             target_last_syl = target.pos_from_word_end == 1;
  if (half_final_syl) {
    if (!target_last_word || !target_last_syl) cost += pe.final_syllable_elsewhere;
    // Tested apart from the syllable, and added to it. A phrase-final phone used in another
    // syllable costs 5 + 5 = 10; one used in the phrase's last syllable but not as its last phone
    // costs 5.
    if (ph->pos_from_syl_end == 1 && (!target_last_word || !target_last_syl || target.pos_from_syl_end != 1))
      cost += pe.final_phone_elsewhere;
  }
  // A rise where none is wanted.
  const bool half_rises = !strcmp(vs_s(phrase->end_tone), "H");
  if (half_rises && target.end_tone != "H") {
    if (torvin) {
      // The two edges are joined by "or", so a half whose word is both first and last in its
      // phrase is charged once at most.
      if ((word->pos_in_phrase == 1 && target.pos_in_phrase > 1) ||
          (word->pos_from_phrase_end == 1 && target.pos_from_phrase_end > 1))
        cost += pe.rise_elsewhere;
    } else if (word->pos_in_phrase == 1 || word->pos_from_phrase_end == 1) {
      cost += pe.rise_elsewhere;
    }
  }
  // Word edges.
  const bool half_end = ph->pos_from_syl_end == 1 && syl->pos_from_word_end == 1;
  const bool half_start = ph->pos_in_syl == 1 && syl->pos_in_word == 1;
  const bool target_end = target.pos_from_syl_end == 1 && target.pos_from_word_end == 1;
  const bool target_start = target.pos_in_syl == 1 && target.pos_in_word == 1;
  if (torvin) {
    const vs_torvin_word_edge_weights& w = kVsTorvinWordEdge;
    // Start and end are counted separately, each comparison serving as 0 or 1. A half that is a
    // whole word by itself, used inside a word, costs 3 + 3 = 6.
    cost += w.half_at_edge * (half_end && !target_end) + w.target_at_edge * (target_end && !half_end) +
            w.half_at_edge * (half_start && !target_start) + w.target_at_edge * (target_start && !half_start);
  } else if (!target_end && !target_start && (half_end || half_start)) {
    const vs_sorelle_word_edge_weights& w = kVsSorelleWordEdge;
    const char* name = vs_s(ph->names[2]);
    // Charged once even when the half stands at both edges. This branch needs a target at neither
    // edge; if the target is at one edge and the half only at the other, the smaller edge_missed
    // cost below applies instead.
    cost += !strcmp(name, "t") ? w.t_inside : !strcmp(name, "d") ? w.d_inside : w.other_inside;
  } else if ((target_end && !half_end) || (target_start && !half_start)) {
    cost += kVsSorelleWordEdge.edge_missed;
  }
  // Length, not for a pause.
  if (vs_eq(ph->names[2], "pau")) return cost;
  // The two voices lean opposite ways: Torvin charges a longer half more, Sorelle a shorter one.
  // At a mismatch of 0.1, below every first knee, the slope part is 10 longer and 2 shorter for
  // Torvin, 15 longer and 25 shorter for Sorelle.
  if (torvin) {
    if (!shorter)
      cost += vs_trunc(length_mismatch * kVsTorvinLongerSlope) +
              vs_length_knees(length_mismatch, kVsTorvinLongerKnees);
    else
      cost += vs_trunc(length_mismatch * kVsTorvinShorterSlope) +
              vs_length_knees(length_mismatch, kVsTorvinShorterKnees);
  } else if (!shorter) {
    cost += vs_trunc(length_mismatch * kVsSorelleLongerSlope) +
            vs_length_knees(length_mismatch, kVsSorelleLongerKnees);
  } else {
    cost += vs_trunc(length_mismatch * kVsSorelleShorterSlope) +
            vs_length_knees(length_mismatch, kVsSorelleShorterKnees);
  }
  return cost;
}

// |X.dv_i - Y.dv_i| summed over [from, to].
int vs_boundary_sum(const v_half_phone* x, const v_half_phone* y, int from, int to) {
  // A half without boundary data adds no cost rather than a penalty, so such a join is judged on
  // its other parts alone.
  if (!x->boundary || !y->boundary) return 0;
  int s = 0;
  for (int i = from; i <= to; ++i) s += abs(x->boundary[i] - y->boundary[i]);
  return s;
}

// The boundary distance of the Lirae builds (k4, kVsBoundaryGroups), which
// the English build uses too.
int vs_boundary_k4(const v_half_phone* x, const v_half_phone* y) {
  int k4 = 0;
  // The running total goes back to a whole number after each group, not once at the end. Parts of
  // 1.6 and 1.6 give 1 and then 2, where a single truncation of the sum would give 3, so the
  // grouping and its order are part of the result.
  for (const vs_boundary_group& g : kVsBoundaryGroups)
    k4 = vs_trunc(g.weight * vs_boundary_sum(x, y, g.from, g.to) + k4);
  return k4;
}

// The answer of a join whose cutoff is reached: never below the cutoff, so
// that a path through it is never taken as better than one already found
// (the fixed 1000000 alone could be, when the cutoff is larger).
uint32_t vs_reached(uint32_t cutoff) { return std::max(kVsCutoffReached, cutoff); }

// Join value A of two Torvin halves.
bool vs_quiet_against_loud(int a, int b) {
  // Tested both ways round so that the order of the halves does not matter. A value from 3 to 19
  // is neither quiet nor loud.
  const vs_torvin_energy_weights& w = kVsTorvinEnergy;
  return (a < w.quiet_below && b >= w.loud_from) || (b < w.quiet_below && a >= w.loud_from);
}
int vs_torvin_energy(int a, int b) {
  const vs_torvin_energy_weights& w = kVsTorvinEnergy;
  const bool silent_against_sounding =
      (a <= w.silent_up_to && b >= w.sounding_from) || (a >= w.sounding_from && b <= w.silent_up_to);
  // Whole-number division, so a difference under 5 costs nothing. Values 0 and 12 cost 200 + 12 /
  // 5 = 202; values 1 and 2 cost 0.
  return (silent_against_sounding ? w.silent_against_sounding : 0) + abs(a - b) / w.divisor;
}

}  // namespace

int vs_torvin_target_distance(const v_half_phone* h, const vs_target& x) {
  return vs_distance(VS_TORVIN, h, x);
}
int vs_sorelle_target_distance(const v_half_phone* h, const vs_target& x) {
  return vs_distance(VS_SORELLE, h, x);
}

void vs_sorelle_target_weights(const vs_target& l, const vs_target& r, const v_half_phone* left, float* wl,
                               float* wr) {
  // Vowel and voicing come from the targets, but the phone name comes from the candidate's left
  // half, and it also steers the right weight. A "y" on the left gives 0.4 and 0.5 before a vowel,
  // but 0.4 and 0.2 before a consonant.
  const vs_sorelle_half_weights& w = kVsSorelleHalf;
  const char* phone = vs_s(left->phone->names[2]);
  const bool glide = !strcmp(phone, "y") || !strcmp(phone, "w"), t = !strcmp(phone, "t");
  if (l.vowel())
    *wl = w.vowel;
  else if (glide)
    *wl = w.glide_left;
  else if (l.cvox == "-")
    *wl = t ? w.voiceless_t_left : w.voiceless;
  else
    *wl = w.voiced;
  // Runs after the left weight is set because some cases replace it: a glide or a "t" on the left
  // gets its own weight here even if the tests above chose another.
  if (r.vowel()) {
    *wr = w.vowel;
  } else if (glide) {
    *wr = w.glide_right;
    *wl = w.glide_left;
  } else if (r.cvox == "-") {
    *wr = w.voiceless;
    if (t) *wl = w.voiceless_t_left;
  } else {
    *wr = w.voiced;
  }
}

int vs_torvin13_join(const v_half_phone* x, const v_half_phone* y) {
  // The same record on both sides means there is no seam to price, so neither pitch, length nor
  // boundary is compared.
  if (x == y) return 0;
  const vs_torvin13_join_weights& w = kVsTorvin13Join;
  const int a = x->join_a, b = y->join_a;
  // Returns at once, so this 1000 stands in place of all the other parts and is not added to them.
  if (vs_quiet_against_loud(a, b)) return kVsTorvinEnergy.quiet_against_loud_13;
  int cost = vs_torvin_energy(a, b);
  const int qx = x->join_c, qy = y->join_c;
  // Keeps the division from a zero sum; two halves with join pitch 0 pay nothing for pitch.
  if (qx + qy > 0) {
    const float percent = static_cast<float>(static_cast<double>(abs(qx - qy)) / (qx + qy) * w.pitch_percent);
    // Squared, so large jumps dominate: 100 against 110 is 4.76 percent and costs 8, 100 against
    // 105 is 2.44 percent and costs nothing, and a pitch against 0 is 100 percent and costs 3600.
    if (percent > w.pitch_tolerance) cost = vs_trunc(w.pitch_square * percent * percent + cost);
  }
  // One half of at least 0.001 is enough to make the division below valid. When both are under it,
  // the flat 100 replaces the ratio.
  const double sum = static_cast<double>(x->duration) + y->duration;
  if (x->duration >= w.length_least || y->duration >= w.length_least)
    cost += vs_trunc(fabs(static_cast<double>(x->duration) - y->duration) / sum * w.length_scale);
  else
    cost += w.length_unknown;
  // Summed as a float and truncated once after taking the fifth, unlike vs_boundary_k4, which
  // truncates after each group.
  float boundary = 0;
  for (const vs_boundary_group& g : kVsBoundaryGroups)
    boundary += static_cast<float>(g.weight * vs_boundary_sum(x, y, g.from, g.to));
  return cost + vs_trunc(w.boundary_share * boundary);
}

float vs_torvin13_join_weight(const char* phone, bool vowel, const char* cvox) {
  const vs_torvin_join_factors& f = kVsTorvin13JoinFactor;
  // The order of the tests decides: vowel first, then voicelessness, and only then the phone's
  // name.
  if (vowel) return f.vowel;
  if (!strcmp(vs_s(cvox), "-")) return f.voiceless;
  if (!strcmp(vs_s(phone), "r")) return f.r;
  if (!strcmp(vs_s(phone), "pau")) return f.pause;
  return f.other;
}

float vs_torvin14_join_weight(const vs_target& r) {
  const vs_torvin_join_factors& f = kVsTorvin14JoinFactor;
  if (r.vowel()) return f.vowel;
  if (r.cvox == "-") return f.voiceless;
  if (r.name == "r") return f.r;
  return f.other;
}

uint32_t vs_torvin14_join(float weight, const v_half_phone* x, const v_half_phone* y, uint32_t cutoff) {
  if (x == y) return 0;
  const vs_torvin14_join_weights& w = kVsTorvin14Join;
  const int q = abs(x->join_c - y->join_c);
  // The offset makes the cost start from 0 at the tolerance: a difference of 4 or 5 costs 0, and 8
  // costs 10 * 8 - 50 = 30.
  const int64_t pitch = q < w.pitch_tolerance ? 0 : w.pitch_slope * q - w.pitch_offset;
  const double sum = static_cast<double>(x->duration) + y->duration;
  const int64_t duration =
      sum <= 0 ? w.length_unknown
               : abs(vs_trunc(w.length_scale * (static_cast<double>(x->duration) - y->duration) / sum));
  const int a = x->join_a, b = y->join_a;
  // The quiet-against-loud value replaces the energy part but does not end the join as in
  // vs_torvin13_join; it still goes through the weight and the cutoff. 64-bit parts leave room for
  // it.
  const int64_t energy =
      vs_quiet_against_loud(a, b) ? kVsTorvinEnergy.quiet_against_loud_14 : vs_torvin_energy(a, b);
  const int64_t parts = pitch + duration + energy;
  // The cheap parts first: past the cutoff the boundary is never looked at.
  if (!(static_cast<double>(weight) * parts < cutoff)) return vs_reached(cutoff);
  // The boundary can only add cost, since its weights are positive and its sums are of absolute
  // differences. That is why the test above may reject on the cheap parts alone.
  int64_t boundary = 0;
  for (const vs_boundary_weight& g : kVsTorvin14BoundaryGroups)
    boundary += g.weight * vs_boundary_sum(x, y, g.from, g.to);
  const double cost =
      static_cast<double>(weight) * static_cast<double>(parts + boundary / w.boundary_divisor);
  // The cap keeps the conversion within range and means UINT32_MAX itself is not returned. No
  // second cutoff test is made, so a finished cost may still exceed the cutoff and the caller has
  // to compare it.
  return cost >= UINT32_MAX ? UINT32_MAX - 1 : static_cast<uint32_t>(cost);
}

vs_sorelle_fn vs_sorelle_join_function(const vs_target& r) {
  if (r.vowel()) return VS_E1;
  // A stop needs "+" to count as voiced, and any other value gives VS_E2. The last line tests the
  // other way: there only "-" counts as voiceless.
  if (r.ctype == "s") return r.cvox == "+" ? VS_E3 : VS_E2;
  if (r.ctype == "g") return VS_E4;
  if (r.ctype == "r") return VS_E5;
  return r.cvox == "-" ? VS_E6 : VS_E7;
}

uint32_t vs_sorelle_join(vs_sorelle_fn fn, const v_half_phone* x, const v_half_phone* y, uint32_t cutoff) {
  // There is no shortcut for identical halves as in the Torvin joins: VS_E2, for one, still adds
  // its constant. The parts k0 to k5 are worked out first, and the switch picks and scales those
  // that its function uses.
  const vs_sorelle_join_part_weights& w = kVsSorelleJoinParts;
  const int pitch_difference = abs(x->pitch - y->pitch);
  const int k0 = pitch_difference < w.pitch_tolerance ? 0 : w.pitch_slope * pitch_difference - w.pitch_offset;
  const double sum = static_cast<double>(x->duration) + y->duration;
  const int k1 =
      sum < w.length_least
          ? w.length_unknown
          : vs_band(abs(vs_trunc(w.length_scale * (static_cast<double>(x->duration) - y->duration) / sum)),
                    kVsSorelleLengthBands);
  const int a = x->join_a, b = y->join_a;
  int k2 = abs(a - b) / w.energy_divisor;
  // Both surcharges can apply to one pair and they add up: values 0 and 25 give 25 / 5 + 500 + 200
  // = 705.
  if ((a < w.quiet_below && b > w.loud_above) || (b < w.quiet_below && a > w.loud_above))
    k2 += w.quiet_against_loud;
  if ((a < w.silent_below && b > w.sounding_above) || (b < w.silent_below && a > w.sounding_above))
    k2 += w.silent_against_sounding;
  const int k3 = vs_band(abs(x->join_b - y->join_b), kVsSorelleCrossingsBands);
  const int k5 = vs_band(kVsSorellePitchValueFactor * abs(x->join_c - y->join_c), kVsSorellePitchValueBands);
  const int all = k0 + k1 + k2 + k3 + k5;
  // Each function: its partial cost, the test against the cutoff, then the
  // boundary distance k4 bent at the function's knee.
  auto bent_boundary = [&](const vs_sorelle_join_weights& f) {
    const int k4 = vs_boundary_k4(x, y);
    // The offsets make the bend meet at the knee. For VS_E1, 35 stays 35 and 36 becomes 10 * 36 -
    // 315 = 45. Called only after the cutoff test, so rejected joins skip the boundary sums.
    return k4 <= f.knee ? k4 : f.slope * k4 - f.offset;
  };
  auto reached = [&](double scale, int partial) {
    return static_cast<uint32_t>(vs_trunc(scale * partial)) >= cutoff;
  };
  auto done = [](double cost) {
    return cost >= UINT32_MAX ? UINT32_MAX - 1 : static_cast<uint32_t>(vs_trunc(cost));
  };
  switch (fn) {
    case VS_E1:
    case VS_E3:
    case VS_E4: {
      const vs_sorelle_join_weights& f = fn == VS_E1   ? kVsSorelleJoinVowel
                                         : fn == VS_E3 ? kVsSorelleJoinVoicedStop
                                                       : kVsSorelleJoinGlide;
      if (reached(f.scale, all)) return vs_reached(cutoff);
      return done(f.scale * (all + bent_boundary(f)));
    }
    case VS_E2: {
      const vs_sorelle_join_weights& f = kVsSorelleJoinVoicelessStop;
      const vs_sorelle_voiceless_stop_parts& p = kVsSorelleVoicelessStop;
      // Each division drops its remainder before the sum, so small parts can vanish: k0 = 20 adds
      // 6, and k0 = 2 would add 0.
      const int partial = k0 / p.pitch_divisor + k1 + k2 + k3 + k5 / p.c_divisor + p.constant;
      if (reached(f.scale, partial)) return vs_reached(cutoff);
      return done(f.scale * (partial + bent_boundary(f) / p.boundary_divisor));
    }
    case VS_E5: {
      const vs_sorelle_join_weights& f = kVsSorelleJoinLiquid;
      // Leaves out k0, so pitch counts here only through half of k5, the join pitch part.
      const int partial = k1 + k2 + k3 + k5 / kVsSorelleLiquidCDivisor;
      if (reached(f.scale, partial)) return vs_reached(cutoff);
      return done(f.scale * (partial + bent_boundary(f)));
    }
    case VS_E6: {
      const vs_sorelle_join_weights& f = kVsSorelleJoinVoiceless;
      const vs_voiceless_shares& share = kVsSorelleVoicelessShares;
      const int partial = vs_trunc(k3 + k2 + share.length * k1 + share.pitch * k0);
      if (reached(f.scale, partial)) return vs_reached(cutoff);
      // Truncated once before the scale and again in done, so merging the two steps could change
      // the cost.
      return done(f.scale * vs_trunc(share.boundary * bent_boundary(f) + partial));
    }
    case VS_E7: {
      const vs_sorelle_join_weights& f = kVsSorelleJoinVoiced;
      const double scale =
          vs_eq(x->phone ? x->phone->names[2] : nullptr, "l") ? kVsSorelleJoinAfterL : f.scale;
      // The test must use the same scale as the final cost. With the smaller 0.8 after an "l",
      // joins already past the cutoff would go on to the boundary sums.
      if (reached(scale, all)) return vs_reached(cutoff);
      return done(scale * (all + bent_boundary(f)));
    }
  }
  // Reached only if fn is none of the seven enumerators.
  return 0;
}

std::vector<vs_scored> vs_other_candidates(v_costs costs, const v_diphone_row& row, const vs_target& l,
                                           const vs_target& r, vs_optimisation opt) {
  // An empty row or a missing candidate array becomes a count of 0, so the loops are skipped and
  // an empty list goes to vs_prune.
  const int count = row.count > 0 && row.candidates ? static_cast<int>(row.count) : 0;
  // Holds pointers into the row's own array, and the scored entries are built from them, so that
  // array must stay in place while the result is in use.
  std::vector<const v_unit_candidate*> taken;
  if (costs == V_COSTS_SORELLE13) {
    for (int i = 0; i < count; ++i) {
      const v_unit_candidate* c = &row.candidates[i];
      // Comes first because the mark test reads the phones of both halves. The mark sits in the
      // low 16 bits of reserved, and the upper bits are ignored. Unlike the Torvin branch, nothing
      // is put back if this loop rejects every candidate.
      if (!vs_half_usable(c->left) || !vs_half_usable(c->right)) continue;
      // A candidate marked unusable between a pause and "s" is never taken.
      if (static_cast<int16_t>(c->reserved & 0xFFFF) == kVsSorelleUnusableMark &&
          vs_eq(c->left->phone->names[2], "pau") && vs_eq(c->right->phone->names[2], "s"))
        continue;
      taken.push_back(c);
    }
  } else {
    // The stress filter, the single filter of the Torvin builds' list: a
    // filter that passes nothing keeps everything.
    std::vector<const v_unit_candidate*> usable;
    for (int i = 0; i < count; ++i)
      if (vs_half_usable(row.candidates[i].left) && vs_half_usable(row.candidates[i].right))
        usable.push_back(&row.candidates[i]);
    for (const v_unit_candidate* c : usable) {
      // Stress is compared only when the right target is not in the phrase's last syllable, and
      // only on the sides that are vowels. Otherwise the candidate passes.
      if (r.syl_out >= 2) {
        if (l.vowel() && l.stress != c->left->syl->stress) continue;
        if (r.vowel() && r.stress != c->right->syl->stress) continue;
      }
      taken.push_back(c);
    }
    // Falls back to the usable halves, not to the whole row, so rejected halves stay out. If none
    // were usable the list stays empty.
    if (taken.empty()) taken = usable;
  }
  std::vector<vs_scored> scored;
  scored.reserve(taken.size());
  for (const v_unit_candidate* c : taken) {
    int cost;
    if (costs == V_COSTS_SORELLE13) {
      float wl = 0, wr = 0;
      vs_sorelle_target_weights(l, r, c->left, &wl, &wr);
      // The two weighted distances are added before truncation. With a "y" before a vowel,
      // distances of 100 and 60 give 0.4 * 100 + 0.5 * 60 = 70.
      cost = vs_trunc(static_cast<double>(wl) * vs_sorelle_target_distance(c->left, l) +
                      static_cast<double>(wr) * vs_sorelle_target_distance(c->right, r));
    } else {
      cost = vs_trunc(kVsTorvinHalfWeight *
                      (vs_torvin_target_distance(c->left, l) + vs_torvin_target_distance(c->right, r)));
    }
    scored.push_back({c, cost});
  }
  return vs_prune(std::move(scored), l, r, opt,
                  costs == V_COSTS_SORELLE13 ? kVsSorellePruneAbove : kVsTorvinPruneAbove);
}
