/*
 * Assembles the dialog's parts over one completed dependency record and passes on what reaches the
 * hidden window: timers, hot keys, plug-in host messages and command lines from a second start.
 * Work belonging to a part is forwarded to it, while the options round trip and the volume and
 * speed steps are put together here. Both ways of ending go through Shutdown: Close asks about
 * modified tabs first, and OnEndSession saves the configuration and ends the run without asking.
 */
#include "reader/home/home_dialog.h"

#include <string.h>

#include <algorithm>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/reader_log.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/home/speak_to_file_unavailable.h"
#include "reader/sources/converter_manager.h"
#include "reader/sources/text_sources.h"
#include "reader/sources/update_check.h"
#include "reader/speech/voices/voice_directory.h"
#include "reader/windows/control_center.h"
#include "reader/windows/options_params.h"
#include "reader/windows/reader_dialogs.h"
#include "reader/windows/reader_windows.h"

using namespace home;

// Works on a copy, so the caller's record stays as given. The raw pointers set here point into
// `own`, which must outlive every part using them: own_ is declared before deps_ and the parts, so
// it is ready before this runs and destroyed after them.
HomeDependencies CKalemoHomeDlg::Complete(HomeDependencies deps, OwnParts& own) {
  if (!deps.converters) deps.converters = &GetConverterManager();
  if (!deps.sources) {
    own.sources = std::make_unique<CTextSources>();
    deps.sources = own.sources.get();
  }
  if (!deps.speakToFile) {
    own.speakToFile = std::make_unique<CSpeakToFileUnavailable>();
    deps.speakToFile = own.speakToFile.get();
  }
  if (!deps.dialogs) {
    own.dialogs = std::make_unique<CHeadlessReaderDialogs>();
    deps.dialogs = own.dialogs.get();
  }
  if (!deps.windows) {
    own.windows = std::make_unique<CHeadlessReaderWindows>();
    deps.windows = own.windows.get();
  }
  if (!deps.voices) deps.voices = &VoiceRegistry::Process();
  return deps;
}

// Members are made in the header's declaration order, whatever the order here; moving one there
// could hand a part a reference to something not yet made. The parts get deps_, the completed
// record, not the parameter. hwnd_ is still null at this point, so Window() gives null to a part
// that asks during construction.
CKalemoHomeDlg::CKalemoHomeDlg(const HomeDependencies& deps)
    : deps_(Complete(deps, own_)),
      faces_(*this, *deps_.windows, *deps_.config),
      words_(deps_, faces_),
      reading_(deps_, *this, faces_, words_),
      marks_(deps_, faces_, reading_),
      tabs_(deps_, faces_, reading_, marks_),
      jobs_(deps_, *this, faces_, tabs_, reading_, marks_),
      requests_(deps_, faces_, tabs_, jobs_),
      session_(deps_, faces_, jobs_),
      popups_(*deps_.windows, *deps_.config, faces_, reading_),
      desktop_(deps_, *this, faces_) {}

void CKalemoHomeDlg::Close() {
  // A cancelled save prompt keeps the reader open.
  if (tabs_.ConfirmCloseModifiedTabs() != 0) return;
  Shutdown(false);
}

// Does nothing when the session's end was called off or the shutdown has already been done. The
// configuration is saved after Shutdown so that values written during it are kept too.
void CKalemoHomeDlg::OnEndSession(bool ending, int signal) {
  if (!ending || shutDown_) return;
  // Said before the reading it cuts short is: whoever follows the log
  // (scripts/run's main job) learns that the reader was ended.
  if (signal > 0) {
    // sigabbrev_np gives the name without its prefix, or null for an unknown number: 15 is logged
    // as "15 (SIGTERM)".
    const char* name = sigabbrev_np(signal);
    plat::LogInfo(reader_log::kMainDialogComponent, "%s%d (SIG%s)", reader_log::kEndedBySignal, signal,
                  name ? name : "?");
  }
  Shutdown(true);
  // The process may end right after this message.
  deps_.config->Save();
  // Nothing ends the process for us after the session's end: the run ends
  // as a close ends it, without asking anything.
  EndRun();
}

