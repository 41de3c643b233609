/* The version block of Voice_Sorelle: the English 1.4.2 build (1.4.1.1 and later). */
#include "platform/version_note.h"

/* The Voice* lines say what v_get_data answers: hosts list the voice from
 * them without loading the library. */
LECTAVO_VERSION_BLOCK(1, 4, 2, 1,
                      "FileVersion\t1.4.2.1\n"
                      "ProductVersion\t1.4.2.1\n"
                      "ProductName\tKalemo\n"
                      "FileDescription\tKalemo voice Sorelle\n"
                      "CompanyName\tTarn Software Sp. z o. o.\n"
                      "VoiceEngine\tKalemo\n"
                      "VoiceName\tSorelle\n"
                      "VoiceVendor\tTarn Software Sp. z o. o.\n"
                      "VoiceVersion\t1.4.2\n"
                      "Translation\t0409 04e4\n");
