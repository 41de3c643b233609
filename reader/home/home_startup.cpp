#include <ctime>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/app.h"
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/core/language.h"
#include "reader/core/prompter.h"
#include "reader/speech/voices/language_manager.h"
#include "reader/windows/splash_model.h"

using namespace home;

namespace {

constexpr char16_t kProductName[] = u"Lectavo";
// Steps of the start and of shutdown are traced on this log channel.
constexpr char kTraceChannel[] = "startup";

}  // namespace

bool CKalemoHomeDlg::StartSpeechThread(int voice, int volume) {
  auto thread = std::make_unique<CVTTSThread>(*m_deps.voices);
  thread->SetLanguageManager(m_deps.languages);
  thread->SetConfig(m_deps.config);
  // The start speed is 0: the configured speed goes with every request.
  thread->SetStartParameters(&m_dictionarySet, voice, volume, 0);
  const bool ok = thread->Start();
  m_speechThreadOwner = std::move(thread);
  m_speechThread = m_speechThreadOwner.get();
  return ok;
}

void CKalemoHomeDlg::SelectCurrentVoice() {
  if (!m_deps.languages || !m_speechThread) return;
  m_languageVoices.Build(m_speechThread, *m_deps.languages, m_deps.config);
  int configured = -1, language = -1, preferred = -1;
  CVoiceDescription description;
  if (!LoadCurrentVoice(m_deps.config, m_languageVoices, &configured) ||
      !m_languageVoices.GetVoice(configured, &description, &language) ||
      !m_languageVoices.GetDefaultVoice(language, &preferred))
    return;
  int no = 0;
  m_synth.GetInt(u"no", &no);
  // The language's default voice is the one to read with.
  if (preferred != no) {
    m_synth.SetInt(u"no", preferred);
    m_speechThread->SelectVoice(preferred);
  }
}

