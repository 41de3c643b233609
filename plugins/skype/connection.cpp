#include "plugins/skype/connection.h"

#include <chrono>
#include <condition_variable>
#include <deque>

#include "platform/log.h"
#include "plugins/skype/skype_texts.h"
#include "plugins/skype/speech_queue.h"

namespace callumo {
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

// ---- The thread's state ---------------------------------------------------------

class CSkypeConThread::Core {
 public:
  Core(MessengerClientFactory factory, MessengerEvents* handlers, ReconnectTimer* reconnect,
       std::function<void()> onDetached)
      : factory_(std::move(factory)),
        handlers_(handlers),
        reconnect_(reconnect),
        onDetached_(std::move(onDetached)),
        sink_(std::make_unique<Sink>(*this)) {}

  // A core for the next start, with the same parts and the dialog registered here.
  std::shared_ptr<Core> Fresh() {
    auto fresh = std::make_shared<Core>(factory_, handlers_, reconnect_, onDetached_);
    std::lock_guard<std::mutex> hold(dialogLock_);
    fresh->dialog_ = dialog_;
    fresh->listener_ = listener_;
    return fresh;
  }

  // The first work of a thread: a connect without starting the client.
  void Begin() {
    std::lock_guard<std::mutex> hold(lock_);
    begun_ = true;
    tasks_.push_back([this] { ConnectToSkype(false); });
  }
  bool Begun() const {
    std::lock_guard<std::mutex> hold(lock_);
    return begun_;
  }

  void Post(std::function<void()> task) {
    std::lock_guard<std::mutex> hold(lock_);
    if (quit_) return;
    tasks_.push_back(std::move(task));
    wake_.notify_one();
  }

  void Run();

  // Asks the thread to end (a waiting attach returns at once); true when it
  // ended within `boundMs`.
  bool RequestStop(int boundMs) {
    std::unique_lock<std::mutex> hold(lock_);
    quit_ = true;
    if (client_) client_->CancelAttach();
    wake_.notify_all();
    return ended_.wait_for(hold, std::chrono::milliseconds(boundMs), [this] { return finished_; });
  }

  // The plug-in stops waiting for the thread: nothing the thread does from
  // now on reaches the handlers, the reconnect timer or the dialog.
  void CutOff() { cut_.store(true); }

  bool Finished() const {
    std::lock_guard<std::mutex> hold(lock_);
    return finished_;
  }
  SkypeLinkStatus LinkStatus() const { return SkypeLinkStatus(status_.load()); }
  void SetDialog(std::function<void(SkypeLinkStatus)> notify) {
    std::lock_guard<std::mutex> hold(dialogLock_);
    dialog_ = std::move(notify);
  }
  void SetListener(std::function<void(SkypeLinkStatus)> listener) {
    std::lock_guard<std::mutex> hold(dialogLock_);
    listener_ = std::move(listener);
  }
  std::u16string UserHandle() const {
    std::lock_guard<std::mutex> hold(userLock_);
    return userHandle_;
  }

  void ConnectToSkype(bool startClient);

 private:
  class Sink;
  void OnAttachmentStatus(int32_t status);
  void Report(SkypeLinkStatus status);
  // Who hears the events: nobody while the client is not attached.
  MessengerEvents* Listener() const {
    return !cut_.load() && status_.load() == LINK_CONNECTED ? handlers_ : nullptr;
  }
  ReconnectTimer* Reconnect() const { return cut_.load() ? nullptr : reconnect_; }

  const MessengerClientFactory factory_;
  MessengerEvents* const handlers_;
  ReconnectTimer* const reconnect_;
  const std::function<void()> onDetached_;
  std::unique_ptr<Sink> sink_;
  std::atomic<bool> cut_{false};

  mutable std::mutex lock_;  // the queue, the quit flag, the client pointer
  std::condition_variable wake_, ended_;
  std::deque<std::function<void()>> tasks_;
  bool begun_ = false;
  bool quit_ = false;
  bool finished_ = false;
  std::unique_ptr<MessengerClient> client_;
  bool advised_ = false;

