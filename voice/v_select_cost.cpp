// Target features of a segment, the target distance of a recorded half and
// the join distance between two halves.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "voice/v_select.h"

namespace {

uint8_t vs_byte(int v) { return static_cast<uint8_t>(v); }

int vs_int(const cst_item* item, const std::string& path) { return ffeature_int(item, path.c_str()); }

std::string vs_str(const cst_item* item, const std::string& path) {
  const char* s = ffeature_string(item, path.c_str());
  return s ? s : "";
}

// Recorded strings may be missing in outside data: they compare as empty.
const char* vs_s(const char* s) { return s ? s : ""; }

bool vs_eq(const char* a, const std::string& b) { return b == vs_s(a); }

int vs_trunc(double v) { return static_cast<int>(v); }

}  // namespace

vs_target vs_target_of(const cst_item* s) {
  vs_target x;
  x.dur = ffeature_float(s, "end") - ffeature_float(s, "p.end");
  x.pp = vs_str(s, "p.p.name");
  x.p = vs_str(s, "p.name");
  x.name = vs_str(s, "name");
  x.n = vs_str(s, "n.name");
  x.nn = vs_str(s, "n.n.name");
  x.vc = vs_str(s, "ph_vc");
  x.cvox = vs_str(s, "ph_cvox");
  x.ctype = vs_str(s, "ph_ctype");
  if (x.name == "pau") {
    // A pause belongs to no syllable: only its neighbours' contexts count.
    x.prev_stress = vs_byte(vs_int(s, "p.R:SylStructure.parent.stress"));
    x.prev_syl_phones = vs_byte(vs_int(s, "p.R:SylStructure.parent.syl_num_phones"));
    x.next_stress = vs_byte(vs_int(s, "n.R:SylStructure.parent.stress"));
    x.next_syl_phones = vs_byte(vs_int(s, "n.R:SylStructure.parent.syl_num_phones"));
    const std::string pw = "p.R:SylStructure.parent.R:SylStructure.parent.R:Word";
    const std::string nw = "n.R:SylStructure.parent.R:SylStructure.parent.R:Word";
    x.prev_word_syls = vs_byte(vs_int(s, pw + ".word_num_syls"));
    x.next_word_syls = vs_byte(vs_int(s, nw + ".word_num_syls"));
    x.prev_phrase_syls = vs_byte(vs_int(s, pw + ".R:Phrase.parent.phrase_num_syls"));
    x.prev_phrase_words = vs_byte(vs_int(s, pw + ".R:Phrase.parent.phrase_num_words"));
    x.next_phrase_syls = vs_byte(vs_int(s, nw + ".R:Phrase.parent.phrase_num_syls"));
    x.next_phrase_words = vs_byte(vs_int(s, nw + ".R:Phrase.parent.phrase_num_words"));
    return x;
  }
  const std::string syl = "R:SylStructure.parent.";
  const std::string word = "R:SylStructure.parent.R:SylStructure.parent.R:Word.";
  const std::string phrase = word + "R:Phrase.parent.";
  int pos_in_syl = vs_int(s, "pos_in_syl") + 1;
  x.pos_in_syl = vs_byte(pos_in_syl);
  x.pos_from_syl_end = vs_byte(vs_int(s, syl + "syl_num_phones") - pos_in_syl + 1);
  x.prev_stress = vs_byte(vs_int(s, syl + "p.stress"));
  x.prev_syl_phones = vs_byte(vs_int(s, syl + "p.syl_num_phones"));
  x.stress = vs_byte(vs_int(s, syl + "stress"));
  x.syl_phones = vs_byte(vs_int(s, syl + "syl_num_phones"));
  int pos_in_word = vs_int(s, syl + "pos_in_word") + 1;
  x.pos_in_word = vs_byte(pos_in_word);
  x.pos_from_word_end = vs_byte(vs_int(s, word + "word_num_syls") - pos_in_word + 1);
  x.syl_in = vs_byte(vs_int(s, syl + "syl_in") + 1);
  x.syl_out = vs_byte(vs_int(s, syl + "syl_out") + 1);
  x.ssyl_in = vs_byte(vs_int(s, syl + "ssyl_in"));
  x.ssyl_out = vs_byte(vs_int(s, syl + "ssyl_out"));
  x.ssyl_from = vs_byte(vs_int(s, syl + "ssyl_from"));
  x.ssyl_to = vs_byte(vs_int(s, syl + "ssyl_to"));
  x.syl_vowel = vs_str(s, syl + "syl_vowel");
  x.next_stress = vs_byte(vs_int(s, syl + "n.stress"));
  x.next_syl_phones = vs_byte(vs_int(s, syl + "n.syl_num_phones"));
  x.prev_word_syls = vs_byte(vs_int(s, word + "p.word_num_syls"));
  x.word_syls = vs_byte(vs_int(s, word + "word_num_syls"));
  x.next_word_syls = vs_byte(vs_int(s, word + "n.word_num_syls"));
  int pos_in_phrase = vs_int(s, word + "pos_in_phrase") + 1;
  x.pos_in_phrase = vs_byte(pos_in_phrase);
  x.pos_from_phrase_end = vs_byte(vs_int(s, phrase + "phrase_num_words") - pos_in_phrase + 1);
  x.prev_phrase_syls = vs_byte(vs_int(s, phrase + "p.phrase_num_syls"));
  x.prev_phrase_words = vs_byte(vs_int(s, phrase + "p.phrase_num_words"));
  x.phrase_syls = vs_byte(vs_int(s, phrase + "phrase_num_syls"));
  x.phrase_words = vs_byte(vs_int(s, phrase + "phrase_num_words"));
  x.next_phrase_syls = vs_byte(vs_int(s, phrase + "n.phrase_num_syls"));
  x.next_phrase_words = vs_byte(vs_int(s, phrase + "n.phrase_num_words"));
  int pos_in_utt = vs_int(s, phrase + "pos_in_utt") + 1;
  x.pos_in_utt = vs_byte(pos_in_utt);
  x.pos_from_utt_end = vs_byte(vs_int(s, phrase + "num_phrases") - pos_in_utt + 1);
  x.end_tone = vs_str(s, phrase + "daughtern.R:SylStructure.daughtern.endtone");
  return x;
}

