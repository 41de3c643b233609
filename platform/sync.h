// Synchronisation objects with the semantics the suite's threads rely on:
// recursive critical sections and manual- or auto-reset events that can be
// waited on alone, several at once, or together with a message queue.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/win_constants.h"

namespace plat {

namespace detail {

// Something a thread sleeps on until one of the sources it watches changes.
// A source changes its state under its own lock, then calls Wake(); a sleeper
// takes Generation() before checking its sources and sleeps only while the
// generation is unchanged, so no wake-up is lost between check and sleep.
class Waiter {
 public:
  uint64_t Generation();
  void Wake();
  // Sleeps until the generation differs from `seen` or `deadline` passes.
  void SleepUntil(uint64_t seen, std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t generation_ = 0;
};

// The steady-clock deadline of a time-out in milliseconds (INFINITE: never).
std::chrono::steady_clock::time_point DeadlineAfter(DWORD timeoutMs);

}  // namespace detail

// A recursive lock: the owning thread may enter again and must leave as often
// as it entered. Meets BasicLockable, so std::lock_guard works with it.
class CriticalSection {
 public:
  void Enter() { mu_.lock(); }
  bool TryEnter() { return mu_.try_lock(); }
  void Leave() { mu_.unlock(); }

  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex mu_;
};

// An event that is set or not. A manual-reset event stays set, releasing every
// waiter, until Reset(); an auto-reset event releases one waiter and resets
// itself in the same step.
class Event {
 public:
  enum class Kind { ManualReset, AutoReset };
  explicit Event(Kind kind, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was set within the time-out (an auto-reset event is
  // then reset again).
  bool Wait(DWORD timeoutMs = INFINITE);

  // For waits that combine events with other sources (see WaitWithPump).
  // TryConsume is true when set, and resets an auto-reset event.
  bool TryConsume();
  void AddWaiter(detail::Waiter* waiter);
  void RemoveWaiter(detail::Waiter* waiter);

 private:
  friend DWORD WaitForEvents(std::span<Event* const>, bool, DWORD);
  bool manual_;
  bool set_;
  std::mutex mu_;
  std::vector<detail::Waiter*> waiters_;
};

// Waits for any (waitAll false) or all (waitAll true) of the events. Returns
// WAIT_OBJECT_0 + the index of the event that ended the wait (for waitAll, 0),
// or WAIT_TIMEOUT. With waitAll, auto-reset events are consumed together and
// only when every event is set at once, so a partial set is never taken.
DWORD WaitForEvents(std::span<Event* const> events, bool waitAll, DWORD timeoutMs);

// Registers one waiter with several events for the lifetime of the object.
class EventWaitRegistration {
 public:
  EventWaitRegistration(std::span<Event* const> events, detail::Waiter* waiter);
  ~EventWaitRegistration();
  EventWaitRegistration(const EventWaitRegistration&) = delete;
  EventWaitRegistration& operator=(const EventWaitRegistration&) = delete;

 private:
  std::span<Event* const> events_;
  detail::Waiter* waiter_;
};

}  // namespace plat
