/* A pitch-synchronous track: periods of samples with their end positions. */
#pragma once

#include <stdint.h>

typedef struct v_track {
  int sample_rate;
  int count;         /* number of periods */
  uint32_t* ends;    /* running sums of the period lengths */
  int16_t** periods; /* one buffer per period */
} v_track;

/* A track of `count` periods of the given lengths, samples zeroed; NULL when
 * memory runs out. */
v_track* vt_new(int sample_rate, int count, const uint32_t* lengths);
void vt_free(v_track* track);
uint32_t vt_period_length(const v_track* track, int i);
uint32_t vt_period_start(const v_track* track, int i);
