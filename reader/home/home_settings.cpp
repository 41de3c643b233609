// The configuration is repaired at every start before anything reads it:
// each setting the reader depends on that is missing or out of its range
// gets its default. This file is where the defaults and ranges live.
#include "reader/home/home_settings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/app.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/speech/tofile/speak_to_file_road.h"
#include "reader/windows/reader_faces.h"

using namespace home;

namespace {

enum class Rule {
  kMissing,        // written when missing
  kRange,          // written when missing or outside low .. high
  kMinimum,        // written when missing or below low
  kStayBoth,       // stayInTray and stayInTaskBar both 0: both become 1
  kSound,          // a notification sound: "on" and "file"
  kSameAsVoice,    // the synth's voice number after its own check
  kSpeakToFile,    // the speak-to-file settings go to the in-memory document
  kDictMode,       // "radozo" or "exact"
  kDestDir,        // the podcasts folder
  kMainWindow,     // the main window's geometry
  kCreate,         // the element is made, nothing is checked
  kFont,           // the reading font
  kStringMissing,  // a string written when missing
};

struct SettingRule {
  const char16_t* element;
  const char16_t* attribute;
  Rule rule;
  int low, high;
  int def;
  const char16_t* text = nullptr;  // the default of a string, the file of a sound
};

// In the order they are checked.
const SettingRule kSettings[] = {
    {u"home", u"visibleWindow", Rule::kRange, 0, 1, 0},
    {u"home", u"stayInTray", Rule::kMissing, 0, 0, 1},
    {u"home", u"stayInTaskBar", Rule::kMissing, 0, 0, 1},
    {u"home", nullptr, Rule::kStayBoth, 0, 0, 1},
    {u"home", u"startPage", Rule::kMissing, 0, 0, 1},
    {u"home", u"startPageUpgrade", Rule::kMissing, 0, 0, 1},
    {u"home", u"splash", Rule::kMissing, 0, 0, 1},
    {u"sounds", u"on", Rule::kMissing, 0, 0, 1},
    {u"sounds\\breakNotify", nullptr, Rule::kSound, 0, 0, 0, u"media/knocking_6.wav"},
    {u"sounds\\infoWnd", nullptr, Rule::kSound, 0, 0, 0, u"media/bottle_pop_3.wav"},
    {u"synth", u"no", Rule::kMinimum, 0, 0, 0},
    {u"synth", u"volume", Rule::kRange, 0, 100, 100},
    {u"synth", u"speed", Rule::kRange, -10, 10, 0},
    {u"synth\\speak2file", u"showSettings", Rule::kRange, 0, 1, 0},
    {u"synth\\speak2file", u"divMode", Rule::kRange, 0, 2, 1},
    {u"synth\\speak2file", u"divTime", Rule::kMinimum, 0, 0, 5},
    {u"synth\\speak2file", u"quality", Rule::kRange, 0, 3, 0},
    {u"synth\\speak2file", u"type", Rule::kRange, 0, 2, 0},
    {u"synth\\speak2file", u"inVoice", Rule::kRange, 0, 1, 0},
    {u"synth\\speak2file", u"no", Rule::kSameAsVoice, 0, 0, 0},
    {u"synth\\speak2file", u"silentMode", Rule::kRange, 0, 2, 1},
    {u"synth\\speak2file", u"dictMode", Rule::kDictMode, 0, 0, 0, u"radozo"},
    {u"synth\\speak2file", u"destDir", Rule::kDestDir, 0, 0, 0},
    {u"synth\\speak2file", u"addITunes", Rule::kRange, 0, 1, 1},
    {u"synth\\speak2file", u"createSubdir", Rule::kRange, 0, 1, 1},
    {u"synth\\speak2file", u"volume", Rule::kRange, 0, 100, 100},
    {u"synth\\speak2file", u"speed", Rule::kRange, -10, 10, 0},
    {u"synth\\speak2file", u"overwrite", Rule::kRange, 0, 1, 1},
    {u"synth\\speak2file", u"removeAfterDone", Rule::kRange, 0, 1, 0},
    {u"synth\\speak2file", nullptr, Rule::kSpeakToFile, 0, 0, 0},
    {u"synth", u"silentMode", Rule::kRange, 0, 2, 1},
    {u"synth", u"silentShortTime", Rule::kMissing, 0, 0, kDefaultSilentShortMs},
    {u"synth", u"silentLongTime", Rule::kMissing, 0, 0, kDefaultSilentLongMs},
    {u"home\\mainWindow", nullptr, Rule::kMainWindow, 0, 0, 0},
    {u"home\\appletWindow", nullptr, Rule::kCreate, 0, 0, 0},
    {u"infWnd", u"mute", Rule::kMissing, 0, 0, 0},
    {u"clipboardMonitor", u"on", Rule::kMissing, 0, 0, 1},
    {u"clipboardMonitor", u"defaultAction", Rule::kMissing, 0, 0, 0},
    {u"clipboardMonitor", u"maxQueueLength", Rule::kMinimum, 0, 0, 20},
    {u"clipboardMonitor", u"size", Rule::kRange, 0, 1, 0},
    {u"clipboardMonitor", u"visible", Rule::kRange, 0, 1, 0},
    {u"font", nullptr, Rule::kFont, 0, 0, 0},
    {u"communication", u"socketPort", Rule::kMissing, 0, 0, 17024},
    {u"communication", u"DDEServiceName", Rule::kStringMissing, 0, 0, 0, u"lectavo"},
    {u"communication", u"enableSocket", Rule::kMissing, 0, 0, 1},
    {u"communication", u"enableDDE", Rule::kMissing, 0, 0, 1},
    {u"communication", u"socketAcceptRemote", Rule::kMissing, 0, 0, 0},
    {u"bookmarks", u"view", Rule::kMissing, 0, 0, 5},
};

// The main window's limits: the smallest size, and the width given to a
// window that has none yet (below the minimum, as it always was).
constexpr int kMainMinWidth = 630;
constexpr int kMainMinHeight = 250;
constexpr int kMainDefaultWidth = 600;
constexpr int kMainDefaultHeight = 690;

constexpr char kPodcastsFolder[] = "Lectavo Podcasts";

bool FileReadable(const std::string& path) {
  FILE* f = plat::OpenRegularFileStream(path);
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

bool PodcastsFolder(std::u16string* out) {
  const std::string documents = plat::GetKnownFolder(plat::KnownFolder::Documents);
  const std::string folder =
      plat::JoinPath(documents.empty() ? std::string("/") : documents, kPodcastsFolder) + "/";
  if (out) *out = plat::FromNativePath(folder);
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  // Only the folder: no file of another system's shell (a folder icon's
  // desktop.ini) goes into the user's documents.
  return plat::MakeDirs(folder);
}

bool CheckSettings(XmlConfig& config, const SettingsCheckParts& parts) {
  XmlConfigElement root = config.GetRoot(u"LECTAVO");
  if (!root.IsValid()) return false;
  const ScreenSize screen = GetScreenSize();
  for (const SettingRule& s : kSettings) {
    const XmlConfigElement e = root.GetElement(s.element, true);
    int value = 0;
    const bool present = s.attribute && e.GetInt(s.attribute, &value);
    switch (s.rule) {
      case Rule::kMissing:
        if (!present) e.SetInt(s.attribute, s.def);
        break;
      case Rule::kRange:
        if (!present || value < s.low || value > s.high) e.SetInt(s.attribute, s.def);
        break;
      case Rule::kMinimum:
        if (!present || value < s.low) e.SetInt(s.attribute, s.def);
        break;
      case Rule::kStayBoth:
        if (IntOr(e, u"stayInTray", 0) == 0 && IntOr(e, u"stayInTaskBar", 0) == 0) {
          e.SetInt(u"stayInTray", 1);
          e.SetInt(u"stayInTaskBar", 1);
        }
        break;
      case Rule::kSound: {
        std::u16string file;
        int on = 0;
        if (e.GetString(u"file", &file) && e.GetInt(u"on", &on)) break;
        const std::string path = plat::JoinPath(parts.programDir, plat::U16ToUtf8(s.text));
        const bool readable = FileReadable(path);
        e.SetInt(u"on", readable ? 1 : 0);
        e.SetString(u"file", readable ? plat::FromNativePath(path) : std::u16string());
        break;
      }
      case Rule::kSameAsVoice:
        if (!present) e.SetInt(s.attribute, IntOr(root.GetElement(u"synth", true), u"no", 0));
        break;
      case Rule::kSpeakToFile:
        if (parts.speakToFile) parts.speakToFile->CopySettingsToMemory(config, *parts.memory);
        break;
      case Rule::kDictMode: {
        std::u16string mode;
        if (!e.GetString(s.attribute, &mode) || (mode != u"radozo" && mode != u"exact"))
          e.SetString(s.attribute, s.text);
        break;
      }
      case Rule::kDestDir: {
        std::u16string dir;
        if (!e.GetString(s.attribute, &dir) || dir.empty()) {
          PodcastsFolder(&dir);
          e.SetString(s.attribute, dir);
        }
        break;
      }
      case Rule::kMainWindow: {
        int sizeX = 0, sizeY = 0, posX = 0, posY = 0;
        sizeX = e.GetInt(u"sizeX", &sizeX) ? std::min(std::max(sizeX, kMainMinWidth), screen.cx)
                                           : kMainDefaultWidth;
        sizeY = e.GetInt(u"sizeY", &sizeY) ? std::min(std::max(sizeY, kMainMinHeight), screen.cy)
                                           : kMainDefaultHeight;
        posX = e.GetInt(u"posX", &posX) ? std::min(std::max(posX, 0), screen.cx - sizeX)
                                        : (screen.cx - sizeX) / 2;
        posY = e.GetInt(u"posY", &posY) ? std::min(std::max(posY, 0), screen.cy - sizeY)
                                        : (screen.cy - sizeY) / 2;
        e.SetInt(u"sizeX", sizeX);
        e.SetInt(u"sizeY", sizeY);
        e.SetInt(u"posX", posX);
        e.SetInt(u"posY", posY);
        if (!e.GetInt(u"posZ", &value)) e.SetInt(u"posZ", 0);
        break;
      }
      case Rule::kCreate:
        break;
      case Rule::kFont: {
        LogFontRecord font;
        if (ReadFontElement(e, &font) && font.IsUsable())
          *parts.font = font;
        else
          WriteFontElement(e, *parts.font);
        break;
      }
      case Rule::kStringMissing: {
        std::u16string text;
        if (!e.GetString(s.attribute, &text)) e.SetString(s.attribute, s.text);
        break;
      }
    }
  }
  return true;
}
