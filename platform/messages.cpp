// Windows, queues, posting, sending and timers.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/message_internal.h"

namespace plat {

namespace detail {

namespace {

// The clock in use until SetMessageClock installs another. Since it follows the steady clock,
// SleepForInput may turn a timer's due time into a real sleep deadline.
class SteadyClock : public MessageClock {
 public:
  uint64_t NowMs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  bool FollowsSteadyClock() const override { return true; }
};

// Ids start at 1, which leaves 0 to mean "not assigned yet" in t_threadId and "no such window" in
// GetWindowThreadId.
std::atomic<ThreadId> g_nextThreadId{1};
thread_local ThreadId t_threadId = 0;

// Ends the thread's queue when the thread exits without plat::Thread having
// done so already.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() { ShutdownCurrentQueue(); }
};
thread_local QueueHolder t_queue;

void Drop(const RecordDeleter& onDrop, WPARAM w, LPARAM l) {
  if (onDrop) onDrop(w, l);
}

// Takes strong references under the table lock and signals after releasing it, so no queue is
// woken, or destroyed by losing its last reference, while the table is locked.
void SignalAllQueues() {
  std::vector<std::shared_ptr<ThreadQueue>> queues;
  {
    HandleTable& table = GetHandleTable();
    std::lock_guard lock(table.mu);
    for (auto& [id, weak] : table.threads) {
      if (auto q = weak.lock()) queues.push_back(std::move(q));
    }
  }
  for (auto& q : queues) q->Signal();
}

}  // namespace

ThreadQueue::ThreadQueue(ThreadId threadId) : id(threadId) {}

// Signal may run on any thread that holds a reference, so the descriptor is closed here, when the
// last reference is gone, and not at thread shutdown.
ThreadQueue::~ThreadQueue() {
  int fd = wakeFd.load();
  if (fd >= 0) close(fd);
}

void ThreadQueue::Signal() {
  waiter->Wake();
  // Stays -1 until GetQueueWakeFd is called, so a thread without a watching toolkit costs no
  // write.
  int fd = wakeFd.load(std::memory_order_acquire);
  if (fd >= 0) {
    uint64_t one = 1;
    // A full counter (never in practice) still leaves the descriptor readable.
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
  }
}

HandleTable& GetHandleTable() {
  static HandleTable* table = [] {
    // The clock is set inside the static's initialiser, so no thread can see the table without
    // one.
    auto* t = new HandleTable;
    t->clock = std::make_shared<SteadyClock>();
    return t;
  }();
  return *table;
}

// The window may die as soon as the table lock is released. Code that queues something for it must
// therefore check `alive` again under the queue's lock, as PostTo, SetTimer and SendAndWait do.
std::shared_ptr<WindowEntry> FindWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  HandleTable& table = GetHandleTable();
  std::lock_guard lock(table.mu);
  auto it = table.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == table.windows.end() || !it->second->alive) return nullptr;
  return it->second;
}

std::shared_ptr<ThreadQueue> FindThread(ThreadId id) {
  HandleTable& table = GetHandleTable();
  std::lock_guard lock(table.mu);
  auto it = table.threads.find(id);
  return it == table.threads.end() ? nullptr : it->second.lock();
}

// Returns a strong reference, so a clock replaced by SetMessageClock meanwhile outlives the call
// being made on it.
std::shared_ptr<MessageClock> Clock() {
  HandleTable& table = GetHandleTable();
  std::lock_guard lock(table.mu);
  return table.clock;
}

uint64_t NowMs() { return Clock()->NowMs(); }

ThreadQueue& CurrentQueue() {
  if (!t_queue.queue) {
    auto q = std::make_shared<ThreadQueue>(CurrentThreadId());
    HandleTable& table = GetHandleTable();
    std::lock_guard lock(table.mu);
    // The table holds a weak reference; t_queue is the owner, so being listed here does not keep
    // the queue of a finished thread alive.
    table.threads[q->id] = q;
    t_queue.queue = std::move(q);
  }
  return *t_queue.queue;
}

