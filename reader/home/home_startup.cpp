// The main dialog's start, step by step in the order the parts need each
// other, its shutdown, and its end.
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/app.h"
#include "reader/core/language.h"
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/home/home_settings.h"
#include "reader/sources/converter_manager.h"
#include "reader/sources/text_sources.h"
#include "reader/sources/update_check.h"
#include "reader/speech/tofile/speak_to_file_road.h"
#include "reader/windows/reader_windows.h"
#include "reader/windows/splash_model.h"

using namespace home;

namespace {

constexpr char16_t kProductName[] = u"Lectavo";
// The global keys another program held at the last start that told of them ("home").
constexpr char16_t kHeldKeysToldSetting[] = u"heldKeysTold";

}  // namespace

bool CKalemoHomeDlg::OnInitDialog(const CCmdLine* commandLine) {
  const CCmdLine noCommandLine;
  const CCmdLine& cmd = commandLine ? *commandLine : noCommandLine;
  const CmdLineRecord& rec = cmd.Record();

  if (!MakeWindow()) return false;
  CheckSettingsFirst();
  // The speaking thread and its voice, then the dictionaries of the voice's
  // language. The builder is handed to the language manager only after the
  // voice is selected: each selection at the start (the thread's start voice,
  // then the language's default voice) would otherwise build them again.
  reading_.Start();
  words_.Build();
  // The splash is shown unless switched off.
  const XmlConfigElement home = deps_.config->GetRoot().GetElement(u"home", true);
  if (IntOr(home, u"splash", 1) == 1 && !rec.nosplash)
    Windows().ShowSplash(plat::FormatU16(u"%s 1.x", kProductName), kSplashStartupMs);
  PublishHandOver();
  // The main window and the compact window over their models, with the
  // shortcuts, and their places.
  faces_.Attach(hwnd_, deps_.memory->GetRoot().GetElement(u"speakSettings", true));
  SetUpShortcuts();
  CreateWindows();
  TellRefusedHotKeys();
  faces_.PlaceFromSettings();
  StartConverters();
  // The configured volume and speed reach the windows.
  faces_.ShowVolumeAndSpeed(true);
  LoadPlugins(rec.r != 0);
  marks_.Start();
  // The window options of the command line (hidden, compact, ...).
  faces_.ApplyCommandLine(rec);
  QueueStartPageOrSession();
  // The jobs the command line asks for; the first one starts now.
  requests_.ExecuteCommandLineRequest(cmd);
  if (jobs_.HasPendingJobs()) jobs_.ProcessNextJob();
  StartTimers();
  StartRemoteControlAndNews();
  plat::LogInfo("main dialog", "running");
  return true;
}

bool CKalemoHomeDlg::MakeWindow() {
  // The dialog's window, which a second start of the reader will find.
  hwnd_ = plat::CreateMsgWindow([this](plat::HWND, plat::UINT message, plat::WPARAM w, plat::LPARAM l) {
    return WindowProc(message, w, l);
  });
  if (!hwnd_) plat::LogError("main dialog", "its window could not be made");
  return hwnd_ != nullptr;
}

void CKalemoHomeDlg::CheckSettingsFirst() {
  // The settings are repaired before anything reads them.
  LogFontRecord font = Tabs().GetPanelsFont();
  CheckSettings(*deps_.config, {deps_.programDir, deps_.speakToFile, deps_.memory, &font});
  Tabs().SetPanelsFont(font);
  plat::LogDebug(kTraceChannel, "settings checked");
}

void CKalemoHomeDlg::PublishHandOver() {
  // The hand-over endpoint of the single-instance protocol, and the signals
  // that close the reader.
  std::string error;
  if (deps_.publishHandOver) {
    endpoint_ = plat::CopyDataEndpoint::Publish(kReaderInstanceName, hwnd_, sizeof(CmdLineRecord), &error);
    if (!endpoint_) plat::LogError("main dialog", "hand-over endpoint: %s", error.c_str());
  }
  if (deps_.closeOnSignals) {
    // A signal (the desktop's end, a service manager, Ctrl+C) ends the
    // session's way: nobody is there to answer a question.
    signals_ = plat::CloseOnSignals::Install(hwnd_, &error, plat::WM_ENDSESSION, 1);
    if (!signals_) plat::LogWarning("main dialog", "signals: %s", error.c_str());
  }
}

