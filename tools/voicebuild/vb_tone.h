// The tone voice: a deterministic synthetic voice for tests. Every phone is
// a periodic signal of its own period and length, and every diphone of its
// phones is recorded, so a test can tell by frequency which units were
// joined.
#pragma once

#include <string>
#include <vector>

#include "vb_voice.h"
#include "vb_voxdb_write.h"

struct vb_tone_phone {
  const char* name;
  int period_16k;  // period in samples at 16000 Hz; 0 = silence
  double seconds;  // length of the phone in the recordings
};

// The tone voice's phones, "pau" first.
const std::vector<vb_tone_phone>& vb_tone_phones();
// The period of a phone at a rate, or 0 for silence and unknown phones.
int vb_tone_period(const std::string& phone, int rate);
// The recorded length of a phone in seconds, or 0 for unknown phones.
double vb_tone_seconds(const std::string& phone);

// Builds the tone voice's unit database and the audio of every candidate.
void vb_build_tone(int rate, const std::string& voice_name, const std::string& db_name, vb_voice& voice,
                   std::vector<vb_unit_audio>& audio);

// Encodes every candidate's audio, writes the database in `format` (6 or 4)
// and stores each candidate's record position.
bool vb_write_voice_db(vb_voice& voice, const std::vector<vb_unit_audio>& audio, int format,
                       const std::string& path, std::string* error);
// The same in two steps, so that one encoding serves both formats.
bool vb_encode_voice(const vb_voice& voice, const std::vector<vb_unit_audio>& audio,
                     std::vector<std::vector<uint8_t>>& records, std::string* error);
bool vb_write_voice_db(vb_voice& voice, const std::vector<std::vector<uint8_t>>& records, int format,
                       const std::string& path, std::string* error);
