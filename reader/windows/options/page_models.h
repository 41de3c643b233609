// What the options pages do, without their windows: each page reads its
// settings when it is first shown (Init), keeps the values its controls
// show, checks them (Validate) and writes them back (Apply). The windows in
// options_pages.cpp show these values and hand the user's changes back.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reader/core/app.h"
#include "reader/core/language.h"
#include "reader/core/prompter.h"
#include "reader/core/xml_config.h"
#include "reader/sources/converter_manager.h"
#include "reader/speech/voices/language_names.h"
#include "reader/speech/voices/language_voices.h"
#include "reader/windows/control_center.h"
#include "reader/windows/options_params.h"

// Language strings of the pages.
inline constexpr int kStrLanguageNextStart = 423;
inline constexpr int kStrWarningCaption = 279;
inline constexpr int kStrVoiceNotSelected = 299;
inline constexpr int kStrSettingsCaption = 259;
inline constexpr int kStrNoSpeakingThread = 298;
// The voice rows' engine links and their dialog kinds.
inline constexpr int kItemEngineProperties = 101, kItemEngineDictionary = 102, kItemEngineGeneral = 103;
// A voice row's link that makes the voice say its sample sentence.
inline constexpr int kItemListen = 105;
// The voices page's filter entries besides the languages: every voice, and
// the voices whose language the table lacks.
inline constexpr int kFilterAll = -1, kFilterOther = -2;
inline constexpr int kEngineDialogProperties = 4, kEngineDialogDictionary = 1, kEngineDialogGeneral = 2;
inline constexpr int kStrConvProgramMissing = 481;
inline constexpr int kStrConvMacrosMissing = 491;
inline constexpr int kStrConvNoExtensions = 509;
inline constexpr int kStrConvCaption = 446;

// The view size (number of recent documents shown) of the window page.
inline constexpr int kViewSizeMin = 0;
inline constexpr int kViewSizeMax = 20;

// Texts compared letter by letter ignoring case (the user's locale), and a
// text without white space at either end.
bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b);
std::u16string TrimmedText(const std::u16string& text);

// ---- Window page ----------------------------------------------------------

class CWindowPageModel {
 public:
  explicit CWindowPageModel(OptionsDialogParams& params) : params_(params) {}
  void Init();

  bool autostart = false, splash = false, tray = false, taskbar = false;
  std::u16string viewSizeText;
  LogFontRecord font;
  std::vector<FileNamePair> languages;
  int languageIndex = -1;  // -1: none selected

  // After a click on the tray-icon or the taskbar-button box: when both are
  // off, the other one comes back on, so the window can always be reached.
  void OnTrayClicked(bool checked);
  void OnTaskbarClicked(bool checked);
  // The view size must be a whole number 0..20.
  bool Validate() const;
  // Leading digits of the text, held to 0..20 (0 without digits).
  static int ParseViewSize(const std::u16string& text);
  // "face (points)" of the font.
  std::u16string FontDescription() const;
  void Apply();

 private:
  OptionsDialogParams& params_;
  XmlConfigElement home_;
};

// ---- Voices page ----------------------------------------------------------

// One row of the voice list: a header (voice -1) or a voice.
struct VoiceListRow {
  int voice = -1;
  int headerString = 0;        // 475 own voices, 476 system voices
  int language = -1;           // the language link's language
  bool languageFixed = false;  // the shipped catalogue names it; the user cannot change it
  bool hasIcon = false;        // the maker's system voices have one
  CVoiceDescription description;
  std::u16string shownName;  // the name, with what tells same-named voices apart
  bool visible = true;
};

// The engine links a system voice's row offers, by item id: the engine's
// properties (101) when it has that dialog, its dictionary (102) likewise.
std::vector<int> VoiceEngineLinks(const CVoiceDescription& voice);
// A voice row's context menu, a sub-menu of menu 542: 10 for own voices; for
// system voices 2 when the engine has all three dialogs, 1 with properties
// and dictionary only; -1 none.
int VoiceRowMenu(const CVoiceDescription& voice);

