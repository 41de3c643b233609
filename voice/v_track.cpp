/*
 * Builds and frees tracks with one buffer per period, and derives each period's start and length
 * from the running ends.
 */
#include "voice/v_track.h"

#include <stdlib.h>

v_track* vt_new(int sample_rate, int count, const uint32_t* lengths) {
  v_track* track = static_cast<v_track*>(calloc(1, sizeof(v_track)));
  if (!track) return nullptr;
  track->sample_rate = sample_rate;
  track->count = count;
  if (count > 0) {
    track->ends = static_cast<uint32_t*>(calloc(count, sizeof(uint32_t)));
    // Zeroed, so vt_free can release a half-filled track: periods not reached yet are NULL.
    track->periods = static_cast<int16_t**>(calloc(count, sizeof(int16_t*)));
    if (!track->ends || !track->periods) {
      vt_free(track);
      return nullptr;
    }
    uint32_t end = 0;
    for (int i = 0; i < count; ++i) {
      end += lengths[i];
      // Lengths 80, 100 and 90 give ends 80, 180 and 270; period 1 then starts at 80.
      track->ends[i] = end;
      // An empty period still gets one sample, since calloc of zero bytes may return NULL and look
      // like failure.
      track->periods[i] = static_cast<int16_t*>(calloc(lengths[i] ? lengths[i] : 1, sizeof(int16_t)));
      if (!track->periods[i]) {
        vt_free(track);
        return nullptr;
      }
    }
  }
  return track;
}

void vt_free(v_track* track) {
  if (!track) return;
  if (track->periods)
    for (int i = 0; i < track->count; ++i) free(track->periods[i]);
  free(track->periods);
  free(track->ends);
  free(track);
}

uint32_t vt_period_start(const v_track* track, int i) { return i == 0 ? 0 : track->ends[i - 1]; }

uint32_t vt_period_length(const v_track* track, int i) { return track->ends[i] - vt_period_start(track, i); }
