// Retrieving and dispatching messages: GetMessage, PeekMessage, the thread's
// loops and the pumping wait.
#include "platform/message_internal.h"

namespace plat {

namespace detail {

namespace {

bool Matches(const MSG& m, HWND filter, UINT minMsg, UINT maxMsg) {
  // A quit request is returned whatever the filter, as loops rely on.
  if (m.message == WM_QUIT) return true;
  if (filter == kThreadMessagesOnly) {
    if (m.hwnd != nullptr) return false;
  } else if (filter != nullptr && m.hwnd != filter) {
    return false;
  }
  if (minMsg == 0 && maxMsg == 0) return true;
  return m.message >= minMsg && m.message <= maxMsg;
}

}  // namespace

int Fetch(ThreadQueue& q, MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove) {
  ServeSentMessages(q);
  const uint64_t now = NowMs();
  std::lock_guard lock(q.mu);
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Matches(*it, filter, minMsg, maxMsg)) continue;
    if (remove) {
      *msg = std::move(*it);
      q.posted.erase(it);
    } else {
      *msg = *it;
      msg->onDrop = nullptr;  // the queued copy keeps ownership
    }
    return msg->message == WM_QUIT ? 0 : 1;
  }
  if (q.quitCode) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(*q.quitCode), 0, static_cast<DWORD>(now), {}};
    if (remove) q.quitCode.reset();
    return 0;
  }
  // Timers tick only when nothing posted waits, and a tick is made when it is
  // retrieved, so at most one is ever pending per timer.
  TimerEntry* next = nullptr;
  std::pair<HWND, UINT_PTR> key;
  for (auto& [k, t] : q.timers) {
    if (t.due > now || filter == kThreadMessagesOnly || (filter && k.first != filter)) continue;
    if (!Matches(MSG{k.first, WM_TIMER, 0, 0, 0, {}}, filter, minMsg, maxMsg)) continue;
    if (!next || t.due < next->due) {
      next = &t;
      key = k;
    }
  }
  if (!next) return -1;
  *msg =
      MSG{key.first, WM_TIMER, key.second, reinterpret_cast<LPARAM>(next->proc), static_cast<DWORD>(now), {}};
  if (remove) next->due = now + next->interval;
  return 1;
}

}  // namespace detail

using namespace detail;

bool GetMessage(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg) {
  ThreadQueue& q = CurrentQueue();
  for (;;) {
    const uint64_t seen = q.waiter->Generation();
    int r = Fetch(q, msg, filter, minMsg, maxMsg, true);
    if (r >= 0) return r == 1;
    SleepForInput(q, seen, std::chrono::steady_clock::time_point::max());
  }
}

bool PeekMessage(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, UINT removeFlags) {
  return Fetch(CurrentQueue(), msg, filter, minMsg, maxMsg, (removeFlags & PM_REMOVE) != 0) >= 0;
}

LRESULT DispatchMessage(const MSG& msg) {
  if (msg.message == WM_TIMER && msg.lParam != 0) {
    // Only a procedure armed with SetTimer for this very timer is called, so
    // a forged WM_TIMER cannot turn an arbitrary number into a call.
    TimerProc proc = nullptr;
    {
      ThreadQueue& q = CurrentQueue();
      std::lock_guard lock(q.mu);
      auto it = q.timers.find({msg.hwnd, msg.wParam});
      if (it != q.timers.end() && reinterpret_cast<LPARAM>(it->second.proc) == msg.lParam)
        proc = it->second.proc;
    }
    if (proc) proc(msg.hwnd, WM_TIMER, msg.wParam, msg.time);
    return 0;
  }
  // A message posted to the thread has no procedure; the loop or a hook
  // handles it.
  if (!msg.hwnd) return 0;
  auto entry = FindWindow(msg.hwnd);
  if (!entry || entry->owner != CurrentThreadId()) {
    if (msg.onDrop) msg.onDrop(msg.wParam, msg.lParam);
    return 0;
  }
  return entry->proc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

int AddPreTranslateHook(PreTranslateHook hook) {
  ThreadQueue& q = CurrentQueue();
  int id = q.nextHookId++;
  q.hooks.emplace_back(id, std::move(hook));
  return id;
}

void RemovePreTranslateHook(int id) {
  ThreadQueue& q = CurrentQueue();
  std::erase_if(q.hooks, [id](const auto& h) { return h.first == id; });
}

bool PreTranslateMessage(MSG& msg) {
  // A copy, so that a hook may add or remove hooks.
  auto hooks = CurrentQueue().hooks;
  for (auto& [id, hook] : hooks) {
    if (hook(msg)) return true;
  }
  return false;
}

int RunMessageLoop() {
  MSG msg;
  while (GetMessage(&msg)) {
    if (!PreTranslateMessage(msg)) DispatchMessage(msg);
  }
  return static_cast<int>(msg.wParam);
}

namespace {

// Handles one waiting message. 1: handled one; 0: nothing waits; -1: a quit
// request, put back for the outer loop.
int PumpOne() {
  MSG msg;
  if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) return 0;
  if (msg.message == WM_QUIT) {
    PostQuitMessage(static_cast<int>(msg.wParam));
    return -1;
  }
  if (!PreTranslateMessage(msg)) DispatchMessage(msg);
  return 1;
}

}  // namespace

bool PumpWaitingMessages() {
  for (;;) {
    int r = PumpOne();
    if (r == 0) return true;
    if (r < 0) return false;
  }
}

DWORD WaitWithPump(std::span<Event* const> events, DWORD timeoutMs) {
  ThreadQueue& q = CurrentQueue();
  const auto deadline = DeadlineAfter(timeoutMs);
  EventWaitRegistration registration(events, q.waiter.get());
  for (;;) {
    const uint64_t seen = q.waiter->Generation();
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i]->TryConsume()) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    }
    // One message at a time, so that an event set by a handler ends the wait
    // before the next message is taken.
    int pumped = PumpOne();
    if (pumped < 0) return kWaitQuit;
    if (pumped > 0) continue;
    if (std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    SleepForInput(q, seen, deadline);
  }
}

// The thread's queue is made now: End() from another thread wakes the loop by
// posting to it, and a post to a thread that has no queue yet is dropped, so an
// End() between Run's check of `ended_` and its first GetMessage (which would
// make the queue) was lost and the loop waited for ever.
ModalLoop::ModalLoop() : thread_(CurrentThreadId()) { EnsureMessageQueue(); }

int ModalLoop::Run() {
  MSG msg;
  while (!ended_.load()) {
    if (!GetMessage(&msg)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return -1;
    }
    if (!PreTranslateMessage(msg)) DispatchMessage(msg);
  }
  return result_.load();
}

void ModalLoop::End(int result) {
  // Once `ended_` is set the loop may return and its owner destroy it: nothing
  // of it is read after that.
  const ThreadId thread = thread_;
  result_.store(result);
  ended_.store(true);
  // Wakes the loop when End comes from another thread or from outside a
  // message handler.
  PostThreadMessage(thread, WM_NULL, 0, 0);
}

}  // namespace plat
