// Threads as the suite uses them: created suspended with their message queue
// ready, given a priority, then resumed; stopped by asking and waiting, never
// by force.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/messages.h"
#include "platform/sync.h"

namespace plat {

class Module;

// A function every thread the suite starts runs first, on that thread, before
// its body. The crash handler sets one that gives each new thread an
// alternate signal stack of its own, so that a thread that runs out of stack
// still gets its problem report. Null (the default) runs nothing; threads
// started before it is set are not revisited.
using ThreadStartHook = void (*)();
void SetThreadStartHook(ThreadStartHook hook);
// Runs the hook on the calling thread. Thread and StartThread call it; code
// that starts a thread some other way calls it first thing in that thread.
void RunThreadStartHook();

// A std::thread whose first act is RunThreadStartHook, then `body`.
template <class Body>
std::thread StartThread(Body&& body) {
  return std::thread([body = std::forward<Body>(body)]() mutable {
    RunThreadStartHook();
    body();
  });
}

enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

class Thread {
 public:
  // Starts a thread that waits, with its message queue already made (so that
  // PostThreadMessage to it works at once), until Resume() lets `body` run.
  // `name` is shown by debuggers (first 15 bytes). Null when the system cannot
  // start a thread, with the reason in `error`.
  static std::unique_ptr<Thread> CreateSuspended(std::string name, std::function<int()> body,
                                                 std::string* error = nullptr);
  // A thread never resumed ends without running its body; a running one is
  // waited for, unless it was abandoned.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void Resume();
  ThreadId id() const;
  const std::string& name() const;

  // Linux lets an unprivileged process lower a thread's priority but not
  // raise it; false when the system refused (the priority is then unchanged).
  bool SetPriority(ThreadPriority priority);
  ThreadPriority GetPriority() const;

  // True when the thread ended within the time-out; exitCode() is then valid.
  bool Join(DWORD timeoutMs);
  int exitCode() const;

  // Waits up to timeoutMs for the thread to end. A thread that does not is
  // detached and reported, and `module` (the code it may still be running) is
  // kept loaded for the rest of the process, as is the shared object of the
  // code that calls this. True when the thread ended.
  bool JoinOrAbandon(DWORD timeoutMs, Module* module = nullptr);
  bool abandoned() const { return abandoned_; }
  // Threads of this process abandoned so far. One may still be running, so
  // a program ending with any must not destroy its static objects under it.
  static int AbandonedCount();

 private:
  struct State;
  static void Run(const std::shared_ptr<State>& state);
  explicit Thread(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
  std::thread thread_;
  bool resumed_ = false;
  bool abandoned_ = false;
};

}  // namespace plat
