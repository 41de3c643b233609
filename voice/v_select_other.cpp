// The target distances, candidate weights and joins of the Torvin builds and
// of the English 1.3 build. Their numbers are each voice's own selection
// tuning (its unit database was recorded to be chosen with them); the
// glossary of v_select_weights.h names the terms.
#include "voice/v_select_other.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

enum vs_variant { VS_TORVIN, VS_SORELLE };

const char* vs_s(const char* s) { return s ? s : ""; }
bool vs_eq(const char* a, const std::string& b) { return b == vs_s(a); }
int vs_trunc(double v) { return static_cast<int>(v); }

// Pitch steps: each step whose test holds adds its cost.
struct vs_step {
  int pitch, cost;
};
template <size_t N>
int vs_above(int p, const vs_step (&steps)[N]) {
  int c = 0;
  for (const vs_step& s : steps)
    if (p > s.pitch) c += s.cost;
  return c;
}
template <size_t N>
int vs_below(int p, const vs_step (&steps)[N]) {
  int c = 0;
  for (const vs_step& s : steps)
    if (p < s.pitch) c += s.cost;
  return c;
}

// Torvin's lower voice: its pitch steps at a rise and a fall.
constexpr vs_step kTorvinRiseBeforeLast[] = {{97, 550}, {92, 10}};
constexpr vs_step kTorvinRiseVowel[] = {{107, 2000}, {117, 600}, {127, 200}};
constexpr vs_step kTorvinRiseVoiced[] = {{117, 200}, {127, 20}};
constexpr vs_step kTorvinFall[] = {{87, 100}, {77, 50}};
// Sorelle's pitch steps.
constexpr vs_step kSorelleRiseBeforeLast[] = {{160, 15}, {155, 10}};
constexpr vs_step kSorelleRiseVowel[] = {{170, 30}, {180, 10}, {190, 5}};
constexpr vs_step kSorelleRiseVoiced[] = {{180, 10}, {190, 5}};
constexpr vs_step kSorelleFallVowel[] = {{160, 2000}, {150, 500}, {140, 20}};
constexpr vs_step kSorelleCommaVowel[] = {{160, 50}, {150, 50}};
constexpr vs_step kSorelleFallVoiced[] = {{160, 500}, {150, 200}, {140, 10}};
constexpr vs_step kSorelleCommaVoiced[] = {{160, 30}, {150, 30}};

int vs_pitch_terms(vs_variant v, const v_half_phone* h, const vs_target& x) {
  const int p = h->pitch;
  const bool vowel = x.vowel(), voiced = x.cvox != "-";
  int cost = 0;
  if (x.end_tone == "H") {
    if (x.syl_out == 2 && voiced)
      cost += v == VS_TORVIN ? vs_above(p, kTorvinRiseBeforeLast) : vs_above(p, kSorelleRiseBeforeLast);
    if (x.syl_out == 1 && x.pos_from_syl_end == 1) {
      if (vowel) cost += v == VS_TORVIN ? vs_below(p, kTorvinRiseVowel) : vs_below(p, kSorelleRiseVowel);
      if (voiced) cost += v == VS_TORVIN ? vs_below(p, kTorvinRiseVoiced) : vs_below(p, kSorelleRiseVoiced);
    }
  }
  if (!voiced) return cost;
  if (x.syl_in > 1 && x.syl_out > 1) {
    if (v == VS_TORVIN) {
      // Torvin's band: above 127 counts from 97, below 67 up to 97.
      if (p > 127)
        cost += p - 97;
      else if (p < 67)
        cost += 97 - p;
    } else {
      if (p > 190)
        cost += 2 * p - 380;
      else if (p < 110)
        cost += 220 - 2 * p;
    }
  } else if (v == VS_TORVIN) {
    if (x.end_tone != "H" && x.syl_out == 1 && x.end_tone == "L") cost += vs_above(p, kTorvinFall);
  } else if (x.syl_out == 1) {
    if (x.end_tone == "L") cost += vowel ? vs_above(p, kSorelleFallVowel) : vs_above(p, kSorelleFallVoiced);
    if (x.end_tone == "L*")
      cost += vowel ? vs_above(p, kSorelleCommaVowel) : vs_above(p, kSorelleCommaVoiced);
  }
  return cost;
}

