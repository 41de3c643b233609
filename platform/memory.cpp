/*
 * Tunes the process's malloc through mallopt.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace plat {

void KeepFreedMemory() {
  // Setting either threshold also stops glibc adjusting them dynamically.
  mallopt(M_TRIM_THRESHOLD, int(kKeptFreeBytes));
  mallopt(M_MMAP_THRESHOLD, int(kOwnMappingBytes));
}

}  // namespace plat