void ShutdownCurrentQueue() {
  // Moving the pointer out makes a second call return at once, such as the one from ~QueueHolder
  // after an explicit shutdown.
  std::shared_ptr<ThreadQueue> q = std::move(t_queue.queue);
  if (!q) return;
  std::vector<std::shared_ptr<WindowEntry>> owned;
  {
    HandleTable& table = GetHandleTable();
    std::lock_guard lock(table.mu);
    for (auto it = table.windows.begin(); it != table.windows.end();) {
      if (it->second->owner == q->id) {
        owned.push_back(it->second);
        it = table.windows.erase(it);
      } else {
        ++it;
      }
    }
    table.threads.erase(q->id);
  }
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  {
    // A post or send that found the queue before it left the table is settled by this lock: either
    // it is already in the lists swapped out here, or it sees `dead` and fails.
    std::lock_guard lock(q->mu);
    q->dead = true;
    for (auto& e : owned) e->alive = false;
    posted.swap(q->posted);
    sent.swap(q->sent);
    q->timers.clear();
  }
  // Deleters are callers' code and may post messages themselves, so they run with no lock held.
  for (MSG& m : posted) Drop(m.onDrop, m.wParam, m.lParam);
  for (auto& s : sent) s->Complete(0, false);
}

bool ServeSentMessages(ThreadQueue& q) {
  // What was sent before this call, no more: a stream of messages, each sent
  // as soon as the one before is answered, is served over several calls,
  // between which a waiting thread looks at its events and its time (a
  // pumping wait would otherwise last as long as the stream).
  size_t waiting;
  {
    std::lock_guard lock(q.mu);
    waiting = q.sent.size();
  }
  bool any = false;
  for (; waiting > 0; --waiting) {
    std::shared_ptr<SentMessage> sm;
    {
      std::lock_guard lock(q.mu);
      // A handler that sends or pumps serves this queue too. If three were counted and the first
      // handler served the other two, nothing is left here.
      if (q.sent.empty()) break;
      sm = std::move(q.sent.front());
      q.sent.pop_front();
      // Set under the same lock as the removal, so a sender whose time is up knows whether it can
      // still take the message back.
      sm->taken = true;
    }
    any = true;
    // Looked up now and not when sent, because a message handled just before may have destroyed
    // the window.
    auto entry = FindWindow(sm->hwnd);
    if (!entry || entry->owner != q.id) {
      sm->Complete(0, false);
      continue;
    }
    if (sm->destroyRequest) {
      DestroyOnOwner(entry);
      sm->Complete(1, true);
      continue;
    }
    try {
      LRESULT r = entry->proc(sm->hwnd, sm->message, sm->wParam, sm->lParam);
      sm->Complete(r, true);
    } catch (...) {
      // The sender must not wait forever for a handler that failed.
      sm->Complete(0, false);
      throw;
    }
  }
  return any;
}

void WaitServingSent(Event& event) {
  ThreadQueue& q = CurrentQueue();
  Event* e = &event;
  EventWaitRegistration registration(std::span<Event* const>(&e, 1), q.waiter.get());
  for (;;) {
    // Read before the checks below, so a wake that arrives between them and the sleep is noticed
    // instead of slept through.
    const uint64_t seen = q.waiter->Generation();
    if (event.TryConsume()) return;
    // After a round the event is looked at again before sleeping, since a handler may have been
    // what set it.
    if (ServeSentMessages(q)) continue;
    q.waiter->SleepUntil(seen, std::chrono::steady_clock::time_point::max());
  }
}

// The caller must hold its own reference to `entry`, as the table's is erased here. During
// WM_DESTROY and WM_NCDESTROY the window is still found and still accepts messages; whatever
// remains queued for it is purged afterwards. `destroying` makes a nested destroy from those
// handlers return instead of sending them twice.
void DestroyOnOwner(const std::shared_ptr<WindowEntry>& entry) {
  if (!entry->alive || entry->destroying) return;
  entry->destroying = true;
  entry->proc(entry->hwnd, WM_DESTROY, 0, 0);
  entry->proc(entry->hwnd, WM_NCDESTROY, 0, 0);
  {
    HandleTable& table = GetHandleTable();
    std::lock_guard lock(table.mu);
    table.windows.erase(reinterpret_cast<uintptr_t>(entry->hwnd));
  }
  std::vector<MSG> dropped;
  std::vector<std::shared_ptr<SentMessage>> abandoned;
  if (auto q = entry->queue.lock()) {
    std::lock_guard lock(q->mu);
    entry->alive = false;
    // The stable form keeps the order of the other windows' messages: with A1 B1 A2 queued and B
    // destroyed, A1 A2 stay and B1 is dropped.
    auto keep = std::stable_partition(q->posted.begin(), q->posted.end(),
                                      [&](const MSG& m) { return m.hwnd != entry->hwnd; });
    std::move(keep, q->posted.end(), std::back_inserter(dropped));
    q->posted.erase(keep, q->posted.end());
    auto keepSent = std::stable_partition(q->sent.begin(), q->sent.end(),
                                          [&](const auto& s) { return s->hwnd != entry->hwnd; });
    std::move(keepSent, q->sent.end(), std::back_inserter(abandoned));
    q->sent.erase(keepSent, q->sent.end());
    std::erase_if(q->timers, [&](const auto& t) { return t.first.first == entry->hwnd; });
  } else {
    entry->alive = false;
  }
  for (MSG& m : dropped) Drop(m.onDrop, m.wParam, m.lParam);
  // Releases senders still waiting on this window; they see the message as not delivered.
  for (auto& s : abandoned) s->Complete(0, false);
}

