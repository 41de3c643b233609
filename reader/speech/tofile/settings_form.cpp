/*
 * Holds the state behind the speech file settings dialog, apart from any window. Init chooses
 * where the record comes from and takes a snapshot, PageValues turns the record into what the
 * controls show, and Ok or Keep ends the dialog with a result code. Init must run first, because
 * the later calls rely on its snapshot and iTunes flag. DecideSettings walks the same path when no
 * window asks the user.
 */
#include "reader/speech/tofile/settings_form.h"

#include <cstdlib>

#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "reader/core/prompter.h"
#include "reader/core/xml_config.h"
#include "reader/speech/tofile/itunes_client.h"
#include "reader/speech/tofile/tofile_strings.h"
#include "reader/speech/voices/voice_info.h"

using namespace tofile;

namespace {

constexpr char16_t kBadNameCharacters[] = u"\\/:*?\"<>|";
constexpr char16_t kOwnVendor[] = u"Tarn Software";

}  // namespace

CSpeakToFileSettingsForm::CSpeakToFileSettingsForm(XmlConfig& config, XmlConfig& memory,
                                                   XmlConfig* dictionary, bool defaultsMode)
    : config_(config), memory_(memory), dictionary_(dictionary), defaultsMode_(defaultsMode) {}

void CSpeakToFileSettingsForm::SetName(const std::u16string& name, bool showNameEdit) {
  name_ = name;
  showNameEdit_ = showNameEdit;
}

// To be called before Init, which then loads nothing over this record. Leaving defaults mode also
// keeps Ok from writing the record into the configuration as the defaults.
void CSpeakToFileSettingsForm::SetSettings(const SpeakToFileSettings& settings) {
  settings_ = settings;
  defaultsMode_ = false;
  settingsGiven_ = true;
}

void CSpeakToFileSettingsForm::Init() {
  if (!settingsGiven_) {
    if (defaultsMode_ || loadFromConfiguration)
      LoadSpeakToFileSettings(config_, settings_);
    else
      LoadSessionSpeakToFileSettings(memory_, settings_);
  }
  settings_.destDir = NormalizeFolder(settings_.destDir);
  itunesAvailable_ = ITunesClient(true).IsAvailable();
  if (!itunesAvailable_) settings_.addITunes = 0;
  // Taken after the clean-up above, so Keep gives back the normalized folder and no iTunes request
  // that cannot be met.
  initial_ = settings_;
}

SettingsPageValues CSpeakToFileSettingsForm::PageValues() const {
  // While the job takes the reader's voice settings, the greyed voice
  // controls show the reader's values, the ones the job will speak with
  // (a value the reader has none of keeps the record's).
  SpeakToFileSettings s = settings_;
  if (s.synthSettings == 0) {
    SpeakToFileSettings reader = s;
    FillSettingsFromReader(config_, dictionary_, reader);
    for (auto field : {&SpeakToFileSettings::no, &SpeakToFileSettings::volume, &SpeakToFileSettings::speed,
                       &SpeakToFileSettings::silentMode})
      if (reader.*field != -1) s.*field = reader.*field;
    s.dictMode = reader.dictMode;
  }
  SettingsPageValues v;
  // A value out of range becomes -1, no button checked, and Ok then leaves the field alone: a
  // stored type of 3 checks nothing and is still 3 afterwards.
  auto inRange = [](int value, int count) { return value >= 0 && value < count ? value : -1; };
  v.type = inRange(s.type, 3);
  v.quality = inRange(s.quality, 3);
  v.divMode = inRange(s.divMode, 3);
  v.divTime = plat::Utf8ToU16(std::to_string(s.divTime));
  v.destDir = s.destDir;
  v.readFilename = s.readFilename == 1;
  v.addITunes = itunesAvailable_ && s.addITunes == 1;
  v.createSubdir = s.createSubdir == 1;
  v.overwrite = s.overwrite == 1;
  v.removeAfterDone = s.removeAfterDone == 1;
  v.volume = s.volume;
  v.speed = s.speed;
  v.ownVoiceSettings = s.synthSettings == 1;
  v.voice = s.no;
  v.silentMode = inRange(s.silentMode, 3);
  v.dictMode = s.dictMode == kDictModeRadozo || s.dictMode == kDictModeExact ? s.dictMode : u"";
  return v;
}

