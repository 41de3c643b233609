/* The version block of Voice_Torvin13: the 1.3 line, driven by hosts through their first adapter
 * (below 1.4.1.1). */
#include "platform/version_note.h"

/* The Voice* lines say what v_get_data answers: hosts list the voice from
 * them without loading the library. */
LECTAVO_VERSION_BLOCK(1, 3, 0, 4,
                      "FileVersion\t1.3.0.4\n"
                      "ProductVersion\t1.3.0.4\n"
                      "ProductName\tKalemo\n"
                      "FileDescription\tKalemo voice Torvin\n"
                      "CompanyName\tTarn Software Sp. z o. o.\n"
                      "VoiceEngine\tKalemo\n"
                      "VoiceName\tTorvin\n"
                      "VoiceVendor\tTarn Software Sp. z o. o.\n"
                      "VoiceVersion\t1.2.0\n"
                      "Translation\t0415 04e2\n");
