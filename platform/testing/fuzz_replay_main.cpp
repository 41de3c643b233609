// Runs a fuzz target over files and folders of inputs without libFuzzer, so
// that the committed corpus of past crashers is replayed by every build (any
// compiler, with or without sanitizers). A crash fails the test. The target's
// LLVMFuzzerInitialize, when it has one, runs first, as libFuzzer runs it.
// Each input's processor time (the whole process's: a target may hand work to
// threads of its own, as Qt does when it scales and paints pictures) and the
// process's peak memory after it are printed.
//
// A target whose promise is also a bound on each input's cost is replayed
// with --cpu-seconds and --memory-mb: an input that takes more processor time
// than the bound (the quickest of up to three runs, as a busy host stretches
// processor time too), or after which the process's peak resident memory
// stands more than the bound above where it stood before the first input,
// fails. Both are backstops of the plain build: a sanitised build runs the
// target's own code several times slower and the libraries it calls no slower
// (its time says nothing a target's own counts and bounds do not), and its
// quarantine keeps what the inputs freed.
//
// A target whose product counts its own work defines LectavoFuzzCount (what
// it counted of the last input: the HTML engine's most steps in one event)
// and LectavoFuzzCountBound (what the product promises it stays within): an
// input over the bound fails in every build, as a count is the same whatever
// the build and the machine's load. --count-bound gives another bound (a test
// that an input over it fails).
//
// A target may set the process's locale (Qt's application object sets the
// user's), so the bounds are read and the figures written with a point
// whatever the locale, as the tests that read them expect.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/timing.h"
#include "platform/text.h"
#include "platform/usage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" __attribute__((weak)) uint64_t LectavoFuzzCount();
extern "C" __attribute__((weak)) uint64_t LectavoFuzzCountBound();

namespace {

// The process's peak resident memory so far, in MiB.
double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (plat::AsksForHelp(argc, argv)) {
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    return plat::PrintHelp(
        ("usage: " + name +
         " [--cpu-seconds=S] [--memory-mb=M] [--count-bound=N] FILE-OR-FOLDER...\n"
         "  Runs the fuzz target over every input given (the files of a folder); a crash "
         "fails.\n"
         "  --cpu-seconds=S  an input taking more than S seconds of processor time fails\n"
         "                   (not checked in a sanitised build)\n"
         "  --memory-mb=M    an input raising the peak resident memory by more than M MiB\n"
         "                   fails (not checked in a sanitised build)\n"
         "  --count-bound=N  an input of which the target counts more than N of its work\n"
         "                   fails (by default the target's own bound, where it counts)\n")
            .c_str());
  }
  namespace fs = std::filesystem;
  double cpu_bound = 0, memory_bound = 0;
  // Read through volatiles, as `initialize` below.
  uint64_t (*volatile const count)() = LectavoFuzzCount;
  uint64_t (*volatile const count_bound_of)() = LectavoFuzzCountBound;
  uint64_t count_bound = count && count_bound_of ? count_bound_of() : 0;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--cpu-seconds=", 14) == 0) {
      cpu_bound = plat::test::kTimesHeld ? plat::ParseDoubleC(argv[i] + 14) : 0;
    } else if (std::strncmp(argv[i], "--memory-mb=", 12) == 0) {
      memory_bound = plat::test::kTimesHeld ? plat::ParseDoubleC(argv[i] + 12) : 0;
    } else if (std::strncmp(argv[i], "--count-bound=", 14) == 0) {
      count_bound = std::strtoull(argv[i] + 14, nullptr, 10);
    } else {
      inputs.push_back(argv[i]);
    }
  }
  // Read through a volatile: where the target is compiled in one batch with this driver, the
  // compiler sees its definition and takes the weak reference for one that is always there.
  int (*volatile const initialize)(int*, char***) = LLVMFuzzerInitialize;
  if (initialize) initialize(&argc, &argv);
  const double memory_before = PeakMiB();
  size_t runs = 0;
  int over = 0;
  for (const std::string& input : inputs) {
    std::vector<fs::path> files;
    if (fs::is_directory(input)) {
      for (const auto& e : fs::directory_iterator(input))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(input);
    }
    for (const fs::path& f : files) {
      std::ifstream in(f, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", f.c_str());
        return 1;
      }
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const auto run = [&] {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      };
      ++runs;
      // Measured again only when it is near the bound: a busy host does not make it take
      // several times as long.
      double seconds = plat::test::ProcessCpuSeconds(run);
      for (int attempt = 1; attempt < 3 && seconds > cpu_bound && seconds < 3 * cpu_bound; ++attempt)
        seconds = std::min(seconds, plat::test::ProcessCpuSeconds(run));
      const double grown = PeakMiB() - memory_before;
      // The figures are read by scripts and tests: in the C locale, whatever the target (Qt's
      // application takes the environment's) set.
      std::printf("replay: %s: %s s of processor time, peak memory %s MiB above the start\n", f.c_str(),
                  plat::FormatDoubleC(seconds, "%.3f").c_str(), plat::FormatDoubleC(grown, "%.0f").c_str());
      if (cpu_bound > 0 && seconds > cpu_bound) {
        std::fprintf(stderr, "replay: %s took %s s of processor time, over %s s\n", f.c_str(),
                     plat::FormatDoubleC(seconds, "%.2f").c_str(),
                     plat::FormatDoubleC(cpu_bound, "%.2f").c_str());
        ++over;
      }
      if (count && count_bound > 0 && count() > count_bound) {
        std::fprintf(stderr, "replay: %s counted %llu of its work, over %llu\n", f.c_str(),
                     static_cast<unsigned long long>(count()), static_cast<unsigned long long>(count_bound));
        ++over;
      }
      // The peak only grows: the first input past the bound is the one named.
      if (memory_bound > 0 && grown > memory_bound) {
        std::fprintf(stderr,
                     "replay: after %s the peak resident memory stood %s MiB above the start, over %s\n",
                     f.c_str(), plat::FormatDoubleC(grown, "%.0f").c_str(),
                     plat::FormatDoubleC(memory_bound, "%.0f").c_str());
        memory_bound = 0;
        ++over;
      }
    }
  }
  std::printf("replayed %zu inputs\n", runs);
  return runs > 0 && over == 0 ? 0 : 1;
}
