// The heap of a program that speaks keeps what it frees for the next
// sentence: a thread that makes and frees the same buffers again and again
// takes no new pages from the system after its first round.
#include "platform/memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

long ThreadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Pages the thread took in each round of making, touching and freeing 8 MB
// of blocks of 100 KB (the size of a sentence's buffers).
std::vector<long> FaultsOfRounds(int rounds) {
  std::vector<long> faults;
  std::thread worker([&] {
    for (int round = 0; round < rounds; ++round) {
      const long before = ThreadMinorFaults();
      std::vector<char*> blocks;
      for (int i = 0; i < 80; ++i) {
        char* block = static_cast<char*>(std::malloc(100 << 10));
        std::memset(block, round, 100 << 10);
        blocks.push_back(block);
      }
      for (char* block : blocks) std::free(block);
      faults.push_back(ThreadMinorFaults() - before);
    }
  });
  worker.join();
  return faults;
}

TEST(KeepFreedMemory, AThreadThatFreesAndMakesTheSameBuffersTakesNoNewPages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators keep memory their own way";
#endif
  plat::KeepFreedMemory();
  const std::vector<long> faults = FaultsOfRounds(6);
  ASSERT_GT(faults[0], 1000) << "the first round takes its 8 MB of pages";
  long later = 0;
  for (size_t i = 1; i < faults.size(); ++i) later += faults[i];
  EXPECT_LT(later, faults[0] / 4) << "later rounds took pages again: " << later;
}

}  // namespace
