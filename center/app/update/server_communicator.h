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
  void completeCheck();
  void reschedule();
  void restartTimer(unsigned milliseconds);
  void stopTimer();
  void onDownloadFinished(const std::shared_ptr<DownloadedProduct>& product);
  void refreshInstallState();
  void queueDownload(const std::shared_ptr<ServiceUpdateProduct>& offered, bool approve);
  void runInstallers();

  UpdateClientEnvironment environment_;
  mutable Lock lock_;
  std::chrono::steady_clock::time_point created_;
  CheckState checkState_ = CheckState::NotStarted;
  InstallState installState_ = InstallState::Idle;
  std::shared_ptr<CheckTask> currentCheck_;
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

// The launcher's argument vector after its program: each approved and
// downloaded installer's path and "/S", "@" between commands, the control
// center's own update first. Only installers that lie directly in
// `downloadsFolder` are named: a planted contract cannot make the launcher
// run another file.
std::vector<std::u16string> BuildLauncherArguments(const UpdateContract& contract,
                                                   const std::u16string& downloadsFolder);

}  // namespace center