namespace {

// Steps 8 to 10: the phrase-final terms of the target distance.
int vs_phrase_end_terms(const v_half_phone* h, const vs_target& x, double e, double S) {
  const v_syl_context* syl = h->syl;
  const v_word_context* word = h->word;
  const char* h_tone = vs_s(h->phrase->end_tone);
  bool vowel = x.vowel(), voiced = x.cvox != "-";
  bool h_word_last = word->pos_from_phrase_end == 1, h_syl_last = syl->pos_from_word_end == 1;
  bool h_phone_last = h->phone->pos_from_syl_end == 1;
  bool shorter = h->duration < x.dur;
  int m = 0;
  if (x.pos_from_phrase_end == 1) {
    int D = x.end_tone != h_tone;
    int D2 =
        D && !((x.end_tone == "L" && !strcmp(h_tone, "L*")) || (x.end_tone == "L*" && !strcmp(h_tone, "L")));
    if (x.end_tone == "L*") {
      if (x.stress == 1 && vowel) m += 50 * D;
      if (x.pos_from_word_end == 1) {
        m += 31 * D;
        if (!strcmp(h_tone, "H")) m += 20;
        if (vowel) {
          m += 50 * D;
          if (shorter) m += vs_trunc(e * 100);
          if (!h_syl_last) m += 5;
        }
        if (x.pos_from_syl_end == 1) {
          m += 50 * D;
          if (!strcmp(h_tone, "H")) m += 20;
        }
      } else {
        m += D;
      }
    } else if (x.end_tone == "H") {
      if (x.stress == 1 && shorter) m += vs_trunc(S) + 20;
      m += D2;
      if (x.stress == 1 && vowel) m += 50 * D;
      if (x.pos_from_word_end == 1) {
        m += 30 * D;
        if (!strcmp(h_tone, "L")) m += 20;
        if (vowel) {
          m += 50 * D;
          if (shorter) m += vs_trunc(S);
        }
        if (x.pos_from_syl_end == 1) {
          m += 30 * D;
          if (!strcmp(h_tone, "L")) m += 20;
        }
      }
    } else if (x.end_tone == "L") {
      if (x.stress == 1 && shorter) m += vs_trunc(S) + 20;
      m += 10 * D2;
      if (x.stress == 1 && vowel) {
        m += 100 * D;
        if (!h_word_last || syl->stress != 1 || D) m += 200;
      }
      if (x.pos_from_word_end == 1) {
        if (voiced) m += 70 * D;
        if (h_word_last && h_syl_last)
          m += 20 * D;
        else
          m += 60;
        if (vowel) {
          m += 100 * D;
          if (!h_word_last || !h_syl_last || D) m += 150;
          if (shorter) m += vs_trunc(S) + 30;
        }
        if (x.pos_from_syl_end == 1) {
          m += 100 * D;
          if (!h_word_last || !h_syl_last || !h_phone_last) m += 60;
        }
      }
    }
  }
  bool x_word_last = x.pos_from_phrase_end == 1, x_syl_last = x.pos_from_word_end == 1;
  bool x_phone_last = x.pos_from_syl_end == 1;
  if (h_word_last && h_syl_last) {
    if (!x_word_last || !x_syl_last) m += 5;
    if (h_phone_last && (!x_word_last || !x_syl_last || !x_phone_last)) m += 5;
  }
  if ((word->pos_in_phrase == 1 || word->pos_from_phrase_end == 1) && !strcmp(h_tone, "H") &&
      x.end_tone != "H")
    m += 1000;
  return m;
}

}  // namespace

