#include "plugins/skype/connection.h"

#include <chrono>

#include "platform/log.h"
#include "plugins/skype/speech_queue.h"

namespace callumo {
namespace {
constexpr char kLog[] = "callumo";
}

// ---- Reconnect timer -------------------------------------------------------------

void ReconnectTimer::SetThread(CSkypeConThread* thread) {
  std::lock_guard<std::mutex> hold(lock_);
  thread_ = thread;
}

void ReconnectTimer::Arm() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (armed_) return;
    armed_ = true;
  }
  host_.Timer(kTimerReconnect, kTimerReconnectMs);
}

void ReconnectTimer::Disarm() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!armed_) return;
    armed_ = false;
  }
  host_.Timer(kTimerReconnect, 0);
}

bool ReconnectTimer::Armed() const {
  std::lock_guard<std::mutex> hold(lock_);
  return armed_;
}

void ReconnectTimer::Tick() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!thread_ || !thread_->Running()) return;
  const SkypeLinkStatus status = thread_->LinkStatus();
  if (status != LINK_CONNECTED && status != LINK_WAITING) thread_->PostConnect(false);
}

// ---- Event sink --------------------------------------------------------------------

// Takes the attachment status itself and hands every other event on.
class CSkypeConThread::Sink : public MessengerEvents {
 public:
  explicit Sink(CSkypeConThread& owner) : owner_(owner) {}
  void OnAttachmentStatus(int32_t status) override { owner_.OnAttachmentStatus(status); }
  void OnConnectionStatus(int32_t status) override {
    if (owner_.handlers_) owner_.handlers_->OnConnectionStatus(status);
  }
  void OnUserStatus(int32_t status) override {
    if (owner_.handlers_) owner_.handlers_->OnUserStatus(status);
  }
  void OnOnlineStatus(const MessengerUser& user, int32_t status) override {
    if (owner_.handlers_) owner_.handlers_->OnOnlineStatus(user, status);
  }
  void OnCallStatus(const CallInfo& call, int32_t status) override {
    if (owner_.handlers_) owner_.handlers_->OnCallStatus(call, status);
  }
  void OnMessageStatus(const ChatMessage& message, int32_t status) override {
    if (owner_.handlers_) owner_.handlers_->OnMessageStatus(message, status);
  }
  void OnFileTransferStatus(const FileTransferInfo& transfer, int32_t status) override {
    if (owner_.handlers_) owner_.handlers_->OnFileTransferStatus(transfer, status);
  }

 private:
  CSkypeConThread& owner_;
};

// ---- Thread --------------------------------------------------------------------------

CSkypeConThread::CSkypeConThread(MessengerClientFactory factory, MessengerEvents* handlers,
                                 ReconnectTimer* reconnect, std::function<void()> onDetached)
    : factory_(std::move(factory)),
      handlers_(handlers),
      reconnect_(reconnect),
      onDetached_(std::move(onDetached)),
      sink_(std::make_unique<Sink>(*this)) {}

CSkypeConThread::~CSkypeConThread() { Stop(); }

void CSkypeConThread::Start() {
  if (running_.load()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = false;
    finished_ = false;
    tasks_.clear();
    tasks_.push_back([this] { ConnectToSkype(false); });
  }
  running_.store(true);
  thread_ = std::thread([this] { Run(); });
}

bool CSkypeConThread::Stop(int boundMs) {
  if (!thread_.joinable()) return true;
  bool inTime;
  {
    std::unique_lock<std::mutex> hold(lock_);
    quit_ = true;
    // A waiting attach returns at once.
    if (client_) client_->CancelAttach();
    wake_.notify_all();
    inTime = ended_.wait_for(hold, std::chrono::milliseconds(boundMs), [this] { return finished_; });
  }
  if (!inTime) plat::LogWarning(kLog, "the connection thread took more than %d ms to end", boundMs);
  thread_.join();
  running_.store(false);
  return inTime;
}

void CSkypeConThread::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> hold(lock_);
  if (quit_) return;
  tasks_.push_back(std::move(task));
  wake_.notify_one();
}

void CSkypeConThread::PostConnect(bool startClient) {
  Post([this, startClient] { ConnectToSkype(startClient); });
}

