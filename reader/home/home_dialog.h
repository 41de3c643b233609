// The reader's main dialog, CKalemoHomeDlg: a hidden window on the UI thread
// that owns what the reader shows and runs, and routes every command and
// reader message to the part that does the work. The user sees the main
// window and the compact window, whose models the faces own; a second start
// of the reader hands its command line to this window.
//
// The parts, each with one job (made in this order, each over the ones
// before it):
//   CHomeFaces         home_faces.h     the two faces, their places and bars
//   CHomeWords         home_words.h     the dictionaries and the word commands
//   CHomeReading       home_reading.h   the speaking thread, reading commands, speech events
//   CReadingMarks      home_marks.h     reading marks, bookmarks, recent documents
//   CDocumentTabs      home_tabs.h      the tabs as documents: new, save, close, edit, lock
//   CDocumentJobs      home_jobs.h      the queue of document jobs and their loader threads
//   CDocumentRequests  home_requests.h  command line, open dialogs, drops -> jobs
//   CHomeSession       home_session.h   the session saved at shutdown and restored
//   CHomePopups        home_popups.h    popups, their switch and their reading
//   CHomeDesktop       home_desktop.h   what is handed to the desktop
// and the dialog's own files:
//   home_dialog.cpp    the parts, timers, options, the plug-in host's glue
//   home_messages.cpp  the message table
//   home_commands.cpp  the command tables and the menus' command states
//   home_startup.cpp   the start sequence, shutdown and the end
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/instance.h"
#include "platform/messages.h"
#include "platform/signals.h"
#include "reader/core/cmd_line.h"
#include "reader/home/home_dependencies.h"
#include "reader/home/home_desktop.h"
#include "reader/home/home_faces.h"
#include "reader/home/home_jobs.h"
#include "reader/home/home_marks.h"
#include "reader/home/home_popups.h"
#include "reader/home/home_reading.h"
#include "reader/home/home_requests.h"
#include "reader/home/home_session.h"
#include "reader/home/home_tabs.h"
#include "reader/home/home_window.h"
#include "reader/home/home_words.h"
#include "reader/windows/hot_keys.h"
#include "reader/windows/options_params.h"
#include "reader/windows/reading_tabs.h"

class CTextSources;
class IReaderDialogs;
class IReaderWindows;
class ISpeakToFileRoad;

class CKalemoHomeDlg : private IHomeWindow {
 public:
  explicit CKalemoHomeDlg(const HomeDependencies& deps);
  ~CKalemoHomeDlg() override;
  CKalemoHomeDlg(const CKalemoHomeDlg&) = delete;
  CKalemoHomeDlg& operator=(const CKalemoHomeDlg&) = delete;

  // ---- Start-up and shutdown (home_startup.cpp) ----
  // The whole start sequence; false when the dialog's window could not be made.
  bool OnInitDialog(const CCmdLine* commandLine);
  // Runs the UI thread's loop until the dialog has ended.
  int RunModal();
  void Shutdown(bool endingSession);
  bool HasEnded() const { return ended_; }
  plat::HWND GetSafeHwnd() const { return hwnd_; }

  // ---- Dispatch ----
  // The window's procedure: a row of the message table, or the default.
  plat::LRESULT WindowProc(unsigned message, plat::WPARAM wParam, plat::LPARAM lParam);
  // plat::WM_COMMAND: a shortcut's command (from an accelerator), a recent
  // document, a plug-in's command, or a row of the command table; false
  // for a command nobody runs.
  bool OnCommand(unsigned id, unsigned notifyCode);
  // Whether a menu command can run now, and its check mark in `checked`.
  bool CommandState(unsigned id, bool* checked);
  // A key combination pressed in a reader window that the reader's own
  // shortcuts did not take: the plug-in action bound to it runs as its menu
  // command would. False when no plug-in action has the key.
  bool TranslatePluginKey(uint8_t flags, uint16_t key);
  // The options dialog over this dialog's parts (command 32773): IDOK or
  // IDCANCEL. Its Apply and OK hand the record back (message 1101); 0
  // without a record.
  int RunOptions();
  int ApplyOptions(const HomeOptions* options);