int vs_target_distance(const v_half_phone* h, const vs_target& x) {
  const v_phone_context* ph = h->phone;
  const v_syl_context* syl = h->syl;
  const v_word_context* word = h->word;
  const v_phrase_context* phrase = h->phrase;
  bool vowel = x.vowel(), voiced = x.cvox != "-";
  double sum = static_cast<double>(h->duration) + x.dur;
  // Two zero lengths are equal lengths, not a division by zero.
  double e = sum > 0 ? fabs(static_cast<double>(h->duration) - x.dur) / sum : 0;
  double S = e * 50;

  int ctx = 12 - 2 * vs_eq(ph->names[0], x.pp) - 4 * vs_eq(ph->names[1], x.p) - 4 * vs_eq(ph->names[3], x.n) -
            2 * vs_eq(ph->names[4], x.nn);
  if (x.name == "r")
    ctx *= 5;
  else if (x.name == "o" && x.n == "n")
    ctx *= 3;
  int m;
  if (x.p == "r" || x.n == "r") {
    m = 5 * ctx;
    if (vowel) m *= 2;
  } else if (x.p == "aa" || x.p == "ee" || x.p == "j" || x.n == "aa" || x.n == "ee" || x.n == "j") {
    m = 3 * ctx;
  } else {
    m = ctx;
  }

  m += 3 * abs(ph->pos_in_syl - x.pos_in_syl) + 3 * abs(ph->pos_from_syl_end - x.pos_from_syl_end) +
       3 * abs(syl->prev_stress - x.prev_stress);
  if (syl->stress != x.stress) m += vowel ? 505 : 5;
  m += 2 * abs(syl->pos_in_word - x.pos_in_word) + 2 * abs(syl->pos_from_word_end - x.pos_from_word_end);
  if ((syl->pos_in_phrase == 1 && x.syl_in > 1) || (syl->pos_in_phrase > 1 && x.syl_in == 1)) m += 2;

  if (x.syl_out == 1 && h->duration < x.dur) m += x.pos_from_syl_end == 1 ? 50 : 20;

  int P = h->pitch;
  if (x.end_tone == "H") {
    if (x.syl_out == 2 && voiced) {
      if (P > 170) m += 15;
      if (P > 165) m += 10;
    }
    if (x.syl_out == 1 && x.pos_from_syl_end == 1) {
      if (vowel) {
        if (P < 180) m += 30;
        if (P < 190) m += 10;
        if (P < 200) m += 5;
      }
      if (voiced) {
        if (P < 190) m += 10;
        if (P < 200) m += 5;
      }
    }
  }
  if (voiced) {
    if (x.syl_in > 1 && x.syl_out > 1) {
      if (P > 200)
        m += P - 200;
      else if (P < 125)
        m += 125 - P;
    } else if (x.syl_out == 1 && vowel) {
      if (x.end_tone == "L") {
        if (P > 170) m += 2000;
        if (P > 155) m += 200;
        if (P > 145) m += 20;
      } else if (x.end_tone == "L*") {
        if (P > 170) m += 50;
        if (P > 155) m += 50;
      }
    }
  }

  if (syl->pos_from_phrase_end == 1 && x.syl_out > 1) m += 10;
  if (syl->pos_from_phrase_end > 1 && x.syl_out == 1) m += 3;
  m += (syl->ssyl_from != x.ssyl_from) + (syl->ssyl_to != x.ssyl_to) + 3 * !vs_eq(syl->vowel, x.syl_vowel) +
       3 * abs(syl->next_stress - x.next_stress);
  m += word->syls != x.word_syls;
  if (word->pos_in_phrase == 1 && x.pos_in_phrase > 1) m += 2;
  if (word->pos_in_phrase > 1 && x.pos_in_phrase == 1) m += 1;
  if (word->pos_from_phrase_end == 1 && x.pos_from_phrase_end > 1) m += 2;
  if (word->pos_from_phrase_end > 1 && x.pos_from_phrase_end == 1) m += 1;
  m += (phrase->words != x.phrase_words) + (word->next_syls != x.next_word_syls);
  if (phrase->pos_in_utt == 1 && x.pos_in_utt >= 2) m += 1;
  if (phrase->pos_in_utt >= 2 && x.pos_in_utt == 1) m += 1;
  if (phrase->pos_from_utt_end == 1 && x.pos_from_utt_end > 1) m += 1;
  if (phrase->pos_from_utt_end > 1 && x.pos_from_utt_end == 1) m += 1;

  m += vs_phrase_end_terms(h, x, e, S);

  // Word edges: no penalty when the recording stands at every edge the
  // target stands at, and inside the word when the target is.
  bool h_end = ph->pos_from_syl_end == 1 && syl->pos_from_word_end == 1;
  bool h_start = ph->pos_in_syl == 1 && syl->pos_in_word == 1;
  bool x_end = x.pos_from_syl_end == 1 && x.pos_from_word_end == 1;
  bool x_start = x.pos_in_syl == 1 && x.pos_in_word == 1;
  bool edges_match = (!x_end || h_end) && (!x_start || h_start) && (x_end || x_start || (!h_end && !h_start));
  if (!edges_match) m += 10;

  if (vs_eq(ph->names[2], "pau")) return m;
  m += vs_trunc(e * 150);
  if (h->duration >= x.dur) {
    if (e > 0.15) m += vs_trunc(S - 7.5);
    if (e > 0.35) m += vs_trunc(e * 120 - 42);
  } else {
    if (e > 0.2) m += vs_trunc(e * 40 - 8);
    if (e > 0.3) m += vs_trunc(e * 70 - 21);
    if (e > 0.4) m += vs_trunc(e * 140 - 60);
  }
  return m;
}

