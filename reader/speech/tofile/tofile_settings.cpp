/*
 * Moves one settings record between the program and an XML document, and answers two questions
 * about a pair of such records. The configuration and in-memory entry points share one Load and
 * one Save, so both documents use the same layout and differ only in which one the caller passes.
 * Loading overwrites just the fields whose attributes are found, so the record must hold usable
 * values beforehand, such as those from DefaultSpeakToFileSettings. Folders pass through
 * NormalizeFolder when defaulted, loaded, saved and compared, which keeps their spelling uniform.
 */
#include "reader/speech/tofile/tofile_settings.h"

#include "platform/files.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"
#include "reader/speech/tofile/itunes_client.h"

namespace {

constexpr char16_t kRootName[] = u"LECTAVO";
constexpr char16_t kElementPath[] = u"synth\\speak2file";

// Defaults where the configuration says nothing.
constexpr int kDefaultDivTime = 10;  // minutes
constexpr int kDefaultQuality = 1;   // medium
constexpr int kDefaultVolume = 100;
constexpr char kPodcastsFolder[] = "Lectavo Podcasts";

// `create` covers only the elements below the root: without a root the result is an invalid
// element even when it is true.
XmlConfigElement Speak2File(XmlConfig& doc, bool create) {
  XmlConfigElement root = doc.GetRoot(kRootName);
  if (!root.IsValid()) return {};
  return root.GetElement(kElementPath, create);
}

// Reads into a local first, so a failed read cannot disturb the value the field already holds.
void ReadInt(const XmlConfigElement& e, const char16_t* name, int& field) {
  int value = 0;
  if (e.GetInt(name, &value)) field = value;
}

bool Load(XmlConfig& doc, SpeakToFileSettings& s) {
  XmlConfigElement e = Speak2File(doc, false);
  if (!e.IsValid()) return false;
  ReadInt(e, u"divMode", s.divMode);
  ReadInt(e, u"divTime", s.divTime);
  // Runs even when the attribute is missing, so a zero or negative value brought in by the caller
  // also becomes 1.
  if (s.divTime <= 0) s.divTime = 1;
  ReadInt(e, u"quality", s.quality);
  ReadInt(e, u"type", s.type);
  ReadInt(e, u"synthSettings", s.synthSettings);
  ReadInt(e, u"no", s.no);
  ReadInt(e, u"silentMode", s.silentMode);
  e.GetString(u"dictMode", &s.dictMode);
  if (e.GetString(u"destDir", &s.destDir)) s.destDir = NormalizeFolder(s.destDir);
  ReadInt(e, u"readFilename", s.readFilename);
  int itunes = 0;
  if (e.GetInt(u"addITunes", &itunes)) {
    s.addITunes = itunes;
    // The probe runs only for a stored 1. This load still returns 1, but the next one from the
    // same document reads 0.
    if (itunes == 1 && !ITunesClient(true).IsAvailable()) e.SetInt(u"addITunes", 0);
  }
  ReadInt(e, u"createSubdir", s.createSubdir);
  ReadInt(e, u"volume", s.volume);
  ReadInt(e, u"speed", s.speed);
  ReadInt(e, u"overwrite", s.overwrite);
  ReadInt(e, u"removeAfterDone", s.removeAfterDone);
  return true;
}

void Save(XmlConfig& doc, const SpeakToFileSettings& s) {
  XmlConfigElement root = doc.GetRoot(kRootName);
  if (!root.IsValid()) {
    // A document without the reader's root (the in-memory one starts empty).
    doc.Create(kRootName);
    // The handle fetched before Create is the invalid one, so the root has to be fetched again.
    root = doc.GetRoot(kRootName);
  }
  XmlConfigElement e = root.GetElement(kElementPath, true);
  e.SetInt(u"divMode", s.divMode);
  e.SetInt(u"divTime", s.divTime);
  e.SetInt(u"quality", s.quality);
  e.SetInt(u"type", s.type);
  e.SetInt(u"synthSettings", s.synthSettings);
  e.SetInt(u"no", s.no);
  e.SetInt(u"silentMode", s.silentMode);
  e.SetString(u"dictMode", s.dictMode);
  e.SetString(u"destDir", NormalizeFolder(s.destDir));
  e.SetInt(u"readFilename", s.readFilename);
  e.SetInt(u"addITunes", s.addITunes);
  e.SetInt(u"createSubdir", s.createSubdir);
  e.SetInt(u"volume", s.volume);
  e.SetInt(u"speed", s.speed);
  e.SetInt(u"overwrite", s.overwrite);
  e.SetInt(u"removeAfterDone", s.removeAfterDone);
}

}  // namespace

