// Time in tests. A test asserts events, counts and order; where a cost is
// the promise (a stop that ends at once, work that grows in proportion to its
// size), it holds the product's own count of the work, in every build. A time
// stays beside it only as a loose backstop of the plain build (kTimesHeld),
// measured on processor time (the thread's, or the process's where the work
// runs on threads of its own) or against a reference measured in the same run,
// never on the wall clock, which the suite's own load (several tests per core,
// every core busy) stretches without bound. A wait for an event waits up to
// kEventDeadline, which only a hang reaches.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace plat::test {

// The sanitised builds run the same code several times slower: ThreadSanitizer
// (RelWithDebInfo at -O1) slows the engines' and parsers' loops five to
// fifteen times, AddressSanitizer + UndefinedBehaviorSanitizer (a Debug build,
// also at -O1) two to four times, and the system's libraries they call not at
// all, so that no one factor turns a time of the plain build into one of
// theirs. A test whose promise is a cost holds the product's own count of its
// work in every build; a processor time, or a ratio of times, stays only as a
// loose backstop of the plain build (kTimesHeld). This factor stretches what
// waits for an event there (never a bound of the work). GCC marks both builds
// with __SANITIZE_*__ whatever their build type; Clang answers __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LECTAVO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LECTAVO_TEST_SANITIZED 1
#endif
#endif
#ifdef LECTAVO_TEST_SANITIZED
inline constexpr double kSanitizerSlowdown = 10.0;
inline constexpr bool kTimesHeld = false;
#else
inline constexpr double kSanitizerSlowdown = 1.0;
// Whether a test holds a time as a backstop beside the product's count: in the
// plain build only.
inline constexpr bool kTimesHeld = true;
#endif

// A loose backstop beside a count: `seconds` under `bound` in the plain build,
// nothing in a sanitised one.
inline void ExpectSecondsBackstop(double seconds, double bound, const std::string& what) {
  if (kTimesHeld) {
    EXPECT_LT(seconds, bound) << what << " (seconds, a backstop of the plain build)";
  }
}

// How long a test waits for something another thread or process is to do
// (a reply, a word heard, a window shown) before it takes it as never
// coming. Reached only by a hang: a loaded machine (four tests per core,
// every core also busy, a sanitised build) makes an event come tens of
// times later than on an idle one, and such a wait never promises speed.
inline constexpr std::chrono::seconds kEventDeadline{60};
inline constexpr int kEventDeadlineMs = int(std::chrono::milliseconds(kEventDeadline).count());

// The processor time the calling thread spends in `work`, in seconds.
template <typename Work>
double ThreadCpuSeconds(Work&& work) {
  timespec a{}, b{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
  work();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
  return double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) * 1e-9;
}

// The processor time the whole process spends while `work` runs, in seconds:
// every thread's, as work that hands parts to threads of its own (Qt scales
// and paints pictures on its thread pool) costs what all of them spend. Other
// threads of the process running meanwhile count too, so use it where the
// work is the only thing the process does.
template <typename Work>
double ProcessCpuSeconds(Work&& work) {
  timespec a{}, b{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
  work();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
  return double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) * 1e-9;
}

// What ExpectLinearCost below finds: empty when the work costs in proportion to its size, else the
// rounds that did not (for a test that measures in a child process and judges in its parent). A
// looser check gives the times as much it allows at `factor` times the size (`allowed`).
template <typename SecondsFor>
std::string LinearCostVerdict(size_t size, SecondsFor&& secondsFor, double noiseSeconds = 0.02,
                              size_t factor = 4, double allowed = 0) {
  if (allowed <= 0) allowed = double(factor * factor) / 2.3;
  std::string rounds;
  for (int round = 0; round < 3; ++round) {
    double small = 1e9, large = 1e9;
    for (int run = 0; run < 3; ++run) {
      small = std::min(small, double(secondsFor(size)));
      large = std::min(large, double(secondsFor(factor * size)));
    }
    if (large < allowed * small + noiseSeconds * kSanitizerSlowdown) return {};
    rounds += "\n  " + std::to_string(small) + " s at " + std::to_string(size) + ", then " +
              std::to_string(large) + " s at " + std::to_string(factor * size);
  }
  return rounds;
}

// Checks that a piece of work costs in proportion to its size:
// `secondsFor(n)` does the work at size n and returns its cost (e.g. with
// ThreadCpuSeconds); at `factor` times `size` it may cost at most factor^2/2.3
// times as much (7 times at four times the size, 111 times at sixteen times),
// plus room for timer noise: quadratic work costs factor^2 times. The best of
// three runs of each size is compared.
//
// A busy machine slows a thread's processor time too, unevenly and more at the
// larger size: other processes share the caches, and work that fitted them at
// the small size waits for memory at the large one (hash sets of 40,000 ids
// cost 30 to 50 times those of 2,500 on a machine at load 30, not 16). At
// sixteen times the size linear work stays well under the bound while
// quadratic work breaks it twofold; and since a burst of the machine's load can
// still spoil one round of runs, a round over the bound is measured again, up to
// three rounds: quadratic work is over the bound in every round.
//
// A ratio of times is a backstop of the plain build (kTimesHeld): a sanitised
// build runs nothing here, and the test holds the product's count of the same
// work (ExpectLinearCount) in every build.
template <typename SecondsFor>
void ExpectLinearCost(const char* what, size_t size, SecondsFor&& secondsFor, double noiseSeconds = 0.02,
                      size_t factor = 4) {
  if (!kTimesHeld) return;
  const std::string rounds = LinearCostVerdict(size, secondsFor, noiseSeconds, factor);
  if (!rounds.empty())
    ADD_FAILURE() << what << " costs more than in proportion to the size, in each round:" << rounds;
}

// Checks by the product's own count of its work that the work grows in
// proportion to its size: `countFor(n)` does the work at size n and returns
// what the product counted of it; at `factor` times `size` the count may be at
// most twice `factor` times as large (work of n log n stays well within it,
// work of n squared is `factor` / 2 times over it). A count is the same
// whatever the machine's load and the build, so one run of each size is held,
// in every build.
template <typename CountFor>
void ExpectLinearCount(const char* what, size_t size, CountFor&& countFor, size_t factor = 4) {
  const double small = double(countFor(size)), large = double(countFor(factor * size));
  EXPECT_GT(small, 0) << what << ": nothing counted at " << size;
  EXPECT_LE(large, 2.0 * double(factor) * small)
      << what << " counts more than in proportion to the size: " << small << " at " << size << ", then "
      << large << " at " << factor * size;
}

// A piece of work at one size, as a test measures it: the product's count of
// it and the processor time it took.
struct MeasuredWork {
  uint64_t count = 0;
  double seconds = 0;
};

// Checks that a piece of work grows in proportion to its size both ways:
// `measure(n)` does it at size n and returns what the product counted and the
// time it took (e.g. with ThreadCpuSeconds). The count is held in every build
// (ExpectLinearCount), the time as a backstop of the plain build
// (ExpectLinearCost).
template <typename Measure>
void ExpectLinearWork(const char* what, size_t size, Measure&& measure, double noiseSeconds = 0.02,
                      size_t factor = 4) {
  ExpectLinearCount(
      what, size, [&](size_t n) { return measure(n).count; }, factor);
  ExpectLinearCost(
      what, size, [&](size_t n) { return measure(n).seconds; }, noiseSeconds, factor);
}

// Polls `done` every 2 ms until it holds or `limit` has passed; its last answer.
inline bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = kEventDeadline) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace plat::test
