// The connection thread: the one thread that owns the messenger client's
// automation object and its event sink. It makes the object, starts the
// client when asked, attaches to it, follows the attachment status as the
// link status the configuration dialog shows, and runs every event handler.
// It is a thread with a task queue; stopping it cancels a waiting attach and
// joins it within a bound, so the plug-in's shutdown never waits longer.
//
// The reconnect timer (host timer 632, every 3 s) asks for a connect without
// starting the client while the plug-in is neither attached nor waiting.
#pragma once

#include <atomic>
#include <cstdint>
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
  // thread handles itself, while the client is attached (events of a client
  // that closed or went away are dropped); `onDetached` runs (on the thread)
  // when an attachment ends: the client closed, refused or went away.
  CSkypeConThread(MessengerClientFactory factory, MessengerEvents* handlers, ReconnectTimer* reconnect,
                  std::function<void()> onDetached);
  ~CSkypeConThread();
  CSkypeConThread(const CSkypeConThread&) = delete;
  CSkypeConThread& operator=(const CSkypeConThread&) = delete;

  // Starts the thread, whose first work is a connect without starting the client.
  void Start();
  // Cancels a waiting attach, ends the thread and joins it within `boundMs`.
  // False when the thread did not end in time (a library call that hangs):
  // it is then left to end on its own, cut off from the plug-in (no event,
  // status or timer of it reaches the plug-in again), and the stop says so
  // in the log.
  bool Stop(int boundMs = kConnectionStopBoundMs);
  bool Running() const { return running_.load(); }
  // True once the thread of the last start has done its exit work (also a
  // thread that a stop stopped waiting for).
  bool Finished() const;

  // Asks the thread to connect, starting the client when `startClient`.
  void PostConnect(bool startClient);
  SkypeLinkStatus LinkStatus() const;
  // The dialog's window: `notify` gets every status the thread reports
  // until it is cleared (on the thread; it must not block on the caller).
  void RegisterDialog(std::function<void(SkypeLinkStatus)> notify);
  void ClearDialog();
  // The signed-in user's handle, read when the attachment succeeded.
  std::u16string UserHandle() const;

 private:
  // What the thread works on. The thread holds it too, so that a thread a
  // stop gave up on finds it still there when its library call returns.
  class Core;
  std::shared_ptr<Core> core_;
  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace callumo
