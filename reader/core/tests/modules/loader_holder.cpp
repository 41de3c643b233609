// A library whose constructor never returns: the thread that loads it keeps
// the dynamic loader's lock for as long as the process lives. When the
// environment names a descriptor, one byte written to it tells that the
// constructor runs.
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor, noinline)) static void HoldTheLoaderForEver() {
  if (const char* fd = getenv("LECTAVO_LOADER_HELD_FD")) {
    const ssize_t written = write(atoi(fd), "x", 1);
    (void)written;
  }
  for (;;) pause();
}
