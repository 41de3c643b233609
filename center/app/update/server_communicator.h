// The control center's client of the update service: it asks which updates
// exist for the installed products, measures every offered file, keeps the
// outcome of the last check, runs checks on a timer, records the user's
// approvals in the update contract, has the download manager fetch the
// approved installers and hands the downloaded ones to the launcher.
//
// A service that stops answering ends the check as a connection problem
// once its transfer has stalled for DownloadSettings::stallSeconds: a check
// never stays running with its keep-alive token held.
//
// One recursive lock guards everything; the lock order is communicator,
// then download manager, then a downloaded product. Signals fire with the
// lock held on whatever thread made the change: their slots must not wait
// for the GUI thread (they hand work to it with MessageLoop::invoke).
#pragma once

#include <boost/signals2.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "center/app/framework/file_download_task.h"
#include "center/app/framework/message_loop.h"
#include "center/app/framework/timer.h"
#include "center/app/framework/version.h"
#include "center/app/update/update_states.h"

namespace center {

class FileDownloadTask;
class ProductDownloadManager;
class DownloadedProduct;
class ServiceUpdate;
class ServiceUpdateProduct;
class UpdateContract;

// The control center's own product code and version in requests.
inline constexpr const char16_t* kCenterProductCode = u"KALEMO_CENTER";
inline constexpr VersionNumber kCenterVersion{1, 0, 5, 0};

// Timing of the automatic checks.
inline constexpr int kFirstCheckDelaySeconds = 300;
inline constexpr int kCheckIntervalSeconds = 86400;
// The longest a whole check (the request, its reply and the size queries)
// may take; it fails then.
inline constexpr int kCheckDeadlineSeconds = 120;
// How many size queries run at once.
inline constexpr size_t kSizeQueriesAtOnce = 4;
// The launcher's report of how each installer ended, in the work folder.
inline constexpr const char16_t* kInstallReportName = u"InstallReport.txt";
// How long closing waits for the cancelled transfers' threads (a cancel is
// seen within about a second, also by a transfer whose server is silent).
inline constexpr std::chrono::milliseconds kCloseTransfersWait{10000};

// An installed product as the request names it.
struct InstalledProductVersion {
  std::u16string code;
  VersionNumber version;
};

// What the communicator takes from the application around it.
struct UpdateClientEnvironment {
  // The service's address with the beginning of its query: every further
  // parameter begins with "&".
  std::function<std::u16string()> serviceAddress;
  std::function<std::u16string()> userAgent;
  // In the order of the installed-product list.
  std::function<std::vector<InstalledProductVersion>()> installedProducts;
  // Takes a keep-alive token of the background level; the check holds it
  // while it runs. May be empty.
  std::function<std::shared_ptr<void>()> trackCheck;
  // The private folder that holds the contract and the downloads folder,
  // "/" at the end. Empty: "KalemoCenter/" in the user's temporary folder.
  std::u16string workFolder;
  // The launcher's program file. Empty: "Startvane" beside this program.
  std::u16string launcherPath;
  // The GUI thread's queue: timers are started and stopped there. Null:
  // no automatic checks (nothing to run the timer on). It must outlive the
  // communicator, or its close().
  IInvokable* guiThread = nullptr;
  // The first automatic check this long after the communicator was made,
  // later ones this long after the last check was started.
  int firstCheckDelaySeconds = kFirstCheckDelaySeconds;
  int checkIntervalSeconds = kCheckIntervalSeconds;
  int checkDeadlineSeconds = kCheckDeadlineSeconds;
  // Called on the hand-off's thread once the launcher has ended, before the
  // check that follows it: the installed products are read again there, so
  // that the check names the versions now installed. May be empty.
  std::function<void()> installersEnded;
};

// An approved download that failed, and why.
struct DownloadProblem {
  std::u16string label;
  DownloadFailure failure = DownloadFailure::None;
};

// An installer the launcher may run: downloaded whole under an approval of
// this run, with the size and digest it was downloaded with.
struct ApprovedInstaller {
  std::u16string label;
  std::u16string path;
  int64_t size = 0;
  std::string sha256;  // empty: the reply gave none
};

class ServerCommunicator : public std::enable_shared_from_this<ServerCommunicator> {
 public:
  using Lock = std::recursive_mutex;

