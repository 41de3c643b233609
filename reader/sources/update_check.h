// The update check: asks the maker's update service whether a newer reader
// exists, automatically one second after start-up, every 24 hours, five
// minutes after a failed automatic check, and when the user asks. A newer
// version is offered in the update dialog (a window of the reader, reached
// through CUpdateUi); a downloaded setup is recorded in the in-memory
// settings ("autoupdate" "instpath") and the reader closes, so that the
// application object starts it at exit.
//
// The check runs on a thread of its own. Everything it does to the settings
// documents and the windows runs on the interface thread (the checker's own
// hidden window there carries it over); what the user is told goes through
// the prompter.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/messages.h"
#include "platform/thread.h"
#include "reader/core/prompter.h"
#include "reader/core/reader_ids.h"
#include "reader/core/xml_config.h"
#include "reader/sources/http.h"

// The periods of the main dialog's timers that drive the check
// (kTimerUpdateCheck, kTimerUpdateDaily, kTimerUpdateRetry): shortly after
// the start and after the two others, every day, and a while after a failed
// automatic check.
constexpr unsigned kUpdateCheckDelayMs = 1000;
constexpr unsigned kUpdateDailyMs = 86400000;
constexpr unsigned kUpdateRetryMs = 300000;

// The reader's version, as the update service is told it.
inline constexpr char16_t kReaderVersion[] = u"1.5.1";
// Where the update service answers when the settings name no other
// ("autoupdate" "serviceUrl"); the maker's host is not part of this build.
inline constexpr char kDefaultUpdateUrl[] = "https://update.lectavo.example/xov/autoupdate3.php";

// Language strings of the update check.
enum UpdateStrings {
  kStrUpdateFullDisk = 451,
  kStrUpdateCaptionSettings = 259,
  kStrUpdateOtherError = 272,
  kStrUpdateCaption = 274,
  kStrUpdateAlreadyDownloaded = 275,
  kStrUpdateVersionLabel = 449,
  kStrUpdateBadReply = 458,
  kStrUpdateTransferError = 459,
  kStrUpdateSecureChannel = 460,
  kStrUpdateCannotConnect = 461,
  kStrUpdateNotResolved = 462,
  kStrUpdateUpToDate = 533,
};

// Results of a check.
enum UpdateResult {
  kUpdateDownloadFailed = -6,
  kUpdateUpToDate = 0,
  kUpdatePostponed = 1,
  kUpdateDownloaded = 2,
  kUpdateBadReply = 4,
};

// Ends of the update dialog.
enum UpdateDialogEnd { kUpdateDialogLater = 10, kUpdateDialogDownloaded = 11, kUpdateDialogFailed = 12 };

// One check's state: the reply of the service and the setup download.
class UpdateJob {
 public:
  enum DownloadState { kIdle = 0, kDownloading = 1, kFinished = 2, kFailed = 3 };

  UpdateJob();
  ~UpdateJob();

  // Parses the service's reply; false when it is not XML. The version
  // entries are the children of "KALEMO_HOME" below the root.
  bool ParseReply(const std::string& reply);
  // "ver" of the last entry; with `force`, "on" of "goUpdate" (0 when absent),
  // with `reason` its "reason".
  std::u16string GetOfferedVersion(int* force = nullptr, std::u16string* reason = nullptr);
  // "size" of the first entry of that version with a size; 0 when none.
  long long GetSetupSize(const std::u16string& version);
  // The change list of every entry newer than `since` (or equal to it when
  // the update is forced), newest first, lines ending in CR LF.
  std::u16string BuildChangeList(const std::u16string& since);

  // Downloads the setup of `version` on a thread of its own into
  // Lectavo_setup.exe in a new private folder made inside `folder`; the
  // state shows how it goes. The file counts as finished only when it is
  // whole (the announced size), is a program, and has the announced
  // checksum ("sha256" of the entry) when there is one. False, with the
  // state failed, when the reply offers no address for that version or no
  // folder can be made.
  bool StartSetupDownload(const std::u16string& version, const std::string& folder);
  // Stops the download and waits for its thread.
  void StopDownload();
  // The setup's path once the download has finished.
  const std::string& SetupPath() const { return download_.destination; }
  // Once the state is failed: what the user must hear of the failure beyond
  // "the download failed" (a full disk), else a success. The download's
  // thread only records it; the interface thread shows it.
  COutcome DownloadOutcome() const;

