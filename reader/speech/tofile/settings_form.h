// What the speak-to-file settings dialog decides, without the dialog: the
// working copy it edits and where that comes from, the output name it
// accepts, what its two pages collect, the order of its voice list, the
// result of each way it ends and what each way stores. The dialog window
// that comes with the reader's windows shows this form; until it exists,
// and in every headless run, DecideSettings answers it by the message-box
// policy (LECTAVO_ANSWERS, its number 1248): "ok" takes the settings as
// they are, "cancel" ends without a job.
#pragma once

#include <string>
#include <vector>

#include "reader/speech/tofile/tofile_settings.h"

class XmlConfig;
class CVoiceSource;

// Result codes of the dialog.
enum SettingsDialogResult {
  kSettingsOk = 1,
  kSettingsCancel = 2,
  kSettingsOkForAll = 16,
  kSettingsKeep = 32,
  kSettingsKeepForAll = 48,
};

// The values of the first page's controls (output and file options) and of
// the second page's (voice options); -1 where no radio button is checked.
struct SettingsPageValues {
  int type = -1, quality = -1, divMode = -1;
  std::u16string divTime;  // the edit's text
  std::u16string destDir;
  bool readFilename = false, addITunes = false, createSubdir = false, overwrite = false,
       removeAfterDone = false;
  int volume = 100, speed = 0;
  bool ownVoiceSettings = true;
  int voice = -1;
  int silentMode = -1;
  std::u16string dictMode;  // empty when neither button is checked
};

class CSpeakToFileSettingsForm {
 public:
  CSpeakToFileSettingsForm(XmlConfig& config, XmlConfig& memory, XmlConfig* dictionary, bool defaultsMode);

  void SetName(const std::u16string& name, bool showNameEdit);
  // Working copy = settings; defaults mode off.
  void SetSettings(const SpeakToFileSettings& settings);
  bool showApplyToAll = false;
  bool loadFromConfiguration = false;

  // What the dialog shows at first: the working copy (loaded from the
  // configuration or the session copy unless given), with addITunes off
  // while iTunes cannot be had.
  void Init();
  // The pages' controls as the working copy sets them.
  SettingsPageValues PageValues() const;
  bool ITunesEnabled() const { return itunesAvailable_; }

  // Each change of the name edit: the first character a file name cannot
  // hold is removed with a warning (string 550); true when one was.
  bool EditName(std::u16string& text);
  bool OkEnabled() const { return !showNameEdit_ || !name_.empty(); }
  bool ShowsNameEdit() const { return showNameEdit_; }
  // Defaults mode has no button that keeps the settings.
  bool DefaultsMode() const { return defaultsMode_; }

  // OK with the pages' values: the working copy collects them, the reader's
  // values fill in when the job takes them, and the copy is stored where the
  // dialog's way says. Returns the result code.
  int Ok(const SettingsPageValues& pages, bool applyToAllChecked);
  // Button 1202: keeps the settings as they were, storing the session copy
  // when the apply-to-all box is shown.
  int Keep(bool applyToAllChecked);

  const SpeakToFileSettings& Settings() const { return settings_; }
  const std::u16string& Name() const { return name_; }

 private:
  XmlConfig& config_;
  XmlConfig& memory_;
  XmlConfig* dictionary_;
  bool defaultsMode_;
  bool settingsGiven_ = false;
  bool showNameEdit_ = false;
  bool itunesAvailable_ = false;
  std::u16string name_;
  SpeakToFileSettings settings_;
  SpeakToFileSettings initial_;
};

// A name the output files can take: without the characters a file name
// cannot hold (\ / : * ? " < > |), which the dialog's name edit refuses.
std::u16string CleanOutputName(std::u16string name);

// The voices of the list in their order: those whose vendor begins with
// "Tarn Software" first, then every other voice that can be described, each
// group in index order.
std::vector<int> OrderedVoiceList(CVoiceSource* source);

// Answers the dialog without a window: the policy's word for 1248 ("ok",
// "cancel"), OK when none is given; logged like every headless answer.
int DecideSettings(CSpeakToFileSettingsForm& form);