// The last word of the phrase: what a half from a phrase that ended
// otherwise costs.
int vs_phrase_end_terms(vs_variant v, const v_half_phone* h, const vs_target& x, double e) {
  if (x.pos_from_phrase_end != 1) return 0;
  const char* tone = vs_s(h->phrase->end_tone);
  const int d = x.end_tone != tone;
  const int d_loose =
      d && !((x.end_tone == "L" && !strcmp(tone, "L*")) || (x.end_tone == "L*" && !strcmp(tone, "L")));
  const bool vowel = x.vowel(), voiced = x.cvox != "-", shorter = h->duration < x.dur;
  const bool stressed = x.stress == 1, last_syl = x.pos_from_word_end == 1,
             last_phone = x.pos_from_syl_end == 1;
  const bool h_last_word = h->word->pos_from_phrase_end == 1, h_last_syl = h->syl->pos_from_word_end == 1;
  const bool h_last_phone = h->phone->pos_from_syl_end == 1;
  const bool h_rises = !strcmp(tone, "H"), h_falls = !strcmp(tone, "L");
  int c = 0;
  if (v == VS_TORVIN) {
    if (x.end_tone == "L") {
      if (last_syl) {
        c += (vowel ? 110 : 60) * d_loose;
        if (vowel && shorter) c += 10;
        if (last_phone) {
          c += 200 * d;
          if (!(h_last_word && h_last_syl && h_last_phone)) c += 10;
        }
      } else {
        c += 10 * d_loose;
      }
    } else if (x.end_tone == "L*") {
      if (last_syl) {
        c += 2 * d_loose;
        if (h_rises) c += 20;
        if (vowel && shorter) c += vs_trunc(50 * e);
        if (last_phone) {
          c += d_loose;
          if (h_rises) c += 20;
        }
      } else {
        c += d_loose;
      }
    }
    return c;
  }
  if (x.end_tone == "L") {
    if (stressed && shorter) c += vs_trunc(150 * e);
    c += 10 * d_loose;
    if (stressed && vowel) {
      c += 100 * d;
      if (!h_last_word || h->syl->stress != 1 || d) c += 200;
      if (shorter) c += vs_trunc(500 * e);
    }
    if (last_syl) {
      if (voiced) c += 70 * d;
      if (h_last_word && h_last_syl)
        c += 20 * d;
      else
        c += 60;
      if (vowel) {
        c += 100 * d;
        if (!h_last_word || !h_last_syl || d) c += 150;
        if (shorter) c += vs_trunc(200 * e);
      }
      if (last_phone) {
        c += 100 * d + vs_trunc(100 * e);
        if (!(h_last_word && h_last_syl && h_last_phone)) c += 60;
      }
    }
  } else if (x.end_tone == "L*") {
    if (stressed && vowel) {
      c += 50 * d;
      if (shorter) c += vs_trunc(100 * e);
    }
    if (last_syl) {
      c += 31 * d;
      if (shorter) c += vs_trunc(100 * e);
      if (h_rises) c += 20;
      if (vowel) {
        c += 50 * d;
        if (shorter) c += vs_trunc(100 * e);
        if (!h_last_syl) c += 5;
      }
      if (last_phone) {
        c += 100 * d;
        if (!(h_last_syl && h_last_phone)) c += 60;
        if (h_rises) c += 20;
        if (shorter) c += vs_trunc(100 * e);
      }
    } else {
      c += d;
    }
  } else if (x.end_tone == "H") {
    if (stressed && shorter) c += vs_trunc(100 * e);
    c += d_loose;
    if (stressed && vowel) c += 50 * d;
    if (last_syl) {
      c += 30 * d;
      if (h_falls) c += 20;
      if (vowel) {
        c += 50 * d;
        if (shorter) c += vs_trunc(50 * e);
      }
      if (last_phone) {
        c += 30 * d;
        if (h_falls) c += 20;
      }
    }
  }
  return c;
}

