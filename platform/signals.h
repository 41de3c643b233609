// SIGTERM, SIGINT and SIGHUP become a message posted to a chosen window
// (WM_CLOSE unless another is chosen), so a program asked to stop (or whose
// terminal or session went away) ends through its own path and saves what it
// saves there, and can say which signal ended it.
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
  // the reason in `error` when already installed or the system refused. A
  // signal posts `message` with `wParam`, and the signal's number as lParam,
  // to the target.
  static std::unique_ptr<CloseOnSignals> Install(HWND target, std::string* error = nullptr,
                                                 UINT message = WM_CLOSE, WPARAM wParam = 0);
  // Restores the dispositions that were in place before.
  ~CloseOnSignals();
  CloseOnSignals(const CloseOnSignals&) = delete;
  CloseOnSignals& operator=(const CloseOnSignals&) = delete;

  // The window that receives the message. When it no longer exists, the signal
  // takes its default effect (the process ends), as nothing is left to close.
  void SetTarget(HWND target) { target_.store(target); }
  HWND target() const { return target_.load(); }

 private:
  CloseOnSignals(HWND target, UINT message, WPARAM wParam)
      : target_(target), message_(message), wParam_(wParam) {}
  void Watch();

  std::atomic<HWND> target_;
  const UINT message_;
  const WPARAM wParam_;
  std::thread watcher_;
};

}  // namespace plat
