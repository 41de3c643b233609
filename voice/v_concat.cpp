#include "voice/v_concat.h"

#include <math.h>

#include <algorithm>
#include <atomic>

size_t vc_track::samples(int a, int b) const {
  size_t n = 0;
  for (int i = std::max(a, 0); i <= b && i < count(); ++i) n += periods[i].size();
  return n;
}

int vc_track::period_at(size_t x) const {
  if (x == 0) return 0;
  size_t end = 0;
  for (int i = 0; i + 1 < count(); ++i) {
    end += periods[i].size();
    if (end >= x) return i;
  }
  return -1;
}

vc_track vc_from_track(const v_track* track) {
  vc_track t;
  if (!track) return t;
  t.rate = track->sample_rate;
  t.periods.resize(track->count);
  for (int i = 0; i < track->count; ++i) {
    uint32_t n = vt_period_length(track, i);
    t.periods[i].assign(track->periods[i], track->periods[i] + n);
  }
  return t;
}

// 0.5 + 0.5 cos(pi k / 16), k = 0 .. 16, to five decimals.
constexpr double kVcFadeTable[17] = {1.0,     0.99039, 0.96194, 0.91573, 0.85355, 0.77779,
                                     0.69134, 0.59755, 0.5,     0.40245, 0.30866, 0.22221,
                                     0.14645, 0.08427, 0.03806, 0.00961, 0.0};