int vs_distance(vs_variant v, const v_half_phone* h, const vs_target& x) {
  const v_phone_context* ph = h->phone;
  const v_syl_context* syl = h->syl;
  const v_word_context* word = h->word;
  const v_phrase_context* phrase = h->phrase;
  const bool vowel = x.vowel();
  const double sum = static_cast<double>(h->duration) + x.dur;
  double e = sum > 0 ? fabs(static_cast<double>(h->duration) - x.dur) / sum : 0;
  // The Torvin builds hold the length mismatch as a 32-bit float.
  if (v == VS_TORVIN) e = static_cast<float>(e);
  const bool shorter = h->duration < x.dur;

  // 1, 2: the phone context.
  int context = 12 - 2 * vs_eq(ph->names[0], x.pp) - 4 * vs_eq(ph->names[1], x.p) -
                4 * vs_eq(ph->names[3], x.n) - 2 * vs_eq(ph->names[4], x.nn);
  int m;
  const bool near_r = x.p == "r" || x.n == "r";
  if (v == VS_SORELLE) {
    if (x.name == "r") context *= 3;
    m = near_r ? context * (vowel ? 6 : 3) : context;
  } else {
    if (x.name == "r")
      context *= 5;
    else if (x.name == "o" && x.n == "n")
      context *= 3;
    if (near_r)
      m = 5 * context * (vowel ? 2 : 1);
    else if (x.p == "aa" || x.p == "ee" || x.p == "j" || x.n == "aa" || x.n == "ee" || x.n == "j")
      m = 3 * context;
    else
      m = context;
  }
  // 3: place in syllable and word, stress.
  const int word_weight = v == VS_TORVIN ? 1 : 2;
  m += 3 * abs(ph->pos_in_syl - x.pos_in_syl) + 3 * abs(ph->pos_from_syl_end - x.pos_from_syl_end) +
       3 * abs(syl->prev_stress - x.prev_stress);
  if (syl->stress != x.stress) m += vowel ? 505 : 5;
  m += word_weight *
       (abs(syl->pos_in_word - x.pos_in_word) + abs(syl->pos_from_word_end - x.pos_from_word_end));
  if ((syl->pos_in_phrase == 1 && x.syl_in > 1) || (syl->pos_in_phrase > 1 && x.syl_in == 1)) m += 2;
  // 4: a clipped phrase-final syllable.
  if (x.syl_out == 1 && shorter) {
    if (v == VS_TORVIN)
      m += x.pos_from_syl_end == 1 ? 30 : 15;
    else
      m += x.pos_from_syl_end == 1 ? 50 : 20;
  }
  // 5, 6: pitch.
  m += vs_pitch_terms(v, h, x);
  // 7: prosodic positions.
  if (syl->pos_from_phrase_end == 1 && x.syl_out > 1) m += 10;
  if (syl->pos_from_phrase_end > 1 && x.syl_out == 1) m += 3;
  m += (syl->ssyl_from != x.ssyl_from) + (syl->ssyl_to != x.ssyl_to) + 3 * !vs_eq(syl->vowel, x.syl_vowel) +
       3 * abs(syl->next_stress - x.next_stress) + (word->syls != x.word_syls);
  if (word->pos_in_phrase == 1 && x.pos_in_phrase > 1) m += 2;
  if (word->pos_in_phrase > 1 && x.pos_in_phrase == 1) m += 1;
  if (word->pos_from_phrase_end == 1 && x.pos_from_phrase_end > 1) m += 2;
  if (word->pos_from_phrase_end > 1 && x.pos_from_phrase_end == 1) m += 1;
  m += (phrase->words != x.phrase_words) + (word->next_syls != x.next_word_syls);
  if (phrase->pos_in_utt == 1 && x.pos_in_utt >= 2) m += 1;
  if (phrase->pos_in_utt >= 2 && x.pos_in_utt == 1) m += 1;
  if (phrase->pos_from_utt_end == 1 && x.pos_from_utt_end > 1) m += 1;
  if (phrase->pos_from_utt_end > 1 && x.pos_from_utt_end == 1) m += 1;
  // 8: the phrase's end tone.
  m += vs_phrase_end_terms(v, h, x, e);
  // 9: a half that ends its phrase used elsewhere.
  const bool h_final_syl = word->pos_from_phrase_end == 1 && syl->pos_from_word_end == 1;
  const bool x_last_word = x.pos_from_phrase_end == 1, x_last_syl = x.pos_from_word_end == 1;
  if (h_final_syl) {
    if (!x_last_word || !x_last_syl) m += 5;
    if (ph->pos_from_syl_end == 1 && (!x_last_word || !x_last_syl || x.pos_from_syl_end != 1)) m += 5;
  }
  // 10: a rise where none is wanted.
  const bool h_rises = !strcmp(vs_s(phrase->end_tone), "H");
  if (h_rises && x.end_tone != "H") {
    if (v == VS_TORVIN) {
      if ((word->pos_in_phrase == 1 && x.pos_in_phrase > 1) ||
          (word->pos_from_phrase_end == 1 && x.pos_from_phrase_end > 1))
        m += 20;
    } else if (word->pos_in_phrase == 1 || word->pos_from_phrase_end == 1) {
      m += 1000;
    }
  }
  // 11: word edges.
  const bool h_end = ph->pos_from_syl_end == 1 && syl->pos_from_word_end == 1;
  const bool h_start = ph->pos_in_syl == 1 && syl->pos_in_word == 1;
  const bool x_end = x.pos_from_syl_end == 1 && x.pos_from_word_end == 1;
  const bool x_start = x.pos_in_syl == 1 && x.pos_in_word == 1;
  if (v == VS_TORVIN) {
    m += 3 * (h_end && !x_end) + (x_end && !h_end) + 3 * (h_start && !x_start) + (x_start && !h_start);
  } else if (!x_end && !x_start && (h_end || h_start)) {
    const char* name = vs_s(ph->names[2]);
    m += !strcmp(name, "t") ? 300 : !strcmp(name, "d") ? 850 : 100;
  } else if ((x_end && !h_end) || (x_start && !h_start)) {
    m += 25;
  }
  // 12: length, not for a pause.
  if (vs_eq(ph->names[2], "pau")) return m;
  if (v == VS_TORVIN) {
    if (!shorter) {
      m += vs_trunc(100 * e);
      if (e > 0.25) m += vs_trunc(50 * e);
      if (e > 0.45) m += vs_trunc(120 * e);
    } else {
      m += vs_trunc(20 * e);
      if (e > 0.3) m += vs_trunc(40 * e);
      if (e > 0.4) m += vs_trunc(50 * e);
      if (e > 0.5) m += vs_trunc(100 * e);
    }
  } else if (!shorter) {
    m += vs_trunc(150 * e);
    if (e > 0.15) m += vs_trunc(150 * e - 22.5);
    if (e > 0.35) m += vs_trunc(360 * e - 126);
  } else {
    m += vs_trunc(250 * e);
    if (e > 0.2) m += vs_trunc(120 * e - 24);
    if (e > 0.3) m += vs_trunc(150 * e - 45);
    if (e > 0.4) m += vs_trunc(300 * e - 120);
  }
  return m;
}

