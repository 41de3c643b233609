// Counts the test program's allocations through operator new by size. A
// test program counts them when large_allocations.cpp is among its sources:
// it replaces every scalar form of operator new and delete in the program.
#pragma once

#include <stddef.h>

namespace plat::test {

// Allocations of at least `bytes` (a power of two) the program has made
// through operator new so far, on every thread.
long LargeAllocations(size_t bytes);

}  // namespace plat::test
