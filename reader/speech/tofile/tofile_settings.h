// What describes a speak-to-file job: its output format, division into
// parts, destination, voice and its options. The same record holds the
// speak-to-file defaults of the configuration document ("synth\speak2file")
// and the copy the settings dialog keeps in the in-memory document.
#pragma once

#include <string>

class XmlConfig;
class XmlConfigElement;

// Output formats, divisions, pauses and dictionary modes.
enum SpeakToFileType { kTypeMp3 = 0, kTypeOgg = 1, kTypeWav = 2 };
enum SpeakToFileDivision { kDivNone = 0, kDivParagraphs = 1, kDivTime = 2 };
enum SpeakToFilePause { kPauseNone = 0, kPauseShort = 1, kPauseLong = 2 };
inline constexpr char16_t kDictModeRadozo[] = u"radozo";
inline constexpr char16_t kDictModeExact[] = u"exact";

struct SpeakToFileSettings {
  int type = 0;
  int divMode = 0;
  int divTime = 0;         // minutes per part for kDivTime; read below 1 as 1
  int quality = 0;         // 0, 1, 2: passed to the encoders as 6, 3, 0
  std::u16string destDir;  // ends with "/" once read or collected
  int synthSettings = 0;   // 1: the job's own voice, volume, speed, pause and dictionary mode
  int no = 0;              // voice index of the one voice numbering
  int silentMode = 0;
  std::u16string dictMode;
  int readFilename = 0;
  int addITunes = 0;
  int createSubdir = 0;
  int volume = 0;
  int speed = 0;
  int overwrite = 0;
  std::u16string destName;  // empty: taken from the source file's name
  int removeAfterDone = 0;

  bool operator==(const SpeakToFileSettings&) const = default;
};

// The values used where the configuration has no "speak2file" element or
// lacks an attribute: MP3 of medium quality, one file, into the podcasts
// folder under the user's documents (`documentsDir`), the reader's voice.
SpeakToFileSettings DefaultSpeakToFileSettings(const std::string& documentsDir);

// A folder as the job uses it: ending with "/" (a folder typed without one
// would otherwise put the files into its parent). Empty stays empty.
std::u16string NormalizeFolder(std::u16string folder);

// The configuration document: root "LECTAVO", "synth", "speak2file". A
// missing attribute leaves its field as it was. When "addITunes" reads 1 and
// iTunes is not available, the document's attribute becomes 0 (the settings
// returned keep the 1). False when the element does not exist.
bool LoadSpeakToFileSettings(XmlConfig& config, SpeakToFileSettings& settings);
// The same from the in-memory document.
bool LoadSessionSpeakToFileSettings(XmlConfig& memory, SpeakToFileSettings& settings);
// Write every field but destName (creating "synth" and "speak2file").
void SaveSpeakToFileSettings(XmlConfig& memory, const SpeakToFileSettings& settings);
void SaveSpeakToFileDefaults(XmlConfig& config, const SpeakToFileSettings& settings);

// The reader's current voice, volume, speed and pause mode (-1 each when
// missing) from "synth" of the configuration, and the dictionary mode from
// the user dictionary document's root attribute "mode" (may be null).
void FillSettingsFromReader(XmlConfig& config, XmlConfig* dictionary, SpeakToFileSettings& settings);

// Whether a queued job must start again after its settings changed: not
// when only addITunes, overwrite or removeAfterDone changed (a change of one
// of those, even with others, asks for no restart).
bool SettingsNeedRestart(const SpeakToFileSettings& before, const SpeakToFileSettings& after);
// Two jobs write to the same place: equal type, destDir, createSubdir and
// readFilename, and equal destName.
bool IsSameTarget(const SpeakToFileSettings& a, const SpeakToFileSettings& b);