// |X.dv_i - Y.dv_i| summed over [from, to].
int vs_boundary_sum(const v_half_phone* x, const v_half_phone* y, int from, int to) {
  if (!x->boundary || !y->boundary) return 0;
  int s = 0;
  for (int i = from; i <= to; ++i) s += abs(x->boundary[i] - y->boundary[i]);
  return s;
}

// The boundary distance of the Lirae builds (k4), which the English build
// uses too.
int vs_boundary_k4(const v_half_phone* x, const v_half_phone* y) {
  int k4 = vs_boundary_sum(x, y, 0, 2);
  k4 = vs_trunc(0.75 * vs_boundary_sum(x, y, 3, 5) + k4);
  k4 = vs_trunc(0.5 * vs_boundary_sum(x, y, 6, 8) + k4);
  return vs_trunc(0.25 * vs_boundary_sum(x, y, 9, 15) + k4);
}

// The answer of a join whose cutoff is reached: never below the cutoff, so
// that a path through it is never taken as better than one already found
// (the fixed 1000000 alone could be, when the cutoff is larger).
uint32_t vs_reached(uint32_t cutoff) { return std::max(kVsCutoffReached, cutoff); }

}  // namespace

int vs_torvin_target_distance(const v_half_phone* h, const vs_target& x) {
  return vs_distance(VS_TORVIN, h, x);
}
int vs_sorelle_target_distance(const v_half_phone* h, const vs_target& x) {
  return vs_distance(VS_SORELLE, h, x);
}

