#include "reader/app/program_parts.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/ui/qt_events.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/ui_thread.h"
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/sources/converter_manager.h"
#include "reader/sources/reader_text_sources.h"
#include "reader/speech/tofile/road/tofile_road.h"
#include "reader/speech/tofile/settings_form.h"
#include "reader/speech/tofile/tofile_strings.h"
#include "reader/speech/voices/language_manager.h"
#include "reader/speech/voices/voice_directory.h"
#include "reader/speech/voices/voice_engines.h"
#include "reader/windows/dialogs/closing_plugins_dlg.h"
#include "reader/windows/dialogs/task_monitor_dlg.h"
#include "reader/windows/dialogs/tofile_settings_dlg.h"
#include "reader/windows/integration.h"
#include "reader/windows/options/options_dialog.h"
#include "reader/windows/qt/qt_windows.h"

CProgramParts::CProgramParts(std::string programDir, plat::ui::DisplayCheck display)
    : programDir_(std::move(programDir)), display_(std::move(display)) {
  env_.programDir = programDir_;
  env_.appDataDir = plat::GetKnownFolder(plat::KnownFolder::AppData);
  env_.languageString = [](int id) { return LoadLanguageString(id); };
  env_.uiLanguageCode = [] { return GetUiLanguageCode(); };
  GetConverterManager().Bind(programDir_, nullptr);
}

CProgramParts::~CProgramParts() = default;

void CProgramParts::UseInterfaceLanguage(const std::u16string& code) {
  // Without a display there is no toolkit, and nothing to translate.
  plat::ui::InstallQtTranslations(plat::U16ToUtf8(code));
}

bool CProgramParts::HasDisplay() const { return plat::ui::UiThreadId() != 0; }

int CProgramParts::TellNoDisplay() {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", plat::ui::NoDisplayLine("Lectavo", display_).c_str());
  std::fflush(stderr);
  return plat::ui::kExitNoDisplay;
}

void CProgramParts::SelectMenuTheme(int) {
  // The skinned menus come with the control toolkit; the program has no menu yet.
}

std::u16string CProgramParts::GetConverterExtensionList() {
  // Every converter module in "conv/" names its extensions; they are joined
  // with ";" in the order of the module files' names.
  CConverterManager& converters = GetConverterManager();
  converters.Init(false);
  std::u16string list;
  converters.GetExtensionList(list);
  return list;
}

bool CProgramParts::ApplyIntegration(const IntegrationRequest& request, std::u16string& caption,
                                     std::u16string& text) {
  int code = 0;
  return CIntegr(request).Apply(programDir_, GetConverterExtensionList(), &code, &caption, &text);
}

bool CProgramParts::SetAutostart(bool enabled) { return ::SetAutostart(enabled); }

void CProgramParts::SetLanguageByCode(const std::u16string& code) {
  if (!languageManager_) languageManager_ = std::make_unique<CLanguageManager>(env_);
  languageManager_->SetLanguageByCode(code, false);
}

void CProgramParts::LoadDictionary() {
  if (languageManager_) languageManager_->LoadDictionary(false);
}

void CProgramParts::SaveDictionary() {
  if (languageManager_) languageManager_->SaveDictionary();
}

