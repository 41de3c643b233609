/*
 * Carries updates from question to installation. A check asks the service, measures offered files
 * of unknown size and ends in completeCheck; an approval is written into the contract and queues
 * downloads; when the approved entries are all downloaded, executeUpdates lets a launcher run them
 * on a separate thread, after which a new check begins. checkState_ and installState_ move side by
 * side under one recursive lock, and refreshInstallState derives the second from the contract
 * except while installers run. Callbacks hold this object weakly, and the main entry points do
 * nothing once close has been called.
 */
#include "center/app/update/server_communicator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "center/app/framework/exceptions.h"
#include "center/app/framework/file_download_task.h"
#include "center/app/framework/files.h"
#include "center/app/framework/one_instance.h"
#include "center/app/framework/path.h"
#include "center/app/framework/text.h"
#include "center/app/framework/xml_object.h"
#include "center/app/update/private_folder.h"
#include "center/app/update/product_download_manager.h"
#include "center/app/update/service_replies.h"
#include "center/app/update/update_contract.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/net/transfer_rules.h"
#include "platform/process.h"
#include "platform/text.h"

namespace center {

namespace {
// The shortest wait before an automatic check whose moment has passed.
constexpr int kLeastTimerDelayMs = 10;
constexpr const char16_t* kDownloadsFolderName = u"Downloads/";
constexpr const char16_t* kSilentSwitch = u"/S";
constexpr const char16_t* kLauncherName = u"Startvane";
// A line per installer: far less than this.
constexpr size_t kMaxInstallReportBytes = 1 << 20;
// A log line that says one thing of many products names this many of them.
constexpr size_t kProductsNamedPerLine = 5;
}  // namespace

// One check: the request, the reply read into a result.
struct ServerCommunicator::CheckTask : std::enable_shared_from_this<CheckTask> {
  // Guards the fields that the transfer's end fills and onCheckFinished copies. Where both locks
  // are needed, the communicator's is taken first.
  std::recursive_mutex lock;
  std::shared_ptr<FileDownloadTask> transfer;
  CheckResult result = CheckResult::None;
  CheckFailure failure = CheckFailure::None;
  std::shared_ptr<ServiceUpdate> reply;
  boost::signals2::signal<void()> finished;

  // The started transfer.
  std::shared_ptr<FileDownloadTask> start(const std::u16string& url, const std::u16string& userAgent,
                                          std::chrono::steady_clock::time_point deadline) {
    std::lock_guard guard(lock);
    transfer = FileDownloadTask::create();
    transfer->setUserAgent(userAgent);
    transfer->setUrl(url);
    transfer->setDeadline(deadline);
    // The task owns the transfer, so the transfer's slot may hold the task only weakly; a strong
    // reference would be a cycle.
    const std::weak_ptr<CheckTask> self = weak_from_this();
    transfer->finished.connect([self](FileDownloadTask& done) {
      if (auto task = self.lock()) task->onTransferFinished(done);
    });
    transfer->downloadToMemory();
    return transfer;
  }

  void onTransferFinished(FileDownloadTask& done) {
    {
      std::lock_guard guard(lock);
      result = Read(done, reply, failure);
    }
    // Fired after the task's lock is released: the slot takes the communicator's lock, and
    // startCheck takes the two in the other order, so holding this one here could deadlock.
    finished();
  }

