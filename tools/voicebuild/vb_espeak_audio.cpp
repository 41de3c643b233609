// The Polish phone set, espeak-ng's phonemes, resampling and pitch marks.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "vb_espeak.h"

const std::vector<vb_pl_phone>& vb_lang_pl() {
  // name, espeak-ng mnemonic, vc, cvox, vcar, vheight, vfront, vrnd, ctype, cplace
  static const std::vector<vb_pl_phone> phones = {
      {"a", "a", "+", "+", "o", "3", "2", "-", "0", "0"},
      {"aa", "O~", "+", "+", "n", "2", "3", "+", "0", "0"},
      {"b", "b", "-", "+", "0", "-", "-", "-", "s", "l"},
      {"c", "ts", "-", "-", "0", "-", "-", "-", "a", "d"},
      {"ci", "ts;", "-", "-", "0", "-", "-", "-", "a", "p"},
      {"cz", "tS", "-", "-", "0", "-", "-", "-", "a", "a"},
      {"d", "d", "-", "+", "0", "-", "-", "-", "s", "d"},
      {"drz", "dZ", "-", "+", "0", "-", "-", "-", "a", "a"},
      {"dz", "dz", "-", "+", "0", "-", "-", "-", "a", "d"},
      {"dzi", "dz;", "-", "+", "0", "-", "-", "-", "a", "p"},
      {"e", "E", "+", "+", "o", "2", "1", "-", "0", "0"},
      {"ee", "E~", "+", "+", "n", "2", "1", "+", "0", "0"},
      {"f", "f", "-", "-", "0", "-", "-", "-", "f", "b"},
      {"g", "g", "-", "+", "0", "-", "-", "-", "s", "v"},
      {"h", "x", "-", "-", "0", "-", "-", "-", "f", "v"},
      {"i", "i", "+", "+", "o", "1", "1", "-", "0", "0"},
      {"j", "j", "-", "+", "0", "-", "-", "-", "g", "p"},
      {"k", "k", "-", "-", "0", "-", "-", "-", "s", "v"},
      {"l", "l", "-", "+", "0", "-", "-", "-", "l", "a"},
      {"ll", "w", "-", "+", "0", "-", "-", "-", "g", "v"},
      {"m", "m", "-", "+", "0", "-", "-", "-", "n", "l"},
      {"n", "n", "-", "+", "0", "-", "-", "-", "n", "d"},
      {"ni", "n^", "-", "+", "0", "-", "-", "-", "n", "p"},
      {"o", "O", "+", "+", "o", "2", "3", "+", "0", "0"},
      {"p", "p", "-", "-", "0", "-", "-", "-", "s", "l"},
      {"pau", "_", "-", "+", "0", "-", "-", "-", "0", "0"},
      {"r", "r", "-", "+", "0", "-", "-", "-", "r", "a"},
      {"rz", "Z", "-", "+", "0", "-", "-", "-", "f", "a"},
      {"s", "s", "-", "-", "0", "-", "-", "-", "f", "d"},
      {"si", "s;", "-", "-", "0", "-", "-", "-", "f", "p"},
      {"sz", "S", "-", "-", "0", "-", "-", "-", "f", "a"},
      {"t", "t", "-", "-", "0", "-", "-", "-", "s", "d"},
      {"u", "u", "+", "+", "o", "1", "3", "+", "0", "0"},
      {"w", "v", "-", "+", "0", "-", "-", "-", "f", "b"},
      {"y", "y", "+", "+", "o", "1", "1", "-", "0", "0"},
      {"z", "z", "-", "+", "0", "-", "-", "-", "f", "d"},
      {"zi", "z;", "-", "+", "0", "-", "-", "-", "f", "p"},
  };
  return phones;
}

const vb_pl_phone* vb_pl_find(const std::string& name) {
  for (const vb_pl_phone& p : vb_lang_pl())
    if (name == p.name) return &p;
  return nullptr;
}

std::string vb_pl_from_espeak(const std::string& m) {
  if (m.empty() || m[0] == '_') return "pau";
  // Variants espeak-ng produces beyond the mnemonics asked for: reduced
  // final vowels, the trill's other form, the velar nasal, and the
  // palatal fricatives spelt with a capital.
  static const std::map<std::string, std::string> extra = {
      {"a#", "a"}, {"R", "r"}, {"N", "n"}, {"S;", "si"}, {"Z;", "zi"}, {"I", "y"}, {"e", "e"}, {"o", "o"},
  };
  auto it = extra.find(m);
  if (it != extra.end()) return it->second;
  for (const vb_pl_phone& p : vb_lang_pl())
    if (m == p.espeak && strcmp(p.name, "pau") != 0) return p.name;
  return "";
}

