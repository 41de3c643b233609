// The plug-in's main thread. Everything the plug-in does for the user runs on
// one thread: the reader's user-interface thread, where Qt keeps every window
// of the process. The host calls pluginMain on a thread of its own; each event
// travels to the main thread as the thread message 1037 (WM_CLOCK_HOST_EVENT)
// through the platform's message layer, whose queue for that thread Qt's loop
// serves (platform/ui), and the host's thread waits until it has been
// handled. Category workers reach the same thread with 1039.
//
// Without a Qt application (a host with no user interface) the main thread is
// a thread of the plug-in's own with a message loop, and there are no windows.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/messages.h"
#include "platform/sync.h"

namespace plat {
class Thread;
}

namespace chronotal {

class CChronotalApp;
class ClockWindows;

class CMainThread {
 public:
  explicit CMainThread(CChronotalApp& app);
  ~CMainThread();
  CMainThread(const CMainThread&) = delete;
  CMainThread& operator=(const CMainThread&) = delete;

  // Starts serving events; true when the main thread is Qt's (windows exist).
  bool Start();
  bool OnQtThread() const { return qt_; }
  void SetWindows(ClockWindows* windows) { windows_ = windows; }

  // From the host's thread: hands the event over and returns once it has been
  // handled or its caller was released. A PLUGIN_DESTROY that the main thread
  // does not take within kDestroyWaitMs (it is blocked waiting for the host)
  // is left to finish there.
  void PostEvent(int pluginNumber, intptr_t parameter, int event);
  // From an event being handled: lets its host thread go on.
  void ReleaseCaller();
  // From any thread: a category's worker finished (message 1039).
  void PostCategoryUpdated(uint64_t serial);
  // True once the main thread has ended its work (after PLUGIN_DESTROY).
  bool Ended() const { return ended_.load(); }

  struct EventRecord;

 private:
  bool Handle(plat::MSG& msg);
  void Dispatch(const std::shared_ptr<EventRecord>& record);
  void FinishDestroy(const std::shared_ptr<EventRecord>& record);
  void InstallOnThisThread();
  void Repost(const std::shared_ptr<EventRecord>& record);

  CChronotalApp& app_;
  ClockWindows* windows_ = nullptr;
  bool qt_ = false;
  std::atomic<plat::ThreadId> thread_{0};
  std::unique_ptr<plat::Thread> ownThread_;
  int hook_ = 0;
  std::shared_ptr<EventRecord> current_;
  std::shared_ptr<EventRecord> pendingDestroy_;
  std::atomic<bool> ended_{false};
};

// How long a PLUGIN_DESTROY waits for the main thread.
constexpr unsigned kDestroyWaitMs = 3000;

}  // namespace chronotal
