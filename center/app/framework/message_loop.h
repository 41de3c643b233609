// The GUI thread's loop and the queue through which any thread hands work to
// it. Every window, timer and signal slot of the control center lives on the
// thread of its MessageLoop; worker threads reach that thread with invoke().
//
// The loop runs over the platform's message layer, so the platform's windows
// and timers are served by it. When another loop drives the thread instead
// (Qt's, through the platform's UI bridge, or a modal loop), the loop's
// pre-translate signal still sees every message, and a queued function runs
// when the wake-up that invoke() posts is handled.
#pragma once

#include <boost/signals2.hpp>
#include <functional>
#include <mutex>

#include "center/app/framework/invokable.h"
#include "platform/messages.h"

namespace center {

// Functions queued from any thread, run in queue order by executeAll(). Two
// signals serve as a double buffer: a function queued while a run is under
// way lands in the other buffer and runs in the next run. A function runs
// once: one that throws is logged and dropped, and the run goes on.
class CommandQueue : public IInvokable {
 public:
  CommandQueue() = default;
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  boost::signals2::connection invoke(std::function<void()> function) override;
  // Runs every function queued before the call, in order, then drops them.
  void executeAll();
  bool isEmpty() const;

 private:
  boost::signals2::signal<void()> buffers_[2];
  int current_ = 0;
  mutable std::mutex queueLock_;
  std::mutex executionLock_;
};

class MessageLoop : public IInvokable {
 public:
  // Stops the pre-translate signal at the first slot that returns false;
  // the combined result is false then, true otherwise (also with no slots).
  struct PreTranslateMessageCombiner {
    using result_type = bool;
    template <class InputIterator>
    bool operator()(InputIterator first, InputIterator last) const {
      for (; first != last; ++first)
        if (!*first) return false;
      return true;
    }
  };
  using PreTranslateSignal = boost::signals2::signal<bool(plat::MSG&), PreTranslateMessageCombiner>;

  // Constructed on the thread that will run it. The first loop constructed
  // in the process makes its thread the main (GUI) thread.
  MessageLoop();
  // Functions still queued are dropped without running.
  ~MessageLoop() override;
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // The loop of the main thread, or null before it exists or after it is gone.
  static MessageLoop* main();

  bool isOtherThread() const;
  plat::ThreadId threadId() const { return thread_; }

  // Queues the function and wakes the loop's thread. Any thread.
  boost::signals2::connection invoke(std::function<void()> function) override;

  // Runs until WM_QUIT reaches the thread; returns its wParam. Only on the
  // loop's own thread.
  int run();

  // A slot returns true to let the message go on, false to swallow it; later
  // slots are then not called.
  boost::signals2::connection connectPreTranslateMessage(const PreTranslateSignal::slot_type& slot);

  // Fired after each run of the queue. While it has slots the loop polls
  // instead of blocking.
  boost::signals2::signal<void()> idle;

 private:
  // The loop's share of every message the thread retrieves, whichever loop
  // retrieved it; true when the message was swallowed.
  bool preTranslate(plat::MSG& msg);

  plat::ThreadId thread_;
  CommandQueue queue_;
  PreTranslateSignal preTranslateMessage_;
  int hookId_ = 0;
  bool running_ = false;
};

}  // namespace center