SpeakToFileSettings DefaultSpeakToFileSettings(const std::string& documentsDir) {
  SpeakToFileSettings s;
  s.type = kTypeMp3;
  s.divMode = kDivNone;
  s.divTime = kDefaultDivTime;
  s.quality = kDefaultQuality;
  // Without a documents folder destDir stays empty, rather than becoming a relative podcasts
  // folder.
  if (!documentsDir.empty())
    s.destDir = NormalizeFolder(plat::FromNativePath(plat::JoinPath(documentsDir, kPodcastsFolder)));
  s.synthSettings = 0;
  s.no = 0;
  s.silentMode = kPauseShort;
  s.dictMode = kDictModeRadozo;
  s.volume = kDefaultVolume;
  return s;
}

// Backslashes are turned first, so "a\b\" becomes "a/b/" and gains no second slash. An empty
// folder is left alone because adding "/" would make it the file system's root.
std::u16string NormalizeFolder(std::u16string folder) {
  for (char16_t& c : folder)
    if (c == u'\\') c = u'/';
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder;
}

bool LoadSpeakToFileSettings(XmlConfig& config, SpeakToFileSettings& settings) {
  return Load(config, settings);
}

bool LoadSessionSpeakToFileSettings(XmlConfig& memory, SpeakToFileSettings& settings) {
  return Load(memory, settings);
}

void SaveSpeakToFileSettings(XmlConfig& memory, const SpeakToFileSettings& settings) {
  Save(memory, settings);
}

void SaveSpeakToFileDefaults(XmlConfig& config, const SpeakToFileSettings& settings) {
  Save(config, settings);
}

void FillSettingsFromReader(XmlConfig& config, XmlConfig* dictionary, SpeakToFileSettings& s) {
  XmlConfigElement synth = config.GetRoot(kRootName).GetElement(u"synth", false);
  auto read = [&](const char16_t* name, int& field) {
    // Unlike ReadInt, a missing attribute here overwrites the field, replacing any earlier value
    // with -1.
    if (!synth.GetInt(name, &field)) field = -1;
  };
  read(u"no", s.no);
  read(u"volume", s.volume);
  read(u"speed", s.speed);
  read(u"silentMode", s.silentMode);
  if (!dictionary) return;
  std::u16string mode;
  if (!dictionary->GetRoot().GetString(u"mode", &mode)) return;
  // An unknown mode is ignored and the previous dictMode stays.
  if (mode == kDictModeRadozo || mode == kDictModeExact) s.dictMode = mode;
}

// For example, volume going from 100 to 80 gives true, but the same change together with overwrite
// going from 0 to 1 gives false.
bool SettingsNeedRestart(const SpeakToFileSettings& a, const SpeakToFileSettings& b) {
  if (a == b) return false;
  return a.addITunes == b.addITunes && a.overwrite == b.overwrite && a.removeAfterDone == b.removeAfterDone;
}

// Both folders are normalized first, so "out\a" and "out/a/" count as equal; letter case still
// matters.
bool IsSameTarget(const SpeakToFileSettings& a, const SpeakToFileSettings& b) {
  return a.type == b.type && NormalizeFolder(a.destDir) == NormalizeFolder(b.destDir) &&
         a.createSubdir == b.createSubdir && a.readFilename == b.readFilename && a.destName == b.destName;
}
