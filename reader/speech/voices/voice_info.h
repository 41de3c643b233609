// Descriptions of voices under the one voice numbering, and the narrow view
// of "something that can describe voices" the catalogue works through: the
// speaking thread (which answers on its own thread) or a voice directory.
#pragma once

#include <string>

// Engine types of a voice.
enum VoiceEngineType { kEngineOwn = 0, kEngineSapi4 = 1, kEngineSapi5 = 2 };

struct VoiceInfo {
  char16_t description[256] = {};
  char16_t name[256] = {};
  char16_t vendor[256] = {};
  int languageId = 0;  // Windows language identifier, 0 = unknown
  int dialogMask = 0;
  int engineType = 0;
};

class CVoiceSource {
 public:
  virtual ~CVoiceSource() = default;
  // The number of voices (the speaking thread answers message 1085).
  virtual int CountVoices() = 0;
  // The record of a global voice index (message 1088); false when it cannot
  // be had.
  virtual bool ReadVoiceRecord(int index, VoiceInfo* out) = 0;
};

struct CVoiceDescription {
  std::u16string description;
  std::u16string name;
  std::u16string vendor;
  int dialogMask = 0;
  int languageId = 0;
  int engineType = 0;
};

// Describes a voice through `source` (the speaking thread or a directory);
// false when there is no source or it cannot describe the voice.
bool GetVoiceDescription(CVoiceSource* source, int voice, CVoiceDescription* out);