  // Constructs and initialises: connects the download manager and the timer
  // and loads the contract.
  static std::shared_ptr<ServerCommunicator> create(UpdateClientEnvironment environment);
  ~ServerCommunicator();
  ServerCommunicator(const ServerCommunicator&) = delete;
  ServerCommunicator& operator=(const ServerCommunicator&) = delete;

  void setAutoCheckEnabled(bool enabled);
  bool isAutoCheckEnabled() const;

  // Requests a check; a check already running is joined (no second
  // request) and may only raise the requested mode.
  void startCheck(UpdateCheckFeedbackMode mode);
  CheckState checkState() const;
  InstallState installState() const;
  // The requested mode (0 before any check), result and reply of the last
  // completed check.
  void lastCheck(int& mode, CheckResult& result, std::shared_ptr<ServiceUpdate>& reply) const;
  std::shared_ptr<UpdateContract> contract() const;
  std::shared_ptr<ProductDownloadManager> downloadManager() const;
  // The lock that guards the contract's entries: hold it while reading them.
  Lock& lock() const { return lock_; }

  // Enters every offered product that the contract lacks, not approved.
  void registerOfferedUpdates();
  // With `approve`, approves every offered product and queues its download.
  void approveAllUpdates(bool approve);
  // The user's choice per offered label; labels not offered are skipped.
  void approveUpdates(const std::map<std::u16string, bool>& choices);
  // Hands the downloaded installers to the launcher when ready to install.
  void executeUpdates();
  // Queues again every approved download that failed.
  void retryDownloads();
  // Withdraws every approval: the downloads stop and their files go.
  void cancelDownloads();

  // Why the last completed check failed; None when it did not.
  CheckFailure lastCheckFailure() const;
  // The approved downloads whose last attempt failed, in queue order.
  std::vector<DownloadProblem> downloadProblems() const;
  // The products whose installers failed in the last hand-off (an exit
  // status other than 0, or not run at all), in the order they were run.
  std::vector<std::u16string> installFailures() const;

  bool loadContract();
  bool saveContract();

  // Ends the client before what its environment refers to goes away: from
  // here on nothing of the environment is called, no signal fires and no
  // check, download or hand-off starts; the running check and download are
  // cancelled and their threads waited for (up to `timeout`; false when one
  // still runs then). A hand-off already running finishes its launcher and
  // empties the contract, but starts no further check. On the GUI thread
  // (the timer is destroyed here), once; later calls do nothing.
  bool close(std::chrono::milliseconds timeout = kCloseTransfersWait);

  std::u16string contractFilePath() const;
  std::u16string downloadsFolder() const;

  // Fired once per completed check, before stateChanged.
  boost::signals2::signal<void()> checkFinished;
  // Fired when the check or install state changes and when a check starts.
  boost::signals2::signal<void()> stateChanged;

