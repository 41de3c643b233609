/* Pitch-synchronous processing of a diphone's periods and the output
 * buffer the rendered units are joined in. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "voice/v_track.h"

/* A track being processed: one sample buffer per pitch period. */
struct vc_track {
  int rate = 0;
  std::vector<std::vector<int16_t>> periods;

  int count() const { return static_cast<int>(periods.size()); }
  size_t length(int i) const { return periods[i].size(); }
  /* Samples of periods a .. b inclusive (0 for an empty range). */
  size_t samples(int a, int b) const;
  size_t total() const { return samples(0, count() - 1); }
  /* The period holding sample position x: the first period below the last
   * whose end reaches x; 0 for x = 0; -1 when there is none. */
  int period_at(size_t x) const;
};

vc_track vc_from_track(const v_track* track);

/* How a cross-fade weighs its two periods: a raised cosine, or (Voice_Torvin)
 * a 17-point table of it read with linear interpolation. */
enum vc_fade { VC_FADE_COSINE, VC_FADE_TABLE };

/* The cross-fade of period a into period b: min(La, Lb) samples. */
std::vector<int16_t> vc_crossfade(const std::vector<int16_t>& a, const std::vector<int16_t>& b,
                                  vc_fade fade = VC_FADE_COSINE);

/* Changes the pitch of periods [a, b] by the factor x (shorter periods for
 * x < 1). Returns new length / old length of the whole track. */
double vc_change_pitch(vc_track& t, int a, int b, double x);

/* One duration pass with step e over periods [a, b] (b moves with the
 * periods added or removed). Returns new / old length of the range. */
double vc_duration_pass(vc_track& t, int a, int& b, double e, vc_fade fade = VC_FADE_COSINE);

/* The steps of the passes a duration change by x runs: each at most 2 or at
 * least 0.5, their product x. Empty for x = 1 and for a factor that is not
 * finite and positive; at most VC_MAX_PASSES steps. */
enum { VC_MAX_PASSES = 12 };
std::vector<double> vc_duration_steps(double x);

/* Changes the duration of periods [a, b] by x; returns the achieved ratio
 * (1 when nothing was done). An empty range does nothing. */
double vc_change_duration(vc_track& t, int a, int b, double x, vc_fade fade = VC_FADE_COSINE);

/* Inserts n samples of silence as whole 10 ms periods before period p and
 * fades the neighbouring periods out and in. */
void vc_insert_silence(vc_track& t, int p, size_t n);

/* Multiplies every sample by `factor`, limited to -32766 .. 32766. */
void vc_volume(vc_track& t, double factor);

/* The output buffer: samples ready to hand out, followed by the pending
 * period (the last period of the last unit, kept for the next cross-fade). */
class vc_output {
 public:
  explicit vc_output(int rate, vc_fade fade = VC_FADE_COSINE) : rate_(rate), fade_(fade) {}
  int rate() const { return rate_; }
  size_t available() const { return available_; }
  size_t pending() const { return pending_; }
  /* Joins a track (of at least one period) to the output. Returns the
   * number of samples made available. */
  size_t append(const vc_track& k);
  /* Joins a track whose last period the next track begins with (the two
   * were neighbours in the recordings): the last period is left out and
   * nothing stays pending, so the next track's first period follows
   * without a cross-fade. */
  size_t append_before_neighbour(const vc_track& k);
  /* The samples take(n) moves out: up to n (all ready ones when n <= 0). */
  size_t ready(long n) const;
  /* Moves up to n samples (all when n <= 0) out of the buffer. */
  std::vector<int16_t> take(long n);
  /* The same into `out`, which holds ready(n) samples; returns their count. */
  size_t take_into(int16_t* out, long n);

 private:
  size_t append_periods(const vc_track& k, bool keep_last);

  int rate_;
  vc_fade fade_;
  std::vector<int16_t> buf_;
  size_t available_ = 0;
  size_t pending_ = 0;
};
