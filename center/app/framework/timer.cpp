#include "center/app/framework/timer.h"

#include <atomic>
#include <map>
#include <stdexcept>

namespace center {

namespace {

// Used on the GUI thread only, as the timers themselves.
plat::HWND timerWindow = nullptr;
std::map<uintptr_t, Timer*>& Timers() {
  static std::map<uintptr_t, Timer*> timers;
  return timers;
}
// The first id drawn is 101.
std::atomic<uint32_t> lastTimerId{100};

}  // namespace

void SetTimerWindow(plat::HWND window) { timerWindow = window; }
plat::HWND GetTimerWindow() { return timerWindow; }

Timer::~Timer() { stop(); }

void Timer::start(unsigned milliseconds) { startTimer(milliseconds, false); }

void Timer::startSingleShot(unsigned milliseconds) { startTimer(milliseconds, true); }

void Timer::startTimer(unsigned milliseconds, bool singleShot) {
  stop();
  singleShot_ = singleShot;
  window_ = timerWindow;
  const uintptr_t id = ++lastTimerId;
  // The platform answers with the id it was given; that id is kept.
  if (plat::SetTimer(window_, id, milliseconds, &TimerProc) == 0) {
    window_ = nullptr;
    throw std::exception();
  }
  id_ = id;
  Timers()[id_] = this;
}

void Timer::stop() {
  if (!id_) return;
  plat::KillTimer(window_, id_);
  Timers().erase(id_);
  id_ = 0;
  window_ = nullptr;
}

void TimerProc(plat::HWND, plat::UINT, plat::UINT_PTR id, plat::DWORD) {
  auto it = Timers().find(id);
  if (it == Timers().end()) return;
  Timer* timer = it->second;
  if (timer->isSingleShot()) timer->stop();
  // A handler may restart or stop the timer.
  timer->elapsed();
}

}  // namespace center
