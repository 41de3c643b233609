/*
 * Holds the state behind the options pages, apart from their controls. Init, or Fill for the
 * plug-ins, copies settings from the configuration documents and the managers into fields and
 * rows; the page changes these, and Apply writes them back. Rows are not the items themselves:
 * they carry a voice number, an index into the converters' working copy or a plug-in id, and calls
 * go through that link. A few actions take effect before Apply: SelectRow switches the speaking
 * thread's voice, AssignLanguage sets the manager's language and Rescan runs on the plug-in
 * manager. Absent managers and settings elements are tested for before use.
 */
#include "reader/windows/options/page_models.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/waveout.h"
#include "reader/sources/plugin_manager.h"
#include "reader/speech/dictionaries/dictionary_builder.h"
#include "reader/speech/dictionaries/wide_ctype.h"
#include "reader/speech/thread/speech_thread.h"
#include "reader/speech/voices/language_manager.h"
#include "reader/speech/voices/language_table.h"
#include "reader/speech/voices/language_voices.h"
#include "reader/windows/integration.h"

namespace {

// Header rows of the voice list.
constexpr int kStrOwnVoices = 475;
// The sentence a voice listened to from its row says ("%s": its name).
constexpr int kStrVoiceSample = 1393;
constexpr int kStrSystemVoices = 476;
// The maker's voices are listed first.
constexpr char16_t kMakerVendor[] = u"Tarn Software";

// Matches on the beginning of the vendor text, so a vendor with something after the maker's name
// still counts, while one that holds only part of the name does not.
bool IsMaker(const std::u16string& vendor) {
  return vendor.compare(0, std::char_traits<char16_t>::length(kMakerVendor), kMakerVendor) == 0;
}

void Tell(int textId, int captionId, unsigned type) {
  CPrompt p = CPrompt::String(textId, type);
  p.captionId = captionId;
  Prompter().Show(p);
}

}  // namespace

// Compares one UTF-16 unit at a time after lowering both sides. Texts of different length are
// unequal at once, which also keeps the index valid for both.
bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (speech::LowerChar(a[i]) != speech::LowerChar(b[i])) return false;
  return true;
}

