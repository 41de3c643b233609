/* The version block of Voice_Sorelle13: the English 1.3 line (below 1.4.1.1). */
#include "platform/version_note.h"

LECTAVO_VERSION_BLOCK(1, 3, 0, 3,
                      "FileVersion\t1.3.0.3\n"
                      "ProductVersion\t1.3.0.3\n"
                      "ProductName\tKalemo\n"
                      "FileDescription\tKalemo voice Sorelle\n"
                      "CompanyName\tTarn Software Sp. z o. o.\n"
                      "Translation\t0409 04e4\n");
