// How the process's heap keeps the memory it frees. A program that speaks
// makes and frees the same buffers for every sentence it speaks (the
// sentence's utterance, its units, its audio), from a thread of its own. By
// default the C library gives freed memory at the top of a thread's heap
// back to the system as soon as more than 128 KB of it is free, and takes
// it again, page by page, for the next sentence: a good part of a job's
// time went into that. Programs that speak keep up to kKeptFreeBytes.
#pragma once

#include <cstddef>

namespace plat {

// Free memory a heap keeps before it gives the rest back to the system.
constexpr size_t kKeptFreeBytes = size_t(16) << 20;
// Blocks from this size on are mapped on their own (and given back whole
// when freed); smaller ones come from the heap.
constexpr size_t kOwnMappingBytes = size_t(4) << 20;

// Sets both for the whole process; call once, early in main.
void KeepFreedMemory();

}  // namespace plat