// Moves two bounds inward and copies what lies between: " ab " gives begin 1 and end 3, so two
// characters from index 1. The second loop stops at begin, so a text of spaces alone ends with
// equal bounds and gives an empty result.
std::u16string TrimmedText(const std::u16string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && speech::IsSpaceChar(text[begin])) ++begin;
  while (end > begin && speech::IsSpaceChar(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// ---- Window page ----------------------------------------------------------

void CWindowPageModel::Init() {
  // A negative count is shown as 0, because Validate accepts digits only and would reject a minus
  // sign.
  viewSizeText = plat::Utf8ToU16(std::to_string(params_.recentCount < 0 ? 0 : params_.recentCount));
  font = params_.font;
  if (params_.config) home_ = params_.config->GetRoot().GetElement(u"home", false);
  int value = 0;
  // Only the value 1 turns the splash on, whereas the two flags below take a value other than 0 as
  // on. Without the home element the three are off.
  splash = home_.IsValid() && home_.GetInt(u"splash", &value) && value == 1;
  tray = home_.IsValid() && home_.GetInt(u"stayInTray", &value) && value != 0;
  taskbar = home_.IsValid() && home_.GetInt(u"stayInTaskBar", &value) && value != 0;
  LanguageResources resources(params_.programDir);
  languages.clear();
  resources.ListLanguages(languages);
  // Stays -1 when the running language is not among those listed; Apply then leaves the language
  // setting alone.
  languageIndex = -1;
  for (size_t i = 0; i < languages.size(); ++i)
    if (EqualsIgnoringCase(languages[i].displayName, params_.runningLanguage)) {
      languageIndex = int(i);
      break;
    }
  autostart = IsAutostartEnabled();
}

// Together with OnTaskbarClicked this keeps at least one of the two places chosen: clearing one
// while the other is already clear ticks the other. The page has to show both boxes anew after a
// click, since the one not clicked may have changed.
void CWindowPageModel::OnTrayClicked(bool checked) {
  tray = checked;
  if (!tray && !taskbar) taskbar = true;
}

void CWindowPageModel::OnTaskbarClicked(bool checked) {
  taskbar = checked;
  if (!tray && !taskbar) tray = true;
}

// Accepts one or two digits whose value lies within the limits. The length test comes first, so
// the sum cannot pass 99.
bool CWindowPageModel::Validate() const {
  if (viewSizeText.empty() || viewSizeText.size() > 2) return false;
  int value = 0;
  for (char16_t c : viewSizeText) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  return value >= kViewSizeMin && value <= kViewSizeMax;
}

// Reads the leading digits and forces the result into the limits, so it yields a usable count even
// for text that Validate refuses: "12a" reads as 12, and text without a leading digit starts from
// 0 before the clamp.
int CWindowPageModel::ParseViewSize(const std::u16string& text) {
  long value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    // The cap keeps a long run of digits from overflowing: "5000" goes 5, 50, 500 and then 1000
    // instead of 5000, and further digits leave it at 1000.
    value = std::min<long>(value * 10 + (c - u'0'), 1000);
  }
  return int(std::clamp<long>(value, kViewSizeMin, kViewSizeMax));
}

// The height may be negative, hence the absolute value. Adding 48, half of 96, rounds to the
// nearest point: a height of -13 gives (936 + 48) / 96 = 10, where plain division would give 9.
std::u16string CWindowPageModel::FontDescription() const {
  // Points from the font's pixel height at the 96 pixels per inch the
  // reader's windows are laid out for.
  const int points = (std::abs(font.height) * 72 + 48) / 96;
  return font.facename + u" (" + plat::Utf8ToU16(std::to_string(points)) + u")";
}

void CWindowPageModel::Apply() {
  SetAutostart(autostart);
  if (home_.IsValid()) home_.SetInt(u"splash", splash ? 1 : 0);
  // The choice is compared by display name with the language now running, but the registry
  // receives the file name. The running language itself stays unchanged here, and the user is told
  // so by the message.
  if (languageIndex >= 0 && languageIndex < int(languages.size()) &&
      !EqualsIgnoringCase(languages[languageIndex].displayName, params_.runningLanguage)) {
    Tell(kStrLanguageNextStart, kStrWarningCaption, plat::MB_OK | plat::MB_ICONINFORMATION);
    plat::Registry::Default().SetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"language",
                                        languages[languageIndex].fileName);
  }
  // The text is parsed again with the clamp, so the record gets a count within the limits whether
  // or not Validate was called.
  params_.recentCount = ParseViewSize(viewSizeText);
  params_.font = font;
  if (home_.IsValid()) {
    home_.SetInt(u"stayInTray", tray ? 1 : 0);
    home_.SetInt(u"stayInTaskBar", taskbar ? 1 : 0);
  }
}

// ---- Voices page ----------------------------------------------------------

std::shared_ptr<CVTTSThread> CVoicesPageModel::Thread() const {
  // Callers keep the returned pointer for as long as they use the thread, as it shares ownership.
  // It is null when there is no speaking thread, and each caller has to allow for that.
  return params_.speechThread ? params_.speechThread->Get() : nullptr;
}