vs_join_fn vs_join_function(const vs_target& r) {
  if (r.vowel()) return VS_J1;
  if (r.ctype == "s") return r.cvox == "+" ? VS_J3 : VS_J2;
  if (r.ctype == "g" || r.ctype == "r") return VS_J4;
  return r.cvox == "-" ? VS_J5 : VS_J6;
}

void vs_join_parts(const v_half_phone* x, const v_half_phone* y, int k[7]) {
  for (int i = 0; i < 7; ++i) k[i] = 0;
  // Neighbours in the recordings share the half at their join.
  if (x == y) return;
  int dp = abs(x->pitch - y->pitch);
  k[0] = dp < 5 ? 0 : 10 * dp - 50;
  double sum = static_cast<double>(x->duration) + y->duration;
  k[1] = sum >= 0.001 ? vs_trunc(fabs(static_cast<double>(x->duration) - y->duration) / sum * 30) : 100;
  int a = x->join_a, b = y->join_a;
  k[2] = abs(a - b) / 5;
  if ((a < 3 && b >= 20) || (b < 3 && a >= 20)) k[2] += 500;
  if ((a <= 0 && b > 1) || (b <= 0 && a > 1)) k[2] += 200;
  int d = abs(x->join_b - y->join_b);
  k[3] = d <= 9 ? 0 : d <= 15 ? d / 3 : d <= 23 ? d : 2 * d;
  const unsigned char* bx = x->boundary;
  const unsigned char* by = y->boundary;
  if (bx && by) {
    auto diff = [&](int from, int to) {
      int s = 0;
      for (int i = from; i <= to; ++i) s += abs(bx[i] - by[i]);
      return s;
    };
    int k4 = diff(0, 2);
    k4 = vs_trunc(0.75 * diff(3, 5) + k4);
    k4 = vs_trunc(0.5 * diff(6, 8) + k4);
    k4 = vs_trunc(0.25 * diff(9, 15) + k4);
    k[4] = k4;
  }
  d = abs(x->join_c - y->join_c);
  k[5] = d > 3 ? 5 * d - 9 : d >= 2 ? 3 * d - 3 : d;
}

