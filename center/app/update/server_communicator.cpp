#include "center/app/update/server_communicator.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "center/app/framework/exceptions.h"
#include "center/app/framework/file_download_task.h"
#include "center/app/framework/files.h"
#include "center/app/framework/path.h"
#include "center/app/framework/text.h"
#include "center/app/framework/xml_object.h"
#include "center/app/update/private_folder.h"
#include "center/app/update/product_download_manager.h"
#include "center/app/update/service_replies.h"
#include "center/app/update/update_contract.h"
#include "platform/process.h"
#include "platform/text.h"

namespace center {

namespace {
// The shortest wait before an automatic check whose moment has passed.
constexpr int kLeastTimerDelayMs = 10;
constexpr const char16_t* kDownloadsFolderName = u"Downloads/";
constexpr const char16_t* kSilentSwitch = u"/S";
constexpr const char16_t* kLauncherName = u"Startvane";
}  // namespace

// One check: the request, the reply read into a result.
struct ServerCommunicator::CheckTask : std::enable_shared_from_this<CheckTask> {
  std::recursive_mutex lock;
  std::shared_ptr<FileDownloadTask> transfer;
  CheckResult result = CheckResult::None;
  std::shared_ptr<ServiceUpdate> reply;
  boost::signals2::signal<void()> finished;

  // The started transfer.
  std::shared_ptr<FileDownloadTask> start(const std::u16string& url, const std::u16string& userAgent) {
    std::lock_guard guard(lock);
    transfer = FileDownloadTask::create();
    transfer->setUserAgent(userAgent);
    transfer->setUrl(url);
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
      result = Read(done, reply);
    }
    finished();
  }

  static CheckResult Read(FileDownloadTask& done, std::shared_ptr<ServiceUpdate>& reply) {
    reply.reset();
    if (done.resultCode() != FileDownloadTask::kSuccess) return CheckResult::ConnectionProblem;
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
    if (read->isError()) {
      reply = read;
      return CheckResult::ServiceError;
    }
    if (read->products().empty()) return CheckResult::NoUpdates;
    reply = read;
    return CheckResult::UpdatesAvailable;
  }
};

std::u16string BuildUpdateRequestUrl(const std::u16string& serviceAddress,
                                     const std::vector<InstalledProductVersion>& installed, bool automatic) {
  std::u16string url = serviceAddress + u"&protocol=1.0";
  url += u"&PROD-" + std::u16string(kCenterProductCode) + u"=" + kCenterVersion.toString(3);
  for (const auto& product : installed) {
    if (product.code == kCenterProductCode) continue;
    url += u"&PROD-" + product.code + u"=" + product.version.toString(3);
  }
  url += automatic ? u"&AU=1" : u"&AU=0";
  return url;
}

std::vector<std::u16string> BuildLauncherArguments(const UpdateContract& contract,
                                                   const std::u16string& downloadsFolder) {
  std::vector<std::u16string> arguments;
  auto add = [&](bool own) {
    for (const auto& entry : contract.entries()) {
      if ((entry->productName() == kCenterProductCode) != own) continue;
      if (!entry->isDownloaded() || !entry->isApprovedForDownload()) continue;
      if (!IsFileDirectlyIn(entry->destinationFilePath(), downloadsFolder)) continue;
      if (!arguments.empty()) arguments.push_back(u"@");
      arguments.push_back(entry->destinationFilePath());
      arguments.push_back(kSilentSwitch);
    }
  };
  add(true);
  add(false);
  return arguments;
}

std::shared_ptr<ServerCommunicator> ServerCommunicator::create(UpdateClientEnvironment environment) {
  RegisterUpdateReaders();
  std::shared_ptr<ServerCommunicator> communicator(new ServerCommunicator(std::move(environment)));
  communicator->initialize();
  return communicator;
}

ServerCommunicator::ServerCommunicator(UpdateClientEnvironment environment)
    : environment_(std::move(environment)), created_(std::chrono::steady_clock::now()) {
  if (environment_.workFolder.empty()) environment_.workFolder = DefaultWorkFolder();
  if (environment_.workFolder.back() != u'/') environment_.workFolder += u'/';
  if (environment_.launcherPath.empty()) environment_.launcherPath = GetProgramFolderText() + kLauncherName;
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
  const std::weak_ptr<ServerCommunicator> self = weak_from_this();
  downloads_->finished.connect([self](const std::shared_ptr<DownloadedProduct>& product) {
    if (auto communicator = self.lock()) communicator->onDownloadFinished(product);
  });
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
  return contract_;
}

std::shared_ptr<ProductDownloadManager> ServerCommunicator::downloadManager() const {
  std::lock_guard guard(lock_);
  return downloads_;
}

// ---- Checks -------------------------------------------------------------------

