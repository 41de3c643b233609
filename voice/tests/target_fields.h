// Every field of a unit selection target in one line, for comparing two
// reads of the same segment.
#pragma once

#include <string>

#include "voice/v_select.h"

namespace vtest {

// Every field of a target, for comparing two reads.
inline std::string TargetFields(const vs_target& x) {
  std::string out = std::to_string(x.dur) + " " + x.pp + " " + x.p + " " + x.name + " " + x.n + " " + x.nn +
                    " " + x.syl_vowel + " " + x.end_tone + " " + x.vc + " " + x.cvox + " " + x.ctype;
  for (int v : {x.pos_in_syl,
                x.pos_from_syl_end,
                x.prev_stress,
                x.prev_syl_phones,
                x.stress,
                x.syl_phones,
                x.pos_in_word,
                x.pos_from_word_end,
                x.syl_in,
                x.syl_out,
                x.ssyl_in,
                x.ssyl_out,
                x.ssyl_from,
                x.ssyl_to,
                x.next_stress,
                x.next_syl_phones,
                x.prev_word_syls,
                x.word_syls,
                x.next_word_syls,
                x.pos_in_phrase,
                x.pos_from_phrase_end,
                x.prev_phrase_syls,
                x.prev_phrase_words,
                x.phrase_syls,
                x.phrase_words,
                x.next_phrase_syls,
                x.next_phrase_words,
                x.pos_in_utt,
                x.pos_from_utt_end})
    out += " " + std::to_string(v);
  return out;
}

}  // namespace vtest