// Builds the list in groups: the own engine's voices under their header, then the system header
// with the maker's voices before the others. Within a group the thread's order is kept. Without a
// thread only the system header remains, since that one is added unconditionally.
void CVoicesPageModel::Init() {
  if (params_.config) synth_ = params_.config->GetRoot().GetElement(u"synth", false);
  if (params_.languageVoices) snapshot_.Assign(*params_.languageVoices);
  rows_.clear();
  const std::shared_ptr<CVTTSThread> thread = Thread();
  const int count = thread ? thread->GetVoiceCount() : 0;
  std::vector<VoiceListRow> own, maker, others;
  for (int v = 0; v < count; ++v) {
    VoiceListRow row;
    row.voice = v;
    // A voice that gives no description gets no row, so row numbers and voice numbers can drift
    // apart even without the headers. Use RowOfVoice and the row's voice to go from one to the
    // other.
    if (!GetVoiceDescription(thread.get(), v, &row.description)) continue;
    int language = -1;
    // An assignment in the snapshot of the language table wins; detection is the fallback. If
    // neither knows the voice the language stays -1, which the filter treats as "other".
    if (!snapshot_.GetVoice(v, nullptr, &language) && params_.languages)
      language = params_.languages->DetectVoiceLanguage(thread.get(), v, nullptr);
    row.language = language;
    if (params_.languages) {
      int how = 0;
      // Asked again even if the snapshot had the language, because only detection reports how the
      // language was found, and that decides languageFixed.
      params_.languages->DetectVoiceLanguage(thread.get(), v, &how);
      row.languageFixed = how == kByCatalogue;
    }
    if (row.description.engineType == kEngineOwn) {
      own.push_back(row);
    } else if (IsMaker(row.description.vendor)) {
      row.hasIcon = true;
      maker.push_back(row);
    } else {
      others.push_back(row);
    }
  }
  if (!own.empty()) {
    VoiceListRow header;
    header.headerString = kStrOwnVoices;
    rows_.push_back(header);
    rows_.insert(rows_.end(), own.begin(), own.end());
  }
  VoiceListRow header;
  header.headerString = kStrSystemVoices;
  rows_.push_back(header);
  rows_.insert(rows_.end(), maker.begin(), maker.end());
  rows_.insert(rows_.end(), others.begin(), others.end());
  // Same-named voices show what tells them apart.
  std::vector<CVoiceDescription> described;
  for (const VoiceListRow& r : rows_)
    if (r.voice >= 0) described.push_back(r.description);
  // The names come back in the order of the descriptions, which leave out the header rows. The
  // loop below skips the same rows, so the names and the voices stay in step.
  const std::vector<std::u16string> names = VoiceShownNames(described);
  size_t next = 0;
  for (VoiceListRow& r : rows_)
    if (r.voice >= 0) r.shownName = names[next++];
  current_ = -1;
  const int stored = StoredVoice();
  // A stored voice that has no row, for instance because it is no longer installed, leaves no
  // current voice.
  if (stored >= 0 && RowOfVoice(stored) >= 0) current_ = stored;
}

std::vector<int> CVoicesPageModel::EngineLinks(int row) const {
  if (row < 0 || row >= int(rows_.size()) || rows_[row].voice < 0) return {};
  return VoiceEngineLinks(rows_[row].description);
}

int CVoicesPageModel::ContextMenuOf(int row) const {
  if (row < 0 || row >= int(rows_.size()) || rows_[row].voice < 0) return -1;
  return VoiceRowMenu(rows_[row].description);
}

std::vector<int> VoiceEngineLinks(const CVoiceDescription& d) {
  if (d.engineType == kEngineOwn) return {};
  std::vector<int> links;
  if (d.dialogMask & kEngineDialogProperties) links.push_back(kItemEngineProperties);
  if (d.dialogMask & kEngineDialogDictionary) links.push_back(kItemEngineDictionary);
  return links;
}

// Needs both the properties and the dictionary dialog for a system voice's menu; with only one of
// them the result is -1, no menu. With both it is 1, or 2 if the engine has the general dialog
// too. The own engine's voices get 10 whatever their mask holds.
int VoiceRowMenu(const CVoiceDescription& d) {
  if (d.engineType == kEngineOwn) return 10;
  const int both = kEngineDialogProperties | kEngineDialogDictionary;
  if ((d.dialogMask & both) != both) return -1;
  return (d.dialogMask & kEngineDialogGeneral) ? 2 : 1;
}

// Translates the clicked item into the engine's dialog kind. An item that is none of the three
// counts as success with nothing done, even without a thread. When the thread is missing the
// prompt is only handed back in the outcome, and showing it is up to the caller.
COutcome CVoicesPageModel::ShowEngineDialog(int item, void* owner) {
  int kind = 0;
  switch (item) {
    case kItemEngineProperties:
      kind = kEngineDialogProperties;
      break;
    case kItemEngineDictionary:
      kind = kEngineDialogDictionary;
      break;
    case kItemEngineGeneral:
      kind = kEngineDialogGeneral;
      break;
    default:
      return COutcome::Success();
  }
  const std::shared_ptr<CVTTSThread> thread = Thread();
  if (!thread) {
    CPrompt p = CPrompt::String(kStrNoSpeakingThread, plat::MB_OK | plat::MB_ICONERROR);
    p.captionId = kStrSettingsCaption;
    return COutcome::Failure(kStrNoSpeakingThread, p);
  }
  thread->ShowEngineDialog(owner, kind);
  return COutcome::Success();
}

