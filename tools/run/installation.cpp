/*
 * Prepares what the programs of a run find recorded: registry values taken from the staged files'
 * version blocks, and a settings file naming one voice. MainJob first enters the run's home, then
 * records the installation, and writes the chosen voice only when the reader itself is to run. The
 * two writers share no state. A staged file without version information is passed over silently,
 * while a settings file that cannot be written is reported to the caller.
 */
#include "tools/run/installation.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/module.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"
#include "tools/run/environment.h"

namespace run {

namespace {

namespace fs = std::filesystem;

// The version of a file's version block, "1.5.1.0", or "".
std::string VersionText(const std::optional<plat::VersionInfo>& info) {
  if (!info) return "";
  std::string text;
  for (int part : info->fixed) text += (text.empty() ? "" : ".") + std::to_string(part);
  return text;
}

// The attributes that name a voice in the reader's settings.
void NameVoice(const XmlConfigElement& element, const ListedVoice& voice) {
  element.SetString(u"vendor", plat::Utf8ToU16(voice.vendor));
  element.SetString(u"voice", plat::Utf8ToU16(voice.name));
  element.SetString(u"name", plat::Utf8ToU16(voice.description));
}

}  // namespace

// The first variable that is not empty decides, in the order the system itself gives them. Only
// the start is compared, so "pl_PL.UTF-8" gives "polish"; "C", or nothing set, gives "english".
std::string InterfaceLanguage() {
  std::string locale = Env("LC_ALL");
  if (locale.empty()) locale = Env("LC_MESSAGES");
  if (locale.empty()) locale = Env("LANG");
  if (locale.starts_with("pl")) return "polish";
  if (locale.starts_with("ro")) return "romanian";
  return "english";
}

void RecordInstallation(plat::Registry& registry, const std::string& stage, const std::string& language) {
  using plat::RegRoot;
  const std::u16string lang = plat::Utf8ToU16(language);
  for (const char16_t* key : {u"SOFTWARE\\tarn\\Lectavo", u"Software\\Kalemo"}) {
    std::u16string recorded;
    // Anything but 0 means that no value was read. The two keys are looked at separately, so one
    // may keep its language while the other is given `lang`.
    if (registry.GetString(RegRoot::LocalMachine, key, u"language", recorded) != 0)
      registry.SetString(RegRoot::LocalMachine, key, u"language", lang);
  }
  const std::string reader = VersionText(plat::GetFileVersion(stage + "/Lectavo"));
  if (!reader.empty())
    registry.SetString(RegRoot::LocalMachine, u"Software\\Kalemo\\Kalemo Reader", u"Version",
                       plat::Utf8ToU16(reader));
  std::error_code ec;
  // With `ec`, a voices folder that cannot be opened gives an empty range instead of an exception,
  // and no voice is recorded.
  for (const auto& entry : fs::directory_iterator(stage + "/voices", ec)) {
    const std::string file = entry.path().filename().string();
    // Voice_Lirae13.so and the like are older builds of the same voices.
    if (!file.starts_with("Voice_") || !file.ends_with(".so") || std::isdigit(file[file.size() - 4]))
      continue;
    // The key is named by the library's own VoiceName string, not by its file name; a library
    // without that string, or with an empty one, gets no key. Unlike the language, a version is
    // written over at each run.
    const auto info = plat::GetFileVersion(entry.path().string());
    if (!info) continue;
    for (const auto& [name, value] : info->strings)
      if (name == "VoiceName" && !value.empty())
        registry.SetString(RegRoot::LocalMachine, u"Software\\Kalemo\\Kalemo Voice\\" + value + u"22",
                           u"Version", plat::Utf8ToU16(VersionText(info)));
  }
}

bool WriteChosenVoice(const std::string& home, const ListedVoice& voice, std::string* error) {
  const std::string folder = home + "/config/Lectavo";
  std::error_code ec;
  // A folder that is already there is no error here; only one that cannot be made ends the
  // writing.
  fs::create_directories(folder, ec);
  if (ec) {
    *error = folder + ": " + ec.message();
    return false;
  }
  XmlConfig settings;
  settings.Create(u"LECTAVO");
  const XmlConfigElement root = settings.GetRoot();
  // The same three attributes go to two places, the current voice and the default of its language,
  // so both always name the same voice.
  NameVoice(root.GetElement(u"synth\\synthName", true), voice);
  const XmlConfigElement language = root.GetElement(u"langData\\language", true);
  language.SetString(u"abbr", plat::Utf8ToU16(voice.language));
  NameVoice(language.GetElement(u"defaultSynth", true), voice);
  const std::string path = folder + "/LectavoCfg.xml";
  if (!settings.SaveAs(plat::Utf8ToU16(path))) {
    *error = path + ": " + plat::U16ToUtf8(settings.ErrorText());
    return false;
  }
  return true;
}

}  // namespace run