void vs_sorelle_target_weights(const vs_target& l, const vs_target& r, const v_half_phone* left, float* wl,
                               float* wr) {
  const char* phone = vs_s(left->phone->names[2]);
  const bool glide = !strcmp(phone, "y") || !strcmp(phone, "w"), t = !strcmp(phone, "t");
  if (l.vowel())
    *wl = 0.5f;
  else if (glide)
    *wl = 0.4f;
  else if (l.cvox == "-")
    *wl = t ? 0.5f : 0.1f;
  else
    *wl = 0.2f;
  if (r.vowel()) {
    *wr = 0.5f;
  } else if (glide) {
    *wr = 0.2f;
    *wl = 0.4f;
  } else if (r.cvox == "-") {
    *wr = 0.1f;
    if (t) *wl = 0.5f;
  } else {
    *wr = 0.2f;
  }
}

int vs_torvin13_join(const v_half_phone* x, const v_half_phone* y) {
  if (x == y) return 0;
  const int a = x->join_a, b = y->join_a;
  if ((a < 3 && b >= 20) || (b < 3 && a >= 20)) return 1000;
  int c = ((a <= 0 && b >= 2) || (a >= 2 && b <= 0)) ? 200 : 0;
  c += abs(a - b) / 5;
  const int qx = x->join_c, qy = y->join_c;
  if (qx + qy > 0) {
    float d = static_cast<float>(static_cast<double>(abs(qx - qy)) / (qx + qy) * 100);
    if (d > 3.73f) c = vs_trunc(0.36 * d * d + c);
  }
  const double sum = static_cast<double>(x->duration) + y->duration;
  if (x->duration >= 0.001f || y->duration >= 0.001f)
    c += vs_trunc(fabs(static_cast<double>(x->duration) - y->duration) / sum * 10);
  else
    c += 100;
  float boundary = static_cast<float>(vs_boundary_sum(x, y, 0, 2));
  boundary += static_cast<float>(0.75 * vs_boundary_sum(x, y, 3, 5));
  boundary += static_cast<float>(0.5 * vs_boundary_sum(x, y, 6, 8));
  boundary += static_cast<float>(0.25 * vs_boundary_sum(x, y, 9, 15));
  return c + vs_trunc(0.2 * boundary);
}

float vs_torvin13_join_weight(const char* phone, bool vowel, const char* cvox) {
  if (vowel) return 2.0f;
  if (!strcmp(vs_s(cvox), "-")) return 0.75f;
  if (!strcmp(vs_s(phone), "r")) return 6.0f;
  if (!strcmp(vs_s(phone), "pau")) return 0.1f;
  return 1.0f;
}