  // Sorts an ended transfer into a result. `reply` is set only for ServiceError and
  // UpdatesAvailable; with the other results it stays null.
  static CheckResult Read(FileDownloadTask& done, std::shared_ptr<ServiceUpdate>& reply,
                          CheckFailure& failure) {
    reply.reset();
    failure = CheckFailure::None;
    switch (done.resultCode()) {
      case FileDownloadTask::kSuccess:
        break;
      case FileDownloadTask::kTooLarge:
        // Nothing more of it was kept than the bound: the reply is no reply.
        failure = CheckFailure::ReplyTooLarge;
        return CheckResult::Failed;
      case FileDownloadTask::kTimedOut:
        // A request that ran out of time is a connection problem, so completeCheck sets
        // ConnectionFailed. A size query out of time ends the check as Failed instead.
        failure = CheckFailure::TooSlow;
        return CheckResult::ConnectionProblem;
      default:
        return CheckResult::ConnectionProblem;
    }
    // An empty body is a failure and not NoUpdates, or a server that says nothing would look like
    // one that has nothing newer.
    if (done.bytesDone() <= 0) return CheckResult::Failed;
    std::shared_ptr<ServiceUpdate> read;
    try {
      const ByteBuffer content = done.memoryContent();
      auto root = ParseXml(content.view());
      if (!root) return CheckResult::Failed;
      read = ReadXmlObject<ServiceUpdate>(root, nullptr);
    } catch (const std::exception&) {
      return CheckResult::Failed;
    }
    if (!read) return CheckResult::Failed;
    // Tested before the product list, because an error reply without products would otherwise be
    // taken for NoUpdates.
    if (read->isError()) {
      reply = read;
      return CheckResult::ServiceError;
    }
    if (read->products().empty()) return CheckResult::NoUpdates;
    reply = read;
    return CheckResult::UpdatesAvailable;
  }
};

// The parameters are all joined with "&", so the address must already carry the start of a query.
// For address A and a product X at 2.1.0, an automatic check gives A, the protocol, the center's
// own code and version, then "&PROD-X=2.1.0&AU=1".
std::u16string BuildUpdateRequestUrl(const std::u16string& serviceAddress,
                                     const std::vector<InstalledProductVersion>& installed, bool automatic) {
  std::u16string url = serviceAddress + u"&protocol=1.0";
  url += u"&PROD-" + std::u16string(kCenterProductCode) + u"=" + kCenterVersion.toString(3);
  for (const auto& product : installed) {
    // The center was already named above from its built-in version; naming it again would send two
    // versions for one code.
    if (product.code == kCenterProductCode) continue;
    url += u"&PROD-" + product.code + u"=" + product.version.toString(3);
  }
  url += automatic ? u"&AU=1" : u"&AU=0";
  return url;
}

// The contract is read from a file, so its word alone starts nothing. An entry must be marked
// downloaded and approved, must also stand in `approved` with the very same path, and must lie
// directly in the downloads folder.
std::vector<ApprovedInstaller> InstallersToRun(const UpdateContract& contract,
                                               const std::u16string& downloadsFolder,
                                               const std::map<std::u16string, ApprovedInstaller>& approved) {
  std::vector<ApprovedInstaller> run;
  // Two passes over the same entries put the center's own installer first and keep the contract's
  // order otherwise: B, own, C becomes own, B, C.
  auto add = [&](bool own) {
    for (const auto& entry : contract.entries()) {
      if ((entry->productName() == kCenterProductCode) != own) continue;
      if (!entry->isDownloaded() || !entry->isApprovedForDownload()) continue;
      const auto it = approved.find(entry->productName());
      if (it == approved.end() || it->second.path != entry->destinationFilePath()) continue;
      if (!IsFileDirectlyIn(entry->destinationFilePath(), downloadsFolder)) continue;
      run.push_back(it->second);
    }
  };
  add(true);
  add(false);
  return run;
}

// The cheap tests come before the digest, which reads the whole file. lstat looks at the name
// itself, so a link fails even when its target is a regular file. A size of 0 or an empty digest
// skips that comparison.
bool IsIntactInstaller(const ApprovedInstaller& installer) {
  const std::string path = plat::U16ToBytesLossless(installer.path);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (installer.size > 0 && st.st_size != installer.size) return false;
  return installer.sha256.empty() || plat::net::FileSha256(path) == installer.sha256;
}

std::vector<std::u16string> BuildLauncherArguments(const std::vector<ApprovedInstaller>& installers,
                                                   const std::u16string& reportFile) {
  std::vector<std::u16string> arguments;
  if (!reportFile.empty()) arguments.push_back(std::u16string(kLauncherReportOption) + reportFile);
  for (const auto& installer : installers) {
    // The separator goes between installers only. With a report file R and installers a and b the
    // list is option+R, a, /S, @, b, /S: at a it holds just the report option, at b already three
    // arguments.
    if (arguments.size() > (reportFile.empty() ? 0u : 1u)) arguments.push_back(u"@");
    arguments.push_back(installer.path);
    arguments.push_back(kSilentSwitch);
  }
  return arguments;
}

// Report lines have the form status, tab, program path, and only a status of exactly "0" is
// success. An installer without a line counts as failed, so an empty report fails all of `run`.
std::vector<std::u16string> FailedInstallers(const std::vector<ApprovedInstaller>& run,
                                             const std::string& reportText) {
  std::map<std::string, std::string> status;  // program path -> its last status
  size_t at = 0;
  while (at < reportText.size()) {
    size_t end = reportText.find('\n', at);
    // The last line counts even without a line break at its end.
    if (end == std::string::npos) end = reportText.size();
    const std::string line = reportText.substr(at, end - at);
    // Lines without a tab are skipped. The first tab divides the line, so a path may itself
    // contain tabs.
    if (const size_t tab = line.find('\t'); tab != std::string::npos)
      status[line.substr(tab + 1)] = line.substr(0, tab);
    at = end + 1;
  }
  std::vector<std::u16string> failed;
  for (const auto& installer : run) {
    const auto it = status.find(plat::U16ToBytesLossless(installer.path));
    if (it == status.end() || it->second != "0") failed.push_back(installer.label);
  }
  return failed;
}

std::shared_ptr<ServerCommunicator> ServerCommunicator::create(UpdateClientEnvironment environment) {
  // The readers must be known before initialize, which loads the contract from XML.
  RegisterUpdateReaders();
  std::shared_ptr<ServerCommunicator> communicator(new ServerCommunicator(std::move(environment)));
  // Kept out of the constructor because weak_from_this gives nothing until a shared_ptr owns the
  // object.
  communicator->initialize();
  return communicator;
}

ServerCommunicator::ServerCommunicator(UpdateClientEnvironment environment)
    : environment_(std::move(environment)), created_(std::chrono::steady_clock::now()) {
  if (environment_.workFolder.empty()) environment_.workFolder = DefaultWorkFolder();
  // The name cannot be empty here, since the default has been filled in, so back() has a character
  // to look at.
  if (environment_.workFolder.back() != u'/') environment_.workFolder += u'/';
  if (environment_.launcherPath.empty()) environment_.launcherPath = GetProgramFolderText() + kLauncherName;
  // The download manager gets its own copy, which stays usable when close clears the one in
  // environment_.
  auto userAgent = environment_.userAgent;
  downloads_ = ProductDownloadManager::create(environment_.workFolder + kDownloadsFolderName, userAgent);
}

ServerCommunicator::~ServerCommunicator() {
  // The last reference may go on a worker thread (the hand-off's): a timer
  // is stopped and destroyed on the GUI thread only.
  MessageLoop* loop = MessageLoop::main();
  if (timer_ && loop && loop->isOtherThread()) loop->invoke([timer = std::move(timer_)] {});
}

void ServerCommunicator::initialize() {
  std::lock_guard guard(lock_);
  // downloads_ and timer_ belong to this object, so their slots hold it weakly; otherwise it could
  // never be destroyed.
  const std::weak_ptr<ServerCommunicator> self = weak_from_this();
  downloads_->finished.connect([self](const std::shared_ptr<DownloadedProduct>& product) {
    if (auto communicator = self.lock()) communicator->onDownloadFinished(product);
  });
  // Without a GUI thread there is no timer and so no automatic check; restartTimer and stopTimer
  // then return at once.
  if (environment_.guiThread) {
    timer_ = std::make_shared<Timer>();
    timer_->elapsed.connect([self] {
      if (auto communicator = self.lock()) communicator->startCheck(UpdateCheckFeedbackMode::NonInvasive);
    });
  }
  loadContract();
}

std::u16string ServerCommunicator::contractFilePath() const {
  return environment_.workFolder + kContractFileName;
}

std::u16string ServerCommunicator::downloadsFolder() const { return downloads_->downloadsFolder(); }

void ServerCommunicator::setAutoCheckEnabled(bool enabled) {
  std::lock_guard guard(lock_);
  autoCheckEnabled_ = enabled;
  // Switching off stops the timer. Switching on counts from the creation of this object, so a
  // first check that is overdue comes almost at once.
  reschedule();
}

bool ServerCommunicator::isAutoCheckEnabled() const {
  std::lock_guard guard(lock_);
  return autoCheckEnabled_;
}

CheckState ServerCommunicator::checkState() const {
  std::lock_guard guard(lock_);
  return checkState_;
}

InstallState ServerCommunicator::installState() const {
  std::lock_guard guard(lock_);
  return installState_;
}

void ServerCommunicator::lastCheck(int& mode, CheckResult& result,
                                   std::shared_ptr<ServiceUpdate>& reply) const {
  std::lock_guard guard(lock_);
  mode = lastMode_;
  result = lastResult_;
  reply = lastReply_;
}

std::shared_ptr<UpdateContract> ServerCommunicator::contract() const {
  std::lock_guard guard(lock_);
  // This is the live contract and not a copy. loadContract and runInstallers put a new object in
  // its place, so a pointer kept for long may show an older contract.
  return contract_;
}

std::shared_ptr<ProductDownloadManager> ServerCommunicator::downloadManager() const {
  std::lock_guard guard(lock_);
  return downloads_;
}

// ---- Checks -------------------------------------------------------------------

void ServerCommunicator::startCheck(UpdateCheckFeedbackMode mode) {
  // A call during a running check joins it: no second request goes out, and only the mode may
  // rise.
  std::lock_guard guard(lock_);
  if (closed_) return;
  bool changed = false;
  if (checkState_ != CheckState::Checking) {
    checkState_ = CheckState::Checking;
    changed = true;
  }
  // The greatest mode asked for wins and is handed to lastMode_ when the check ends. A call that
  // joins later does not change the AU value already sent.
  requestedMode_ = std::max(requestedMode_, static_cast<int>(mode));
  if (!currentCheck_) {
    auto task = std::make_shared<CheckTask>();
    const std::weak_ptr<ServerCommunicator> self = weak_from_this();
    const std::weak_ptr<CheckTask> weakTask = task;
    // The task is held weakly by its own signal, or it would keep itself alive.
    task->finished.connect([self, weakTask] {
      auto communicator = self.lock();
      auto finishedTask = weakTask.lock();
      if (communicator && finishedTask) communicator->onCheckFinished(finishedTask);
    });
    currentCheck_ = task;
    // One deadline covers the whole check: the request and the size queries after it share it.
    checkDeadline_ =
        std::chrono::steady_clock::now() + std::chrono::seconds(environment_.checkDeadlineSeconds);
    if (environment_.trackCheck) checkToken_ = environment_.trackCheck();
    const bool automatic = requestedMode_ == static_cast<int>(UpdateCheckFeedbackMode::NonInvasive);
    const std::u16string url =
        BuildUpdateRequestUrl(environment_.serviceAddress ? environment_.serviceAddress() : std::u16string(),
                              environment_.installedProducts ? environment_.installedProducts()
                                                             : std::vector<InstalledProductVersion>(),
                              automatic);
    changed = true;
    try {
      transfers_.add(task->start(url, environment_.userAgent ? environment_.userAgent() : std::u16string(),
                                 checkDeadline_));
    } catch (const std::exception& e) {
      plat::LogWarning("update", "a check not started: %s", e.what());
      // No transfer will report, so the check is settled here. The timer is set for another try,
      // and listeners hear first of the started check and then, from completeCheck, of its end.
      lastResult_ = CheckResult::ConnectionProblem;
      lastFailure_ = CheckFailure::None;
      lastReply_.reset();
      if (autoCheckEnabled_) restartTimer(static_cast<unsigned>(environment_.checkIntervalSeconds) * 1000u);
      stateChanged();
      completeCheck();
      return;
    }
  }
  // Runs for a joining call too: any check that is asked for moves the next automatic one a full
  // interval away, for example 3600 seconds as 3600000 ms.
  if (autoCheckEnabled_) restartTimer(static_cast<unsigned>(environment_.checkIntervalSeconds) * 1000u);
  if (changed) stateChanged();
}

void ServerCommunicator::onCheckFinished(const std::shared_ptr<CheckTask>& task) {
  std::lock_guard guard(lock_);
  // Only the task in currentCheck_ may settle the check; a report from any other one is dropped.
  if (closed_ || task != currentCheck_) return;
  {
    std::lock_guard taskGuard(task->lock);
    lastResult_ = task->result;
    lastFailure_ = task->failure;
    lastReply_ = task->reply;
  }
  // Installers come over https only: a reply that offers one elsewhere is
  // refused as a whole before anything of it is asked for.
  if (lastResult_ == CheckResult::UpdatesAvailable && lastReply_) {
    for (const auto& product : lastReply_->products()) {
      if (!plat::net::IsAllowedAddress(plat::U16ToUtf8(product->file()), plat::net::TransferRules())) {
        plat::LogWarning("update", "an installer is not an https address: %s",
                         plat::U16ToUtf8(product->file()).c_str());
        failCheck(CheckResult::Failed, CheckFailure::InsecureInstaller);
        // Left at once, because failCheck has let go of the reply whose products this loop walks.
        return;
      }
    }
  }
  continueSizeQueries();
}

// One step of a loop driven by answers: onCheckFinished makes the first call and onSizeQueried one
// after each counted answer, until the sizes are known or the check fails. A product's size is 0
// while unknown, positive when known and negative after a failed query.
void ServerCommunicator::continueSizeQueries() {
  // With no updates to measure, or with downloads or an installation under way, the check ends
  // with the result it has.
  if (lastResult_ != CheckResult::UpdatesAvailable || installState_ != InstallState::Idle || !lastReply_) {
    completeCheck();
    return;
  }
  if (std::chrono::steady_clock::now() >= checkDeadline_) {
    failCheck(CheckResult::Failed, CheckFailure::TooSlow);
    return;
  }
  // A few queries at a time, in document order; the check ends at the
  // first file without a size.
  bool allKnown = true;
  for (const auto& product : lastReply_->products()) {
    if (product->size() < 0) {
      // lastFailure_ holds the reason onSizeQueried noted, if it had one; a plain connection error
      // leaves it None.
      failCheck(CheckResult::Failed, lastFailure_);
      return;
    }
    if (product->size() > 0) continue;
    allKnown = false;
    // Already asked, or no place free. allKnown is false by now, so the check stays open, and a
    // later answer brings the loop back to this product.
    if (sizeQueries_.count(product.get()) || sizeQueries_.size() >= kSizeQueriesAtOnce) continue;
    try {
      auto query = FileDownloadTask::create();
      query->setUserAgent(environment_.userAgent ? environment_.userAgent() : std::u16string());
      query->setUrl(product->file());
      query->setDeadline(checkDeadline_);
      const std::weak_ptr<ServerCommunicator> self = weak_from_this();
      const std::weak_ptr<ServiceUpdateProduct> weakProduct = product;
      query->finished.connect([self, weakProduct](FileDownloadTask& done) {
        auto communicator = self.lock();
        auto measured = weakProduct.lock();
        if (communicator && measured) communicator->onSizeQueried(done, measured);
      });
      // Entered before the query starts, because onSizeQueried drops an answer it cannot find in
      // the map.
      sizeQueries_[product.get()] = query;
      query->queryInfo();
      transfers_.add(query);
    } catch (const std::exception&) {
      // Taken out before failCheck, since completeCheck cancels what the map still holds and this
      // query was not started.
      sizeQueries_.erase(product.get());
      product->setSize(-1);
      failCheck(CheckResult::Failed, CheckFailure::None);
      return;
    }
  }
  if (allKnown) completeCheck();
}

void ServerCommunicator::onSizeQueried(FileDownloadTask& transfer,
                                       const std::shared_ptr<ServiceUpdateProduct>& product) {
  std::lock_guard guard(lock_);
  if (closed_ || !currentCheck_) return;
  // Only a query of the running check counts: one cancelled with an earlier
  // check may still report.
  const auto it = sizeQueries_.find(product.get());
  if (it == sizeQueries_.end() || it->second.get() != &transfer) return;
  sizeQueries_.erase(it);
  // Once downloads or an installation have begun, the answer is not stored; continueSizeQueries
  // then ends the check.
  if (installState_ == InstallState::Idle) {
    const int result = transfer.resultCode();
    // A successful answer that does not tell a length is no use here: the size becomes -1 and
    // continueSizeQueries fails the check.
    const bool known = result == FileDownloadTask::kSuccess &&
                       (transfer.flags() & FileDownloadTask::kTotalSizeKnown) && transfer.totalSize() > 0;
    product->setSize(known ? transfer.totalSize() : -1);
    if (result == FileDownloadTask::kTooLarge) lastFailure_ = CheckFailure::InstallerTooLarge;
    if (result == FileDownloadTask::kTimedOut) lastFailure_ = CheckFailure::TooSlow;
    if (result == FileDownloadTask::kRefusedAddress) lastFailure_ = CheckFailure::InsecureInstaller;
  }
  continueSizeQueries();
}

// The reply is dropped along with the result, so nothing of a failed check can be registered or
// approved.
void ServerCommunicator::failCheck(CheckResult result, CheckFailure failure) {
  lastResult_ = result;
  lastFailure_ = failure;
  lastReply_.reset();
  completeCheck();
}

// The one way out of a check, good or bad. lastResult_, lastFailure_ and lastReply_ must be set
// before the call.
void ServerCommunicator::completeCheck() {
  // Indexed by the number of the failure, so the texts must stay in the order of CheckFailure,
  // with None first.
  static const char* const kWhy[] = {"", "the reply is larger than any reply may be",
                                     "the service took too long", "an installer is not offered over https",
                                     "an installer is larger than any installer may be"};
  if (lastFailure_ != CheckFailure::None)
    plat::LogWarning("update", "the update check failed: %s", kWhy[static_cast<int>(lastFailure_)]);
  // Queries still in flight belong to a check that is over.
  for (const auto& [product, query] : sizeQueries_) query->cancel();
  sizeQueries_.clear();
  // The check is closed in full before the signals below, so that their slots see its mode and no
  // running check.
  lastMode_ = requestedMode_;
  requestedMode_ = 0;
  currentCheck_.reset();
  // Failed and ServiceError count as Finished: the service was reached, though the answer was of
  // no use. Only None and ConnectionProblem give ConnectionFailed.
  checkState_ = lastResult_ == CheckResult::None || lastResult_ == CheckResult::ConnectionProblem
                    ? CheckState::ConnectionFailed
                    : CheckState::Finished;
  checkFinished();
  stateChanged();
  checkToken_.reset();
}

// ---- The timer ----------------------------------------------------------------

void ServerCommunicator::reschedule() {
  // Automatic checks rest while updates are downloaded or installed; the return to Idle comes
  // through here or through a new check.
  if (installState_ != InstallState::Idle || !autoCheckEnabled_) {
    stopTimer();
    return;
  }
  // Counted from creation, not from now. With a first delay of 60 s, a call after 20 s waits 40000
  // ms, and a call after 100 s gets the least delay of 10 ms.
  const auto due = created_ + std::chrono::seconds(environment_.firstCheckDelaySeconds);
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now()).count();
  restartTimer(static_cast<unsigned>(std::max<long long>(left, kLeastTimerDelayMs)));
}

