// The reader's main dialog, CKalemoHomeDlg: the owner of almost everything
// the reader shows or runs (the speaking thread, the reading tabs through the
// main window, the converters, the pending reader jobs, the recent-documents
// menu, the dictionaries) and the router of every command and reader
// message. It is a hidden window on the UI thread; the user sees the main
// window and the compact window, whose models it owns (reader/windows), and
// a second start of the reader hands its command line to this window.
//
// The class is split by concern:
//   home_dialog.cpp    message and command dispatch, timers, options
//   home_startup.cpp   the start sequence, shutdown and the destructor
//   home_jobs.cpp      reader jobs, command-line requests, opening documents
//   home_loader.cpp    the document-loader thread
//   home_tabs.cpp      new, titled, saved and removed tabs; the documents folders
//   home_reading.cpp   reading commands: speak, move, reading position, volume
//   home_progress.cpp  speech events and the reading position in the panels
//   home_settings.cpp  the settings check and the window layout
//   home_session.cpp   session save and restore
//   home_words.cpp     the word-list commands
//   home_faces.cpp     which face is shown, its system commands, the first show
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/instance.h"
#include "platform/messages.h"
#include "platform/signals.h"
#include "platform/thread.h"
#include "reader/core/cmd_line.h"
#include "reader/home/bookmarks.h"
#include "reader/home/reader_job.h"
#include "reader/home/speak_to_file_road.h"
#include "reader/core/xml_config.h"
#include "reader/sources/converter_manager.h"
#include "reader/sources/text_sources.h"
#include "reader/speech/dictionaries/dictionary.h"
#include "reader/speech/dictionaries/dictionary_builder.h"
#include "reader/speech/thread/speech_thread.h"
#include "reader/speech/thread/text_segments.h"
#include "reader/speech/voices/language_voices.h"
#include "reader/windows/reader_dialogs.h"
#include "reader/windows/reader_faces.h"
#include "reader/windows/reader_windows.h"

class CLanguageManager;
class CPluginManager;
class VoiceRegistry;

// What the main dialog works with; the program fills it from the
// application object, tests with their own parts. Unset parts take the
// process's defaults (noted per field).
struct HomeDependencies {
  XmlConfig* config = nullptr;              // the configuration document (required)
  XmlConfig* data = nullptr;                // the data document
  XmlConfig* memory = nullptr;              // the in-memory document (required)
  CLanguageManager* languages = nullptr;    // the process's language manager
  VoiceRegistry* voices = nullptr;          // default: VoiceRegistry::Process()
  CConverterManager* converters = nullptr;  // default: GetConverterManager()
  CTextSources* sources = nullptr;          // default: none of them built
  ISpeakToFileRoad* speakToFile = nullptr;  // default: CSpeakToFileUnavailable
  IReaderDialogs* dialogs = nullptr;        // default: CHeadlessReaderDialogs
  IReaderWindows* windows = nullptr;        // default: CHeadlessReaderWindows (no display)
  CPluginManager* plugins = nullptr;        // the options' plug-in manager (default: the text sources' own)
  std::u16string runningLanguage;           // display name of the interface language
  std::string programDir;                   // the installation's folder
  std::string settingsDir;                  // the user's "Lectavo" settings folder
  // The clipboard's text (none without a display).
  std::function<std::u16string()> clipboardText;
  // Opens a folder or file with the desktop's default program.
  std::function<void(const std::string&)> openWithDesktop;
  // Publishes the single-instance hand-over and turns SIGTERM/SIGINT into a
  // close; tests leave these off.
  bool publishHandOver = true;
  bool closeOnSignals = true;
  // The UI thread's loop (the toolkit's when a display is up); default: the message loop.
  std::function<int()> runLoop;
};

// The record of the options the options dialog hands back.
struct HomeOptions {
  LogFontRecord font;
  int recentCount = -1;
};

// A finished speak-to-file task's document, to be shown again.
struct ShownTaskInfo {
  bool fromFile = false;
  std::u16string path;
  std::u16string fileDigest;  // the file's MD5 when the task was made
  std::u16string textDigest;  // the text's MD5
  std::u16string title;
  std::u16string text;
  std::u16string changedTitle;  // the title to use when the file has changed
};

// The record of message 1075.
struct WordRecord {
  int32_t offset = 0;
  int32_t length = -1;
};

