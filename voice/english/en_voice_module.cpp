// The voice module of the Sorelle 1.4.2 build (voices/voice_us_sorelle.so):
// it registers the voice's "VXDB" audio database and gives the library a
// voice with the English language set-up of that build line. Its unit
// database and descriptor (`voice_lib`) are the voice data compiled beside
// this file.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "voice/english/en_stages.h"
#include "voice_data.h"

extern "C" const v_voice_data voice_lib;

namespace {

uint32_t en_le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads the header and the whole record index: the file must be a format 4
// database of the voice's rate and timestamp whose index lies in the file.
const char* en_check_database(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return "cannot be opened";
  unsigned char header[52];
  const char* why = nullptr;
  if (fread(header, 1, sizeof header, f) != sizeof header || memcmp(header, "VXDB", 4) != 0) {
    why = "is not a VXDB database";
  } else if (en_le32(header + 40) != 4) {
    why = "is not of format 4";
  } else if (static_cast<intptr_t>(en_le32(header + 36)) != voice_lib.unit_db->sample_rate ||
             en_le32(header + 44) != static_cast<uint32_t>(voice_lib.unit_db->timestamp)) {
    why = "was made for another voice (rate or timestamp)";
  } else {
    uint32_t index_size = en_le32(header + 48);
    std::vector<unsigned char> index(index_size);
    if (index_size % 8 != 0 || fread(index.data(), 1, index_size, f) != index_size)
      why = "has a broken index";
  }
  fclose(f);
  return why;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) cst_voice* register_voice(const char* voice_db) {
  if (!voice_db) return nullptr;
  if (const char* why = en_check_database(voice_db)) {
    plat::LogError("voice", "the audio database %s %s", voice_db, why);
    return nullptr;
  }
  const v_unit_db* db = voice_lib.unit_db;
  cst_voice* voice = new_voice();
  voice->name = voice_lib.voice_name;
  cst_features* f = voice->features;
  feat_set_string(f, "name", db->name);
  feat_set(f, "unitdb", userdata_val(const_cast<v_unit_db*>(db)));
  feat_set_int(f, "sample_rate", static_cast<int>(db->sample_rate));
  feat_set_string(f, "voxdb_path", voice_db);
  en_lang_init(voice, EN_LINE_142);
  return voice;
}

extern "C" __attribute__((visibility("default"))) void unregister_voice(cst_voice* voice) {
  if (voice) delete_voice(voice);
}