class CVoicesPageModel {
 public:
  explicit CVoicesPageModel(OptionsDialogParams& params) : params_(params) {}
  void Init();
  const OptionsDialogParams& Params() const { return params_; }

  // Own voices under header 475 (dropped when there are none), then header
  // 476, the maker's system voices, then the others; each in index order.
  const std::vector<VoiceListRow>& Rows() const { return rows_; }
  // The filter: "all" (kFilterAll), each language that has voices by name
  // (in the order `less` gives names), then kFilterOther when some voice has
  // no language the table knows.
  std::vector<int> FilterLanguages(const NameLess& less = {}) const;
  // True when at least one voice row stays visible; headers always do.
  bool FilterByLanguage(int language);
  // What a row's voice says when it is listened to: the sample sentence of
  // the interface language with the voice's name.
  std::u16string SampleSentence(int row) const;
  int RowOfVoice(int voice) const;
  int CurrentVoice() const { return current_; }
  int StoredVoice() const;

  // The user chose a row: the speaking thread switches at once; on failure
  // the error box is shown and the row of the stored voice is returned.
  // Returns the row now selected.
  int SelectRow(int row);
  // The user gave the current voice another language (from the chooser).
  void AssignLanguage(int row, int language);
  // A row's engine links and context menu (VoiceEngineLinks, VoiceRowMenu);
  // none for headers.
  std::vector<int> EngineLinks(int row) const;
  int ContextMenuOf(int row) const;
  // Asks the speaking thread for an engine dialog of the current voice:
  // 101 properties, 102 dictionary, 103 general settings. Without a speaking
  // thread the user is told (string 298).
  COutcome ShowEngineDialog(int item, void* owner);
  const std::map<int, int>& PendingLanguages() const { return pending_; }

  // "no" is written first, then the languages are assigned, so the voice
  // in "no" becomes its language's default and the old voice does not stay
  // it. The selected row's voice is written.
  void Apply(int selectedRow);
  // The speaking thread goes back to the stored voice.
  void Cancel(int selectedRow);

 private:
  void CommitLanguages();
  std::shared_ptr<CVTTSThread> Thread() const;
  OptionsDialogParams& params_;
  XmlConfigElement synth_;
  std::vector<VoiceListRow> rows_;
  std::map<int, int> pending_;
  CLanguageVoices snapshot_;
  int current_ = -1;
};

// ---- Voice settings page --------------------------------------------------

class CVoiceSettingsPageModel {
 public:
  explicit CVoiceSettingsPageModel(OptionsDialogParams& params) : params_(params) {}
  void Init();
  int pauseMode = 0;       // "synth" "silentMode" 0..2
  int dictionaryMode = 0;  // 0 "radozo", 1 "exact"
  void Apply();

 private:
  OptionsDialogParams& params_;
  XmlConfigElement synth_;
};

// ---- Converters page ------------------------------------------------------

// One row of the converter list: the index of its entry in the working list.
// An entry without extensions has no row, so rows and entries are matched by
// this index, never by position.
struct ConverterRow {
  int entry;
};

class CConvertersPageModel {
 public:
  explicit CConvertersPageModel(OptionsDialogParams& params) : params_(params) {}
  void Init();
  const std::vector<ConverterEntry>& Entries() const { return working_; }
  const std::vector<ConverterRow>& Rows() const { return rows_; }
  const ConverterEntry* EntryOfRow(int row) const;
  // Title of a row: the name, with the version in brackets when there is one.
  std::u16string Title(int row) const;
  // Remove is offered for command-line converters only.
  bool CanRemove(int row) const;
  bool SetEnabled(int row, bool on);
  bool RemoveRow(int row);
  // A new command-line converter (already checked by ValidateCommandConverter).
  int AddCommandConverter(const std::u16string& program, const std::u16string& commandLine,
                          const std::u16string& extensions);
  bool EditCommandConverter(int row, const std::u16string& program, const std::u16string& commandLine,
                            const std::u16string& extensions);
  // The manager takes the working list (OK) and writes it to its settings element.
  void Apply();
  bool Modified() const { return modified_; }