void ServerCommunicator::startCheck(UpdateCheckFeedbackMode mode) {
  std::lock_guard guard(lock_);
  if (closed_) return;
  bool changed = false;
  if (checkState_ != CheckState::Checking) {
    checkState_ = CheckState::Checking;
    changed = true;
  }
  requestedMode_ = std::max(requestedMode_, static_cast<int>(mode));
  if (!currentCheck_) {
    auto task = std::make_shared<CheckTask>();
    const std::weak_ptr<ServerCommunicator> self = weak_from_this();
    const std::weak_ptr<CheckTask> weakTask = task;
    task->finished.connect([self, weakTask] {
      auto communicator = self.lock();
      auto finishedTask = weakTask.lock();
      if (communicator && finishedTask) communicator->onCheckFinished(finishedTask);
    });
    currentCheck_ = task;
    if (environment_.trackCheck) checkToken_ = environment_.trackCheck();
    const bool automatic = requestedMode_ == static_cast<int>(UpdateCheckFeedbackMode::NonInvasive);
    const std::u16string url =
        BuildUpdateRequestUrl(environment_.serviceAddress ? environment_.serviceAddress() : std::u16string(),
                              environment_.installedProducts ? environment_.installedProducts()
                                                             : std::vector<InstalledProductVersion>(),
                              automatic);
    changed = true;
    try {
      transfers_.add(task->start(url, environment_.userAgent ? environment_.userAgent() : std::u16string()));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "update check not started: %s\n", e.what());
      lastResult_ = CheckResult::ConnectionProblem;
      lastReply_.reset();
      if (autoCheckEnabled_) restartTimer(static_cast<unsigned>(environment_.checkIntervalSeconds) * 1000u);
      stateChanged();
      completeCheck();
      return;
    }
  }
  if (autoCheckEnabled_) restartTimer(static_cast<unsigned>(environment_.checkIntervalSeconds) * 1000u);
  if (changed) stateChanged();
}

void ServerCommunicator::onCheckFinished(const std::shared_ptr<CheckTask>& task) {
  std::lock_guard guard(lock_);
  if (closed_ || task != currentCheck_) return;
  {
    std::lock_guard taskGuard(task->lock);
    lastResult_ = task->result;
    lastReply_ = task->reply;
  }
  continueSizeQueries();
}

void ServerCommunicator::continueSizeQueries() {
  if (lastResult_ != CheckResult::UpdatesAvailable || installState_ != InstallState::Idle || !lastReply_) {
    completeCheck();
    return;
  }
  for (const auto& product : lastReply_->products()) {
    if (product->size() < 0) {
      lastResult_ = CheckResult::Failed;
      lastReply_.reset();
      completeCheck();
      return;
    }
    if (product->size() > 0) continue;
    try {
      auto query = FileDownloadTask::create();
      query->setUserAgent(environment_.userAgent ? environment_.userAgent() : std::u16string());
      query->setUrl(product->file());
      const std::weak_ptr<ServerCommunicator> self = weak_from_this();
      const std::weak_ptr<ServiceUpdateProduct> weakProduct = product;
      query->finished.connect([self, weakProduct](FileDownloadTask& done) {
        auto communicator = self.lock();
        auto measured = weakProduct.lock();
        if (communicator && measured) communicator->onSizeQueried(done, measured);
      });
      query->queryInfo();
      transfers_.add(query);
      return;
    } catch (const std::exception&) {
      product->setSize(-1);
    }
    // Not asked: the loop ends the check at this product.
    return continueSizeQueries();
  }
  completeCheck();
}

void ServerCommunicator::onSizeQueried(FileDownloadTask& transfer,
                                       const std::shared_ptr<ServiceUpdateProduct>& product) {
  std::lock_guard guard(lock_);
  if (closed_ || !currentCheck_) return;
  if (installState_ == InstallState::Idle) {
    const bool known = transfer.resultCode() == FileDownloadTask::kSuccess &&
                       (transfer.flags() & FileDownloadTask::kTotalSizeKnown) && transfer.totalSize() > 0;
    product->setSize(known ? transfer.totalSize() : -1);
  }
  continueSizeQueries();
}

void ServerCommunicator::completeCheck() {
  lastMode_ = requestedMode_;
  requestedMode_ = 0;
  currentCheck_.reset();
  checkState_ = lastResult_ == CheckResult::None || lastResult_ == CheckResult::ConnectionProblem
                    ? CheckState::ConnectionFailed
                    : CheckState::Finished;
  checkFinished();
  stateChanged();
  checkToken_.reset();
}

// ---- The timer ----------------------------------------------------------------

void ServerCommunicator::reschedule() {
  if (installState_ != InstallState::Idle || !autoCheckEnabled_) {
    stopTimer();
    return;
  }
  const auto due = created_ + std::chrono::seconds(environment_.firstCheckDelaySeconds);
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now()).count();
  restartTimer(static_cast<unsigned>(std::max<long long>(left, kLeastTimerDelayMs)));
}

