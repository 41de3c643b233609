// The settings check of the start: every setting the reader depends on that
// is missing or out of its range gets its default, before anything reads
// the configuration.
#pragma once

#include <string>

#include "reader/core/xml_config.h"
#include "reader/windows/reading_tabs.h"

class ISpeakToFileRoad;

struct SettingsCheckParts {
  std::string programDir;                   // where the notification sounds lie
  ISpeakToFileRoad* speakToFile = nullptr;  // copies its settings into the in-memory document
  XmlConfig* memory = nullptr;
  // The reading font: taken from the settings when they hold a usable one,
  // else written into them.
  LogFontRecord* font = nullptr;
};

// False when the configuration has no "LECTAVO" root.
bool CheckSettings(XmlConfig& config, const SettingsCheckParts& parts);

// The speak-to-file folder in the user's documents ("Lectavo Podcasts/",
// with its folder icon for file managers), made when missing; false when it
// cannot be made.
bool PodcastsFolder(std::u16string* out);