struct TextLoadRequest;
struct WordEdit;

class CKalemoHomeDlg : public CSpCl {
 public:
  explicit CKalemoHomeDlg(const HomeDependencies& deps);
  ~CKalemoHomeDlg();
  CKalemoHomeDlg(const CKalemoHomeDlg&) = delete;
  CKalemoHomeDlg& operator=(const CKalemoHomeDlg&) = delete;

  // ---- Start-up and shutdown (home_startup.cpp) ----
  // The whole start sequence; false when the dialog's window could not be made.
  bool OnInitDialog(const CCmdLine* commandLine);
  // Runs the UI thread's loop until the dialog has ended.
  int RunModal();
  void Shutdown(bool endingSession);
  void OnClose();
  void OnEndSession(bool ending);
  bool HasEnded() const { return m_ended; }
  plat::HWND GetSafeHwnd() const { return m_hwnd; }

  // ---- Dispatch (home_dialog.cpp) ----
  plat::LRESULT WindowProc(unsigned message, plat::WPARAM wParam, plat::LPARAM lParam);
  bool OnCommand(unsigned id, unsigned notifyCode);
  // The dialog's command tables: what each command id runs. `arg` is the
  // tab for the tab commands and unused otherwise.
  struct CommandRow {
    unsigned id;
    void (*run)(CKalemoHomeDlg& dlg, unsigned id, int arg);
  };
  // WM_COMMAND from the menus, the buttons and the start page.
  static const std::vector<CommandRow>& CommandTable();
  // The special commands of accelerators and global hot keys.
  static const std::vector<CommandRow>& ShortcutTable();
  // A reading tab's context menu (message kMsgTabCommand with the tab).
  static const std::vector<CommandRow>& TabCommandTable();
  // The ids of one of the tables, in table order.
  static std::vector<unsigned> IdsOf(const std::vector<CommandRow>& table);
  bool OnTabCommand(unsigned id, int tab);
  // Undo, redo, cut, copy, paste, delete and select all in the selected
  // panel; false for any other command.
  bool OnEditCommand(unsigned id);
  // Whether a menu command can run now, and its check mark in `checked`.
  bool CommandState(unsigned id, bool* checked);
  // Opens the tab's document with the desktop's program for it.
  void OpenTabFile(int tab);
  // Opens the language pack's help at its start page.
  void OpenHelp();
  // Hands a file, folder or web address to the desktop's program for it.
  void OpenOnDesktop(const std::string& target);

  // ---- Small commands (home_commands.cpp) ----
  // The maker's web pages for the interface language (32908, 32949, 32910,
  // 33027, the last with the system's details).
  void OpenWebPage(unsigned command);
  // Starts the problem-report sender beside the program (32930).
  void StartReportSender();
  // Opens the folder the speak-to-file settings save into (33004).
  void OpenSoundFilesFolder();
  // Popup reading muted on or off, kept in the settings (33025).
  void ToggleMutePopups();
  // Message 1118: 0 asks, 1 sets (lParam 1 mutes).
  plat::LRESULT OnPopupReading(plat::WPARAM wParam, plat::LPARAM lParam);
  // Message 1119: a plug-in's quiet time begins (1) or ends (0).
  plat::LRESULT OnQuietMode(plat::WPARAM wParam);
  // Message 1115: the task monitor shown (not 0) or hidden (0).
  plat::LRESULT OnTaskMonitorRequest(plat::WPARAM wParam);
  bool ExecuteShortcutCommand(unsigned id);
  // A key combination pressed in a reader window that the reader's own
  // shortcuts did not take: the plug-in action bound to it runs as its menu
  // command would. False when no plug-in action has the key.
  bool TranslatePluginKey(uint8_t flags, uint16_t key);
  // The shortcut table's keys go to the plug-in host (at start and after
  // every change), so no plug-in action takes one of them.
  void HandShortcutsToSources();
  // The plug-in menu the main window shows (null without plug-ins), and the
  // check state of its items as a menu asks before it opens.
  CNewMenu* PluginMenuModel() { return m_deps.sources->PluginMenuModel(); }
  bool UpdatePluginCommandUI(unsigned id, bool* checked) {
    return m_deps.sources->UpdatePluginCommandUI(id, checked);
  }
  void OnTimer(unsigned id);
  // A global hot key was pressed (WM_HOTKEY, wParam its id).
  void OnHotKey(int id);
  plat::LRESULT OnPluginModal(int begin, plat::LPARAM value);
  int ApplyOptions(const HomeOptions* options);
  // The options dialog over this dialog's parts (command 32773).
  int RunOptions();
  // The bookmark manager (command 32778): the chosen bookmark's document
  // opens; reading marks of bookmarks removed there go.
  void RunBookmarkManager();
  // Volume and speed values posted by the shortcuts (1042, 1043).
  void OnSetVolume(int volume);
  void OnSetSpeed(int speed);
  // The tab control's notifications: a tab was added (1045), activated (1047).
  void OnTabAdded();
  void OnTabActivated(int tab);
  // Speech events arrive on the speaking thread and are posted to the window.
  void OnSpeechNotify(unsigned message, int offset, int length, int requestId) override;