// Gives -1 when the setting is missing. A negative number in the settings is passed on as it is,
// so callers test for 0 or more.
int CVoicesPageModel::StoredVoice() const {
  int no = -1;
  if (!synth_.IsValid() || !synth_.GetInt(u"no", &no)) return -1;
  return no;
}

// Lists each language once, however many voices have it. Voices with languages 3, -1, 3 and 5 give
// the entry for all voices, then 3 and 5 in the chooser's order, then the "other" entry, which
// appears only because of the -1.
std::vector<int> CVoicesPageModel::FilterLanguages(const NameLess& less) const {
  std::vector<int> languages;
  bool other = false;
  for (const VoiceListRow& r : rows_) {
    if (r.voice < 0) continue;
    if (r.language < 0)
      other = true;
    else if (std::find(languages.begin(), languages.end(), r.language) == languages.end())
      languages.push_back(r.language);
  }
  std::vector<int> out{kFilterAll};
  for (int language : OrderForChooser(languages, {}, less)) out.push_back(language);
  if (other) out.push_back(kFilterOther);
  return out;
}

// Only marks the rows; they stay in place, so row numbers remain valid under a filter. Headers are
// passed over and keep their mark. The result is false when no voice is left to show.
bool CVoicesPageModel::FilterByLanguage(int language) {
  bool any = false;
  for (VoiceListRow& r : rows_) {
    if (r.voice < 0) continue;
    r.visible =
        language == kFilterAll || r.language == language || (language == kFilterOther && r.language < 0);
    any = any || r.visible;
  }
  return any;
}

std::u16string CVoicesPageModel::SampleSentence(int row) const {
  if (row < 0 || row >= int(rows_.size()) || rows_[row].voice < 0) return {};
  std::u16string sample = LoadLanguageString(kStrVoiceSample);
  if (sample.empty()) sample = u"This is how %s reads a text.";
  return plat::FormatU16(sample.c_str(), rows_[row].shownName.c_str());
}

int CVoicesPageModel::RowOfVoice(int voice) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].voice == voice && voice >= 0) return int(i);
  return -1;
}

// Returns the row the list should show as selected, which may differ from the one asked for. A
// header leads back to the current voice, and a voice already current is not selected again. On
// failure, a missing thread included, the user gets a message and the row of the stored voice is
// returned, or -1 if it has none.
int CVoicesPageModel::SelectRow(int row) {
  if (row < 0 || row >= int(rows_.size()) || rows_[row].voice < 0) return RowOfVoice(current_);
  const int voice = rows_[row].voice;
  if (voice == current_) return row;
  const std::shared_ptr<CVTTSThread> thread = Thread();
  if (thread && thread->SelectVoice(voice) == 0) {
    current_ = voice;
    return row;
  }
  Tell(kStrVoiceNotSelected, kStrSettingsCaption, plat::MB_OK | plat::MB_ICONERROR);
  return RowOfVoice(StoredVoice());
}

// The voice's new language waits in pending_ until CommitLanguages, and a later choice for the
// same voice replaces the earlier one. The language manager, however, is switched to that language
// at once.
void CVoicesPageModel::AssignLanguage(int row, int language) {
  if (row < 0 || row >= int(rows_.size()) || rows_[row].voice < 0 || language < 0) return;
  if (rows_[row].language == language) return;
  pending_[rows_[row].voice] = language;
  rows_[row].language = language;
  if (params_.languages) params_.languages->SetLanguage(language, true);
}

void CVoicesPageModel::CommitLanguages() {
  if (params_.languages && params_.languageVoices) {
    // Thread() gives a temporary that lives until the call ends, so the raw pointer is valid for
    // that call and must not be kept beyond it.
    for (const auto& [voice, language] : pending_)
      SetVoiceLanguage(*params_.languages, Thread().get(), *params_.languageVoices, voice, language);
    const int stored = StoredVoice();
    if (stored >= 0) params_.languageVoices->SetDefaultVoice(params_.languages->GetLanguage(), stored);
    // The snapshot is renewed after the table has taken the changes, so a later Init sees the new
    // languages. It is emptied first so that nothing old remains in it.
    snapshot_.Clear();
    snapshot_.Assign(*params_.languageVoices);
  }
  pending_.clear();
}

