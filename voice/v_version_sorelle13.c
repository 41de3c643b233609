/* The version block of Voice_Sorelle13: the English 1.3 line (below 1.4.1.1). */
#include "platform/version_note.h"

/* The Voice* lines say what v_get_data answers: hosts list the voice from
 * them without loading the library. */
LECTAVO_VERSION_BLOCK(1, 3, 0, 3,
                      "FileVersion\t1.3.0.3\n"
                      "ProductVersion\t1.3.0.3\n"
                      "ProductName\tKalemo\n"
                      "FileDescription\tKalemo voice Sorelle\n"
                      "CompanyName\tTarn Software Sp. z o. o.\n"
                      "VoiceEngine\tKalemo\n"
                      "VoiceName\tSorelle\n"
                      "VoiceVendor\tTarn Software Sp. z o. o.\n"
                      "VoiceVersion\t1.3.0\n"
                      "Translation\t0409 04e4\n");
