#include "platform/testing/large_allocations.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations by the power of two below their size: [k] counts the sizes
// from 2^k to 2^(k+1) - 1.
std::atomic<long> allocationsBySize[64];
// Counted by what the allocator gives (malloc_usable_size), so that a delete
// takes away what its new added.
std::atomic<long> liveBytes{0};
std::atomic<long> peakBytes{0};

int PowerBelow(size_t size) {
  int k = 0;
  while (size >>= 1) ++k;
  return k;
}

}  // namespace

namespace plat::test {

long LargeAllocations(size_t bytes) {
  long n = 0;
  for (int k = PowerBelow(bytes ? bytes : 1); k < 64; ++k) n += allocationsBySize[k].load();
  return n;
}

long LiveBytes() { return liveBytes.load(); }
long PeakBytes() { return peakBytes.load(); }
void ResetPeakBytes() { peakBytes.store(liveBytes.load()); }

}  // namespace plat::test

// Every scalar form, so that whatever these allocate their deletes free: the
// allocation without an exception too, so that a buffer of the standard
// library is freed as it was allocated under AddressSanitizer.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  allocationsBySize[PowerBelow(size ? size : 1)].fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size ? size : 1);
  if (p) {
    const long bytes = long(malloc_usable_size(p));
    const long now = liveBytes.fetch_add(bytes) + bytes;
    long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
  }
  return p;
}
void* operator new(size_t size) {
  if (void* p = operator new(size, std::nothrow)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (p) liveBytes.fetch_sub(long(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