  std::atomic<int32_t> status_{LINK_NONE};
  std::mutex dialogLock_;
  std::function<void(SkypeLinkStatus)> dialog_, listener_;
  mutable std::mutex userLock_;
  std::u16string userHandle_;
};

// ---- Event sink --------------------------------------------------------------------

// Takes the attachment status itself and hands every other event on while
// the client is attached.
class CSkypeConThread::Core::Sink : public MessengerEvents {
 public:
  explicit Sink(Core& owner) : owner_(owner) {}
  void OnAttachmentStatus(int32_t status) override { owner_.OnAttachmentStatus(status); }
  void OnConnectionStatus(int32_t status) override {
    if (MessengerEvents* to = owner_.Listener()) to->OnConnectionStatus(status);
  }
  void OnUserStatus(int32_t status) override {
    if (MessengerEvents* to = owner_.Listener()) to->OnUserStatus(status);
  }
  void OnOnlineStatus(const MessengerUser& user, int32_t status) override {
    if (MessengerEvents* to = owner_.Listener()) to->OnOnlineStatus(user, status);
  }
  void OnCallStatus(const CallInfo& call, int32_t status) override {
    if (MessengerEvents* to = owner_.Listener()) to->OnCallStatus(call, status);
  }
  void OnMessageStatus(const ChatMessage& message, int32_t status) override {
    if (MessengerEvents* to = owner_.Listener()) to->OnMessageStatus(message, status);
  }
  void OnFileTransferStatus(const FileTransferInfo& transfer, int32_t status) override {
    if (MessengerEvents* to = owner_.Listener()) to->OnFileTransferStatus(transfer, status);
  }

 private:
  Core& owner_;
};

void CSkypeConThread::Core::Run() {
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

void CSkypeConThread::Core::Report(SkypeLinkStatus status) {
  const int32_t before = status_.exchange(status);
  if (cut_.load()) return;
  if (before == LINK_CONNECTED && status != LINK_CONNECTED && onDetached_) onDetached_();
  std::lock_guard<std::mutex> hold(dialogLock_);
  if (listener_) listener_(status);
  if (dialog_) dialog_(status);
}

void CSkypeConThread::Core::ConnectToSkype(bool startClient) {
  MessengerClient* client;
  bool make;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (quit_) return;
    client = client_.get();
    make = !client && factory_;
  }
  if (make) {
    // Made outside the lock: a library that hangs while it loads must not
    // keep a stop from taking the lock and giving up in time.
    std::unique_ptr<MessengerClient> made = factory_();
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!quit_) {
        client_ = std::move(made);
        client = client_.get();
      }
    }
    if (made) return;  // the thread is ending: the object goes at once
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

void CSkypeConThread::Core::OnAttachmentStatus(int32_t status) {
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
  if (ReconnectTimer* reconnect = Reconnect()) {
    if (status == kAttachSuccess)
      reconnect->Disarm();
    else
      reconnect->Arm();
  }
}

// ---- Thread --------------------------------------------------------------------------

CSkypeConThread::CSkypeConThread(MessengerClientFactory factory, MessengerEvents* handlers,
                                 ReconnectTimer* reconnect, std::function<void()> onDetached)
    : core_(std::make_shared<Core>(std::move(factory), handlers, reconnect, std::move(onDetached))) {}

CSkypeConThread::~CSkypeConThread() { Stop(); }

void CSkypeConThread::Start() {
  if (running_.load()) return;
  if (core_->Begun()) core_ = core_->Fresh();
  core_->Begin();
  running_.store(true);
  thread_ = std::thread([core = core_] { core->Run(); });
}

bool CSkypeConThread::Stop(int boundMs) {
  if (!thread_.joinable()) return true;
  const bool inTime = core_->RequestStop(boundMs);
  if (inTime) {
    thread_.join();
  } else {
    // The thread hangs in a call of the library; it ends on its own when
    // the call returns, holding its state itself.
    core_->CutOff();
    thread_.detach();
    plat::LogWarning(kLog, "the connection thread did not end within %d ms: it is left to end on its own",
                     boundMs);
  }
  running_.store(false);
  return inTime;
}

bool CSkypeConThread::Finished() const { return core_->Finished(); }

void CSkypeConThread::PostConnect(bool startClient) {
  std::shared_ptr<Core> core = core_;
  core->Post([raw = core.get(), startClient] { raw->ConnectToSkype(startClient); });
}

SkypeLinkStatus CSkypeConThread::LinkStatus() const { return core_->LinkStatus(); }

void CSkypeConThread::RegisterDialog(std::function<void(SkypeLinkStatus)> notify) {
  core_->SetDialog(std::move(notify));
}

void CSkypeConThread::ClearDialog() { core_->SetDialog(nullptr); }

void CSkypeConThread::SetStatusListener(std::function<void(SkypeLinkStatus)> listener) {
  core_->SetListener(std::move(listener));
}

std::u16string CSkypeConThread::UserHandle() const { return core_->UserHandle(); }

}  // namespace callumo
