// SIGTERM, SIGINT and SIGHUP become a WM_CLOSE posted to a chosen window, so a
// program asked to stop (or whose terminal or session went away) goes through
// its normal close path and saves what it saves on close.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/messages.h"

namespace plat {

class CloseOnSignals {
 public:
  // Installs the handlers; one installation per process at a time. Null with
  // the reason in `error` when already installed or the system refused.
  static std::unique_ptr<CloseOnSignals> Install(HWND target, std::string* error = nullptr);
  // Restores the dispositions that were in place before.
  ~CloseOnSignals();
  CloseOnSignals(const CloseOnSignals&) = delete;
  CloseOnSignals& operator=(const CloseOnSignals&) = delete;

  // The window that receives WM_CLOSE. When it no longer exists, the signal
  // takes its default effect (the process ends), as nothing is left to close.
  void SetTarget(HWND target) { target_.store(target); }
  HWND target() const { return target_.load(); }

 private:
  explicit CloseOnSignals(HWND target) : target_(target) {}
  void Watch();

  std::atomic<HWND> target_;
  std::thread watcher_;
};

}  // namespace plat
