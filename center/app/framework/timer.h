// Timers of the GUI thread with an elapsed signal. All timers share one timer
// window (the application's target window); their ids are drawn from one
// process-wide counter starting at 101. Timers belong to the GUI thread:
// worker threads start and stop them through MessageLoop::invoke.
#pragma once

#include <boost/signals2.hpp>
#include <cstdint>

#include "platform/messages.h"

namespace center {

class Timer {
 public:
  Timer() = default;
  // Stops the timer first.
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // A periodic timer. Restarting a running timer stops it first and gives it
  // a new id. Throws std::exception when the platform refuses the timer (no
  // timer window); the timer then stays stopped.
  void start(unsigned milliseconds);
  // A timer that stops itself before its first elapse is signalled.
  void startSingleShot(unsigned milliseconds);
  void stop();

  bool isRunning() const { return id_ != 0; }
  // The platform's timer id while running, 0 while stopped.
  uintptr_t id() const { return id_; }
  bool isSingleShot() const { return singleShot_; }

  boost::signals2::signal<void()> elapsed;

 private:
  void startTimer(unsigned milliseconds, bool singleShot);

  plat::HWND window_ = nullptr;
  uintptr_t id_ = 0;
  bool singleShot_ = false;
};

// The window every timer started from now on is attached to; null stops new
// timers from starting.
void SetTimerWindow(plat::HWND window);
plat::HWND GetTimerWindow();

// The platform's callback of every Timer: looks the id up and signals the
// timer's elapse. An id no longer registered is ignored.
void TimerProc(plat::HWND window, plat::UINT message, plat::UINT_PTR id, plat::DWORD time);

}  // namespace center