// Answers 1 for a record that was taken and 0 for one that was dropped; a dropped one changes
// nothing.
plat::LRESULT CKalemoHomeDlg::OnCopyData(const plat::COPYDATASTRUCT* data) {
  CCmdLine received;
  if (!ReadHandOver(data, &received)) {
    plat::LogWarning("main dialog", "a hand-over that is not a command-line record was dropped");
    return 0;
  }
  LogCommandLine("received", received);
  faces_.ApplyCommandLine(received.Record());
  requests_.ExecuteCommandLineRequest(received);
  return 1;
}

// A timer keeps firing until it is killed, so the one-shot cases kill theirs.
void CKalemoHomeDlg::OnTimer(unsigned id) {
  switch (id) {
    case kTimerFirstShow:
      plat::KillTimer(hwnd_, kTimerFirstShow);
      faces_.FirstShow();
      break;
    case kTimerBusyCursor:
      reading_.ClearBusyCursor();
      plat::KillTimer(hwnd_, kTimerBusyCursor);
      break;
    // The daily and retry timers only arm this one. Killing a retry still pending keeps it from
    // starting another check right after this one; the daily timer runs on.
    case kTimerUpdateCheck:
      plat::KillTimer(hwnd_, kTimerUpdateCheck);
      plat::KillTimer(hwnd_, kTimerUpdateRetry);
      deps_.sources->LaunchUpdateCheck(0);
      break;
    // Armed again under the same id, so the next check comes kNewsPeriodMs after this one,
    // whatever the first delay was.
    case kTimerNews:
      deps_.sources->RunNewsCheck();
      plat::SetTimer(hwnd_, kTimerNews, kNewsPeriodMs);
      break;
    case kTimerUpdateDaily:
    case kTimerUpdateRetry:
      plat::SetTimer(hwnd_, kTimerUpdateCheck, kUpdateCheckDelayMs);
      break;
    case kTimerOpenerWatch:
      desktop_.WatchOpeners();
      break;
  }
}

void CKalemoHomeDlg::OnHotKey(int id) {
  HotKeyEntry entry;
  if (hotKeys_.FindByHotKeyId(id, entry)) ExecuteShortcutCommand(entry.accel.cmd);
}

// The count comes from the text sources, not from counting messages here. With two plug-ins
// holding a window, the end of the first leaves a count of 1 and the faces stay disabled; the
// second brings it to 0 and enables them.
void CKalemoHomeDlg::OnPluginModal(int begin) {
  const int blocked = deps_.sources->CountBlockedPlugins();
  if (begin == 1 && blocked > 0)
    faces_.Enable(false);
  else if (begin == 0 && blocked == 0)
    faces_.Enable(true);
}

void CKalemoHomeDlg::OnPluginMenuChanged() {
  // The menu model is rebuilt, then the windows show it.
  if (deps_.sources->OnPluginMenuChanged()) Windows().PluginMenuChanged(deps_.sources->PluginMenuModel());
}

// Command 0 means that no plug-in action has the key. A command that is found but fails to run
// also gives false.
bool CKalemoHomeDlg::TranslatePluginKey(uint8_t flags, uint16_t key) {
  const unsigned command = deps_.sources->PluginCommandOfKey(flags, key);
  return command != 0 && deps_.sources->ExecutePluginCommand(command);
}

// Without an accelerator table an empty list is handed over.
void CKalemoHomeDlg::HandShortcutsToSources() {
  std::vector<AccelKey> keys;
  if (const plat::AccelTable* table = hotKeys_.GetAccelTable())
    for (const plat::ACCEL& a : table->entries) keys.push_back({a.fVirt, a.key, a.cmd});
  deps_.sources->SetReaderShortcuts(std::move(keys));
}