bool CKalemoHomeDlg::OnInitDialog(const CCmdLine* commandLine) {
  const CCmdLine noCommandLine;
  const CCmdLine& cmd = commandLine ? *commandLine : noCommandLine;
  const CmdLineRecord& rec = cmd.Record();

  // The dialog's window, which a second start of the reader will find.
  m_hwnd = plat::CreateMsgWindow([this](plat::HWND, plat::UINT message, plat::WPARAM w, plat::LPARAM l) {
    return WindowProc(message, w, l);
  });
  if (!m_hwnd) {
    plat::LogError("main dialog", "its window could not be made");
    return false;
  }
  m_notifyHwnd.store(m_hwnd);
  // The title.
  m_title = plat::FormatU16(u"%s 1.x", kProductName);

  // The settings are repaired before anything reads them.
  CheckSettings();
  plat::LogDebug(kTraceChannel, "settings checked");

  // The settings elements this dialog reads and writes, and the start voice
  // and volume.
  m_homeState = Memory().GetRoot().GetElement(u"home", true);
  m_home = Config().GetRoot().GetElement(u"home", true);
  m_synth = Config().GetRoot().GetElement(u"synth", true);
  int voice = 0, volume = 0;
  m_synth.GetInt(u"no", &voice);
  m_synth.GetInt(u"volume", &volume);

  // The dictionaries the speaking thread applies.
  m_abbreviations.clear();
  if (m_deps.languages) m_deps.languages->SetBuilder(&m_dictionaryBuilder);
  m_dictionaryBuilder.Build(kModeByDocument, nullptr);

  // The speaking thread; a start voice that cannot be selected is
  // replaced once by voice 0, and the configuration follows.
  if (!StartSpeechThread(voice, volume)) {
    plat::LogWarning("main dialog", "voice %d could not be selected; starting with voice 0", voice);
    m_speechThreadOwner.reset();
    m_speechThread = nullptr;
    m_synth.SetInt(u"no", 0);
    if (!StartSpeechThread(0, volume)) plat::LogError("main dialog", "voice 0 could not be selected either");
  }
  plat::LogDebug(kTraceChannel, "speaking thread started with voice %d", m_speechThread->VoiceIndex());

  // The current voice: the default voice of its language.
  SelectCurrentVoice();

  // The splash is shown unless switched off.
  m_splashShown = IntOr(m_home, u"splash", 1) == 1 && !rec.nosplash;
  if (m_splashShown) Windows().ShowSplash(m_title, kSplashStartupMs);

  // The hand-over endpoint of the single-instance protocol.
  std::string error;
  if (m_deps.publishHandOver) {
    m_endpoint = plat::CopyDataEndpoint::Publish(kReaderInstanceName, m_hwnd, sizeof(CmdLineRecord), &error);
    if (!m_endpoint) plat::LogError("main dialog", "hand-over endpoint: %s", error.c_str());
  }
  if (m_deps.closeOnSignals) {
    m_signals = plat::CloseOnSignals::Install(m_hwnd, &error);
    if (!m_signals) plat::LogWarning("main dialog", "signals: %s", error.c_str());
  }

  // Sentence splitting knows the abbreviations; the speak settings, the
  // clipboard monitor's and the sounds' settings are looked up once.
  m_textSegments.SetAbbreviations(&m_abbreviations);
  m_speakSettings = Memory().GetRoot().GetElement(u"speakSettings", true);
  m_clipboardMonitorElement = Config().GetRoot().GetElement(u"clipboardMonitor", true);
  m_soundsElement = Config().GetRoot().GetElement(u"sounds", true);

  // The main window and the compact window over their models, and the
  // shortcuts: global hot keys where the desktop grabs keys, the rest (and
  // any the desktop refuses) as the windows' accelerators.
  Tabs().SetOwner(m_hwnd);
  Tabs().SetReady(true);
  m_mainWnd.SetOwner(m_hwnd);
  m_applet.SetOwner(m_hwnd);
  m_mainWnd.SetSpeakSettings(m_speakSettings);
  m_applet.SetSpeakSettings(m_speakSettings);
  m_hotKeys.SetConfig(m_deps.config);
  m_hotKeys.SetOwner(m_hwnd);
  m_hotKeys.SetRegistrar(Windows().HotKeyRegistrar());
  if (m_hotKeys.Load()) {
    m_hotKeys.RegisterAll();
    m_hotKeys.BuildAccelTable();
  }
  CreateWindows();

  // Placement of both faces and the toolbar bands.
  const XmlConfigElement mainPlace = m_home.GetElement(u"mainWindow", false);
  FaceRect rect;
  mainPlace.GetInt(u"posX", &rect.left);
  mainPlace.GetInt(u"posY", &rect.top);
  mainPlace.GetInt(u"sizeX", &rect.width);
  mainPlace.GetInt(u"sizeY", &rect.height);
  m_mainWnd.SetRect(rect);
  ApplyToolbarLayout();
  const ScreenSize screen = GetScreenSize();
  const XmlConfigElement appletPlace = m_home.GetElement(u"appletWindow", false);
  const FaceRect applet = m_applet.Rect();
  int x = 0, y = 0;
  if (appletPlace.GetInt(u"posX", &x)) {
    x = std::max(x, 0);
    if (x >= screen.cx) x = screen.cx - applet.width;
  } else {
    x = (screen.cx - applet.width) / 2;
  }
  if (appletPlace.GetInt(u"posY", &y)) {
    y = std::max(y, 0);
    if (y >= screen.cy) y = screen.cy - applet.height;
  } else {
    y = (screen.cy - applet.height) / 2;
  }
  m_applet.MoveTo(x, y);

  // Converters, and the extensions they open, kept for the file dialogs.
  m_converters->Init(false);
  std::u16string extensions;
  m_converters->GetExtensionList(extensions);
  m_homeState.SetString(u"init_extension_list", extensions);
  plat::LogDebug(kTraceChannel, "converters: %s", plat::U16ToUtf8(extensions).c_str());

  // The configured volume and speed reach the speaking thread.
  ApplyVolumeAndSpeed(true);

  // Plug-ins, with the shortcuts they may claim.
  TextSourcesContext sources{m_hwnd,        &m_speechThread,  m_deps.config,
                             m_deps.memory, &m_dictionarySet, &m_abbreviations};
  HandShortcutsToSources();
  m_deps.sources->LoadPlugins(sources, rec.r != 0);
  Windows().PluginMenuChanged(m_deps.sources->PluginMenuModel());

  // Recent documents; a damaged bookmarks file is kept aside and reported.
  const std::u16string aside = KeepAsideFile("bookmarks");
  std::string keptAs;
  if (!aside.empty() && m_recentDocs.Store().KeepDamagedAside(plat::ToNativePath(aside), &keptAs) > 0)
    Prompter().Show(CPrompt::String(kStrDamagedKeptAside, plat::MB_OK | plat::MB_ICONWARNING,
                                    plat::FromNativePath(keptAs)));
  int view = 0;
  Config().GetRoot().GetElement(u"bookmarks", false).GetInt(u"view", &view);
  m_recentDocs.SetMaxItems(view);
  m_recentDocs.Attach(&m_mainWnd.RecentMenu(), true, -1);
  m_mainWnd.SetRecentCount(m_recentDocs.MaxItems());
  m_recentDocs.Rebuild();

  // The window options of the command line (hidden, compact, ...).
  ApplyCommandLineWindowOptions(rec);

  // The start page, unless the previous session comes back.
  const bool startPage = IntOr(m_home, u"startPage", 0) == 1;
  if (startPage) {
    ReaderJob job;
    job.kind = kJobStartPage;
    job.restoreSelection = job.activateAtEnd = true;
    m_jobs.push_back(job);
  }
  if (!SaveOrRestoreSession(false, true) && startPage) {
    if (!m_jobs.empty() && m_jobs.back().kind == kJobStartPage) m_jobs.pop_back();
    Tabs().ShowStartPage(LoadLanguageString(kStrStartPageTitle), LoadLanguageString(kStrDefaultTip));
  }

  // The jobs the command line asks for; the first one starts now.
  ExecuteCommandLineRequest(cmd);
  if (!m_jobs.empty()) ProcessNextJob(false, false);

  // Timers: the update check, the daily check, the first show.
  plat::SetTimer(m_hwnd, kTimerUpdateCheck, kUpdateCheckMs);
  plat::SetTimer(m_hwnd, kTimerDaily, kDailyMs);
  plat::SetTimer(m_hwnd, kTimerFirstShow, kFirstShowMs);

  // Remote control and the news reader.
  m_deps.sources->StartRemoteControl(sources);
  m_deps.sources->StartNewsReader(sources);
  plat::SetTimer(m_hwnd, kTimerNews, kNewsFirstMs);

  plat::LogInfo("main dialog", "running");
  return true;
}

