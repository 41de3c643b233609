// Window messages without a windowing system: per-thread message queues,
// hidden windows (MsgWindow) whose procedure runs on the thread that created
// them, posted and sent messages, timers and pumping waits. The suite's
// worker threads talk to each other through these as on Windows, and the
// UI thread's queue can wake a toolkit's event loop through its wake
// descriptor.
//
// Rules every caller can rely on:
// - A window handle is never reused while the process runs.
// - A window's procedure is only ever called on its owner thread.
// - A message posted with a record deleter never leaks its record: if it
//   cannot be delivered (no such window, the window or the thread's queue is
//   destroyed first) the deleter frees it. Once the message is retrieved the
//   handler owns the record.
// - SendMessage between threads serves messages sent to the waiting thread
//   while it waits, so two threads sending to each other never deadlock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/sync.h"
#include "platform/win_constants.h"

namespace plat {

// An opaque window handle; the value is a counter, never a pointer.
using HWND = struct HWND__*;

// A window filter for GetMessage/PeekMessage that selects only messages posted
// to the thread itself (no window).
inline const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

using ThreadId = DWORD;

// Frees the record of a posted message that could not be delivered.
using RecordDeleter = std::function<void(WPARAM, LPARAM)>;

// Deleters for the usual case of a heap object in wParam or lParam.
template <class T>
RecordDeleter DeleteWParam() {
  return [](WPARAM w, LPARAM) { delete reinterpret_cast<T*>(w); };
}
template <class T>
RecordDeleter DeleteLParam() {
  return [](WPARAM, LPARAM l) { delete reinterpret_cast<T*>(l); };
}

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;  // message clock, milliseconds
  // Carried along so that DispatchMessage can still free the record when the
  // window was destroyed after the message was retrieved.
  RecordDeleter onDrop;
};

using WndProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
using TimerProc = void (*)(HWND, UINT, UINT_PTR, DWORD);

// ---- Threads and windows ----------------------------------------------------

// This thread's id for PostThreadMessage; ids are never reused.
ThreadId CurrentThreadId();
// Creates this thread's message queue if it has none yet. Threads made by
// plat::Thread have one from the start; others get one on first use.
void EnsureMessageQueue();

// Creates a window owned by the calling thread. The procedure receives
// WM_CREATE first; a result of -1 fails the creation (nullptr).
HWND CreateMsgWindow(WndProc proc);
// Destroys a window: WM_DESTROY and WM_NCDESTROY reach the procedure, then the
// handle becomes invalid, its timers stop, its queued messages are dropped
// (records freed) and senders waiting on it get 0. Called from another thread
// the destruction is carried out on the owner thread. False when not a window.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
// The owner thread of a window, or 0.
ThreadId GetWindowThreadId(HWND hwnd);
// The default handling: WM_CLOSE destroys the window, everything else gives 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Owns a window for its lifetime.
class MsgWindow {
 public:
  explicit MsgWindow(WndProc proc) : hwnd_(CreateMsgWindow(std::move(proc))) {}
  ~MsgWindow() { DestroyWindow(hwnd_); }
  MsgWindow(const MsgWindow&) = delete;
  MsgWindow& operator=(const MsgWindow&) = delete;
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_;
};

// ---- Posting and sending ----------------------------------------------------

// Queue a message for a window's thread. With a deleter the record belongs to
// the queue from this call on: on failure (false) it has already been freed.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, RecordDeleter onDrop = {});
bool PostThreadMessage(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam,
                       RecordDeleter onDrop = {});
// Calls the window procedure and returns its result: directly on the owner
// thread, otherwise through the owner's queue, waiting until it has been
// handled. 0 when the window does not exist or is destroyed meanwhile.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessage, giving up after timeoutMs: then 0 is returned and a message
// the target had not yet started on is withdrawn. Nonzero on success, with the
// procedure's result in *result.
LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           LRESULT* result);
// Sets the calling thread's quit flag: its GetMessage returns false with
// WM_QUIT and this code once nothing posted is waiting.
void PostQuitMessage(int exitCode);

// ---- Retrieving -------------------------------------------------------------

