// A private X server (Xvfb) for the tests of code that needs a real X11
// display. The server picks a free display number itself (-displayfd), so
// tests running at once each get their own without racing for a number;
// DISPLAY names it while the object lives. Available() is false where Xvfb
// is not installed (scripts/setup installs it).
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/testing/scratch.h"

namespace plat::test {

// A display name (":N") no X server serves now: neither its socket nor its
// lock file exists.
inline std::string UnusedDisplay() {
  for (int n = 917;; ++n) {
    const std::string number = std::to_string(n);
    if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) != 0 &&
        access(("/tmp/.X" + number + "-lock").c_str(), F_OK) != 0)
      return ":" + number;
  }
}

class XvfbServer {
 public:
  static constexpr const char* kProgram = "/usr/bin/Xvfb";
  static bool Available() { return access(kProgram, X_OK) == 0; }

  // `screen` is the screen's size and depth, as Xvfb's -screen takes it.
  explicit XvfbServer(const std::string& screen = "640x480x24") {
    int ready[2];
    if (!Available() || pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const std::string fd = std::to_string(ready[1]);
      // -noreset: an X server resets when its last client goes, and refuses
      // connections while it does; a test's short look at the display before
      // its window manager or program connects must not make them fail.
      execl(kProgram, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    // The server writes its display number and a line end once it accepts
    // connections; the pipe ends without them when it could not start.
    std::string number;
    char c;
    while (pid_ > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(ready[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    env_.emplace("DISPLAY", display_);
  }
  ~XvfbServer() {
    env_.reset();
    if (pid_ > 0) {
      // Asked to end, and made to after five seconds: a server that does not
      // end must not hold the test program past its own end.
      kill(pid_, SIGTERM);
      bool ended = false;
      for (int i = 0; i < 500 && !ended; ++i) {
        ended = waitpid(pid_, nullptr, WNOHANG) != 0;
        if (!ended) usleep(10000);
      }
      if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::optional<ScopedEnv> env_;
};

}  // namespace plat::test