// Takes out only the first forbidden character in a call. True means `text` was changed, as from
// "a:b" to "ab", and the edit field has to follow.
bool CSpeakToFileSettingsForm::EditName(std::u16string& text) {
  const size_t bad = text.find_first_of(kBadNameCharacters);
  if (bad == std::u16string::npos) {
    name_ = text;
    return false;
  }
  CPrompt prompt = CPrompt::String(kStrBadNameCharacter, plat::MB_OK | plat::MB_ICONWARNING);
  prompt.captionId = kStrBadNameCaption;
  Prompter().Show(prompt);
  text.erase(bad, 1);
  name_ = text;
  return true;
}

int CSpeakToFileSettingsForm::Ok(const SettingsPageValues& p, bool applyToAllChecked) {
  SpeakToFileSettings& s = settings_;
  // Page 1: a group without a checked button leaves its field.
  if (p.type >= 0) s.type = p.type;
  if (p.divMode >= 0) s.divMode = p.divMode;
  if (p.quality >= 0) s.quality = p.quality;
  s.divTime = std::atoi(plat::U16ToUtf8(p.divTime).c_str());
  s.destDir = NormalizeFolder(p.destDir);
  s.readFilename = p.readFilename;
  s.addITunes = itunesAvailable_ && p.addITunes;
  s.createSubdir = p.createSubdir;
  s.overwrite = p.overwrite;
  s.removeAfterDone = p.removeAfterDone;
  // Page 2.
  s.volume = p.volume;
  s.speed = p.speed;
  s.synthSettings = p.ownVoiceSettings ? 1 : 0;
  if (p.voice >= 0) s.no = p.voice;
  if (p.silentMode >= 0) s.silentMode = p.silentMode;
  if (!p.dictMode.empty()) s.dictMode = p.dictMode;
  // Has to come after the page's voice fields, so that the reader's settings land on top of them.
  if (s.synthSettings == 0) FillSettingsFromReader(config_, dictionary_, s);
  if (showNameEdit_) s.destName = name_;
  if (showApplyToAll) {
    // The session copy is stored whether or not the box is checked; the box only changes the
    // result code.
    SaveSpeakToFileSettings(memory_, s);
    if (applyToAllChecked) return kSettingsOkForAll;
  } else if (defaultsMode_) {
    SaveSpeakToFileDefaults(config_, s);
  }
  return kSettingsOk;
}

// Edits are dropped by going back to Init's snapshot, which also becomes the session copy when the
// apply-to-all box is shown.
int CSpeakToFileSettingsForm::Keep(bool applyToAllChecked) {
  settings_ = initial_;
  if (!showApplyToAll) return kSettingsKeep;
  SaveSpeakToFileSettings(memory_, initial_);
  return applyToAllChecked ? kSettingsKeepForAll : kSettingsKeep;
}

std::u16string CleanOutputName(std::u16string name) {
  for (size_t bad; (bad = name.find_first_of(kBadNameCharacters)) != std::u16string::npos;)
    name.erase(bad, 1);
  return name;
}

// Returns indices into the source, each group in source order, and leaves out voices whose record
// cannot be read. With 1 and 3 own voices, 0 another vendor's and 2 unreadable, the list is 1, 3,
// 0; a null source gives an empty list.
std::vector<int> OrderedVoiceList(CVoiceSource* source) {
  std::vector<int> own, others;
  const int count = source ? source->CountVoices() : 0;
  for (int i = 0; i < count; ++i) {
    VoiceInfo info;
    if (!source->ReadVoiceRecord(i, &info)) continue;
    const std::u16string vendor = info.vendor;
    (vendor.rfind(kOwnVendor, 0) == 0 ? own : others).push_back(i);
  }
  own.insert(own.end(), others.begin(), others.end());
  return own;
}

int DecideSettings(CSpeakToFileSettingsForm& form) {
  form.Init();
  const std::optional<std::string> answer = plat::HeadlessAnswer(kDlgSettings);
  // No prepared answer counts as OK. Any button but cancel leads to Ok below, while cancel returns
  // before anything is saved.
  const int button = answer ? plat::ResultOfAnswer(*answer) : plat::IDOK;
  plat::LogInfo("speak2file", "settings dialog %d answered %s%s", kDlgSettings,
                button == plat::IDCANCEL ? "cancel" : "ok",
                answer ? " (LECTAVO_ANSWERS)" : " (no window: default)");
  if (button == plat::IDCANCEL) return kSettingsCancel;
  return form.Ok(form.PageValues(), false);
}