float vs_torvin14_join_weight(const vs_target& r) {
  if (r.vowel()) return 2.0f;
  if (r.cvox == "-") return 0.75f;
  if (r.name == "r") return 6.0f;
  return 1.0f;
}

uint32_t vs_torvin14_join(float weight, const v_half_phone* x, const v_half_phone* y, uint32_t cutoff) {
  if (x == y) return 0;
  const int q = abs(x->join_c - y->join_c);
  const int64_t pitch = q < 5 ? 0 : 10 * q - 50;
  const double sum = static_cast<double>(x->duration) + y->duration;
  const int64_t duration =
      sum <= 0 ? 100 : abs(vs_trunc(10 * (static_cast<double>(x->duration) - y->duration) / sum));
  const int a = x->join_a, b = y->join_a;
  int64_t energy;
  if ((a < 3 && b >= 20) || (b < 3 && a >= 20))
    energy = 1000000;
  else
    energy = (((a <= 0 && b > 1) || (a >= 2 && b <= 0)) ? 200 : 0) + abs(a - b) / 5;
  const int64_t j = pitch + duration + energy;
  // The cheap parts first: past the cutoff the boundary is never looked at.
  if (!(static_cast<double>(weight) * j < cutoff)) return vs_reached(cutoff);
  const int64_t v = 4 * vs_boundary_sum(x, y, 0, 2) + 3 * vs_boundary_sum(x, y, 3, 5) +
                    2 * vs_boundary_sum(x, y, 6, 8) + vs_boundary_sum(x, y, 9, 15);
  const double cost = static_cast<double>(weight) * static_cast<double>(j + v / 20);
  return cost >= UINT32_MAX ? UINT32_MAX - 1 : static_cast<uint32_t>(cost);
}

vs_sorelle_fn vs_sorelle_join_function(const vs_target& r) {
  if (r.vowel()) return VS_E1;
  if (r.ctype == "s") return r.cvox == "+" ? VS_E3 : VS_E2;
  if (r.ctype == "g") return VS_E4;
  if (r.ctype == "r") return VS_E5;
  return r.cvox == "-" ? VS_E6 : VS_E7;
}