// The timer belongs to the GUI thread, while callers may be on a transfer's thread, so the work is
// passed over there. By the time it runs, the object may be gone or close may have taken the
// timer, and both are tested.
void ServerCommunicator::restartTimer(unsigned milliseconds) {
  if (!environment_.guiThread) return;
  const std::weak_ptr<ServerCommunicator> self = weak_from_this();
  environment_.guiThread->invoke([self, milliseconds] {
    auto communicator = self.lock();
    if (!communicator || !communicator->timer_) return;
    try {
      communicator->timer_->start(milliseconds);
    } catch (const std::exception& e) {
      plat::LogWarning("update", "the timer not started: %s", e.what());
    }
  });
}

void ServerCommunicator::stopTimer() {
  if (!environment_.guiThread) return;
  const std::weak_ptr<ServerCommunicator> self = weak_from_this();
  environment_.guiThread->invoke([self] {
    if (auto communicator = self.lock(); communicator && communicator->timer_) communicator->timer_->stop();
  });
}

// ---- The contract ---------------------------------------------------------------

bool ServerCommunicator::loadContract() {
  std::lock_guard guard(lock_);
  // Set first, so that contract_ is never null after an early return below; the rest of the class
  // uses it without a test.
  contract_ = std::make_shared<UpdateContract>();
  try {
    // Read only from a folder of this user's own, as it is written only
    // there: not through a link, not from another user's folder.
    if (!IsPrivateFolder(environment_.workFolder)) return false;
    const std::u16string path = contractFilePath();
    struct stat st {};
    if (::lstat(plat::ToNativePath(path).c_str(), &st) != 0) return false;  // none yet
    if (!S_ISREG(st.st_mode)) {
      // A link, a folder or a pipe in the contract's place is neither read
      // nor written through (a planted link must not have its target
      // overwritten), and the log says why the approvals are not kept.
      plat::LogWarning("update", "the contract file %s is no plain file: it is neither read nor written",
                       plat::ToNativePath(path).c_str());
      return false;
    }
    // The size found here serves only the log line, for a file that cannot be read.
    std::shared_ptr<UpdateContract> loaded = readContractFile(path, st.st_size);
    if (!loaded) return false;
    contract_ = loaded;
    // Approvals count for one run only. The entries themselves stay, with both flags cleared.
    if (dropStaleApprovals()) {
      // What the dropped approvals downloaded goes now, and the file says
      // so, rather than at the next approval.
      clearDownloads();
      saveContract();
    } else if (loaded->entriesLeftOut() > 0) {
      saveContract();  // the file too holds no more than the bound
    }
    return true;
  } catch (const std::exception& e) {
    plat::LogWarning("update", "the contract could not be loaded: %s", e.what());
    // A contract that was only partly worked on is given up for an empty one.
    contract_ = std::make_shared<UpdateContract>();
    return false;
  }
}

