/* A module with a version block, for the version reader's tests. */
#include "platform/version_note.h"

LECTAVO_VERSION_BLOCK(1, 4, 1, 1,
                      "FileVersion\t1, 4, 1, 1\n"
                      "ProductName\tLectavo głos\n"
                      "Translation\t0415 04e2\n"
                      "Translation\t0409 04b0\n");

int versioned_marker(void) { return 42; }