namespace {

// SendToWindow, and with `withdraw` SendToWindowUnlessWithdrawn (no
// time-out then: `timeoutMs` is how often it is asked).
bool SendAndWait(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool destroyRequest, bool block,
                 DWORD timeoutMs, const std::function<bool()>* withdraw, LRESULT* result, bool* withdrawn) {
  *result = 0;
  // The outputs are set before the first return, so callers may read them after a failure.
  if (withdrawn) *withdrawn = false;
  auto entry = FindWindow(hwnd);
  if (!entry) return false;
  ThreadQueue& me = CurrentQueue();
  // On the owner's own thread the procedure is called directly. Nothing is queued, and the
  // time-out does not apply.
  if (entry->owner == me.id) {
    if (destroyRequest) {
      DestroyOnOwner(entry);
      *result = 1;
    } else {
      *result = entry->proc(hwnd, message, wParam, lParam);
    }
    return true;
  }
  auto target = entry->queue.lock();
  if (!target) return false;
  // Shared with the target queue, because after a time-out the owner may still be running the
  // handler and will complete the record later.
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->message = message;
  sm->wParam = wParam;
  sm->lParam = lParam;
  sm->destroyRequest = destroyRequest;
  sm->sender = me.waiter;
  {
    std::lock_guard lock(target->mu);
    // The window or its thread may have ended since the lookup. A message queued after the purge
    // would have nobody to complete it.
    if (target->dead || !entry->alive) return false;
    target->sent.push_back(sm);
  }
  target->Signal();

  auto deadline = DeadlineAfter(timeoutMs);
  for (;;) {
    const uint64_t seen = me.waiter->Generation();
    if (sm->done.load(std::memory_order_acquire)) {
      *result = sm->result;
      return sm->delivered;
    }
    // Serving what others send to this thread while it waits is what keeps
    // two threads that send to each other from deadlocking; the time is
    // looked at between rounds, or a stream of them would hold the send past
    // its time-out for as long as the stream lasted.
    const bool served = !block && ServeSentMessages(me);
    if (std::chrono::steady_clock::now() >= deadline) {
      // This lock decides the race with ServeSentMessages: the message is either still in the
      // queue and can be erased, or already taken.
      std::lock_guard lock(target->mu);
      if (sm->done.load(std::memory_order_acquire)) {  // answered while this thread served
        *result = sm->result;
        return sm->delivered;
      }
      if (withdraw) {
        // Taken: waited for to the end. Not yet: withdrawn when asked to be.
        if (sm->taken || !(*withdraw)()) {
          deadline = sm->taken ? std::chrono::steady_clock::time_point::max() : DeadlineAfter(timeoutMs);
          continue;
        }
        std::erase(target->sent, sm);
        *withdrawn = true;
        return false;
      }
      if (!sm->taken) std::erase(target->sent, sm);
      // A message already being handled finishes on its own; its result is
      // no longer wanted.
      return false;
    }
    if (served) continue;
    me.waiter->SleepUntil(seen, deadline);
  }
}

}  // namespace

bool SendToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool destroyRequest, bool block,
                  DWORD timeoutMs, LRESULT* result) {
  return SendAndWait(hwnd, message, wParam, lParam, destroyRequest, block, timeoutMs, nullptr, result,
                     nullptr);
}

bool SendToWindowUnlessWithdrawn(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD askMs,
                                 const std::function<bool()>& withdraw, LRESULT* result, bool* withdrawn) {
  return SendAndWait(hwnd, message, wParam, lParam, false, false, askMs, &withdraw, result, withdrawn);
}

