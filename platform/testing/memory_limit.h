// Bounds on the memory of what a hostile test runs, so that an unmended fault that grows without
// end fails the test instead of taking the machine down (the hostile servers stop on their side
// too). A program of ours started by a test runs under a data limit (prlimit); under
// the sanitizers, whose shadow memory reserves terabytes of addresses, their own resident-memory
// limit stands in for it. The test process itself can be bounded for a scope the same way
// (setrlimit; nothing under the sanitizers, where the servers' bounds hold it). A program's limit
// is on its data (heap and anonymous memory, not the libraries and fonts a desktop program maps).
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace plat::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// What a program under test may take.
inline constexpr size_t kProgramMemoryLimitMiB = 1024;

// `argv` run under the memory limit: prlimit's data limit in front of it in a plain build; in a sanitizer
// build the sanitizer's own limit added to `environment` (on top of its options in ours).
inline std::vector<std::string> UnderMemoryLimit(
    std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>>& environment) {
  if (kSanitizedBuild) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan ? asan : "";
    if (!options.empty()) options += ":";
    options += "hard_rss_limit_mb=" + std::to_string(kProgramMemoryLimitMiB);
    environment.emplace_back("ASAN_OPTIONS", options);
    return argv;
  }
  std::vector<std::string> limited = {"prlimit", "--data=" + std::to_string(kProgramMemoryLimitMiB << 20),
                                      "--"};
  limited.insert(limited.end(), argv.begin(), argv.end());
  return limited;
}

// The data of the test process bounded to what it uses now plus `extraMiB` while the object
// lives (nothing in a sanitizer build). A transfer that keeps more than that fails to
// allocate, and the test fails, instead of the machine running out of memory.
class ScopedMemoryLimit {
 public:
  explicit ScopedMemoryLimit(size_t extraMiB = 1024) {
    if (kSanitizedBuild || getrlimit(RLIMIT_DATA, &old_) != 0) return;
    std::ifstream status("/proc/self/status");
    size_t usedKiB = 0;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmData:", 0) == 0) usedKiB = std::strtoull(line.c_str() + 7, nullptr, 10);
    if (usedKiB == 0) return;
    rlimit bounded = old_;
    bounded.rlim_cur = (usedKiB << 10) + (extraMiB << 20);
    if (old_.rlim_max != RLIM_INFINITY && bounded.rlim_cur > old_.rlim_max) return;
    active_ = setrlimit(RLIMIT_DATA, &bounded) == 0;
  }
  ~ScopedMemoryLimit() {
    if (active_) setrlimit(RLIMIT_DATA, &old_);
  }
  ScopedMemoryLimit(const ScopedMemoryLimit&) = delete;
  ScopedMemoryLimit& operator=(const ScopedMemoryLimit&) = delete;

 private:
  rlimit old_{};
  bool active_ = false;
};

}  // namespace plat::test