  std::atomic<long long> downloaded{0};
  std::atomic<int> state{kIdle};

 private:
  int RunDownload();

  XmlConfig reply_;
  XmlConfigElement root_;
  DownloadJob download_;
  std::string setupFolder_;
  std::string sha256_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<plat::Thread> thread_;
  int downloadResult_ = 0;  // written by the download's thread before the state
};

// What the check needs of the reader's windows. Called on the interface
// thread.
class CUpdateUi {
 public:
  virtual ~CUpdateUi() = default;
  // Runs the update dialog modally over the job; its end (UpdateDialogEnd,
  // or plat::IDOK).
  virtual int RunUpdateDialog(UpdateJob& job) = 0;
  // Shows (kind 0: checking, 1: a newer version waits) or hides the status
  // bar's update notice.
  virtual void ShowUpdateNotice(bool show, int kind) = 0;
};

// The windows' part while the reader runs without them: the dialog's answer
// comes from LECTAVO_ANSWERS (id 526: "download" downloads and installs at
// exit, anything else or nothing postpones), the notice is logged.
class CHeadlessUpdateUi : public CUpdateUi {
 public:
  explicit CHeadlessUpdateUi(std::string downloadFolder) : folder_(std::move(downloadFolder)) {}
  int RunUpdateDialog(UpdateJob& job) override;
  void ShowUpdateNotice(bool show, int kind) override;

 private:
  std::string folder_;
};

class CUpdateChecker {
 public:
  // Made on the interface thread: `mainWindow` gets the timers and the
  // close, `config` holds "autoupdate" ("lastVer", "serviceUrl"), `memory`
  // the "instpath" of a downloaded setup.
  CUpdateChecker(plat::HWND mainWindow, XmlConfig* config, XmlConfig* memory, CUpdateUi* ui);
  // Waits for a check still running.
  ~CUpdateChecker();
  CUpdateChecker(const CUpdateChecker&) = delete;
  CUpdateChecker& operator=(const CUpdateChecker&) = delete;

  // Starts a check (1: asked by the user, 0: automatic); false when one
  // runs (a user's request then follows when it ends).
  bool LaunchUpdateCheck(int mode);
  // The main dialog's timers 23132, 23138 and 23139.
  void OnTimer(unsigned id);
  // Arms the start-up and daily timers.
  void StartTimers();

  // The last check's result, once its thread ended (for tests and logs).
  int LastResult() const { return lastResult_.load(); }
  bool Running();
  // Waits until no check runs.
  void Wait();

  // The request: HttpPost of "&lang=<language>&version=1.5.1". 0 with the
  // reply parsed into the job, a negative HttpError, or kUpdateBadReply.
  int SendUpdateRequest(UpdateJob& job);
  // One check on the checking thread: sends the request, compares the offered
  // version with the one last postponed and with this reader's, and when it
  // is newer (or the user asked) runs the update dialog, remembers a
  // postponed version and records where a finished download's setup is.
  // Returns the check's result (kUpdate... or a negative HttpError).
  int UpdateCheck(UpdateJob& job, bool askedByUser);

 private:
  void ThreadMain(int mode);
  // Runs `fn` on the interface thread and waits for it.
  void OnUi(const std::function<void()>& fn);
  // Shows the prompt on the interface thread: the check's thread never
  // shows a box itself.
  void Present(const CPrompt& prompt);
  std::u16string ServiceLanguage();

  plat::HWND main_;
  XmlConfig* config_;
  XmlConfig* memory_;
  CUpdateUi* ui_;
  std::unique_ptr<plat::MsgWindow> uiWindow_;
  std::mutex lock_;  // the update lock
  std::unique_ptr<plat::Thread> thread_;
  int runningMode_ = 0;
  bool pending_ = false;
  bool reissued_ = false;
  std::atomic<int> lastResult_{-100};
};

// Whether a downloaded file may be started as the setup: it begins as a
// program of this system (ELF) or a script ("#!"), and has the SHA-256
// `sha256` (hex) when that is not empty.
bool IsRunnableSetup(const std::string& path, const std::string& sha256);

// Version texts compare as UTF-16 strings, unit by unit (so 1.10 < 1.9).
inline bool VersionGreater(const std::u16string& a, const std::u16string& b) { return a.compare(b) > 0; }