std::vector<int16_t> vb_resample(const std::vector<int16_t>& in, int from, int to) {
  if (from == to || in.empty()) return in;
  double ratio = static_cast<double>(from) / to;
  double fc = std::min(1.0, 1.0 / ratio);  // cut-off, relative to the input's Nyquist
  int half = static_cast<int>(ceil(12 / fc));
  size_t n = static_cast<size_t>(static_cast<double>(in.size()) / ratio);
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) * ratio;
    long center = static_cast<long>(floor(t));
    double sum = 0;
    for (long k = center - half + 1; k <= center + half; ++k) {
      if (k < 0 || k >= static_cast<long>(in.size())) continue;
      double d = t - static_cast<double>(k);
      double x = M_PI * fc * d;
      double sinc = fabs(x) < 1e-9 ? 1.0 : sin(x) / x;
      double window = 0.5 + 0.5 * cos(M_PI * d / (half + 1));
      sum += in[k] * fc * sinc * window;
    }
    out[i] = static_cast<int16_t>(std::clamp(lrint(sum), -32767L, 32767L));
  }
  return out;
}

namespace {

// The period of the signal at x by normalised autocorrelation, or 0 when it
// is not periodic enough to be voiced (F0 between 70 and 400 Hz). Of the
// lags that nearly reach the best correlation the shortest wins: a
// multiple of the period correlates as well as the period itself. With a
// `hint` (the period just before) only lags near it are tried first: the
// voice's pitch moves little from one cycle to the next.
int vb_period_at(const std::vector<int16_t>& s, size_t x, int rate, int hint = 0) {
  const int min_t = rate / 400, max_t = rate / 70;
  if (x + 2 * static_cast<size_t>(max_t) > s.size()) return 0;
  const int16_t* here = s.data() + x;
  auto correlation = [here, max_t](int t) {
    double xy = 0, xx = 0, yy = 0;
    const int16_t* there = here + t;
    for (int j = 0; j < max_t; ++j) {
      double a = here[j], b = there[j];
      xy += a * b;
      xx += a * a;
      yy += b * b;
    }
    return xx > 0 && yy > 0 ? xy / sqrt(xx * yy) : 0.0;
  };
  if (hint > 0) {
    int best_t = 0;
    double best = 0;
    for (int t = std::max(min_t, hint * 4 / 5); t <= std::min(max_t, hint * 5 / 4); ++t) {
      double r = correlation(t);
      if (r > best) {
        best = r;
        best_t = t;
      }
    }
    if (best > 0.6) return best_t;
  }
  std::vector<double> r(max_t + 1, 0);
  double best = 0;
  for (int t = min_t; t <= max_t; ++t) {
    r[t] = correlation(t);
    best = std::max(best, r[t]);
  }
  if (best <= 0.6) return 0;
  for (int t = min_t; t <= max_t; ++t)
    if (r[t] >= 0.9 * best && (t == max_t || r[t] >= r[t + 1]) && (t == min_t || r[t] >= r[t - 1])) return t;
  return 0;
}

// The signal smoothed to below about 1 kHz (two passes of a 1 ms moving
// average, centred): what is left is the voice's fundamental and first
// formant, whose main peak comes at the same place in every cycle.
std::vector<float> vb_smoothed(const std::vector<int16_t>& s, int rate) {
  const size_t width = std::max(1, rate / 1000);
  std::vector<float> a(s.begin(), s.end());
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<float> b(a.size(), 0);
    double sum = 0;
    for (size_t j = 0; j < a.size() + width / 2; ++j) {
      if (j < a.size()) sum += a[j];
      if (j >= width) sum -= a[j - width];
      if (j >= width / 2) b[j - width / 2] = static_cast<float>(sum / static_cast<double>(width));
    }
    a.swap(b);
  }
  return a;
}

// Where in [from, to) the smoothed signal peaks.
size_t vb_peak(const std::vector<float>& low, size_t from, size_t to) {
  size_t best = from;
  for (size_t y = from; y < to && y < low.size(); ++y)
    if (low[y] > low[best]) best = y;
  return best;
}

}  // namespace

std::vector<uint16_t> vb_pitch_periods(const vb_recording& r, int rate,
                                       bool (*voiced_phone)(const std::string&)) {
  std::vector<uint16_t> periods;
  const size_t n = r.samples.size();
  const size_t fixed = static_cast<size_t>(rate / 100);
  const std::vector<float> low = vb_smoothed(r.samples, rate);
  size_t x = 0, phone = 0;
  // Whether x, the start of the next period, is a cycle's peak: marks in
  // voiced speech stand at the same point of every cycle, so that periods
  // of two recordings cross-fade in phase.
  bool on_peak = false;
  while (x < n) {
    while (phone + 1 < r.starts.size() && r.starts[phone + 1] <= x) ++phone;
    bool voiced = phone < r.phones.size() && voiced_phone(r.phones[phone]);
    size_t t = voiced ? static_cast<size_t>(
                            vb_period_at(r.samples, x, rate, on_peak ? static_cast<int>(periods.back()) : 0))
                      : 0;
    size_t next;
    if (!t) {
      next = x + fixed;
      on_peak = false;
    } else if (on_peak) {
      next = vb_peak(low, x + t * 4 / 5, x + t * 6 / 5 + 1);
    } else {
      next = vb_peak(low, x + t / 2, x + t * 3 / 2 + 1);
      on_peak = true;
    }
    next = std::min(std::max(next, x + 1), n);
    periods.push_back(static_cast<uint16_t>(next - x));
    x = next;
  }
  return periods;
}