// The record mixes copies (font, recent count, folder) with pointers to the live parts, so what
// the options change through those pointers needs no copying back.
int CKalemoHomeDlg::RunOptions() {
  OptionsDialogParams params;
  params.font = Tabs().GetPanelsFont();
  params.recentCount = marks_.Recent().MaxItems();
  params.mainWindow = hwnd_;
  params.speechThread = reading_.SpeechThreadSlot();
  params.config = deps_.config;
  params.memory = deps_.memory;
  params.data = deps_.data;
  params.converters = deps_.converters;
  // The manager the text sources made when they loaded the plug-ins, unless
  // the program gave one of its own.
  params.plugins = deps_.plugins ? deps_.plugins : deps_.sources->PluginManager();
  params.dictionary = &words_.Builder();
  params.languages = deps_.languages;
  params.languageVoices = &reading_.LanguageVoices();
  params.hotKeys = &hotKeys_;
  params.sources = deps_.sources;
  params.programDir = deps_.programDir;
  params.runningLanguage = deps_.runningLanguage;
  deps_.memory->GetRoot().GetElement(u"home", true).GetString(u"init_extension_list", &params.extensionList);
  const int result = deps_.dialogs->RunOptions(params);
  // After OK the record is applied once more, as after every Apply, and the
  // converters' and voices' changes are kept in the settings.
  if (result == plat::IDOK && hwnd_) {
    ApplyOptions(&params);
    deps_.converters->SaveSettings(false);
  }
  return result;
}

// A negative recentCount leaves the recent list's size alone. The save comes last so that the font
// written above it is included.
int CKalemoHomeDlg::ApplyOptions(const HomeOptions* options) {
  if (!options) return 0;
  Tabs().SetPanelsFont(options->font);
  if (options->recentCount >= 0) marks_.SetRecentCount(options->recentCount);
  faces_.Show(IntOr(deps_.config->GetRoot().GetElement(u"home", false), u"visibleWindow", 0), false, -1,
              false);
  XmlConfigElement font = deps_.config->GetRoot().GetElement(u"font", false);
  if (font.IsValid()) WriteFontElement(font, options->font);
  // The shortcuts may have changed on the options' shortcut page.
  HandShortcutsToSources();
  Windows().ShortcutsChanged();
  deps_.config->Save();
  return 1;
}

void CKalemoHomeDlg::RunBookmarkManager() {
  marks_.RunBookmarkManager(
      hwnd_, [this](const std::u16string& path) { jobs_.OpenDocumentInTab(path, kOpenActivate); });
}

// An id that stands for no recent document queues nothing.
void CKalemoHomeDlg::OpenRecentDocument(unsigned id) {
  const std::optional<std::u16string> path = marks_.DocumentOfRecentCommand(id);
  if (!path) return;
  ReaderJob job;
  job.kind = kJobOpenInTab;
  job.path = *path;
  job.mode = kOpenActivate;
  jobs_.Queue(job);
  jobs_.ProcessNextJob();
}

void CKalemoHomeDlg::ShowStartPage() {
  Tabs().ShowStartPage(LoadLanguageString(kStrStartPageTitle), LoadLanguageString(kStrDefaultTip));
}

void CKalemoHomeDlg::LaunchControlCenter() {
  // The leading :: is needed: the member of the same name hides the free function.
  const COutcome launched = ::LaunchControlCenter(1, deps_.runningLanguage);
  if (!launched.ok()) Prompter().Show(launched.prompt);
}

// Posts nothing at the end of the 0 to 100 range and stops at it otherwise: 95 with a step of 10
// posts 100, and 100 posts nothing.
void CKalemoHomeDlg::PostVolumeStep(int delta) {
  int value = 0;
  deps_.config->GetRoot().GetElement(u"synth", true).GetInt(u"volume", &value);
  // A missing volume counts as 0.
  if (delta > 0 && value < 100)
    plat::PostMessage(hwnd_, kMsgSetVolume, plat::WPARAM(std::min(value + delta, 100)), 0);
  else if (delta < 0 && value > 0)
    plat::PostMessage(hwnd_, kMsgSetVolume, plat::WPARAM(std::max(value + delta, 0)), 0);
}

void CKalemoHomeDlg::PostSpeedStep(int delta) {
  int value = 0;
  deps_.config->GetRoot().GetElement(u"synth", true).GetInt(u"speed", &value);
  // A negative speed travels as its 32-bit pattern: 0 with a step of -1 posts 4294967295, which
  // the receiver must read as a signed 32-bit value to get -1 back.
  if ((delta > 0 && value < 10) || (delta < 0 && value > -10))
    plat::PostMessage(hwnd_, kMsgSetSpeed, plat::WPARAM(uint32_t(value + delta)), 0);
}
