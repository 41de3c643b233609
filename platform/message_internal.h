// Internals shared by the message machinery's source files.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/messages.h"
#include "platform/sync.h"

namespace plat::detail {

class ThreadQueue;

struct WindowEntry {
  HWND hwnd = nullptr;
  ThreadId owner = 0;
  std::weak_ptr<ThreadQueue> queue;
  WndProc proc;
  // Cleared under the owner queue's lock, so that a post either lands before
  // the window's messages are purged or fails.
  std::atomic<bool> alive{true};
  bool destroying = false;  // owner thread only
};

// A message sent from another thread, waiting for its result.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool destroyRequest = false;  // DestroyWindow called off the owner thread
  std::shared_ptr<Waiter> sender;
  bool taken = false;  // guarded by the target queue's lock
  LRESULT result = 0;
  bool delivered = false;  // false: the window went away first
  std::atomic<bool> done{false};

  void Complete(LRESULT r, bool reached) {
    result = r;
    delivered = reached;
    done.store(true, std::memory_order_release);
    sender->Wake();
  }
};

struct TimerEntry {
  UINT interval = 0;
  uint64_t due = 0;
  TimerProc proc = nullptr;
};

class ThreadQueue {
 public:
  explicit ThreadQueue(ThreadId id);
  ~ThreadQueue();

  // Wakes the owner (and the toolkit watching the wake descriptor).
  void Signal();

  const ThreadId id;
  const std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();

  std::mutex mu;
  bool dead = false;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::optional<int> quitCode;
  std::map<std::pair<HWND, UINT_PTR>, TimerEntry> timers;
  std::atomic<int> wakeFd{-1};

  // Owner thread only.
  std::vector<std::pair<int, PreTranslateHook>> hooks;
  int nextHookId = 1;
};

// The process-wide table of windows and thread queues. Never destroyed: threads may still post while the
// process exits.
struct HandleTable {
  std::mutex mu;
  std::unordered_map<uintptr_t, std::shared_ptr<WindowEntry>> windows;
  std::unordered_map<ThreadId, std::weak_ptr<ThreadQueue>> threads;
  uint64_t nextHandle = 0x10000;
  std::shared_ptr<MessageClock> clock;
};

HandleTable& GetHandleTable();
std::shared_ptr<WindowEntry> FindWindow(HWND hwnd);
std::shared_ptr<ThreadQueue> FindThread(ThreadId id);
std::shared_ptr<MessageClock> Clock();
uint64_t NowMs();

// This thread's queue, created on first use.
ThreadQueue& CurrentQueue();
// Ends this thread's queue: its windows are destroyed without calling their
// procedures, undelivered records freed, senders released. Runs at thread exit.
void ShutdownCurrentQueue();

// Handles every message sent to this thread that is waiting; true if any.
bool ServeSentMessages(ThreadQueue& q);
// Sends to a window of another thread (or calls it directly on its own);
// false when it was not delivered within the time-out.
bool SendToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool destroyRequest, bool block,
                  DWORD timeoutMs, LRESULT* result);
// Sends to a window of another thread with no time-out, except that while
// the message waits to be taken `withdraw` is asked every `askMs`: when it
// says true the message is withdrawn (false, *withdrawn set). Once the
// window has taken it, it is waited for to the end. False without
// *withdrawn: the window is gone.
bool SendToWindowUnlessWithdrawn(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD askMs,
                                 const std::function<bool()>& withdraw, LRESULT* result, bool* withdrawn);
// Waits for `event` while handling only messages sent to this thread, for a
// thread that must wait for a worker which may be sending to it.
void WaitServingSent(Event& event);
// Destroys a window on its owner thread.
void DestroyOnOwner(const std::shared_ptr<WindowEntry>& entry);

// Retrieval core: serves sent messages, then looks for a posted message, the
// quit flag, then a due timer. Returns 1 for a message, 0 for WM_QUIT, -1 for
// nothing.
int Fetch(ThreadQueue& q, MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove);
// Sleeps until the queue is signalled, `deadline` passes or the next timer is due.
void SleepForInput(ThreadQueue& q, uint64_t seen, std::chrono::steady_clock::time_point deadline);

}  // namespace plat::detail
