// The connection thread: the one thread that owns the messenger client's
// automation object and its event sink. It makes the object, starts the
// client when asked, attaches to it, follows the attachment status as the
// link status the configuration dialog shows, and runs every event handler.
// It is a thread with a task queue; stopping it cancels a waiting attach and
// joins it, so nothing of it outlives the plug-in.
//
// The reconnect timer (host timer 632, every 3 s) asks for a connect without
// starting the client while the plug-in is neither attached nor waiting.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "plugins/skype/host_calls.h"
#include "plugins/skype/messenger_client.h"

namespace callumo {

enum SkypeLinkStatus : int32_t {
  LINK_NONE = 0,
  LINK_CONNECTED = 1,
  LINK_PENDING = 2,
  LINK_REFUSED = 3,
  LINK_NOT_AVAILABLE = 4,
  LINK_NO_SDK = 5,
  LINK_OLD_CLIENT = 6,  // kept for the dialog; no client of ours reports it
  LINK_WAITING = 7,
  LINK_CLIENT_OFF = 8,
};

// How long a stop waits for the thread before it says so.
constexpr int kConnectionStopBoundMs = 1000;

class CSkypeConThread;

class ReconnectTimer {
 public:
  explicit ReconnectTimer(HostCalls& host) : host_(host) {}
  void SetThread(CSkypeConThread* thread);
  void Arm();
  void Disarm();
  bool Armed() const;
  // The tick of timer 632.
  void Tick();

 private:
  HostCalls& host_;
  mutable std::mutex lock_;
  bool armed_ = false;
  CSkypeConThread* thread_ = nullptr;
};

class CSkypeConThread {
 public:
  // `handlers` receive every event but the attachment status, which the
  // thread handles itself; `onDetached` runs (on the thread) when an
  // attachment ends: the client closed, refused or went away.
  CSkypeConThread(MessengerClientFactory factory, MessengerEvents* handlers, ReconnectTimer* reconnect,
                  std::function<void()> onDetached);
  ~CSkypeConThread();
  CSkypeConThread(const CSkypeConThread&) = delete;
  CSkypeConThread& operator=(const CSkypeConThread&) = delete;

  // Starts the thread, whose first work is a connect without starting the client.
  void Start();
  // Cancels a waiting attach, ends the thread and joins it; false when it
  // took longer than `boundMs` (it is still joined, never killed).
  bool Stop(int boundMs = kConnectionStopBoundMs);
  bool Running() const { return running_.load(); }

  // Asks the thread to connect, starting the client when `startClient`.
  void PostConnect(bool startClient);
  SkypeLinkStatus LinkStatus() const { return SkypeLinkStatus(status_.load()); }
  // The dialog's window: `notify` gets every status the thread reports
  // until it is cleared (on the thread; it must not block on the caller).
  void RegisterDialog(std::function<void(SkypeLinkStatus)> notify);
  void ClearDialog();
  // The plug-in's own ear for every status the thread reports (on the
  // thread); set before Start.
  void SetStatusListener(std::function<void(SkypeLinkStatus)> listener);
  // The signed-in user's handle, read when the attachment succeeded.
  std::u16string UserHandle() const;

 private:
  class Sink;
  void Post(std::function<void()> task);
  void Run();
  void ConnectToSkype(bool startClient);
  void OnAttachmentStatus(int32_t status);
  void Report(SkypeLinkStatus status);

  MessengerClientFactory factory_;
  MessengerEvents* handlers_;
  ReconnectTimer* reconnect_;
  std::function<void()> onDetached_;
  std::unique_ptr<Sink> sink_;

  std::thread thread_;
  std::atomic<bool> running_{false};
  mutable std::mutex lock_;  // the queue, the quit flag, the client pointer
  std::condition_variable wake_, ended_;
  std::deque<std::function<void()>> tasks_;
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

}  // namespace callumo