// Timer due times shorten the sleep only under a clock that follows the steady one. Any other
// clock has to signal the queues when it moves, as ManualClock::Advance does.
void SleepForInput(ThreadQueue& q, uint64_t seen, std::chrono::steady_clock::time_point deadline) {
  auto clock = Clock();
  if (clock->FollowsSteadyClock()) {
    std::optional<uint64_t> due;
    {
      std::lock_guard lock(q.mu);
      for (auto& [key, t] : q.timers) due = due ? std::min(*due, t.due) : t.due;
    }
    if (due) {
      uint64_t now = clock->NowMs();
      // Due at 1500 with now at 1200 sleeps at most 300 ms. An overdue timer gives 0, since the
      // unsigned difference would wrap to a huge delay.
      auto timerDeadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(*due > now ? *due - now : 0);
      deadline = std::min(deadline, timerDeadline);
    }
  }
  q.waiter->SleepUntil(seen, deadline);
}

}  // namespace detail

using namespace detail;

// The id is this library's own, handed out at a thread's first call; it is not the system's thread
// id.
ThreadId CurrentThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

void EnsureMessageQueue() { CurrentQueue(); }

HWND CreateMsgWindow(WndProc proc) {
  ThreadQueue& q = CurrentQueue();
  auto entry = std::make_shared<WindowEntry>();
  entry->owner = q.id;
  entry->queue = t_queue.queue;
  entry->proc = std::move(proc);
  {
    HandleTable& table = GetHandleTable();
    std::lock_guard lock(table.mu);
    // Handles count up and are not given out again, so a stale handle does not come to name a
    // later window.
    entry->hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(table.nextHandle++));
    table.windows[reinterpret_cast<uintptr_t>(entry->hwnd)] = entry;
  }
  // The window is already in the table here, so its WM_CREATE handler can post to it or set
  // timers. Returning -1 refuses creation, and the procedure then still receives WM_DESTROY and
  // WM_NCDESTROY.
  if (entry->proc(entry->hwnd, WM_CREATE, 0, 0) == -1) {
    DestroyOnOwner(entry);
    return nullptr;
  }
  return entry->hwnd;
}

// Works from any thread: the request travels through the send path and the owner carries it out.
// WM_NULL merely fills the message field, because `destroyRequest` is tested before the procedure
// would be called. False when the window is already gone.
bool DestroyWindow(HWND hwnd) {
  LRESULT ignored;
  return SendToWindow(hwnd, WM_NULL, 0, 0, /*destroyRequest=*/true, /*block=*/false, INFINITE, &ignored);
}

bool IsWindow(HWND hwnd) { return FindWindow(hwnd) != nullptr; }

ThreadId GetWindowThreadId(HWND hwnd) {
  auto entry = FindWindow(hwnd);
  return entry ? entry->owner : 0;
}

// A procedure that wants to survive WM_CLOSE must handle it and not pass it on. The 0 returned for
// WM_CREATE accepts the window.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

namespace {

// `onDrop` is moved from only when the message is queued. On failure the caller still has it and
// must run it. `entry` is null for a message posted to a thread.
bool PostTo(const std::shared_ptr<ThreadQueue>& q, const std::shared_ptr<WindowEntry>& entry, HWND hwnd,
            UINT message, WPARAM wParam, LPARAM lParam, RecordDeleter& onDrop) {
  if (!q) return false;
  // Read before the queue is locked, since NowMs takes the table lock and the two locks are not
  // nested.
  const auto time = static_cast<DWORD>(NowMs());
  {
    std::lock_guard lock(q->mu);
    if (q->dead || (entry && !entry->alive)) return false;
    q->posted.push_back(MSG{hwnd, message, wParam, lParam, time, std::move(onDrop)});
  }
  q->Signal();
  return true;
}

}  // namespace

// Ownership of the record passes in whether or not the post succeeds: on failure it is freed here,
// so the caller must not free it again. A null window posts to the calling thread.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, RecordDeleter onDrop) {
  if (!hwnd) return PostThreadMessage(CurrentThreadId(), message, wParam, lParam, std::move(onDrop));
  auto entry = FindWindow(hwnd);
  if (entry && PostTo(entry->queue.lock(), entry, hwnd, message, wParam, lParam, onDrop)) return true;
  Drop(onDrop, wParam, lParam);
  return false;
}

