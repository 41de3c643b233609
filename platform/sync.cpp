/*
 * Blocks threads until events are set, by pairing each wait with a Waiter on its own stack.
 * WaitForEvents registers that waiter with the events, tries to consume them, and sleeps while
 * nothing can be taken. Event::Set changes the state and bumps the generation of the registered
 * waiters, which sends the sleepers back to try again. Locks nest in one direction, the event's
 * before the waiter's.
 */
#include "platform/sync.h"

#include <algorithm>

namespace plat {

namespace detail {

uint64_t Waiter::Generation() {
  std::lock_guard lock(mu_);
  return generation_;
}

void Waiter::Wake() {
  {
    std::lock_guard lock(mu_);
    ++generation_;
  }
  cv_.notify_all();
}

void Waiter::SleepUntil(uint64_t seen, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mu_);
  // The largest time point stands for no deadline, so it takes the untimed wait and stays out of
  // clock arithmetic that could overflow.
  if (deadline == std::chrono::steady_clock::time_point::max()) {
    cv_.wait(lock, [&] { return generation_ != seen; });
  } else {
    cv_.wait_until(lock, deadline, [&] { return generation_ != seen; });
  }
}

std::chrono::steady_clock::time_point DeadlineAfter(DWORD timeoutMs) {
  if (timeoutMs == INFINITE) return std::chrono::steady_clock::time_point::max();
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

}  // namespace detail

Event::Event(Kind kind, bool initiallySet) : manual_(kind == Kind::ManualReset), set_(initiallySet) {}

Event::~Event() = default;

void Event::Set() {
  std::lock_guard lock(mu_);
  set_ = true;
  // Waking under the event's lock keeps a waiter from being removed (and its
  // owner gone) between the copy of the list and the wake.
  for (detail::Waiter* w : waiters_) w->Wake();
}

void Event::Reset() {
  std::lock_guard lock(mu_);
  set_ = false;
}

bool Event::TryConsume() {
  std::lock_guard lock(mu_);
  if (!set_) return false;
  if (!manual_) set_ = false;
  return true;
}

void Event::AddWaiter(detail::Waiter* waiter) {
  std::lock_guard lock(mu_);
  waiters_.push_back(waiter);
}

// Removes one entry per call, so an event listed twice in a wait, and thus registered twice, is
// balanced by two removals.
void Event::RemoveWaiter(detail::Waiter* waiter) {
  std::lock_guard lock(mu_);
  auto it = std::find(waiters_.begin(), waiters_.end(), waiter);
  if (it != waiters_.end()) waiters_.erase(it);
}

bool Event::Wait(DWORD timeoutMs) {
  Event* self = this;
  return WaitForEvents(std::span<Event* const>(&self, 1), false, timeoutMs) == WAIT_OBJECT_0;
}

EventWaitRegistration::EventWaitRegistration(std::span<Event* const> events, detail::Waiter* waiter)
    : events_(events), waiter_(waiter) {
  for (Event* e : events_) e->AddWaiter(waiter_);
}

EventWaitRegistration::~EventWaitRegistration() {
  for (Event* e : events_) e->RemoveWaiter(waiter_);
}

namespace {

// Takes every event at once or none: the locks are taken in address order so
// that two such waits on overlapping sets cannot deadlock.
bool TryConsumeAll(std::span<Event* const> events, std::vector<std::mutex*>& locks,
                   const std::vector<bool*>& states, const std::vector<bool>& manual) {
  for (std::mutex* m : locks) m->lock();
  bool all = std::all_of(states.begin(), states.end(), [](bool* s) { return *s; });
  if (all) {
    for (size_t i = 0; i < events.size(); ++i) {
      if (!manual[i]) *states[i] = false;
    }
  }
  for (auto it = locks.rbegin(); it != locks.rend(); ++it) (*it)->unlock();
  return all;
}

}  // namespace

DWORD WaitForEvents(std::span<Event* const> events, bool waitAll, DWORD timeoutMs) {
  const auto deadline = detail::DeadlineAfter(timeoutMs);
  detail::Waiter waiter;
  // Declared after the waiter so that it is destroyed first: no event still points to the waiter
  // when it goes.
  EventWaitRegistration registration(events, &waiter);

  std::vector<std::mutex*> locks;
  std::vector<bool*> states;
  std::vector<bool> manual;
  if (waitAll) {
    for (Event* e : events) {
      locks.push_back(&e->mu_);
      states.push_back(&e->set_);
      manual.push_back(e->manual_);
    }
    std::sort(locks.begin(), locks.end());
    // An event listed twice would otherwise have its non-recursive mutex locked twice by this
    // thread.
    locks.erase(std::unique(locks.begin(), locks.end()), locks.end());
  }

  for (;;) {
    // Read before the check: if this gives 4 and a Set during the check makes it 5, SleepUntil
    // returns at once.
    const uint64_t seen = waiter.Generation();
    if (waitAll) {
      if (TryConsumeAll(events, locks, states, manual)) return WAIT_OBJECT_0;
    } else {
      for (size_t i = 0; i < events.size(); ++i) {
        // The lowest index wins when several are set; later events keep their state.
        if (events[i]->TryConsume()) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
      }
    }
    // Tested after the attempt, so a time-out of 0 still checks the events once.
    if (std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    waiter.SleepUntil(seen, deadline);
  }
}

}  // namespace plat