  // The dialog's command tables: what each command id runs. `arg` is the
  // tab for the tab commands and unused otherwise.
  struct CommandRow {
    unsigned id;
    void (*run)(CKalemoHomeDlg& dlg, unsigned id, int arg);
  };
  // plat::WM_COMMAND from the menus, the buttons and the start page.
  static std::span<const CommandRow> CommandTable();
  // The special commands of accelerators and global hot keys.
  static std::span<const CommandRow> ShortcutTable();
  // A reading tab's context menu (message kMsgTabCommand with the tab).
  static std::span<const CommandRow> TabCommandTable();
  // The ids of one of the tables, in table order.
  static std::vector<unsigned> IdsOf(std::span<const CommandRow> table);

  // ---- The parts ----
  CHomeFaces& Faces() { return faces_; }
  CReadingTabsModel& Tabs() { return faces_.Tabs(); }
  CHomeWords& Words() { return words_; }
  CHomeReading& Reading() { return reading_; }
  CReadingMarks& Marks() { return marks_; }
  CDocumentTabs& DocumentTabs() { return tabs_; }
  CDocumentJobs& Jobs() { return jobs_; }
  CDocumentRequests& Requests() { return requests_; }
  CHomeSession& Session() { return session_; }
  IReaderWindows& Windows() { return *deps_.windows; }
  const HotKeyManager& HotKeys() const { return hotKeys_; }

 private:
  // The message table: what each message to the dialog's window runs.
  struct MessageRow {
    unsigned message;
    plat::LRESULT (*run)(CKalemoHomeDlg& dlg, plat::WPARAM wParam, plat::LPARAM lParam);
  };
  static std::span<const MessageRow> MessageTable();

  // The parts the program did not give: the dialog's own stand-ins.
  struct OwnParts {
    std::unique_ptr<CTextSources> sources;
    std::unique_ptr<ISpeakToFileRoad> speakToFile;
    std::unique_ptr<IReaderDialogs> dialogs;
    std::unique_ptr<IReaderWindows> windows;
  };
  // The dependencies with every unset part filled in (from `own`).
  static HomeDependencies Complete(HomeDependencies deps, OwnParts& own);

  // IHomeWindow: the parts' view of the dialog.
  plat::HWND Window() const override { return hwnd_; }
  void Close() override;

  // ---- The start's steps (home_startup.cpp) ----
  bool MakeWindow();
  void CheckSettingsFirst();
  void PublishHandOver();
  void SetUpShortcuts();
  void CreateWindows();
  void TellRefusedHotKeys();
  void StartConverters();
  void LoadPlugins(bool reset);
  void QueueStartPageOrSession();
  void StartTimers();
  void StartRemoteControlAndNews();
  // The end of a run once everything is saved: the windows go and the
  // message loop ends.
  void EndRun();

  // ---- The dialog's own commands and messages (home_dialog.cpp) ----
  // `signal`: the signal that ends the session, or 0.
  void OnEndSession(bool ending, int signal);
  plat::LRESULT OnCopyData(const plat::COPYDATASTRUCT* data);
  void OnTimer(unsigned id);
  // A global hot key was pressed (plat::WM_HOTKEY, wParam its id).
  void OnHotKey(int id);
  bool ExecuteShortcutCommand(unsigned id);
  bool OnTabCommand(unsigned id, int tab);
  // A plug-in's modal window begins (1) or ends (0): the faces are disabled
  // while any plug-in holds one.
  void OnPluginModal(int begin);
  void OnPluginMenuChanged();
  // The shortcut table's keys go to the plug-in host (at start and after
  // every change), so no plug-in action takes one of them.
  void HandShortcutsToSources();
  void RunBookmarkManager();
  void OpenRecentDocument(unsigned id);
  void ShowStartPage();
  void LaunchControlCenter();
  // Volume and speed steps of the shortcuts: the new value is posted, and
  // taken from the queue as the bars' values are.
  void PostVolumeStep(int delta);
  void PostSpeedStep(int delta);

  OwnParts own_;
  HomeDependencies deps_;
  plat::HWND hwnd_ = nullptr;
  HotKeyManager hotKeys_;
  CHomeFaces faces_;
  CHomeWords words_;
  CHomeReading reading_;
  CReadingMarks marks_;
  CDocumentTabs tabs_;
  CDocumentJobs jobs_;
  CDocumentRequests requests_;
  CHomeSession session_;
  CHomePopups popups_;
  CHomeDesktop desktop_;
  std::unique_ptr<plat::CopyDataEndpoint> endpoint_;
  std::unique_ptr<plat::CloseOnSignals> signals_;
  bool ended_ = false;
  bool shutDown_ = false;
};
