// The plug-in's main thread. Everything the plug-in does for the user runs on
// one thread: the reader's user-interface thread, where Qt keeps every window
// of the process. The host calls pluginMain on a thread of its own; each event
// travels to the main thread as the thread message 1037 (WM_CLOCK_HOST_EVENT)
// through the process's message layer, whose queue for that thread the
// program's Qt loop serves (platform/ui), and the host's thread waits until it
// has been handled. Category workers reach the same thread with 1039.
//
// Without a user-interface thread (a host with no windows) the main thread is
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

  // Starts serving events; true when the main thread is the program's
  // user-interface thread (windows exist).
  bool Start();
  void SetWindows(ClockWindows* windows) { windows_ = windows; }

  // From the host's thread: hands the event over and returns once it has been
  // handled or its caller was released. After PLUGIN_DESTROY it returns once
  // the main thread has left the plug-in's code, so the host may unload the
  // module; a main thread that never takes the end keeps the host's thread
  // waiting, and the host leaves such a plug-in loaded.
  void PostEvent(int pluginNumber, intptr_t parameter, int event);
  // From an event being handled: lets its host thread go on.
  void ReleaseCaller();
  // From any thread: a category's worker finished (message 1039).
  void PostCategoryUpdated(uint64_t serial);

  struct EventRecord;

 private:
  bool Handle(plat::MSG& msg);
  void Dispatch(const std::shared_ptr<EventRecord>& record);
  void FinishDestroy(const std::shared_ptr<EventRecord>& record);
  void InstallOnThisThread();
  void Repost(const std::shared_ptr<EventRecord>& record);

  CChronotalApp& app_;
  ClockWindows* windows_ = nullptr;
  bool ui_ = false;
  std::atomic<plat::ThreadId> thread_{0};
  std::unique_ptr<plat::Thread> ownThread_;
  int hook_ = 0;
  std::shared_ptr<EventRecord> current_;
  std::shared_ptr<EventRecord> pendingDestroy_;
};

}  // namespace chronotal
