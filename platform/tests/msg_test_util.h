// Helpers shared by the thread and message tests.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/messages.h"
#include "platform/testing/timing.h"
#include "platform/thread.h"

namespace plat::test {

// A thread running a message loop with one window whose procedure is `proc`.
class LoopThread {
 public:
  explicit LoopThread(WndProc proc) {
    thread_ = Thread::CreateSuspended("test loop", [this, proc] {
      hwnd_ = CreateMsgWindow(proc);
      ready_.Set();
      return RunMessageLoop();
    });
    thread_->Resume();
    ready_.Wait();
  }
  ~LoopThread() { Stop(); }

  // Ends the loop and waits for the thread; returns its exit code.
  int Stop() {
    if (!stopped_) PostThreadMessage(thread_->id(), WM_QUIT, 0, 0);
    return WaitForExit();
  }
  // Waits for the loop to end by itself.
  int WaitForExit() {
    stopped_ = true;
    thread_->Join(INFINITE);
    return thread_->exitCode();
  }

  HWND hwnd() const { return hwnd_; }
  ThreadId id() const { return thread_->id(); }

 private:
  std::unique_ptr<Thread> thread_;
  Event ready_{Event::Kind::ManualReset};
  HWND hwnd_ = nullptr;
  bool stopped_ = false;
};

// A heap record that counts how many of its kind are alive.
struct CountedRecord {
  static inline std::atomic<int> alive{0};
  int value;
  explicit CountedRecord(int v) : value(v) { ++alive; }
  ~CountedRecord() { --alive; }
};

inline int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
      .count();
}

}  // namespace plat::test