void ServerCommunicator::restartTimer(unsigned milliseconds) {
  if (!environment_.guiThread) return;
  const std::weak_ptr<ServerCommunicator> self = weak_from_this();
  environment_.guiThread->invoke([self, milliseconds] {
    auto communicator = self.lock();
    if (!communicator || !communicator->timer_) return;
    try {
      communicator->timer_->start(milliseconds);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "update timer not started: %s\n", e.what());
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
  try {
    const std::u16string path = contractFilePath();
    if (!IsNoLink(path)) throw std::runtime_error("the contract is not a plain file");
    const ByteBuffer bytes = ReadWholeFile(path);
    auto root = ParseXml(bytes.view());
    if (!root) throw std::runtime_error("Error parsing ProductUpdateContract.xml");
    XmlObjectReader reader(root);
    auto loaded = UpdateContract::read(reader, nullptr);
    if (!loaded) throw std::runtime_error("no contract");
    contract_ = loaded;
    return true;
  } catch (const std::exception&) {
    contract_ = std::make_shared<UpdateContract>();
    return false;
  }
}

bool ServerCommunicator::saveContract() {
  std::lock_guard guard(lock_);
  if (!EnsurePrivateFolder(environment_.workFolder)) return false;
  const std::u16string path = contractFilePath();
  if (!IsNoLink(path)) return false;
  try {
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
  for (const auto& product : lastReply_->products())
    if (!contract_->contains(product->label())) contract_->addOrUpdate(*product, false);
}

void ServerCommunicator::queueDownload(const std::shared_ptr<ServiceUpdateProduct>& offered, bool approve) {
  auto entry = contract_->addOrUpdate(*offered, approve);
  entry->setApprovedForDownload(approve);
  if (!approve || entry->isDownloaded()) return;
  auto download = downloads_->enqueue(entry->productName(), entry->sourceUrl(), entry->destinationFilePath());
  download->setTotalSize(offered->size());
  const std::u16string destination = download->destinationPath();
  if (!destination.empty()) entry->setDestinationFilePath(destination);
}

void ServerCommunicator::approveAllUpdates(bool approve) {
  std::lock_guard guard(lock_);
  if (closed_ || !approve || lastResult_ != CheckResult::UpdatesAvailable || !lastReply_ ||
      lastReply_->isError())
    return;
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
    if (product) queueDownload(product, approve);
  }
  refreshInstallState();
}

void ServerCommunicator::onDownloadFinished(const std::shared_ptr<DownloadedProduct>&) {
  std::lock_guard guard(lock_);
  if (closed_) return;
  for (const auto& download : downloads_->snapshot()) {
    auto entry = contract_->find(download->label());
    if (!entry) continue;
    entry->setDownloaded(download->state() == DownloadState::Completed);
    const std::u16string destination = download->destinationPath();
    if (!destination.empty()) entry->setDestinationFilePath(destination);
  }
  refreshInstallState();
}

void ServerCommunicator::refreshInstallState() {
  saveContract();
  // The installers are being run: the state is left to the hand-off.
  if (installState_ == InstallState::Installing) return;
  const InstallState before = installState_;
  bool anyApproved = false;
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
    downloads_->stopAndClear();
    downloads_->clearFolder();
  }
  if (installState_ != before) {
    reschedule();
    stateChanged();
  }
}

void ServerCommunicator::executeUpdates() {
  std::lock_guard guard(lock_);
  if (closed_ || installState_ != InstallState::ReadyToInstall) return;
  installState_ = InstallState::Installing;
  reschedule();
  std::thread([self = shared_from_this()] { self->runInstallers(); }).detach();
  stateChanged();
}

void ServerCommunicator::runInstallers() {
  std::vector<std::string> argv;
  {
    std::lock_guard guard(lock_);
    argv.push_back(plat::U16ToUtf8(environment_.launcherPath));
    for (const auto& argument : BuildLauncherArguments(*contract_, downloads_->downloadsFolder()))
      argv.push_back(plat::U16ToUtf8(argument));
  }
  std::string error;
  if (auto launcher = plat::Process::Start(argv, {}, &error)) {
    launcher->Wait();
  } else {
    std::fprintf(stderr, "launcher not started: %s\n", error.c_str());
  }
  std::lock_guard guard(lock_);
  installState_ = InstallState::Idle;
  contract_ = std::make_shared<UpdateContract>();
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
    if (closed_) return true;
    closed_ = true;
    checkFinished.disconnect_all_slots();
    stateChanged.disconnect_all_slots();
    timer = std::move(timer_);
    token = std::move(checkToken_);
    environment_.serviceAddress = nullptr;
    environment_.userAgent = nullptr;
    environment_.installedProducts = nullptr;
    environment_.trackCheck = nullptr;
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
  ended = transfers_.cancelAndWait(
              std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         end - std::chrono::steady_clock::now()))) &&
          ended;
  if (!ended) std::fprintf(stderr, "update client closed with a transfer still running\n");
  return ended;
}

}  // namespace center