void CSkypeConThread::Run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return quit_ || !tasks_.empty(); });
      if (quit_) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
  // The exit work: the sink is disconnected, then the object released.
  std::unique_ptr<MessengerClient> client;
  {
    std::lock_guard<std::mutex> hold(lock_);
    client = std::move(client_);
    tasks_.clear();
  }
  if (client && advised_) client->Unadvise();
  advised_ = false;
  client.reset();
  std::lock_guard<std::mutex> hold(lock_);
  finished_ = true;
  ended_.notify_all();
}

void CSkypeConThread::RegisterDialog(std::function<void(SkypeLinkStatus)> notify) {
  std::lock_guard<std::mutex> hold(dialogLock_);
  dialog_ = std::move(notify);
}

void CSkypeConThread::ClearDialog() {
  std::lock_guard<std::mutex> hold(dialogLock_);
  dialog_ = nullptr;
}

std::u16string CSkypeConThread::UserHandle() const {
  std::lock_guard<std::mutex> hold(userLock_);
  return userHandle_;
}

void CSkypeConThread::Report(SkypeLinkStatus status) {
  const int32_t before = status_.exchange(status);
  if (before == LINK_CONNECTED && status != LINK_CONNECTED && onDetached_) onDetached_();
  std::lock_guard<std::mutex> hold(dialogLock_);
  if (listener_) listener_(status);
  if (dialog_) dialog_(status);
}

void CSkypeConThread::SetStatusListener(std::function<void(SkypeLinkStatus)> listener) {
  std::lock_guard<std::mutex> hold(dialogLock_);
  listener_ = std::move(listener);
}

void CSkypeConThread::ConnectToSkype(bool startClient) {
  MessengerClient* client;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!client_ && factory_) {
      std::unique_ptr<MessengerClient> made = factory_();
      client_ = std::move(made);
    }
    client = client_.get();
  }
  if (!client) {
    Report(LINK_NO_SDK);
    return;
  }
  if (!advised_) {
    client->Advise(sink_.get(), [this](std::function<void()> task) { Post(std::move(task)); });
    advised_ = true;
  }
  try {
    if (!client->IsRunning()) {
      Report(LINK_CLIENT_OFF);
      if (!startClient) return;
      if (client->Start(true, true)) Report(LINK_CLIENT_OFF);
    }
    if (LinkStatus() == LINK_CONNECTED) return;
    if (!client->IsRunning()) return;
    Report(LINK_WAITING);
    client->Attach(kProtocolConnect, true);
  } catch (const MessengerError& e) {
    // A failing call of the library leaves the plug-in refused; the
    // reconnect tick tries again.
    plat::LogDebug(kLog, "connect: %s", e.what());
    Report(LINK_REFUSED);
  }
}

void CSkypeConThread::OnAttachmentStatus(int32_t status) {
  MessengerClient* client;
  {
    std::lock_guard<std::mutex> hold(lock_);
    client = client_.get();
  }
  try {
    switch (status) {
      case kAttachSuccess:
        if (client) {
          try {
            std::u16string handle = client->CurrentUserHandle();
            std::lock_guard<std::mutex> hold(userLock_);
            userHandle_ = std::move(handle);
          } catch (const MessengerError&) {
            // The old handle stays.
          }
        }
        Report(LINK_CONNECTED);
        break;
      case kAttachPendingAuthorization:
        Report(LINK_PENDING);
        break;
      case kAttachRefused:
        Report(LINK_REFUSED);
        break;
      case kAttachNotAvailable:
        Report(LINK_NOT_AVAILABLE);
        if (client && !client->IsRunning()) Report(LINK_CLIENT_OFF);
        break;
      case kAttachApiAvailable:
        // The library's boolean is never 1, so an outdated client cannot be
        // told apart here: the plug-in attaches again.
        if (client) client->Attach(kProtocolReattach, false);
        break;
      default:
        break;
    }
  } catch (const MessengerError& e) {
    plat::LogDebug(kLog, "attachment status %d: %s", status, e.what());
    Report(LINK_REFUSED);
  }
  if (reconnect_) {
    if (status == kAttachSuccess)
      reconnect_->Disarm();
    else
      reconnect_->Arm();
  }
}

}  // namespace callumo
