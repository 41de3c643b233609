#include "platform/testing/large_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations by the power of two below their size: [k] counts the sizes
// from 2^k to 2^(k+1) - 1.
std::atomic<long> allocationsBySize[64];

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

}  // namespace plat::test

// Every scalar form, so that whatever these allocate their deletes free: the
// allocation without an exception too, so that a buffer of the standard
// library is freed as it was allocated under AddressSanitizer.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  allocationsBySize[PowerBelow(size ? size : 1)].fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new(size_t size) {
  if (void* p = operator new(size, std::nothrow)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
