// The configuration is repaired at every start before anything reads it:
// each setting the reader depends on that is missing or out of its range
// gets its default. This file is where the defaults and ranges live.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"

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

bool FileReadable(const std::string& path) {
  FILE* f = plat::OpenRegularFileStream(path);
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Up to four integers of a ";"-separated sequence.
std::vector<int> ParseSequence(const std::u16string& text, bool* valid, bool distinctBands) {
  std::vector<int> out;
  *valid = true;
  size_t at = 0;
  while (out.size() < size_t(kBandCount)) {
    const size_t end = text.find(u';', at);
    const std::u16string token =
        text.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
    const int value = std::atoi(plat::U16ToUtf8(token).c_str());
    if (distinctBands &&
        (value < 1 || value > kBandCount || std::find(out.begin(), out.end(), value) != out.end())) {
      *valid = false;
      return out;
    }
    out.push_back(value);
    if (end == std::u16string::npos) break;
    at = end + 1;
  }
  return out;
}

}  // namespace

bool CKalemoHomeDlg::CheckSettings() {
  XmlConfigElement root = Config().GetRoot(u"LECTAVO");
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
        const std::string path = plat::JoinPath(m_deps.programDir, plat::U16ToUtf8(s.text));
        const bool readable = FileReadable(path);
        e.SetInt(u"on", readable ? 1 : 0);
        e.SetString(u"file", readable ? plat::FromNativePath(path) : std::u16string());
        break;
      }
      case Rule::kSameAsVoice:
        if (!present) e.SetInt(s.attribute, IntOr(root.GetElement(u"synth", true), u"no", 0));
        break;
      case Rule::kSpeakToFile:
        m_deps.speakToFile->CopySettingsToMemory(Config(), Memory());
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
          GetPodcastsFolder(&dir);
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
          Tabs().SetPanelsFont(font);
        else
          WriteFontElement(e, Tabs().GetPanelsFont());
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

void CKalemoHomeDlg::ApplyToolbarLayout() {
  int order[kBandCount] = {1, 2, 3, 4};
  const XmlConfigElement main = m_home.GetElement(u"mainWindow", false);
  const XmlConfigElement bar = main.IsValid() ? main.GetElement(u"toolBar", false) : XmlConfigElement();
  if (!bar.IsValid()) {
    m_mainWnd.SetBarLayout(order, nullptr, 3);
    return;
  }
  std::u16string types, widths;
  if (!bar.GetString(u"typeSequence", &types) || !bar.GetString(u"widthSequence", &widths)) return;
  bool valid = true;
  const std::vector<int> ids = ParseSequence(types, &valid, true);
  if (valid) {
    // Positions the sequence does not name take the missing bands in
    // ascending order, hidden (width 0).
    int width[kBandCount] = {};
    bool ignored = true;
    const std::vector<int> w = ParseSequence(widths, &ignored, false);
    for (size_t i = 0; i < w.size(); ++i) width[i] = w[i];
    size_t n = 0;
    for (int id : ids) order[n++] = id;
    for (int id = 1; id <= kBandCount && n < size_t(kBandCount); ++id)
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) order[n++] = id;
    m_mainWnd.SetBarLayout(order, width, kBandCount);
  } else {
    m_mainWnd.SetBarLayout(order, nullptr, kBandCount);
  }
  int icons = 0;
  if (bar.GetInt(u"iconsPlusText", &icons)) {
    if (icons >= 1 && m_mainWnd.GetButtonsBarStyle() == 2)
      m_mainWnd.SetButtonsBarStyle(1);
    else if (icons == 0 && m_mainWnd.GetButtonsBarStyle() == 1)
      m_mainWnd.SetButtonsBarStyle(2);
  }
}

void CKalemoHomeDlg::SaveToolbarLayout() {
  int ids[kBandCount], widths[kBandCount];
  if (!m_mainWnd.GetBarLayout(ids, widths)) return;
  std::u16string types, sizes;
  for (int i = 0; i < kBandCount; ++i) {
    types += (i ? u";" : u"") + plat::Utf8ToU16(std::to_string(ids[i]));
    sizes += (i ? u";" : u"") + plat::Utf8ToU16(std::to_string(widths[i]));
  }
  const XmlConfigElement bar = m_home.GetElement(u"mainWindow\\toolBar", true);
  bar.SetString(u"typeSequence", types);
  bar.SetString(u"widthSequence", sizes);
  bar.SetInt(u"iconsPlusText", m_mainWnd.IsButtonsBarTextShown() ? 1 : 0);
}

void CKalemoHomeDlg::SaveWindowPositions() {
  const XmlConfigElement main = m_home.GetElement(u"mainWindow", true);
  const FaceRect& r = m_mainWnd.Rect();
  main.SetInt(u"posX", r.left);
  main.SetInt(u"posY", r.top);
  main.SetInt(u"sizeX", r.width);
  main.SetInt(u"sizeY", r.height);
  const XmlConfigElement applet = m_home.GetElement(u"appletWindow", true);
  applet.SetInt(u"posX", m_applet.Rect().left);
  applet.SetInt(u"posY", m_applet.Rect().top);
}