  // ---- Jobs and requests (home_jobs.cpp) ----
  plat::LRESULT OnCopyData(const plat::COPYDATASTRUCT* data);
  int ApplyCommandLineWindowOptions(const CmdLineRecord& record);
  int ExecuteCommandLineRequest(const CCmdLine& commandLine);
  bool ProcessNextJob(bool jobDone, bool loaded);
  int OpenDocumentInTab(const std::u16string& path, int mode);
  int LoadIntoTemporaryPanel(const std::u16string& path, int flags);
  int AddTextToPanel(const std::u16string& text, int flags);
  int ShowDocument(const ShownTaskInfo& info, std::u16string* outTitle);
  plat::LRESULT OnDocumentLoaded(bool ok, int tab);
  void OnOpenDocuments();
  void OnOpenDocument();
  void OnDropFiles(const std::vector<std::u16string>& items);
  // Waits (serving this thread's messages) until no loader thread runs.
  bool WaitForLoader(unsigned timeoutMs);

  // ---- Tabs (home_tabs.cpp) ----
  void NewEmptyPanel();
  void UpdateDocumentTitle(int tab);
  bool SaveTabAsText(int* tab);
  int ConfirmCloseModifiedTabs();
  plat::LRESULT OnTabRemoved(int removed);
  bool GetPodcastsFolder(std::u16string* out);
  void OpenDocumentsFolder();
  void CloseActiveTab();
  // Closes a tab, offering to save its changed text first; a locked tab stays.
  void CloseTab(int tab);

  // ---- Reading (home_reading.cpp) ----
  bool SpeakTab(int mode, int tab);
  int SpeakCurrentTab();
  int MoveBySentences(int delta);
  int MoveByParagraphs(int delta);
  void SetReadingPositionAtCaret();
  void GoToReadingPosition();
  void ToggleReadTracking();
  void SaveSelectionAsSpeech();
  void OnStop();
  bool StopIfSpeaking();
  void OnPlayStop();
  int GetVolume();
  void ApplyVolumeAndSpeed(bool force);
  void StepVolume(int delta);
  void StepSpeed(int delta);
  void UpdateSpeakTabButton();
  static bool MakeQuotation(const std::u16string& text, int position, std::u16string* quotation);
  int ClearBusyCursor();
  void RemoveBookmarkOfActiveTab();
  // This dialog's request is being spoken.
  bool IsSpeakingOwnRequest();

  // ---- Reading progress (home_progress.cpp) ----
  void OnReadingStarted(int requestId);
  void OnReadingFinished(int requestId);
  // False when the event was not applied (no tab, no panel, a start page).
  bool OnWordBeingRead(int requestId, int offset, int length);
  void MoveReadingPoint(float percent);
  void OnReadTrack(bool on);
  void OnCaretMoved(int caret);
  // Share in percent of `position` in the panel's text (0 for an empty panel).
  static int ShareOf(const CReadingPanelModel& panel, int position);

  // ---- Settings check and layout (home_settings.cpp) ----
  bool CheckSettings();
  void ApplyToolbarLayout();
  void SaveWindowPositions();
  void SaveToolbarLayout();

  // ---- Session (home_session.cpp) ----
  bool SaveOrRestoreSession(bool save, bool noActivate);

  // ---- Word list (home_words.cpp) ----
  void OnChangeWordMeaning();
  void OnSpellWord();
  // The dictionary editor (command 32900); the file is saved after OK.
  int RunDictionaryEditor();
  DictionaryEditorContext DictionaryContext();