int CKalemoHomeDlg::RunModal() {
  const int code = m_deps.runLoop ? m_deps.runLoop() : plat::RunMessageLoop();
  plat::LogInfo("main dialog", "closed");
  return code;
}

void CKalemoHomeDlg::OnClose() { Shutdown(false); }

void CKalemoHomeDlg::OnEndSession(bool ending) {
  if (!ending) return;
  Shutdown(true);
  // The process may end right after this message.
  Config().Save();
}

void CKalemoHomeDlg::Shutdown(bool endingSession) {
  if (m_shutDown) return;
  m_shutDown = true;
  m_hotKeys.SaveToSettings();
  m_hotKeys.UnregisterAll();
  m_hotKeys.DestroyAccelTable();
  plat::LogDebug(kTraceChannel, "shutdown: shortcuts");
  // Windows and tray icons go, unless the session ends.
  if (!endingSession) {
    m_deps.sources->SwitchClipboardMonitorOff();
    m_mainWnd.Show(FaceShow::Hidden);
    m_applet.Show(FaceShow::Hidden);
    m_mainWnd.RemoveTrayIcon();
    m_applet.RemoveTrayIcon();
  }
  // This dialog's speech stops before the voices are saved.
  if (m_speechThread) m_speechThread->Stop(this);
  plat::LogDebug(kTraceChannel, "shutdown: speech stopped");
  // The current voice and each language's default voice are saved.
  if (m_languageVoices.GetVoiceCount() > 0) {
    SaveCurrentVoice(m_deps.config, m_languageVoices);
    m_languageVoices.SaveDefaults(m_deps.config);
  }
  plat::LogDebug(kTraceChannel, "shutdown: voices saved");
  // Popups are forgotten.
  m_deps.sources->ForgetPopups();
  // The start page's tips: a download still under way is aborted.
  m_deps.sources->EndTips();
  m_recentDocs.RemoveItems();
  // Remote clients and plug-ins speak through the speaking thread: they end
  // before it does.
  m_deps.sources->StopRemoteControl();
  m_deps.sources->UnloadPlugins();
  m_converters->SaveSettings(true);
  plat::LogDebug(kTraceChannel, "shutdown: plug-ins unloaded, converter settings saved");
  // The speaking thread gets its time to end, then is forgotten.
  if (m_speechThread) {
    m_notifyHwnd.store(nullptr);
    if (m_speechThreadOwner->Quit(kSpeechThreadQuitMs)) {
      m_speechThreadOwner.reset();
    } else {
      // Still running: it is forgotten here and waited for by the destructor,
      // so that it is never destroyed under its own feet.
      plat::LogWarning("main dialog", "the speaking thread did not end within %u ms", kSpeechThreadQuitMs);
      m_abandonedSpeech = std::move(m_speechThreadOwner);
    }
    m_speechThread = nullptr;
  }
  plat::LogDebug(kTraceChannel, "shutdown: speaking thread ended");
  // The layout: toolbar bands, window positions (unless minimized), the
  // session's tabs.
  SaveToolbarLayout();
  plat::LogDebug(kTraceChannel, "shutdown: toolbar layout saved");
  if (!VisibleFace().IsMinimized()) {
    SaveWindowPositions();
    plat::LogDebug(kTraceChannel, "shutdown: window positions saved");
  }
  SaveOrRestoreSession(true, false);
  plat::LogDebug(kTraceChannel, "shutdown: session saved");
  // Unless the session ends: the speak-to-file tasks, the hand-over
  // endpoint and the windows go, and the message loop ends.
  if (!endingSession) {
    m_deps.speakToFile->Shutdown();
    m_endpoint.reset();
    m_signals.reset();
    m_notifyHwnd.store(nullptr);
    Windows().Destroy();
    plat::DestroyWindow(m_hwnd);
    m_ended = true;
    plat::PostQuitMessage(0);
  }
}