 private:
  struct CheckTask;
  explicit ServerCommunicator(UpdateClientEnvironment environment);
  void initialize();
  void onCheckFinished(const std::shared_ptr<CheckTask>& task);
  void continueSizeQueries();
  void onSizeQueried(FileDownloadTask& transfer, const std::shared_ptr<ServiceUpdateProduct>& product);
  // Ends the running check as failed, with the reason.
  void failCheck(CheckResult result, CheckFailure failure);
  void completeCheck();
  void reschedule();
  void restartTimer(unsigned milliseconds);
  void stopTimer();
  void onDownloadFinished(const std::shared_ptr<DownloadedProduct>& product);
  void refreshInstallState();
  void queueDownload(const std::shared_ptr<ServiceUpdateProduct>& offered, bool approve);
  void runInstallers();
  // Drops what a contract loaded from an earlier run says was approved or
  // downloaded: an approval belongs to the check that made it. True when
  // there was such an approval.
  bool dropStaleApprovals();
  // Stops and empties the download queue, deletes the files of the
  // downloads folder and forgets them in the contract.
  void clearDownloads();
  // The contract the file at `path` (a plain file of `size` bytes) holds;
  // null, with the file set aside, when it holds none.
  std::shared_ptr<UpdateContract> readContractFile(const std::u16string& path, int64_t size);
  // Moves a contract file of `size` bytes that is no contract (too large,
  // unreadable or not one) aside, in place of the one set aside before.
  void setContractAside(int64_t size);

  UpdateClientEnvironment environment_;
  mutable Lock lock_;
  std::chrono::steady_clock::time_point created_;
  CheckState checkState_ = CheckState::NotStarted;
  InstallState installState_ = InstallState::Idle;
  std::shared_ptr<CheckTask> currentCheck_;
  std::chrono::steady_clock::time_point checkDeadline_;
  CheckFailure lastFailure_ = CheckFailure::None;
  // The size queries in flight, by product.
  std::map<const ServiceUpdateProduct*, std::shared_ptr<FileDownloadTask>> sizeQueries_;
  // The offers approved in this run, by label: what a retry queues again.
  std::map<std::u16string, std::shared_ptr<ServiceUpdateProduct>> approvedOffers_;
  // The installers downloaded under an approval of this run, by label.
  std::map<std::u16string, ApprovedInstaller> approvedInstallers_;
  std::vector<std::u16string> installFailures_;
  // The check's and the size queries' transfers, for close().
  TransferThreads transfers_;
  bool closed_ = false;
  bool autoCheckEnabled_ = false;
  std::shared_ptr<Timer> timer_;
  int requestedMode_ = 0;
  int lastMode_ = 0;
  CheckResult lastResult_ = CheckResult::None;
  std::shared_ptr<ServiceUpdate> lastReply_;
  std::shared_ptr<void> checkToken_;
  std::shared_ptr<ProductDownloadManager> downloads_;
  std::shared_ptr<UpdateContract> contract_;
};

// The request address: base, "&protocol=1.0", the control center's own
// product, every other installed product, "&AU=" 1 or 0.
std::u16string BuildUpdateRequestUrl(const std::u16string& serviceAddress,
                                     const std::vector<InstalledProductVersion>& installed, bool automatic);

// The installers a hand-off runs, in the order the launcher runs them: the
// control center's own update first, then the others in contract order.
// Only entries that are approved and downloaded and that this run
// downloaded under its approval (`approved`, the same path) are taken, and
// only when they lie directly in `downloadsFolder`: a planted or stale
// contract cannot make the launcher run another file.
std::vector<ApprovedInstaller> InstallersToRun(const UpdateContract& contract,
                                               const std::u16string& downloadsFolder,
                                               const std::map<std::u16string, ApprovedInstaller>& approved);

// True when the installer still is what was downloaded: a regular file (not
// a link) of the recorded size and, when one was given, digest.
bool IsIntactInstaller(const ApprovedInstaller& installer);

// The launcher's argument vector after its program: the report option when
// `reportFile` is not empty, then each installer's path and "/S", "@"
// between commands.
std::vector<std::u16string> BuildLauncherArguments(const std::vector<ApprovedInstaller>& installers,
                                                   const std::u16string& reportFile);

// The installers of `run` that did not end with status 0 by the launcher's
// report `reportText` (lines of status, a tab and the program's path); one
// the report does not name was not run and counts as failed.
std::vector<std::u16string> FailedInstallers(const std::vector<ApprovedInstaller>& run,
                                             const std::string& reportText);

}  // namespace center
