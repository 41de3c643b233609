// Helpers shared by the thread and message tests.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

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

// A window of the calling thread whose calls each take `callMs`, and
// `senders` threads that each call it again as soon as they are answered,
// until Stop() (or an event's deadline): a stream the calling thread serves
// whenever it looks at its messages. Stop() serves what is sent while the
// senders end.
class SendStream {
 public:
  SendStream(int callMs, int senders)
      : count_(senders), window_([this, callMs](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
          if (m != WM_USER) return 0;
          ++handled_;
          std::this_thread::sleep_for(std::chrono::milliseconds(callMs));  // a call that takes a while
          return 0;
        }) {
    const HWND hwnd = window_.hwnd();
    for (int i = 0; i < senders; ++i)
      threads_.emplace_back([this, hwnd] {
        const auto end = std::chrono::steady_clock::now() + kEventDeadline;
        while (!stop_.load() && std::chrono::steady_clock::now() < end) SendMessage(hwnd, WM_USER, 0, 0);
        if (++ended_ == count_) done_.Set();
      });
  }
  ~SendStream() { Stop(); }
  SendStream(const SendStream&) = delete;
  SendStream& operator=(const SendStream&) = delete;

  // Looks at this thread's messages until a call has been served.
  bool UnderWay() {
    MSG msg;
    return Until([&] {
      PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
      return handled_.load() > 0;
    });
  }
  int Handled() const { return handled_.load(); }
  // True when every sender had ended within an event's deadline.
  bool Stop() {
    if (threads_.empty()) return true;
    stop_ = true;
    const bool ended = WaitWithPump(done_, kEventDeadlineMs) == WAIT_OBJECT_0;
    for (auto& t : threads_) t.join();
    threads_.clear();
    return ended;
  }

 private:
  const int count_;
  std::atomic<int> handled_{0};
  std::atomic<bool> stop_{false};
  std::atomic<int> ended_{0};
  Event done_{Event::Kind::ManualReset};
  MsgWindow window_;
  std::vector<std::thread> threads_;
};

inline int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
      .count();
}

}  // namespace plat::test