void CKalemoHomeDlg::SetUpShortcuts() {
  // Global hot keys where the desktop grabs keys, the rest (and any the
  // desktop refuses) as the windows' accelerators.
  hotKeys_.SetConfig(deps_.config);
  hotKeys_.SetOwner(hwnd_);
  hotKeys_.SetRegistrar(Windows().HotKeyRegistrar());
  if (hotKeys_.Load()) {
    hotKeys_.RegisterAll();
    hotKeys_.BuildAccelTable();
  }
}

void CKalemoHomeDlg::TellRefusedHotKeys() {
  // Global keys another program holds: the user hears of them once the
  // popups can show; the settings keep them global for the next start. The
  // same keys held again at a later start are not told again.
  const std::vector<std::u16string> keys = hotKeys_.RefusedKeys();
  std::u16string names;
  for (const std::u16string& k : keys) names += (names.empty() ? u"" : u", ") + k;
  XmlConfigElement home = deps_.config->GetRoot().GetElement(u"home", true);
  std::u16string told;
  home.GetString(kHeldKeysToldSetting, &told);
  if (names == told) return;
  home.SetString(kHeldKeysToldSetting, names);
  if (keys.empty()) return;
  plat::LogInfo("hot keys", "told the user that another program holds %s", plat::U16ToUtf8(names).c_str());
  popups_.Show(RefusedHotKeysPopup(keys).c_str(), true);
}

void CKalemoHomeDlg::CreateWindows() {
  ReaderWindowsContext c;
  c.dialog = hwnd_;
  c.main = &faces_.Main();
  c.applet = &faces_.Applet();
  c.speech = reading_.SpeechThreadSlot();
  c.dictionary = &words_.Set();
  c.abbreviations = &words_.Abbreviations();
  c.voices = &reading_.LanguageVoices();
  c.config = deps_.config;
  c.memory = deps_.memory;
  c.hotKeys = &hotKeys_;
  c.programDir = deps_.programDir;
  c.addTextToPanel = [this](const std::u16string& text, int flags) {
    return jobs_.AddTextToPanel(text, flags);
  };
  c.stopIfSpeaking = [this] { return reading_.StopIfSpeaking(); };
  c.stopReading = [this] { reading_.Stop(); };
  c.readingOwnText = [this] { return reading_.IsSpeakingOwnRequest(); };
  c.dropFiles = [this](const std::vector<std::u16string>& files) { requests_.OnDropFiles(files); };
  c.popupsDisabled = [this] { return popups_.IsOff(); };
  c.commandState = [this](unsigned id, bool* checked) { return CommandState(id, checked); };
  c.translatePluginKey = [this](uint8_t flags, uint16_t key) { return TranslatePluginKey(flags, key); };
  c.currentLanguage = [this] { return reading_.CurrentLanguage(); };
  if (!Windows().Create(c)) plat::LogError("main dialog", "the reader's windows could not be made");
  popups_.RestoreMute();
}

void CKalemoHomeDlg::StartConverters() {
  // Converters, and the extensions they open, kept for the file dialogs.
  deps_.converters->Init(false);
  std::u16string extensions;
  deps_.converters->GetExtensionList(extensions);
  deps_.memory->GetRoot().GetElement(u"home", true).SetString(u"init_extension_list", extensions);
  plat::LogDebug(kTraceChannel, "converters: %s", plat::U16ToUtf8(extensions).c_str());
}

void CKalemoHomeDlg::LoadPlugins(bool reset) {
  // Plug-ins, with the shortcuts they may claim.
  const TextSourcesContext sources{hwnd_,         reading_.SpeechThreadSlot(), deps_.config, deps_.memory,
                                   &words_.Set(), &words_.Abbreviations()};
  HandShortcutsToSources();
  deps_.sources->LoadPlugins(sources, reset);
  Windows().PluginMenuChanged(deps_.sources->PluginMenuModel());
}