uint32_t vs_sorelle_join(vs_sorelle_fn fn, const v_half_phone* x, const v_half_phone* y, uint32_t cutoff) {
  const int dp = abs(x->pitch - y->pitch);
  const int k0 = dp < 5 ? 0 : 10 * dp - 50;
  const double sum = static_cast<double>(x->duration) + y->duration;
  int k1;
  if (sum < 0.001) {
    k1 = 100;
  } else {
    int t = abs(vs_trunc(50 * (static_cast<double>(x->duration) - y->duration) / sum));
    k1 = t < 6 ? t : t < 9 ? 3 * t - 10 : 5 * t - 32;
  }
  const int a = x->join_a, b = y->join_a;
  int k2 = abs(a - b) / 5;
  if ((a < 3 && b > 19) || (b < 3 && a > 19)) k2 += 500;
  if ((a < 1 && b > 1) || (b < 1 && a > 1)) k2 += 200;
  const int db = abs(x->join_b - y->join_b);
  const int k3 = db <= 9 ? 0 : db <= 15 ? db / 3 : db <= 23 ? db : db <= 47 ? 2 * db : 4 * db;
  const int v2 = 2 * abs(x->join_c - y->join_c);
  const int k5 = v2 > 15 ? 20 * v2 : v2 > 3 ? 10 * v2 - 9 : v2 > 1 ? 3 * v2 - 3 : v2;
  const int all = k0 + k1 + k2 + k3 + k5;
  // Each function: its partial cost t, the test against the cutoff, then the
  // boundary distance s (k4) bent at the function's knee.
  auto knee = [&](int limit, int slope, int offset) {
    int s = vs_boundary_k4(x, y);
    return s <= limit ? s : slope * s - offset;
  };
  auto done = [](double cost) {
    return cost >= UINT32_MAX ? UINT32_MAX - 1 : static_cast<uint32_t>(vs_trunc(cost));
  };
  int t;
  switch (fn) {
    case VS_E1:
      t = all;
      if (static_cast<uint32_t>(2 * t) >= cutoff) return vs_reached(cutoff);
      return done(2.0 * (t + knee(35, 10, 315)));
    case VS_E2:
      t = k0 / 3 + k1 + k2 + k3 + k5 / 2 + 10;
      if (static_cast<uint32_t>(vs_trunc(3.2 * t)) >= cutoff) return vs_reached(cutoff);
      return done(3.2 * (t + knee(70, 5, 280) / 3));
    case VS_E3:
      t = all;
      if (static_cast<uint32_t>(vs_trunc(0.8 * t)) >= cutoff) return vs_reached(cutoff);
      return done(0.8 * (t + knee(70, 5, 280)));
    case VS_E4:
      t = all;
      if (static_cast<uint32_t>(2 * t) >= cutoff) return vs_reached(cutoff);
      return done(2.0 * (t + knee(40, 7, 240)));
    case VS_E5:
      t = k1 + k2 + k3 + k5 / 2;
      if (static_cast<uint32_t>(vs_trunc(4.8 * t)) >= cutoff) return vs_reached(cutoff);
      return done(4.8 * (t + knee(60, 3, 120)));
    case VS_E6:
      t = vs_trunc(k3 + k2 + 0.6 * k1 + 0.05 * k0);
      if (static_cast<uint32_t>(vs_trunc(0.8 * t)) >= cutoff) return vs_reached(cutoff);
      return done(0.8 * vs_trunc(0.3 * knee(90, 5, 360) + t));
    case VS_E7: {
      t = all;
      const double w = vs_eq(x->phone ? x->phone->names[2] : nullptr, "l") ? 2.0 : 0.8;
      if (static_cast<uint32_t>(vs_trunc(w * t)) >= cutoff) return vs_reached(cutoff);
      return done(w * (t + knee(40, 5, 160)));
    }
  }
  return 0;
}

std::vector<vs_scored> vs_other_candidates(v_costs costs, const v_diphone_row& row, const vs_target& l,
                                           const vs_target& r, vs_optimisation opt) {
  const int count = row.count > 0 && row.candidates ? static_cast<int>(row.count) : 0;
  std::vector<const v_unit_candidate*> taken;
  if (costs == V_COSTS_SORELLE13) {
    for (int i = 0; i < count; ++i) {
      const v_unit_candidate* c = &row.candidates[i];
      if (!vs_half_usable(c->left) || !vs_half_usable(c->right)) continue;
      // A candidate marked 117 between a pause and "s" is never taken.
      if (static_cast<int16_t>(c->reserved & 0xFFFF) == 117 && vs_eq(c->left->phone->names[2], "pau") &&
          vs_eq(c->right->phone->names[2], "s"))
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
      if (r.syl_out >= 2) {
        if (l.vowel() && l.stress != c->left->syl->stress) continue;
        if (r.vowel() && r.stress != c->right->syl->stress) continue;
      }
      taken.push_back(c);
    }
    if (taken.empty()) taken = usable;
  }
  std::vector<vs_scored> scored;
  scored.reserve(taken.size());
  for (const v_unit_candidate* c : taken) {
    int cost;
    if (costs == V_COSTS_SORELLE13) {
      float wl = 0, wr = 0;
      vs_sorelle_target_weights(l, r, c->left, &wl, &wr);
      cost = vs_trunc(static_cast<double>(wl) * vs_sorelle_target_distance(c->left, l) +
                      static_cast<double>(wr) * vs_sorelle_target_distance(c->right, r));
    } else {
      cost = vs_trunc(0.2 * (vs_torvin_target_distance(c->left, l) + vs_torvin_target_distance(c->right, r)));
    }
    scored.push_back({c, cost});
  }
  return vs_prune(std::move(scored), l, r, opt, costs == V_COSTS_SORELLE13 ? 51 : 21);
}
