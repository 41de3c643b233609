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
// is not periodic enough to be voiced (F0 between 70 and 400 Hz).
int vb_period_at(const std::vector<int16_t>& s, size_t x, int rate) {
  int min_t = rate / 400, max_t = rate / 70;
  if (x + 2 * static_cast<size_t>(max_t) > s.size()) return 0;
  double best = 0;
  int best_t = 0;
  for (int t = min_t; t <= max_t; ++t) {
    double xy = 0, xx = 0, yy = 0;
    for (int j = 0; j < max_t; ++j) {
      double a = s[x + j], b = s[x + j + t];
      xy += a * b;
      xx += a * a;
      yy += b * b;
    }
    if (xx <= 0 || yy <= 0) continue;
    double r = xy / sqrt(xx * yy);
    if (r > best) {
      best = r;
      best_t = t;
    }
  }
  return best > 0.6 ? best_t : 0;
}

}  // namespace

std::vector<uint16_t> vb_pitch_periods(const vb_recording& r, int rate) {
  std::vector<uint16_t> periods;
  size_t x = 0, phone = 0, n = r.samples.size();
  const int fixed = rate / 100;
  while (x < n) {
    while (phone + 1 < r.starts.size() && r.starts[phone + 1] <= x) ++phone;
    const vb_pl_phone* p = phone < r.phones.size() ? vb_pl_find(r.phones[phone]) : nullptr;
    bool voiced = p && strcmp(p->name, "pau") != 0 && !strcmp(p->cvox, "+");
    int t = voiced ? vb_period_at(r.samples, x, rate) : 0;
    if (!t) t = fixed;
    if (x + t > n) t = static_cast<int>(n - x);
    periods.push_back(static_cast<uint16_t>(t));
    x += t;
  }
  return periods;
}