void CKalemoHomeDlg::QueueStartPageOrSession() {
  // The start page, unless the previous session comes back.
  const bool startPage = IntOr(deps_.config->GetRoot().GetElement(u"home", true), u"startPage", 0) == 1;
  if (startPage) {
    ReaderJob job;
    job.kind = kJobStartPage;
    job.restoreSelection = job.activateAtEnd = true;
    jobs_.Queue(job);
  }
  if (!session_.Restore(true) && startPage) {
    jobs_.DropLastJobOf(kJobStartPage);
    ShowStartPage();
  }
}

void CKalemoHomeDlg::StartTimers() {
  // The update check, the daily check, the first show.
  plat::SetTimer(hwnd_, kTimerUpdateCheck, kUpdateCheckDelayMs);
  plat::SetTimer(hwnd_, kTimerUpdateDaily, kUpdateDailyMs);
  plat::SetTimer(hwnd_, kTimerFirstShow, kFirstShowMs);
}

void CKalemoHomeDlg::StartRemoteControlAndNews() {
  const TextSourcesContext sources{hwnd_,         reading_.SpeechThreadSlot(), deps_.config, deps_.memory,
                                   &words_.Set(), &words_.Abbreviations()};
  deps_.sources->StartRemoteControl(sources);
  deps_.sources->StartNewsReader(sources);
  plat::SetTimer(hwnd_, kTimerNews, kNewsFirstMs);
}

int CKalemoHomeDlg::RunModal() {
  const int code = deps_.runLoop ? deps_.runLoop() : plat::RunMessageLoop();
  plat::LogInfo("main dialog", "closed");
  return code;
}

void CKalemoHomeDlg::Shutdown(bool endingSession) {
  if (shutDown_) return;
  shutDown_ = true;
  hotKeys_.SaveToSettings();
  hotKeys_.UnregisterAll();
  hotKeys_.DestroyAccelTable();
  plat::LogDebug(kTraceChannel, "shutdown: shortcuts");
  // Windows and tray icons go, unless the session ends.
  if (!endingSession) {
    deps_.sources->SwitchClipboardMonitorOff();
    faces_.Hide();
  }
  // This dialog's speech stops before the voices are saved.
  reading_.StopOwnSpeech();
  plat::LogDebug(kTraceChannel, "shutdown: speech stopped");
  reading_.SaveVoices();
  plat::LogDebug(kTraceChannel, "shutdown: voices saved");
  // Popups are forgotten; a download of the start page's tips still under
  // way is aborted.
  deps_.sources->ForgetPopups();
  deps_.sources->EndTips();
  marks_.RemoveRecentItems();
  // Remote clients and plug-ins speak through the speaking thread: they end
  // before it does.
  deps_.sources->StopRemoteControl();
  deps_.sources->UnloadPlugins();
  deps_.converters->SaveSettings(true);
  plat::LogDebug(kTraceChannel, "shutdown: plug-ins unloaded, converter settings saved");
  reading_.Quit();
  plat::LogDebug(kTraceChannel, "shutdown: speaking thread ended");
  // The layout: toolbar bands, window positions (unless minimized), the
  // session's tabs.
  faces_.SaveToolbarLayout();
  plat::LogDebug(kTraceChannel, "shutdown: toolbar layout saved");
  if (!faces_.Visible().IsMinimized()) {
    faces_.SaveWindowPositions();
    plat::LogDebug(kTraceChannel, "shutdown: window positions saved");
  }
  session_.Save();
  plat::LogDebug(kTraceChannel, "shutdown: session saved");
  // Unless the session ends, the run ends here.
  if (!endingSession) EndRun();
}

void CKalemoHomeDlg::EndRun() {
  // The speak-to-file tasks, the hand-over endpoint and the windows go, and
  // the message loop ends.
  deps_.speakToFile->Shutdown();
  endpoint_.reset();
  signals_.reset();
  reading_.StopEvents();
  Windows().Destroy();
  plat::DestroyWindow(hwnd_);
  ended_ = true;
  plat::PostQuitMessage(0);
}

CKalemoHomeDlg::~CKalemoHomeDlg() {
  endpoint_.reset();
  signals_.reset();
  reading_.StopEvents();
  if (hwnd_ && plat::IsWindow(hwnd_)) plat::DestroyWindow(hwnd_);
  // A loader still running finds the window gone and ends.
  jobs_.ReapLoaders(true);
  reading_.QuitAndWait();
  deps_.sources->StopRemoteControl();
}
