/* The version block of Voice_Lirae13: hosts accept voice libraries of file
 * version 1.3.0.1 up to, not including, 1.4.1.1 through their first
 * adapter, which reads the sample rate from the descriptor. */
#include "platform/version_note.h"

/* The Voice* lines say what v_get_data answers: hosts list the voice from
 * them without loading the library. */
LECTAVO_VERSION_BLOCK(1, 3, 0, 1,
                      "FileVersion\t1.3.0.1\n"
                      "ProductVersion\t1.3.0.1\n"
                      "ProductName\tKalemo\n"
                      "FileDescription\tKalemo voice Lirae\n"
                      "CompanyName\tTarn Software Sp. z o. o.\n"
                      "VoiceEngine\tKalemo\n"
                      "VoiceName\tLirae\n"
                      "VoiceVendor\tTarn Software Sp. z o. o.\n"
                      "VoiceVersion\t1.2.0\n"
                      "Translation\t0415 04e2\n");