std::shared_ptr<UpdateContract> ServerCommunicator::readContractFile(const std::u16string& path,
                                                                     int64_t size) {
  // Every way the file fails to be a contract sets it aside with a line in
  // the log: too large, unreadable, no XML (a cut file is none), another
  // root, or entries that do not read. Its approvals are never lost silently.
  ByteBuffer bytes;
  try {
    bytes = ReadWholeFile(path, kMaxContractBytes);
  } catch (const FileTooLargeException& e) {
    setContractAside(e.size());
    return nullptr;
  } catch (const std::exception&) {
    setContractAside(size);
    return nullptr;
  }
  try {
    auto root = ParseXml(bytes.view());
    // Thrown into the catch below, so that a wrong root, broken XML and unreadable entries all end
    // in the one place that sets the file aside.
    if (!root || root->name() != kContractRootName) throw std::runtime_error("no contract");
    XmlObjectReader reader(root);
    auto loaded = UpdateContract::read(reader, nullptr);
    if (!loaded) throw std::runtime_error("no contract");
    return loaded;
  } catch (const std::exception&) {
    setContractAside(static_cast<int64_t>(bytes.size()));
    return nullptr;
  }
}

void ServerCommunicator::setContractAside(int64_t size) {
  // One damaged file is kept to look at: a later one replaces it, so that
  // damaged files never pile up in the work folder. The contract itself is
  // no link (checked before it was read), and rename replaces whatever
  // stands at the other name without following it.
  const std::string path = plat::ToNativePath(contractFilePath());
  const std::string aside = path + kDamagedContractSuffix;
  if (std::rename(path.c_str(), aside.c_str()) != 0)
    plat::LogWarning("update",
                     "the contract file %s of %lld bytes is no contract and could not be set aside: %s",
                     path.c_str(), static_cast<long long>(size), std::strerror(errno));
  else
    plat::LogWarning("update", "the contract file %s of %lld bytes is no contract: set aside as %s",
                     path.c_str(), static_cast<long long>(size), aside.c_str());
}