// The voice number has to be stored before CommitLanguages, which reads it back through
// StoredVoice to set the default voice. With voice 4 selected, "no" becomes 4 and voice 4 becomes
// the default for the manager's language; in the other order the previous voice would. A header or
// -1 keeps the stored number.
void CVoicesPageModel::Apply(int selectedRow) {
  if (synth_.IsValid() && selectedRow >= 0 && selectedRow < int(rows_.size()) &&
      rows_[selectedRow].voice >= 0)
    synth_.SetInt(u"no", rows_[selectedRow].voice);
  CommitLanguages();
}

// Drops the waiting languages and returns to the stored voice; with none stored there is nothing
// to return to. If the selected row already is that voice, the thread is left alone and only the
// language manager is told, as AssignLanguage may have switched its language.
void CVoicesPageModel::Cancel(int selectedRow) {
  pending_.clear();
  const int stored = StoredVoice();
  if (stored < 0) return;
  const bool same = selectedRow >= 0 && selectedRow < int(rows_.size()) && rows_[selectedRow].voice == stored;
  if (same) {
    if (params_.languages) params_.languages->OnVoiceSelected(Thread().get(), stored, true);
    return;
  }
  const std::shared_ptr<CVTTSThread> thread = Thread();
  if (!thread || thread->SelectVoice(stored) != 0)
    Tell(kStrVoiceNotSelected, kStrSettingsCaption, plat::MB_OK | plat::MB_ICONERROR);
  else
    current_ = stored;
}

// ---- Voice settings page --------------------------------------------------

void CVoiceSettingsPageModel::Init() {
  if (params_.config) synth_ = params_.config->GetRoot().GetElement(u"synth", false);
  int value = 0;
  // Values outside 0 to 2 are drawn to the nearest limit, so 5 becomes 2; the page has three
  // buttons for the mode. A missing setting gives 0.
  pauseMode = synth_.IsValid() && synth_.GetInt(u"silentMode", &value) ? std::clamp(value, 0, 2) : 0;
  dictionaryMode = params_.dictionary && params_.dictionary->IsExactMode() ? 1 : 0;
}

// The mode goes into the dictionary document before Build is called with kModeByDocument; built
// earlier, the dictionary would not have the new choice to go by.
void CVoiceSettingsPageModel::Apply() {
  if (synth_.IsValid()) synth_.SetInt(u"silentMode", pauseMode);
  if (params_.languages) {
    XmlConfigElement root = params_.languages->DictionaryDocument().GetRoot();
    if (root.IsValid()) root.SetString(u"mode", dictionaryMode == 1 ? u"exact" : u"radozo");
  }
  if (params_.dictionary) params_.dictionary->Build(kModeByDocument, nullptr);
}

// ---- Converters page ------------------------------------------------------

void CConvertersPageModel::Init() {
  working_.clear();
  if (params_.converters) params_.converters->CopyTo(working_);
  Rebuild();
}

// Lists the working entries that have extensions. For entries with "txt", none and "doc" the rows
// point to 0 and 2. The entry without a row stays in working_ and goes back to the manager with
// Apply. Call this after a change to the number of entries or to their extensions.
void CConvertersPageModel::Rebuild() {
  rows_.clear();
  for (size_t i = 0; i < working_.size(); ++i)
    if (!working_[i].info[ConverterEntry::kExtensions].empty()) rows_.push_back({int(i)});
}

// The pointer leads into working_ and is good only until entries are added, removed or copied in
// again. It is null for a row out of range.
const ConverterEntry* CConvertersPageModel::EntryOfRow(int row) const {
  if (row < 0 || row >= int(rows_.size())) return nullptr;
  return &working_[rows_[row].entry];
}

std::u16string CConvertersPageModel::Title(int row) const {
  const ConverterEntry* e = EntryOfRow(row);
  if (!e) return {};
  const std::u16string& version = e->info[ConverterEntry::kVersion];
  return version.empty() ? e->info[ConverterEntry::kName]
                         : e->info[ConverterEntry::kName] + u" (" + version + u")";
}

bool CConvertersPageModel::CanRemove(int row) const {
  const ConverterEntry* e = EntryOfRow(row);
  return e && e->kind == kConverterCommand;
}