  // ---- Faces (home_faces.cpp) ----
  int ShowReaderWindow(int which, bool recentre, int presence, bool savePresence);
  void OnFaceCommand(unsigned command);
  void FirstShow();
  // The visible face ("visibleWindow" of the settings).
  CReaderFaceModel& VisibleFace();

  // ---- Members, as other parts of the reader reach them ----
  int m_tempMuteState = -1;
  bool m_mutedBeforeTempMute = false;
  int m_lastRequestId = -1;
  int m_failedRequestId = -1;  // the last request that could not be heard
  int m_noContinue = 0;
  int m_startHidden = -1;
  CTextSegments m_textSegments;
  std::u16string m_segmentedText;  // the text m_textSegments cut (it points into it)
  CMainWindowModel m_mainWnd;
  CAppletModel m_applet;
  HotKeyManager m_hotKeys;
  int m_newDocumentNumber = 1;
  int m_readBase = 0;
  CConverterManager* m_converters;
  CVTTSThread* m_speechThread = nullptr;
  RecentDocsMenu m_recentDocs;
  CDictionarySet m_dictionarySet;
  std::vector<std::u16string> m_abbreviations;
  std::vector<DictRule> m_wordList;
  CDictionaryBuilder m_dictionaryBuilder;
  CLanguageVoices m_languageVoices;
  std::deque<ReaderJob> m_jobs;
  XmlConfigElement m_speakSettings, m_homeState, m_home, m_synth, m_clipboardMonitorElement, m_soundsElement;
  int m_documentOpen = 0;
  bool m_tabsLocked = false;
  int m_readPosition = 0;
  plat::LPARAM m_pluginModal = 0;
  bool m_splashShown = false;
  std::u16string m_title;

  // The job queue's state besides m_jobs.
  ReaderJob m_currentJob;
  bool m_jobBusy = false;
  int m_tabToActivate = -1;
  int m_loadedTab = -1;  // the tab the last load filled

  CReadingTabsModel& Tabs() { return m_mainWnd.Tabs(); }
  XmlConfig& Config() { return *m_deps.config; }
  XmlConfig& Memory() { return *m_deps.memory; }
  const HomeDependencies& Deps() const { return m_deps; }
  IReaderWindows& Windows() { return *m_deps.windows; }

 private:
  friend int LoadDocumentThread(TextLoadRequest* request);

  // Starts the loader thread for a request built on the caller's stack and
  // waits until the thread has taken its copy.
  bool StartLoader(TextLoadRequest& request);
  // Runs `fn` on the dialog's thread (from the loader); 0 when the window is gone.
  plat::LRESULT RunOnDialogThread(const std::function<plat::LRESULT()>& fn);
  void ReapLoaders(bool wait);
  // The windows come up over the faces' models.
  void CreateWindows();
  void StoreWordList(WordEdit& edit, bool saveFile);
  bool StartSpeechThread(int voice, int volume);
  void SelectCurrentVoice();
  CReadingPanelModel* PanelOf(int tab) { return Tabs().GetTabPanel(tab); }
  std::u16string KeepAsideFile(const char* what) const;

  HomeDependencies m_deps;
  std::unique_ptr<CTextSources> m_ownSources;
  std::unique_ptr<ISpeakToFileRoad> m_ownRoad;
  std::unique_ptr<IReaderDialogs> m_ownDialogs;
  std::unique_ptr<IReaderWindows> m_ownWindows;
  plat::HWND m_hwnd = nullptr;
  std::atomic<plat::HWND> m_notifyHwnd{nullptr};
  std::unique_ptr<CVTTSThread> m_speechThreadOwner;
  std::unique_ptr<CVTTSThread> m_abandonedSpeech;  // did not end in time at shutdown
  std::unique_ptr<plat::Thread> m_loaderThread;
  std::vector<std::unique_ptr<plat::Thread>> m_finishedLoaders;
  std::unique_ptr<plat::CopyDataEndpoint> m_endpoint;
  std::unique_ptr<plat::CloseOnSignals> m_signals;
  int m_hookId = 0;
  bool m_ended = false;
  bool m_shutDown = false;
};

// The document-loader thread's entry: 0 when the text was loaded and the
// follow-up messages sent, -1 otherwise.
int LoadDocumentThread(TextLoadRequest* request);
