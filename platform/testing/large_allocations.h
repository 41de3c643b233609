// Counts the test program's allocations through operator new by size, and
// the bytes they hold. A test program counts them when large_allocations.cpp
// is among its sources: it replaces every scalar form of operator new and
// delete in the program.
#pragma once

#include <stddef.h>

namespace plat::test {

// Allocations of at least `bytes` (a power of two) the program has made
// through operator new so far, on every thread.
long LargeAllocations(size_t bytes);

// The bytes that the program's allocations through operator new hold now,
// and the most they have held at once since ResetPeakBytes (on every thread).
long LiveBytes();
long PeakBytes();
void ResetPeakBytes();

}  // namespace plat::test
