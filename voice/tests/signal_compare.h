// Comparing stretches of 16-bit audio in the voice tests.
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>

namespace vtest {

// The normalised correlation of n samples of a and b at no shift: 1 for the
// same waveform at any level, 0 when either is silent.
inline double Correlation(const int16_t* a, const int16_t* b, size_t n) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  return aa > 0 && bb > 0 ? ab / sqrt(aa * bb) : 0;
}

}  // namespace vtest