int vs_join_cost(vs_join_fn fn, const v_half_phone* x, const v_half_phone* y) {
  int k[7];
  vs_join_parts(x, y, k);
  int s = k[4];
  switch (fn) {
    case VS_J1:
      if (s > 35) s = 5 * s - 140;
      return vs_trunc((k[0] + s + k[3] + k[1] + k[2] + k[5]) * 1.5);
    case VS_J2:
      if (s > 70) s = 5 * s - 280;
      return vs_trunc((s / 3 + k[1] + k[3] + k[0] / 5 + k[2] + k[5] / 5) * 0.6);
    case VS_J3:
      if (s > 70) s = 5 * s - 280;
      return vs_trunc((k[0] + s + k[3] + k[1] + k[2] + k[5]) * 0.6);
    case VS_J4:
      return vs_trunc((k[4] + k[1] + k[3] + k[2] + k[5] / 2.0) * 1.8);
    case VS_J5:
      if (s > 90) s = 5 * s - 360;
      return vs_trunc((vs_trunc(0.3 * s + k[3] + 0.6 * k[1] + 0.05 * k[0]) + k[2]) * 0.6);
    case VS_J6: {
      int t = k[0] + k[4] + k[3] + k[1] + k[2] + k[5];
      if (k[4] > 40) t += 4 * k[4] - 160;
      return vs_trunc(t * 0.6);
    }
  }
  return 0;
}

void vs_target_weights(const vs_target& l, const vs_target& r, const v_half_phone* left, float* wl,
                       float* wr) {
  const char* phone = vs_s(left->phone->names[2]);
  bool jl = !strcmp(phone, "j") || !strcmp(phone, "l");
  if (l.vowel())
    *wl = 0.5f;
  else if (jl)
    *wl = 0.4f;
  else
    *wl = l.cvox != "-" ? 0.3f : 0.1f;
  if (r.vowel()) {
    *wr = 0.5f;
  } else if (jl) {
    *wr = 0.2f;
    *wl = 0.4f;
  } else {
    *wr = r.cvox != "-" ? 0.3f : 0.1f;
  }
}