CKalemoHomeDlg::~CKalemoHomeDlg() {
  m_endpoint.reset();
  m_signals.reset();
  m_notifyHwnd.store(nullptr);
  if (m_hwnd && plat::IsWindow(m_hwnd)) plat::DestroyWindow(m_hwnd);
  // A loader still running finds the window gone and ends.
  ReapLoaders(true);
  if (m_speechThreadOwner) m_speechThreadOwner->Quit(plat::INFINITE);
  m_speechThreadOwner.reset();
  if (m_abandonedSpeech) m_abandonedSpeech->Quit(plat::INFINITE);
  m_abandonedSpeech.reset();
  m_speechThread = nullptr;
  m_deps.sources->StopRemoteControl();
  if (m_deps.languages) m_deps.languages->SetBuilder(nullptr);
}

void CKalemoHomeDlg::CreateWindows() {
  ReaderWindowsContext c;
  c.dialog = m_hwnd;
  c.main = &m_mainWnd;
  c.applet = &m_applet;
  c.speech = &m_speechThread;
  c.dictionary = &m_dictionarySet;
  c.abbreviations = &m_abbreviations;
  c.voices = &m_languageVoices;
  c.config = m_deps.config;
  c.memory = m_deps.memory;
  c.hotKeys = &m_hotKeys;
  c.programDir = m_deps.programDir;
  c.addTextToPanel = [this](const std::u16string& text, int flags) { return AddTextToPanel(text, flags); };
  c.stopIfSpeaking = [this] { return StopIfSpeaking(); };
  c.stopReading = [this] { OnStop(); };
  c.readingOwnText = [this] { return IsSpeakingOwnRequest(); };
  c.dropFiles = [this](const std::vector<std::u16string>& files) { OnDropFiles(files); };
  c.popupsDisabled = [this] { return Windows().Popups().IsDisabled(); };
  c.commandState = [this](unsigned id, bool* checked) { return CommandState(id, checked); };
  c.translatePluginKey = [this](uint8_t flags, uint16_t key) { return TranslatePluginKey(flags, key); };
  c.currentLanguage = [this] {
    int language = -1;
    CVoiceDescription description;
    m_languageVoices.GetVoice(IntOr(m_synth, u"no", 0), &description, &language);
    return language;
  };
  if (!Windows().Create(c)) plat::LogError("main dialog", "the reader's windows could not be made");
  // Popups stay unread from one run to the next when the user muted them.
  int mute = 0;
  Config().GetRoot().GetElement(u"infWnd", false).GetInt(u"mute", &mute);
  Windows().Popups().SetReadingMuted(mute == 1);
}

std::u16string CKalemoHomeDlg::KeepAsideFile(const char* what) const {
  if (m_deps.settingsDir.empty()) return {};
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return plat::FromNativePath(
      plat::JoinPath(m_deps.settingsDir, std::string(what) + ".damaged-" + stamp + ".xml"));
}
