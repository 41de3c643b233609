/* A stand-in for the reader's program file in the host version tests: only
 * its version block counts. The build makes one module per case from this
 * file, with the block's fixed numbers (VERSION_FIXED), its FileVersion text
 * (VERSION_TEXT) and whether it names a translation (VERSION_TRANSLATED). */
#include "platform/version_note.h"

#if VERSION_TRANSLATED
#define VERSION_TRANSLATION "Translation\t0409 04b0\n"
#else
#define VERSION_TRANSLATION ""
#endif

/* Expands VERSION_FIXED into the block's four number arguments. */
#define VERSION_BLOCK(...) LECTAVO_VERSION_BLOCK(__VA_ARGS__)

VERSION_BLOCK(VERSION_FIXED, "FileVersion\t" VERSION_TEXT "\nProductName\tLectavo\n" VERSION_TRANSLATION);

int reader_version_marker(void) { return 1; }
