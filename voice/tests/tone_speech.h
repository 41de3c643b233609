// The staged tone voice with a hand-built front end, and a reader of its
// output that tells by period which phone sounds where.
#pragma once

#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "utt_builder.h"
#include "vb_tone.h"
#include "voice/v_streamer.h"
#include "voice/v_voice.h"

namespace vtest {

// Loads the staged tone voice with the hand-built front end as its whole
// front end. NULL when it cannot be loaded.
inline VoiceHandle* LoadToneVoice() {
  VoiceHandle* voice = vv_load(TONE_VOICE_DIR, "voice_pl_lirae16s.so");
  if (voice) UseHandBuiltFrontEnd(voice->voice);
  return voice;
}

struct Mark {
  int text;
  long sample;  // from the start of the stream
};

struct Spoken {
  std::vector<int16_t> samples;
  std::vector<Mark> marks;
  std::vector<int> chunk_sizes;
};

// Runs a stream to its end in chunks of at most `max` samples.
inline Spoken SpeakAll(SpeechStream* s, int max) {
  Spoken out;
  while (AudioChunk* c = vst_synth(s, max)) {
    for (int i = 0; i < c->mark_count; ++i)
      out.marks.push_back({c->text_offsets[i], static_cast<long>(out.samples.size()) + c->sample_offsets[i]});
    out.samples.insert(out.samples.end(), c->samples, c->samples + c->sample_count);
    out.chunk_sizes.push_back(c->sample_count);
    vst_chunk_free(c);
  }
  return out;
}

// One stretch of output where one phone (or silence, "pau") sounds.
struct Run {
  std::string phone;
  long start, end;
};

// Classifies 20 ms windows every 5 ms by the tone period that repeats best
// and joins equal neighbours into runs; short runs of cross-fades between
// phones are dropped.
inline std::vector<Run> PhoneRuns(const std::vector<int16_t>& x, int rate) {
  const int window = rate / 50, step = rate / 200;
  std::vector<Run> runs;
  for (long t = 0; t + window + 200 <= static_cast<long>(x.size()); t += step) {
    double energy = 0;
    for (int j = 0; j < window; ++j) energy += fabs(x[t + j]);
    std::string best = "pau";
    if (energy / window > 500) {
      double best_diff = 1e300;
      for (const vb_tone_phone& p : vb_tone_phones()) {
        int period = vb_tone_period(p.name, rate);
        if (!period) continue;
        double diff = 0;
        for (int j = 0; j < window; ++j) diff += fabs(x[t + j] - x[t + j + period]);
        if (diff < best_diff) {
          best_diff = diff;
          best = p.name;
        }
      }
      if (best_diff / energy > 0.35) best = "?";
    }
    if (!runs.empty() && runs.back().phone == best)
      runs.back().end = t + step;
    else
      runs.push_back({best, t, t + step});
  }
  std::vector<Run> kept;
  for (const Run& r : runs) {
    if (r.end - r.start < rate / 100 || r.phone == "?") continue;
    if (!kept.empty() && kept.back().phone == r.phone)
      kept.back().end = r.end;
    else
      kept.push_back(r);
  }
  return kept;
}

inline std::string RunNames(const std::vector<Run>& runs) {
  std::string s;
  for (const Run& r : runs) s += (s.empty() ? "" : " ") + r.phone;
  return s;
}

}  // namespace vtest