bool CConvertersPageModel::SetEnabled(int row, bool on) {
  if (row < 0 || row >= int(rows_.size())) return false;
  // No rebuild is needed, since the enabled flag has no part in which entries get a row.
  working_[rows_[row].entry].enabled = on ? 1 : 0;
  modified_ = true;
  return true;
}

bool CConvertersPageModel::RemoveRow(int row) {
  if (row < 0 || row >= int(rows_.size())) return false;
  working_.erase(working_.begin() + rows_[row].entry);
  // Entries behind the removed one move down by one, so the indices held in the rows would point
  // one too far until they are built again.
  Rebuild();
  modified_ = true;
  return true;
}

int CConvertersPageModel::AddCommandConverter(const std::u16string& program,
                                              const std::u16string& commandLine,
                                              const std::u16string& extensions) {
  ConverterEntry e;
  e.enabled = 1;
  e.kind = kConverterCommand;
  e.file = program;
  e.commandLine = commandLine;
  e.info[ConverterEntry::kExtensions] = extensions;
  e.info[ConverterEntry::kName] = plat::Utf8ToU16(plat::BaseName(plat::U16ToUtf8(program)));
  working_.push_back(e);
  Rebuild();
  modified_ = true;
  // The entry was appended, so its row is the last one, provided that extensions were given;
  // ValidateCommandConverter checks this for the dialog's input.
  return int(rows_.size()) - 1;
}

bool CConvertersPageModel::EditCommandConverter(int row, const std::u16string& program,
                                                const std::u16string& commandLine,
                                                const std::u16string& extensions) {
  // Also covers a row out of range, so the index below is valid. Converters of another kind are
  // left unchanged.
  if (!CanRemove(row)) return false;
  ConverterEntry& e = working_[rows_[row].entry];
  e.file = program;
  e.commandLine = commandLine;
  e.info[ConverterEntry::kExtensions] = extensions;
  e.info[ConverterEntry::kName] = plat::Utf8ToU16(plat::BaseName(plat::U16ToUtf8(program)));
  Rebuild();
  modified_ = true;
  return true;
}

void CConvertersPageModel::Apply() {
  if (!params_.converters) return;
  // Replaces the manager's list as a whole, including entries that have no row, so the working
  // copy must stay complete.
  params_.converters->Assign(working_);
  // The settings element follows at once, so the settings the reader saves
  // when the dialog closes with OK hold the change.
  params_.converters->SaveSettings(false);
}

// Checks the fields in order and stops at the first failure: a program that cannot be read gives
// focus 0, a command line without file macros 1, and extensions of nothing but spaces 2. The focus
// pointer may be null, and on success its target is left untouched.
COutcome ValidateCommandConverter(const std::u16string& program, const std::u16string& commandLine,
                                  const std::u16string& extensions, int* focus) {
  auto fail = [&](int text, int edit) {
    if (focus) *focus = edit;
    CPrompt p = CPrompt::String(text, plat::MB_OK | plat::MB_ICONERROR);
    p.captionId = kStrConvCaption;
    return COutcome::Failure(text, p);
  };
  const std::string path = plat::U16ToUtf8(program);
  if (path.empty() || access(path.c_str(), R_OK) != 0) return fail(kStrConvProgramMissing, 0);
  if (!HasFileMacros(commandLine)) return fail(kStrConvMacrosMissing, 1);
  if (TrimmedText(extensions).empty()) return fail(kStrConvNoExtensions, 2);
  return COutcome::Success();
}

// ---- Plug-ins page --------------------------------------------------------

XmlConfigElement CPluginsPageModel::Entries() const {
  if (!params_.memory) return {};
  return params_.memory->GetRoot().GetElement(u"pluginManager", false);
}

// Reads the rows anew from the manager's document in memory. An attribute that is missing leaves
// the default, so a plug-in without "loaded" is shown as off.
void CPluginsPageModel::Fill() {
  rows_.clear();
  const XmlConfigElement list = Entries();
  for (int i = 0; list.IsValid() && i < list.GetChildCount(); ++i) {
    const XmlConfigElement e = list.GetChild(i);
    // Every plug-in is listed, integration plug-ins too: a person looks for
    // a plug-in on this page whatever its kind.
    int loaded = 0, config = 0;
    PluginListRow row;
    e.GetInt(u"id", &row.id);
    e.GetInt(u"loaded", &loaded);
    e.GetInt(u"config", &config);
    row.enabled = loaded == 1;
    row.configurable = config == 1;
    e.GetString(u"name", &row.name);
    e.GetString(u"version", &row.version);
    e.GetString(u"vendor", &row.vendor);
    e.GetString(u"description", &row.description);
    rows_.push_back(row);
  }
}

