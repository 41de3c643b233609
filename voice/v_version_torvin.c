/* The version block of Voice_Torvin: the 1.4 line, driven through the hosts' second adapter (1.4.1.1 and
 * later). */
#include "platform/version_note.h"

/* The Voice* lines say what v_get_data answers: hosts list the voice from
 * them without loading the library. */
LECTAVO_VERSION_BLOCK(1, 4, 1, 2,
                      "FileVersion\t1.4.1.2\n"
                      "ProductVersion\t1.4.1.2\n"
                      "ProductName\tKalemo\n"
                      "FileDescription\tKalemo voice Torvin\n"
                      "CompanyName\tTarn Software Sp. z o. o.\n"
                      "VoiceEngine\tKalemo\n"
                      "VoiceName\tTorvin\n"
                      "VoiceVendor\tTarn Software Sp. z o. o.\n"
                      "VoiceVersion\t1.4.0\n"
                      "Translation\t0415 04e2\n");
