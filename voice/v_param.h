/* The parameter table behind v_voice_param and its handlers. */
#pragma once

#include "voice/v_voice.h"

/* Runs one "verb:parameter[:modifier]" command. 1 done, 0 refused (and
 * nothing changed). */
int vp_command(VoiceHandle* voice, const char* command, int* value);

/* Sets each row to its default, from the first row, until a row refuses:
 * in practice the leading scale rows take their range defaults. */
void vp_set_defaults(VoiceHandle* voice);

/* Names of the table's parameters, in order (for harnesses and tests). */
int vp_count(void);
const char* vp_name(int row);
