// Time bounds in tests are written for the plain build; the sanitised builds
// (ASan+UBSan in Debug, TSan) run the same code several times slower, so a
// bound is multiplied by this factor there. A fault that turns linear work
// quadratic still breaks the scaled bound by a wide margin.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

namespace plat::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double kSanitizerSlowdown = 10.0;
#else
inline constexpr double kSanitizerSlowdown = 1.0;
#endif

// The processor time the calling thread spends in `work`, in seconds.
template <typename Work>
double ThreadCpuSeconds(Work&& work) {
  timespec a{}, b{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
  work();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
  return double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) * 1e-9;
}

// Checks that a piece of work costs in proportion to its size:
// `secondsFor(n)` does the work at size n and returns its cost (e.g. with
// ThreadCpuSeconds); at four times `size` it may cost at most seven times as
// much (quadratic work costs sixteen times), plus room for timer noise. The
// best of three runs of each size is compared.
template <typename SecondsFor>
void ExpectLinearCost(const char* what, size_t size, SecondsFor&& secondsFor, double noiseSeconds = 0.02) {
  double small = 1e9, large = 1e9;
  for (int run = 0; run < 3; ++run) {
    small = std::min(small, double(secondsFor(size)));
    large = std::min(large, double(secondsFor(4 * size)));
  }
  EXPECT_LT(large, 7.0 * small + noiseSeconds * kSanitizerSlowdown)
      << what << ": " << small << " s at " << size << ", then " << large << " s at " << 4 * size;
}

// Polls `done` every 2 ms until it holds or `limit` has passed; its last answer.
inline bool Until(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace plat::test