// Waits for a message of this thread. Sent messages are handled on the way.
// `filter` is nullptr (all), a window, or kThreadMessagesOnly; min/max 0/0
// select every message number. False for WM_QUIT (its code in msg->wParam).
bool GetMessage(MSG* msg, HWND filter = nullptr, UINT minMsg = 0, UINT maxMsg = 0);
// As GetMessage without waiting; PM_NOREMOVE leaves the message queued.
bool PeekMessage(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, UINT removeFlags);
// Calls the message's window procedure (or the timer procedure of a WM_TIMER
// whose lParam holds one). A message for a destroyed window frees its record.
LRESULT DispatchMessage(const MSG& msg);

// ---- Loops ------------------------------------------------------------------

// A hook sees every message the thread's loops retrieve before dispatch; true
// means handled (the message is not dispatched and later hooks are skipped).
using PreTranslateHook = std::function<bool(MSG&)>;
int AddPreTranslateHook(PreTranslateHook hook);
void RemovePreTranslateHook(int id);
// Runs this thread's hooks in order; true when one handled the message.
bool PreTranslateMessage(MSG& msg);

// Retrieves, pre-translates and dispatches until WM_QUIT; returns its code.
int RunMessageLoop();
// Handles every message already waiting. False when a WM_QUIT is waiting; it
// is left for the thread's outer loop.
bool PumpWaitingMessages();

// Returned by WaitWithPump when a quit request arrived while waiting; the
// request stays pending for the thread's outer loop.
constexpr DWORD kWaitQuit = 0x80000001;

// Waits for any of the events while handling this thread's messages (sent,
// posted and timers, through the hooks). WAIT_OBJECT_0 + index, WAIT_TIMEOUT
// or kWaitQuit.
DWORD WaitWithPump(std::span<Event* const> events, DWORD timeoutMs);
inline DWORD WaitWithPump(Event& event, DWORD timeoutMs) {
  Event* e = &event;
  return WaitWithPump(std::span<Event* const>(&e, 1), timeoutMs);
}

// A nested loop for a modal dialog: Run() dispatches until End() is called
// (from a handler or from any thread) and returns End's result. A WM_QUIT
// arriving meanwhile ends the loop with -1 and stays pending for the outer loop.
class ModalLoop {
 public:
  ModalLoop();
  int Run();
  void End(int result);

 private:
  ThreadId thread_;
  std::atomic<bool> ended_{false};
  std::atomic<int> result_{0};
};

// ---- Timers -----------------------------------------------------------------

// Arms timer (hwnd, id), replacing a timer of the same pair: the first tick
// comes `elapseMs` after this call. Callable from any thread; WM_TIMER arrives
// on the window's thread, at most one tick is pending and ticks only come when
// no posted message waits. Returns id, or 0 (no such window, or id 0).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TimerProc proc = nullptr);
bool KillTimer(HWND hwnd, UINT_PTR id);

// The clock of timers and message times, in milliseconds. Tests install a
// ManualClock to drive timers without sleeping; install before arming timers.
class MessageClock {
 public:
  virtual ~MessageClock() = default;
  virtual uint64_t NowMs() = 0;
  // True when the clock follows std::chrono::steady_clock, so that a waiting
  // thread can sleep until its next timer is due.
  virtual bool FollowsSteadyClock() const { return false; }
};

class ManualClock : public MessageClock {
 public:
  uint64_t NowMs() override { return now_.load(); }
  // Moves time forward and wakes every queue so due timers are seen.
  void Advance(uint64_t ms);

 private:
  std::atomic<uint64_t> now_{1};
};

// nullptr restores the steady clock.
void SetMessageClock(std::shared_ptr<MessageClock> clock);

// ---- Toolkit integration ----------------------------------------------------

// A descriptor (eventfd) of this thread's queue that becomes readable whenever
// input may have arrived. A toolkit loop watches it, reads it to clear it,
// handles messages with PeekMessage and re-arms its own timer for
// NextTimerDelayMs().
int GetQueueWakeFd();
// Milliseconds until this thread's next timer is due (0: due now), or INFINITE.
DWORD NextTimerDelayMs();

}  // namespace plat