bool ServerCommunicator::dropStaleApprovals() {
  size_t dropped = 0;
  std::string named;
  for (const auto& entry : contract_->entries()) {
    // One of the two flags is enough: an entry marked downloaded but not approved is cleared and
    // counted as well.
    if (!entry->isApprovedForDownload() && !entry->isDownloaded()) continue;
    if (dropped < kProductsNamedPerLine)
      named += (dropped > 0 ? ", " : "") + plat::U16ToUtf8(entry->productName()) + " " +
               plat::U16ToUtf8(entry->productVersion().toString(3));
    entry->setApprovedForDownload(false);
    entry->setDownloaded(false);
    ++dropped;
  }
  // With seven dropped, five are named and "2 more" follows; with exactly five, the last branch
  // names them all.
  if (dropped == 1)
    plat::LogInfo("update", "an approval of %s left from an earlier run is dropped", named.c_str());
  else if (dropped > kProductsNamedPerLine)
    plat::LogInfo("update", "%zu approvals left from an earlier run are dropped: %s and %zu more", dropped,
                  named.c_str(), dropped - kProductsNamedPerLine);
  else if (dropped > 1)
    plat::LogInfo("update", "%zu approvals left from an earlier run are dropped: %s", dropped, named.c_str());
  return dropped > 0;
}