namespace {

// Cross-fades of up to this many samples keep their raised-cosine weights
// (at most 4 MB of them).
constexpr size_t kVcKeptFadeLength = 1024;

// The raised-cosine weights 0.5 + 0.5 cos(pi i / n) of each cross-fade
// length, worked out the first time a length is joined (a voice joins
// periods of the same few hundred lengths again and again) and kept for the
// library's life. Streams on several threads may race to fill a length:
// the first one's weights stay, the others' go.
class vc_fade_weights_kept {
 public:
  ~vc_fade_weights_kept() {
    for (auto& w : weights_) delete[] w.load();
  }
  const double* of(size_t n) {
    if (n > kVcKeptFadeLength) return nullptr;
    if (const double* w = weights_[n].load(std::memory_order_acquire)) return w;
    double* made = new double[n ? n : 1];
    for (size_t i = 0; i < n; ++i)
      made[i] = 0.5 + 0.5 * cos(M_PI * static_cast<double>(i) / static_cast<double>(n));
    double* expected = nullptr;
    if (weights_[n].compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
    delete[] made;
    return expected;
  }

 private:
  std::atomic<double*> weights_[kVcKeptFadeLength + 1] = {};
};

vc_fade_weights_kept vc_fade_weights;

}  // namespace

std::vector<int16_t> vc_crossfade(const std::vector<int16_t>& a, const std::vector<int16_t>& b,
                                  vc_fade fade) {
  size_t n = std::min(a.size(), b.size());
  std::vector<int16_t> out(n);
  size_t offset = b.size() - n;
  const double* weights = fade == VC_FADE_COSINE ? vc_fade_weights.of(n) : nullptr;
  for (size_t i = 0; i < n; ++i) {
    if (fade == VC_FADE_TABLE) {
      double x = 16.0 * static_cast<double>(i) / static_cast<double>(n);
      int k = std::min(static_cast<int>(x), 15);
      double w = kVcFadeTable[k] + (kVcFadeTable[k + 1] - kVcFadeTable[k]) * (x - k);
      int bv = b[offset + i];
      out[i] = static_cast<int16_t>(bv + static_cast<int>(trunc((a[i] - bv) * w)));
      continue;
    }
    double w = weights ? weights[i] : 0.5 + 0.5 * cos(M_PI * static_cast<double>(i) / static_cast<double>(n));
    out[i] = static_cast<int16_t>(a[i] * w + b[offset + i] * (1 - w));
  }
  return out;
}

double vc_change_pitch(vc_track& t, int a, int b, double x) {
  if (x == 1.0 || !isfinite(x) || x <= 0) return 1.0;
  size_t before = t.total();
  for (int i = std::max(a, 0); i <= b && i < t.count(); ++i) {
    const std::vector<int16_t>& in = t.periods[i];
    std::vector<int16_t> out;
    size_t L = in.size();
    if (x < 1) {
      // Keep sample j while the kept share stays within x.
      for (size_t j = 0; j < L; ++j)
        if (x >= static_cast<double>(out.size() + 1) / static_cast<double>(j + 1)) out.push_back(in[j]);
    } else {
      size_t extras = static_cast<size_t>(ceil(static_cast<double>(L) * (x - 1)));
      out.reserve(L + extras);
      for (size_t j = 0; j < L; ++j) {
        size_t r = out.size();
        out.push_back(in[j]);
        if (extras > 0 && x >= static_cast<double>(r + 2) / static_cast<double>(j + 1)) {
          out.push_back(in[j]);
          --extras;
        }
      }
    }
    t.periods[i] = std::move(out);
  }
  return before ? static_cast<double>(t.total()) / static_cast<double>(before) : 1.0;
}

double vc_duration_pass(vc_track& t, int a, int& b, double e, vc_fade fade) {
  int last = t.count() - 1;
  // Every period of the range needs a successor to merge with or copy.
  int end = std::min(b, last - 1);
  a = std::max(a, 0);
  if (end < a) return 1.0;
  int before = t.count();
  std::vector<std::vector<int16_t>> out;
  out.reserve(t.periods.size() + (e > 1 ? t.periods.size() : 0));
  for (int i = 0; i < a; ++i) out.push_back(std::move(t.periods[i]));
  size_t o = 0, g = 0;
  int j = a;
  while (j <= end) {
    std::vector<int16_t>& cur = t.periods[j];
    const std::vector<int16_t>& next = t.periods[j + 1];
    size_t d = cur.size(), nl = next.size(), m = std::min(d, nl);
    g += d;
    double err = fabs(e - static_cast<double>(o + d) / static_cast<double>(g));
    if (e < 1 && fabs(e - static_cast<double>(o + m) / static_cast<double>(g + nl)) < err) {
      out.push_back(vc_crossfade(cur, next, fade));
      o += m;
      g += nl;
      j += 2;
      continue;
    }
    bool insert = e > 1 && fabs(e - static_cast<double>(o + d + m) / static_cast<double>(g)) < err;
    std::vector<int16_t> extra;
    if (insert) extra = vc_crossfade(next, cur, fade);
    o += d;
    out.push_back(std::move(cur));
    if (insert) {
      o += extra.size();
      out.push_back(std::move(extra));
    }
    ++j;
  }
  for (; j <= last; ++j) out.push_back(std::move(t.periods[j]));
  t.periods = std::move(out);
  b += t.count() - before;
  return g ? static_cast<double>(o) / static_cast<double>(g) : 1.0;
}

std::vector<double> vc_duration_steps(double x) {
  std::vector<double> steps;
  // A factor that is not a positive number changes nothing rather than
  // looping; a huge one stops after a bounded number of doublings.
  if (!isfinite(x) || x <= 0 || x == 1.0) return steps;
  double product = 1.0;
  while (steps.size() < VC_MAX_PASSES) {
    double e = x / product;
    e = x > 1 ? std::min(e, 2.0) : std::max(e, 0.5);
    steps.push_back(e);
    product *= e;
    if (fabs(product / x - 1.0) < 1e-9) break;
  }
  return steps;
}

double vc_change_duration(vc_track& t, int a, int b, double x, vc_fade fade) {
  a = std::max(a, 0);
  b = std::min(b, t.count() - 1);
  double ratio = 1.0;
  if (b < a) return ratio;
  for (double e : vc_duration_steps(x)) ratio *= vc_duration_pass(t, a, b, e, fade);
  return ratio;
}

void vc_insert_silence(vc_track& t, int p, size_t n) {
  p = std::clamp(p, 0, t.count());
  size_t q = static_cast<size_t>(t.rate * 0.01);
  size_t k = q ? n / q : 0;
  t.periods.insert(t.periods.begin() + p, k, std::vector<int16_t>(q, 0));
  if (p >= 1) {
    std::vector<int16_t>& s = t.periods[p - 1];
    double L = static_cast<double>(s.size());
    for (size_t j = 0; j < s.size(); ++j) s[j] = static_cast<int16_t>(s[j] * (0.5 + 0.5 * cos(M_PI * j / L)));
  }
  if (p + static_cast<int>(k) < t.count()) {
    std::vector<int16_t>& s = t.periods[p + k];
    double L = static_cast<double>(s.size());
    for (size_t j = 0; j < s.size(); ++j)
      s[j] = static_cast<int16_t>(s[j] * (0.5 + 0.5 * cos(M_PI * (L - j) / L)));
  }
}

void vc_volume(vc_track& t, double factor) {
  // A whole factor (the default volume's 2) in integers: the product of a
  // sample and a whole number below 2^16 is exact in an int and in a double
  // alike, so limiting it gives the same sample, and sixteen-bit lanes hold
  // four times the samples that lanes of doubles do.
  if (factor == trunc(factor) && fabs(factor) < 65536.0) {
    const int whole = static_cast<int>(factor);
    for (auto& period : t.periods)
      for (int16_t& s : period) s = static_cast<int16_t>(std::clamp(s * whole, -32766, 32766));
    return;
  }
  // Limiting before the conversion, which cuts toward zero, gives what
  // cutting first and limiting after gives, without a call a sample.
  for (auto& period : t.periods)
    for (int16_t& s : period) s = static_cast<int16_t>(std::clamp(s * factor, -32766.0, 32766.0));
}

size_t vc_output::append(const vc_track& k) { return append_periods(k, true); }

size_t vc_output::append_before_neighbour(const vc_track& k) { return append_periods(k, false); }

size_t vc_output::append_periods(const vc_track& k, bool keep_last) {
  if (k.count() == 0) return 0;
  size_t total = k.total();
  if (buf_.capacity() - buf_.size() < total)
    buf_.reserve(buf_.size() + std::max(total, static_cast<size_t>(5) * static_cast<size_t>(rate_)));
  std::vector<int16_t> pending(buf_.begin() + available_, buf_.end());
  buf_.resize(available_);
  size_t before = available_;
  for (int i = 0; i + 1 < k.count(); ++i) {
    if (i == 0 && !pending.empty()) {
      std::vector<int16_t> joined = vc_crossfade(pending, k.periods[0], fade_);
      buf_.insert(buf_.end(), joined.begin(), joined.end());
    } else {
      buf_.insert(buf_.end(), k.periods[i].begin(), k.periods[i].end());
    }
  }
  available_ = buf_.size();
  pending_ = 0;
  if (keep_last) {
    const std::vector<int16_t>& tail = k.periods.back();
    buf_.insert(buf_.end(), tail.begin(), tail.end());
    pending_ = tail.size();
  }
  return available_ - before;
}

size_t vc_output::ready(long n) const {
  return n <= 0 ? available_ : std::min(static_cast<size_t>(n), available_);
}

std::vector<int16_t> vc_output::take(long n) {
  std::vector<int16_t> out(ready(n));
  take_into(out.data(), n);
  return out;
}

size_t vc_output::take_into(int16_t* out, long n) {
  const size_t count = ready(n);
  std::copy_n(buf_.begin(), count, out);
  buf_.erase(buf_.begin(), buf_.begin() + count);
  available_ -= count;
  return count;
}