 private:
  void Rebuild();
  OptionsDialogParams& params_;
  std::vector<ConverterEntry> working_;
  std::vector<ConverterRow> rows_;
  bool modified_ = false;
};

// The checks of the command-line converter dialog, in order: the program
// must open for reading, the command line must hold both file macros, the
// extensions must not be empty. The failing check's prompt, and which of the
// three edits gets the focus (0, 1, 2).
COutcome ValidateCommandConverter(const std::u16string& program, const std::u16string& commandLine,
                                  const std::u16string& extensions, int* focus);

// ---- Plug-ins page --------------------------------------------------------

struct PluginListRow {
  int id = 0;
  bool enabled = false;  // the check box: the plug-in runs after Apply
  bool configurable = false;
  std::u16string name, version, vendor, description;
};

class CPluginsPageModel {
 public:
  explicit CPluginsPageModel(OptionsDialogParams& params) : params_(params) {}
  // Lists every "pluginManager" entry, integration plug-ins (mode 1) too.
  void Fill();
  const std::vector<PluginListRow>& Rows() const { return rows_; }
  void SetEnabled(int row, bool on);
  // Keeps the Configure links right while plug-ins start and stop; true
  // when a link changed.
  bool RefreshLinks();
  // Starts or stops every listed plug-in as its box says.
  void Apply();
  // Looks for new plug-ins; the list is filled again when something changed.
  bool Rescan();

 private:
  XmlConfigElement Entries() const;
  OptionsDialogParams& params_;
  std::vector<PluginListRow> rows_;
};

// ---- Sounds page ----------------------------------------------------------

struct SoundRow {
  bool on = false;
  std::u16string file;
};

class CSoundsPageModel {
 public:
  explicit CSoundsPageModel(OptionsDialogParams& params) : params_(params) {}
  void Init();
  SoundRow rows[2];  // "breakNotify", "infoWnd"
  bool mute = true;
  void Apply();
  // Plays a row's file now, whether the row is on or not; false (and
  // nothing heard) for a file that is no playable WAV.
  bool Play(int row) const;

 private:
  OptionsDialogParams& params_;
};

// ---- Integration page -----------------------------------------------------

struct IntegrationRow {
  int type = 0;  // 1..8 the targets (index + 1), 9 a plug-in
  bool changed = false;
  bool checked = false;
  int pluginId = -1;
  int row = 0;
  // What the list shows.
  bool enabled = true;
  std::u16string title, description;
  bool configurable = false;  // plug-in rows: the Configure link
};

class CIntegrationPageModel {
 public:
  explicit CIntegrationPageModel(OptionsDialogParams& params) : params_(params) {}
  // Plug-in rows ("pluginManager" entries of mode 1), then one row per
  // target; a target whose host is missing (or too old) shows a disabled row
  // without a record.
  void Build();
  const std::vector<IntegrationRow>& Rows() const { return rows_; }
  // The check box of a row changed; false for a row the user cannot change
  // (a greyed target), which keeps its state.
  bool SetChecked(int row, bool checked);
  // A row was changed since the last successful apply (ticking and clearing
  // a box counts: the tool is run for it to make sure).
  bool Modified() const;
  // The requests of this apply: -1 for every target whose record did not
  // change, else the box's state.
  IntegrationRequest Requests() const;
  // Runs the tool for the changed targets and loads or unloads the changed
  // plug-ins. On success the changes are cleared; on refusal the box of
  // every row returns to the saved state and the user is told why.
  bool Apply(const std::function<void()>& pump = {});

 private:
  OptionsDialogParams& params_;
  std::vector<IntegrationRow> rows_, saved_;
};