// Fails, and frees the record, for a thread that has no queue yet; EnsureMessageQueue makes one in
// advance.
bool PostThreadMessage(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam, RecordDeleter onDrop) {
  if (PostTo(FindThread(thread), nullptr, nullptr, message, wParam, lParam, onDrop)) return true;
  Drop(onDrop, wParam, lParam);
  return false;
}

// A window that is gone gives 0, the same as a handler that returned 0; SendMessageTimeout tells
// the two apart.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  SendToWindow(hwnd, message, wParam, lParam, false, false, INFINITE, &result);
  return result;
}

// Returns 0 both for a time-out and for a window that is gone, with *result set to 0 in either
// case.
LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           LRESULT* result) {
  LRESULT r;
  bool ok = SendToWindow(hwnd, message, wParam, lParam, false, (flags & SMTO_BLOCK) != 0, timeoutMs, &r);
  if (result) *result = r;
  return ok ? 1 : 0;
}

void PostQuitMessage(int exitCode) {
  ThreadQueue& q = CurrentQueue();
  {
    std::lock_guard lock(q.mu);
    // A flag and not a queued message: Fetch reports it after the matching posted messages, and a
    // second call before then replaces the code.
    q.quitCode = exitCode;
  }
  q.Signal();
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TimerProc proc) {
  // Windows raises shorter intervals to 10 ms; so do we, which also keeps a
  // zero interval from spinning.
  constexpr UINT kMinimumElapse = 10;
  // 0 is the failure return, so it cannot serve as an id.
  if (id == 0) return 0;
  auto entry = FindWindow(hwnd);
  auto q = entry ? entry->queue.lock() : nullptr;
  if (!q) return 0;
  const UINT interval = std::max(elapseMs, kMinimumElapse);
  const uint64_t now = NowMs();
  {
    std::lock_guard lock(q->mu);
    if (q->dead || !entry->alive) return 0;
    // Setting the same window and id again replaces the timer and restarts its interval.
    q->timers[{hwnd, id}] = TimerEntry{interval, now + interval, proc};
  }
  // The owner may be asleep with a deadline worked out without this timer; the wake makes it
  // compute a new one.
  q->Signal();
  return id;
}

// Ticks are made when they are retrieved, so no WM_TIMER from this timer is left waiting in the
// queue.
bool KillTimer(HWND hwnd, UINT_PTR id) {
  auto entry = FindWindow(hwnd);
  auto q = entry ? entry->queue.lock() : nullptr;
  if (!q) return false;
  std::lock_guard lock(q->mu);
  return q->timers.erase({hwnd, id}) > 0;
}

void ManualClock::Advance(uint64_t ms) {
  // The time moves before the signal, so the threads it wakes find their timers due.
  now_ += ms;
  SignalAllQueues();
}

// Null restores the steady clock. Due times already stored are not converted, so timers set
// earlier are measured against the new clock. The signal ends sleeps whose deadlines came from the
// old one.
void SetMessageClock(std::shared_ptr<MessageClock> clock) {
  {
    HandleTable& table = GetHandleTable();
    std::lock_guard lock(table.mu);
    table.clock = clock ? std::move(clock) : std::make_shared<SteadyClock>();
  }
  SignalAllQueues();
}

// Makes the descriptor on the first call and returns the same one afterwards. The queue owns it
// and closes it, so the caller must not. -1 means it could not be made, and a later call tries
// again.
int GetQueueWakeFd() {
  ThreadQueue& q = CurrentQueue();
  std::lock_guard lock(q.mu);
  if (q.wakeFd.load() < 0) {
    // Non-blocking, so a write in Signal cannot hang the posting thread when the counter is full.
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return -1;
    // Readable from the start, so input that arrived before the toolkit
    // started watching is not missed.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
    q.wakeFd.store(fd, std::memory_order_release);
  }
  return q.wakeFd.load();
}

DWORD NextTimerDelayMs() {
  ThreadQueue& q = CurrentQueue();
  std::optional<uint64_t> due;
  {
    std::lock_guard lock(q.mu);
    for (auto& [key, t] : q.timers) due = due ? std::min(*due, t.due) : t.due;
  }
  if (!due) return INFINITE;
  uint64_t now = NowMs();
  if (*due <= now) return 0;
  // Capped one below INFINITE, so a very distant timer is not mistaken for no timer. Due at 1500
  // with now at 1200 gives 300.
  return static_cast<DWORD>(std::min<uint64_t>(*due - now, INFINITE - 1));
}

}  // namespace plat
