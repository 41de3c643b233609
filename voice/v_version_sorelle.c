/* The version block of Voice_Sorelle: the English 1.4.2 build (1.4.1.1 and later). */
#include "platform/version_note.h"

LECTAVO_VERSION_BLOCK(1, 4, 2, 1,
                      "FileVersion\t1.4.2.1\n"
                      "ProductVersion\t1.4.2.1\n"
                      "ProductName\tKalemo\n"
                      "FileDescription\tKalemo voice Sorelle\n"
                      "CompanyName\tTarn Software Sp. z o. o.\n"
                      "Translation\t0409 04e4\n");