void CProgramParts::RunMainDialog(CKalemoHomeApp& app) {
  env_.config = &app.Config();
  env_.data = &app.Data();
  VoiceRegistry::Process().SetEngines(MakeVoiceEngines(plat::JoinPath(programDir_, "voices")));
  // The converters keep their settings in the configuration from now on.
  GetConverterManager().Bind(programDir_, &app.Config());
  if (!languageManager_) languageManager_ = std::make_unique<CLanguageManager>(env_);

  HomeDependencies deps;
  deps.config = &app.Config();
  deps.data = &app.Data();
  deps.memory = &app.Memory();
  deps.languages = languageManager_.get();
  deps.programDir = programDir_;
  deps.settingsDir = plat::JoinPath(app.Paths().appDataDir, "Lectavo");
  deps.runningLanguage = app.Languages().Current().displayName;
  CReaderWindowDialogs windowDialogs;
  if (plat::ui::UiThreadId()) {
    // With a display the toolkit runs the UI thread's loop, and its
    // clipboard and screen are the real ones, and the dialogs are windows.
    deps.dialogs = &windowDialogs;
    deps.runLoop = [] { return QApplication::exec(); };
    deps.clipboardText = [] { return QGuiApplication::clipboard()->text().toStdU16String(); };
    SetScreenSizeSource([] {
      const QScreen* screen = QGuiApplication::primaryScreen();
      return screen ? ScreenSize{screen->geometry().width(), screen->geometry().height()} : kHeadlessScreen;
    });
  }
  // Plug-ins, remote control and the update check; they outlive the dialog,
  // which stops them at its shutdown.
  CReaderTextSources sources(programDir_);
  deps.sources = &sources;
  // With a display, slow plug-ins are waited for in the closing dialog, and
  // Qt's events are served meanwhile (a plug-in's windows live there).
  if (plat::ui::UiThreadId()) sources.SetPluginWindows(RunClosingPluginsDialog, plat::ui::ServeQtEventsHere);

  // Speech into sound files: the jobs' popups go to the dialog's window
  // while it runs, as the reader's own (their links open the output folder).
  CKalemoHomeDlg* home = nullptr;
  SpeakToFileRoadParts road;
  road.config = &app.Config();
  road.memory = &app.Memory();
  road.data = &app.Data();
  road.env = env_;
  road.voicesFolder = plat::JoinPath(programDir_, "voices");
  road.converters = &GetConverterManager();
  road.languages = languageManager_.get();
  road.showPopup = [&home](const std::u16string& markup) {
    if (home && home->GetSafeHwnd() && !markup.empty())
      plat::SendMessage(home->GetSafeHwnd(), kMsgShowPopup, reinterpret_cast<plat::WPARAM>(markup.c_str()),
                        kPopupFromReader);
  };
  // The task monitor's window over the road's jobs: made when first asked
  // for (with a display only), gone before the road. Its settings dialog
  // lists the voices of the running dialog's speaking thread.
  std::unique_ptr<CTaskMonitorDlg> monitor;
  CSpeakToFileRoad* roadOfMonitor = nullptr;
  road.showMonitor = [&](CTaskListModel& list) {
    if (!plat::ui::UiThreadId()) return;
    if (!monitor) {
      TaskMonitorServices services;
      services.config = &app.Config();
      services.memory = &app.Memory();
      services.dictionary = languageManager_ ? &languageManager_->DictionaryDocument() : nullptr;
      services.voices = home ? home->Reading().SpeechThread() : nullptr;
      services.dialogs = &windowDialogs;
      GetConverterManager().BuildOpenFilter(services.openFilter, nullptr);
      // A job's document shown again in a reading tab.
      services.showDocument = [&home](const DocumentInfo& job, std::u16string& title) {
        if (!home) return false;
        const ShownTaskInfo info{job.needsConversion, job.fileName, job.sourceDigest, job.textDigest,
                                 job.documentTitle,   job.text,     job.title};
        return home->Requests().ShowDocument(info, &title) == 1;
      };
      monitor = std::make_unique<CTaskMonitorDlg>(std::move(services), list);
      monitor->EnsureInitialized();
      if (roadOfMonitor)
        roadOfMonitor->SetRowObserver([&monitor](int row) {
          if (monitor) monitor->OnRowChanged(row);
        });
    }
    monitor->Refresh();
    monitor->show();
    monitor->raise();
    monitor->activateWindow();
  };
  road.hideMonitor = [&] {
    if (monitor) monitor->hide();
  };
  // The settings of a new job ("Ask for the settings of every new file", or
  // a job of the command line) are asked in the settings window where there
  // is a display, over the task monitor when it shows; a headless run, or an
  // answer given for the dialog, is decided by the policy.
  road.askSettings = [&](CSpeakToFileSettingsForm& form) -> int {
    if (!plat::ui::UiThreadId() || plat::HeadlessAnswer(tofile::kDlgSettings)) return DecideSettings(form);
    CTaskMonitorSettingsDlg dialog(form, home ? home->Reading().SpeechThread() : nullptr,
                                   monitor && monitor->isVisible() ? monitor.get() : nullptr);
    return dialog.DoModal();
  };
  CSpeakToFileRoad speakToFile(std::move(road));
  roadOfMonitor = &speakToFile;
  deps.speakToFile = &speakToFile;
  // The reader's windows where there is a display; the headless face otherwise.
  std::unique_ptr<CQtReaderWindows> windows;
  if (plat::ui::UiThreadId()) {
    windows = std::make_unique<CQtReaderWindows>();
    deps.windows = windows.get();
  }
  {
    CKalemoHomeDlg dialog(deps);
    home = &dialog;
    // The update dialog and notice come with the windows (made at the
    // dialog's start).
    if (dialog.OnInitDialog(app.CommandLine())) {
      if (windows) sources.SetUpdateUi(windows->UpdateUi());
      dialog.RunModal();
    }
    // A check still running ends while the dialog's models it tells of
    // are still there; the update check then lets go of the windows.
    sources.SetUpdateUi(nullptr);
    // The monitor lists the dialog's voices: it goes with the dialog.
    speakToFile.SetRowObserver({});
    monitor.reset();
    home = nullptr;
  }
  SetScreenSizeSource(nullptr);
}