void CPluginsPageModel::SetEnabled(int row, bool on) {
  if (row >= 0 && row < int(rows_.size())) rows_[row].enabled = on;
}

// Updates only whether a row can be configured, so ticks the user has set but not yet applied
// survive. The result tells the caller whether there is something to redraw.
bool CPluginsPageModel::RefreshLinks() {
  // Entries are matched to rows by their id, so entries added since the
  // list was filled shift nothing.
  bool changed = false;
  const XmlConfigElement list = Entries();
  for (int i = 0; list.IsValid() && i < list.GetChildCount(); ++i) {
    const XmlConfigElement e = list.GetChild(i);
    int id = 0, config = 0;
    if (!e.GetInt(u"id", &id)) continue;
    e.GetInt(u"config", &config);
    for (PluginListRow& r : rows_)
      if (r.id == id && r.configurable != (config == 1)) {
        r.configurable = config == 1;
        changed = true;
      }
  }
  return changed;
}

void CPluginsPageModel::Apply() {
  if (!params_.plugins) return;
  // The wanted state is passed for each row, changed or not, with the id as the key rather than
  // the position.
  for (const PluginListRow& r : rows_) params_.plugins->SetLoaded(r.id, r.enabled);
}

bool CPluginsPageModel::Rescan() {
  const bool changed = params_.plugins && params_.plugins->Rescan();
  // Fill replaces the rows, so row numbers taken before a rescan that returned true no longer
  // hold.
  if (changed) Fill();
  return changed;
}

// ---- Sounds page ----------------------------------------------------------

namespace {
// The position is the row number on the page: Init and Apply both use it to pair rows[i] with its
// element, so the order must match the page's rows.
constexpr const char16_t* kSoundElements[2] = {u"breakNotify", u"infoWnd"};
}

void CSoundsPageModel::Init() {
  XmlConfigElement sounds;
  if (params_.config) sounds = params_.config->GetRoot().GetElement(u"sounds", false);
  for (int i = 0; i < 2; ++i) {
    // Cleared first, so that a second Init keeps no file from the earlier one when the element or
    // its "file" is missing.
    rows[i] = {};
    const XmlConfigElement e =
        sounds.IsValid() ? sounds.GetElement(kSoundElements[i], false) : XmlConfigElement();
    int on = 0;
    rows[i].on = e.IsValid() && e.GetInt(u"on", &on) && on == 1;
    if (e.IsValid()) e.GetString(u"file", &rows[i].file);
  }
  int on = 0;
  // The setting says that sounds are on while the page shows mute, so the value is turned round
  // here and back in Apply. Without the element or its value the page shows mute.
  mute = !(sounds.IsValid() && sounds.GetInt(u"on", &on) && on == 1);
}

// Plays the row's file as chosen on the page, whatever the mute box or the row's own tick says.
// True means that playing started without an exception, not that the sound has finished.
bool CSoundsPageModel::Play(int row) const {
  if (row < 0 || row > 1 || rows[row].file.empty()) return false;
  try {
    plat::PlaySoundAsync(std::filesystem::path(plat::U16ToUtf8(rows[row].file)));
    return true;
  } catch (const std::exception& e) {
    // No default sound stands in for one that cannot be played.
    plat::LogInfo("options", "sound %s not played: %s", plat::U16ToUtf8(rows[row].file).c_str(), e.what());
    return false;
  }
}

void CSoundsPageModel::Apply() {
  if (!params_.config) return;
  const XmlConfigElement sounds = params_.config->GetRoot().GetElement(u"sounds", false);
  if (!sounds.IsValid()) return;
  for (int i = 0; i < 2; ++i) {
    const XmlConfigElement e = sounds.GetElement(kSoundElements[i], false);
    // A row whose element is absent is passed over; the other row and the common switch are still
    // written.
    if (!e.IsValid()) continue;
    e.SetInt(u"on", rows[i].on ? 1 : 0);
    e.SetString(u"file", rows[i].file);
  }
  sounds.SetInt(u"on", mute ? 0 : 1);
}