// The order matters: the transfer is cancelled and the queue emptied, then the files go, then the
// entries forget them. A path left in an entry would be handed to enqueue as a part to continue.
void ServerCommunicator::clearDownloads() {
  downloads_->stopAndClear();
  downloads_->clearFolder();
  for (const auto& entry : contract_->entries()) {
    entry->setDownloaded(false);
    entry->setDestinationFilePath(std::u16string());
  }
}

bool ServerCommunicator::saveContract() {
  std::lock_guard guard(lock_);
  if (!EnsurePrivateFolder(environment_.workFolder)) return false;
  const std::u16string path = contractFilePath();
  // Tested before the file is opened, because CreateAlways would empty whatever a link points at.
  if (!IsNoLink(path)) return false;
  try {
    // The text is complete before the file is opened and emptied, so a failure while it is built
    // leaves the old contract as it was.
    const std::string text = ToNarrow(WriteXml(*contract_->write()), kUtf8);
    File file(path, FileAccess::Write, FileShare::None, FileCreation::CreateAlways);
    if (!text.empty()) file.writeAtEnd(MemoryView(text));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- Approval, downloads and the hand-off ---------------------------------------

void ServerCommunicator::registerOfferedUpdates() {
  std::lock_guard guard(lock_);
  if (lastResult_ != CheckResult::UpdatesAvailable || !lastReply_) return;
  // Only products the contract does not know yet are added, as not approved; what an existing
  // entry records is left alone.
  for (const auto& product : lastReply_->products())
    if (!contract_->contains(product->label())) contract_->addOrUpdate(*product, false);
}

// Records one choice in the contract and in the maps of this run. Callers hold lock_, start the
// manager first and call refreshInstallState afterwards, which saves the contract.
void ServerCommunicator::queueDownload(const std::shared_ptr<ServiceUpdateProduct>& offered, bool approve) {
  auto entry = contract_->addOrUpdate(*offered, approve);
  entry->setApprovedForDownload(approve);
  const std::u16string label = entry->productName();
  if (!approve) {
    // Withdrawn: whatever it downloaded is no longer approved to run.
    approvedOffers_.erase(label);
    approvedInstallers_.erase(label);
    entry->setDownloaded(false);
    return;
  }
  // Kept for two readers: onDownloadFinished lets only products with an entry here be run, and
  // retryDownloads falls back on it when the last check no longer names the product.
  approvedOffers_[label] = offered;
  // Approving again what is already fetched queues nothing.
  if (entry->isDownloaded()) return;
  auto download = downloads_->enqueue(label, entry->sourceUrl(), entry->destinationFilePath(),
                                      offered->size(), offered->sha256());
  const std::u16string destination = download->destinationPath();
  // A download that began inside enqueue already has its file name. For one that still waits, the
  // name is recorded later by onDownloadFinished.
  if (!destination.empty()) entry->setDestinationFilePath(destination);
}

// A false `approve` changes nothing here; approvals are withdrawn through approveUpdates or
// cancelDownloads.
void ServerCommunicator::approveAllUpdates(bool approve) {
  std::lock_guard guard(lock_);
  if (closed_ || !approve || lastResult_ != CheckResult::UpdatesAvailable || !lastReply_ ||
      lastReply_->isError())
    return;
  // Started before anything is queued, so that the first enqueue can begin its transfer.
  downloads_->start();
  for (const auto& product : lastReply_->products()) queueDownload(product, true);
  refreshInstallState();
}

void ServerCommunicator::approveUpdates(const std::map<std::u16string, bool>& choices) {
  std::lock_guard guard(lock_);
  if (closed_ || lastResult_ != CheckResult::UpdatesAvailable || !lastReply_ || lastReply_->isError()) return;
  downloads_->start();
  for (const auto& [label, approve] : choices) {
    auto product = lastReply_->findProduct(label);
    // A label that the last reply does not offer is passed over.
    if (product) queueDownload(product, approve);
  }
  refreshInstallState();
}

void ServerCommunicator::onDownloadFinished(const std::shared_ptr<DownloadedProduct>& finished) {
  std::lock_guard guard(lock_);
  if (closed_) return;
  const InstallState before = installState_;
  // The whole queue is applied, not just the product that ended. A label may occur several times,
  // and the later entry wins: a failed attempt followed by a completed retry leaves the entry
  // downloaded.
  for (const auto& download : downloads_->snapshot()) {
    const std::u16string label = download->label();
    auto entry = contract_->find(label);
    if (!entry) continue;
    const bool completed = download->state() == DownloadState::Completed;
    entry->setDownloaded(completed);
    // Also an empty one: the file of a failed download or of a refused
    // range is gone, and its place is not recorded any more.
    const std::u16string destination = download->destinationPath();
    entry->setDestinationFilePath(destination);
    // Only what an approval of this run downloaded may be run.
    if (completed && entry->isApprovedForDownload() && approvedOffers_.count(label)) {
      int64_t size = download->expectedSize();
      // Without an announced size, the bytes received become the size IsIntactInstaller compares
      // later: 0 expected and 4096 received gives 4096.
      if (size <= 0) {
        int64_t received = 0;
        download->progress(received, size);
        size = received;
      }
      approvedInstallers_[label] = ApprovedInstaller{label, destination, size, download->sha256()};
    } else {
      // Also drops the record of an earlier attempt, so a file that is being fetched again cannot
      // be run from the old one.
      approvedInstallers_.erase(label);
    }
  }
  refreshInstallState();
  // A failed download is news to the forms also when the state stays.
  const DownloadState ended = finished ? finished->state() : DownloadState::Completed;
  // refreshInstallState has already signalled when the state changed, so this adds a signal only
  // when it did not.
  if (installState_ == before && (ended == DownloadState::Failed || ended == DownloadState::FileError))
    stateChanged();
}

void ServerCommunicator::retryDownloads() {
  std::lock_guard guard(lock_);
  if (closed_) return;
  // Collected before anything is queued again: a new attempt of the same label, still waiting,
  // would hide the failure.
  const auto problems = downloadProblems();
  if (problems.empty()) return;
  downloads_->start();
  for (const auto& problem : problems) {
    // The offer of the last check when it names the product: its address
    // (and size) are what the service offers now.
    std::shared_ptr<ServiceUpdateProduct> offer;
    if (lastResult_ == CheckResult::UpdatesAvailable && lastReply_)
      offer = lastReply_->findProduct(problem.label);
    if (!offer)
      if (auto approved = approvedOffers_.find(problem.label); approved != approvedOffers_.end())
        offer = approved->second;
    if (offer) queueDownload(offer, true);
  }
  refreshInstallState();
  // The failures shown are gone even when the state stays.
  stateChanged();
}

void ServerCommunicator::cancelDownloads() {
  std::lock_guard guard(lock_);
  // While installers run, their files must stay; cancelling would clear the downloads folder.
  if (closed_ || installState_ == InstallState::Installing) return;
  for (const auto& entry : contract_->entries()) {
    entry->setApprovedForDownload(false);
    entry->setDownloaded(false);
  }
  approvedOffers_.clear();
  approvedInstallers_.clear();
  const InstallState before = installState_;
  // With no approval left this leads to Idle, and clearDownloads there cancels the transfer and
  // deletes the files.
  refreshInstallState();
  if (installState_ == before) stateChanged();
}

CheckFailure ServerCommunicator::lastCheckFailure() const {
  std::lock_guard guard(lock_);
  return lastFailure_;
}

std::vector<DownloadProblem> ServerCommunicator::downloadProblems() const {
  std::lock_guard guard(lock_);
  // The last attempt of each label decides.
  std::vector<DownloadProblem> problems;
  std::map<std::u16string, DownloadProblem*> byLabel;
  for (const auto& download : downloads_->snapshot()) {
    const std::u16string label = download->label();
    auto entry = contract_->find(label);
    // Only products that are still wanted count: approved, in this run, and not downloaded.
    if (!entry || !entry->isApprovedForDownload() || entry->isDownloaded() || !approvedOffers_.count(label))
      continue;
    const DownloadState state = download->state();
    const bool failed = state == DownloadState::Failed || state == DownloadState::FileError;
    if (auto it = byLabel.find(label); it != byLabel.end()) {
      // A later attempt overrules an earlier one. Failed and then Queued gives None, and such
      // entries are removed at the end.
      it->second->failure = failed ? download->failure() : DownloadFailure::None;
      continue;
    }
    problems.push_back({label, failed ? download->failure() : DownloadFailure::None});
    byLabel[label] = &problems.back();
  }
  std::erase_if(problems, [](const DownloadProblem& p) { return p.failure == DownloadFailure::None; });
  return problems;
}

std::vector<std::u16string> ServerCommunicator::installFailures() const {
  std::lock_guard guard(lock_);
  return installFailures_;
}

void ServerCommunicator::refreshInstallState() {
  // Saved before anything else, also while installing, so that the callers' changes to the
  // contract reach the file in each case.
  saveContract();
  // The installers are being run: the state is left to the hand-off.
  if (installState_ == InstallState::Installing) return;
  const InstallState before = installState_;
  bool anyApproved = false;
  // Stays true when nothing is approved, which is why anyApproved is asked first. With two
  // approved entries and one of them downloaded, the state is Downloading.
  bool allReady = true;
  for (const auto& entry : contract_->entries()) {
    if (!entry->isApprovedForDownload()) continue;
    anyApproved = true;
    if (!entry->isDownloaded()) allReady = false;
  }
  if (anyApproved) {
    installState_ = allReady ? InstallState::ReadyToInstall : InstallState::Downloading;
  } else {
    installState_ = InstallState::Idle;
    clearDownloads();
  }
  // No signal goes out when the state stays; callers whose change shows in some other way send it
  // themselves.
  if (installState_ != before) {
    reschedule();
    stateChanged();
  }
}

void ServerCommunicator::executeUpdates() {
  std::lock_guard guard(lock_);
  if (closed_ || installState_ != InstallState::ReadyToInstall) return;
  // Set under the lock before the thread exists, so a second call finds no ReadyToInstall and
  // returns.
  installState_ = InstallState::Installing;
  installFailures_.clear();
  reschedule();
  // The thread owns a strong reference, so this object lives until the installers are done. It is
  // detached, and close does not wait for it.
  std::thread([self = shared_from_this()] { self->runInstallers(); }).detach();
  stateChanged();
}

void ServerCommunicator::runInstallers() {
  std::vector<ApprovedInstaller> run;
  std::string launcher;
  std::string report;
  {
    // What the run needs is copied here, and the lock is let go while the launcher works, which
    // may take long; other calls are answered meanwhile.
    std::lock_guard guard(lock_);
    run = InstallersToRun(*contract_, downloads_->downloadsFolder(), approvedInstallers_);
    launcher = plat::U16ToBytesLossless(environment_.launcherPath);
    report = plat::U16ToBytesLossless(environment_.workFolder + kInstallReportName);
  }
  // Checked again right before they run: a file that is no longer what was
  // downloaded is not run, and counts as failed.
  std::vector<ApprovedInstaller> intact;
  for (const auto& installer : run) {
    if (IsIntactInstaller(installer))
      intact.push_back(installer);
    else
      plat::LogWarning("update", "an installer not run, it changed since its download: %s",
                       plat::U16ToUtf8(installer.path).c_str());
  }
  // Stays empty when the launcher does not start or leaves no readable report, and
  // FailedInstallers then counts each installer as failed.
  std::string reportText;
  if (!intact.empty()) {
    ::unlink(report.c_str());
    // The old report was removed just before, and this creates a new private file at its name.
    // Should that fail, the launcher runs without a report option, and no installer can be shown
    // to have succeeded.
    const int fd = ::open(report.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    std::vector<std::string> argv{launcher};
    for (const auto& argument :
         BuildLauncherArguments(intact, fd >= 0 ? plat::BytesToU16Lossless(report) : u""))
      argv.push_back(plat::U16ToBytesLossless(argument));
    std::string error;
    if (auto process = plat::Process::Start(argv, {}, &error)) {
      process->Wait();
    } else {
      plat::LogWarning("update", "the launcher not started: %s", error.c_str());
    }
    if (fd >= 0) {
      // Opened as a regular file only, no link followed, and read up to a small bound.
      if (!plat::ReadWholeFile(report, reportText, kMaxInstallReportBytes)) reportText.clear();
      ::unlink(report.c_str());
    }
  }
  const std::vector<std::u16string> notInstalled = FailedInstallers(intact, reportText);
  std::vector<std::u16string> failures;
  for (const auto& installer : run) {
    // A failure is an installer that was held back or one whose report is not "0". With a, b and c
    // to run, b changed, a reporting 0 and c reporting 1, the failures are b and c.
    const bool ran = std::any_of(intact.begin(), intact.end(),
                                 [&](const ApprovedInstaller& i) { return i.label == installer.label; });
    if (!ran || std::find(notInstalled.begin(), notInstalled.end(), installer.label) != notInstalled.end())
      failures.push_back(installer.label);
  }
  for (const auto& label : failures)
    plat::LogWarning("update", "the installer of %s failed; its update stays offered",
                     plat::U16ToUtf8(label).c_str());
  // The products are read again before the check that follows, so that it
  // names the versions now installed.
  std::function<void()> installersEnded;
  {
    std::lock_guard guard(lock_);
    // Copied under the lock but called without it, as the callback is outside code; after a close
    // it is empty and is not called.
    if (!closed_) installersEnded = environment_.installersEnded;
  }
  if (installersEnded) installersEnded();
  std::lock_guard guard(lock_);
  // Must come before refreshInstallState, which leaves an Installing state alone. With the empty
  // contract it then saves that contract and clears the downloads folder.
  installState_ = InstallState::Idle;
  contract_ = std::make_shared<UpdateContract>();
  approvedOffers_.clear();
  approvedInstallers_.clear();
  // Kept for installFailures until the next executeUpdates clears it.
  installFailures_ = failures;
  refreshInstallState();
  // After a close the application is gone or going: no check for it.
  if (!closed_) startCheck(UpdateCheckFeedbackMode::NonInvasive);
}

bool ServerCommunicator::close(std::chrono::milliseconds timeout) {
  std::shared_ptr<Timer> timer;
  std::shared_ptr<void> token;
  {
    // Taken only when no thread is inside a change any more (every change
    // and every signal happens under this lock); none begins after it.
    std::lock_guard guard(lock_);
    // A second call returns true at once, without waiting again.
    if (closed_) return true;
    closed_ = true;
    checkFinished.disconnect_all_slots();
    stateChanged.disconnect_all_slots();
    // Moved out under the lock but destroyed after it. A timer call still waiting on the GUI
    // thread finds timer_ empty and does nothing.
    timer = std::move(timer_);
    token = std::move(checkToken_);
    // The callbacks are dropped so that nothing they captured is used after the close.
    environment_.serviceAddress = nullptr;
    environment_.userAgent = nullptr;
    environment_.installedProducts = nullptr;
    environment_.trackCheck = nullptr;
    environment_.installersEnded = nullptr;
    environment_.guiThread = nullptr;
  }
  // The timer and the token go here, on the GUI thread, while what they
  // belong to still exists.
  timer.reset();
  token.reset();
  // Waited for without the lock: the transfers' last slots take it. Also
  // a transfer that has ended but whose thread is still reporting back
  // (and holds this object) is waited for.
  const auto end = std::chrono::steady_clock::now() + timeout;
  bool ended = downloads_->stopAndWait(timeout);
  // Both waits share one timeout: of 2000 ms, a first wait of 1500 leaves 500 here, and never less
  // than 0. This wait stands left of the &&, so these transfers are cancelled even when the first
  // wait failed.
  ended = transfers_.cancelAndWait(
              std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         end - std::chrono::steady_clock::now()))) &&
          ended;
  if (!ended) plat::LogWarning("update", "the client closed with a transfer still running");
  return ended;
}

}  // namespace center
