// A private D-Bus session with a real notification daemon (dunst) for the
// tests that show desktop notifications: started through dbus-run-session
// on the display named by DISPLAY, with the daemon's settings given as text.
// While the object lives DBUS_SESSION_BUS_ADDRESS names the private bus, so
// the process's first use of the session bus reaches it. Ready() is false,
// with the reason, when a part is not installed or did not come up.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <memory>

#include "platform/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/testing/x_desktop_app.h"

namespace plat::test {

// Lines of the daemon's [global] section that find the balloons' icons in
// the installed Adwaita theme: the private session names no theme of its own.
inline constexpr char kDaemonIconLookup[] = "  icon_theme = Adwaita\n  enable_recursive_icon_lookup = true\n";

class NotificationSession {
 public:
  explicit NotificationSession(const std::string& daemonSettings) {
    const std::string settings = folder_ / "dunstrc", address = folder_ / "address", pid = folder_ / "pid";
    std::ofstream(settings) << daemonSettings;
    // The shell writes the bus's address and its own process id, then
    // becomes the daemon; the session ends with the daemon.
    std::string error;
    session_ =
        Process::Start({"dbus-run-session", "--", "sh", "-c",
                        "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\" && "
                        "echo $$ > \"$1\" && exec dunst -config \"$2\"",
                        address, pid, settings},
                       {}, &error);
    if (!session_) {
      problem_ = "dbus-run-session cannot start: " + error;
      return;
    }
    const bool up = Until([&] {
      address_ = Read(address);
      daemon_ = std::atoi(Read(pid).c_str());
      return !address_.empty() && daemon_ > 0;
    });
    if (!up) {
      problem_ = "the private session bus did not come up (is dbus installed?)";
      return;
    }
    env_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    // The daemon owns its name once it is ready for notifications.
    for (const auto end = std::chrono::steady_clock::now() + kEventDeadline;
         std::chrono::steady_clock::now() < end;) {
      auto probe = Process::Start(
          {"sh", "-c",
           "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
           "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q 'boolean "
           "true'"});
      if (probe && probe->Wait() == 0) {
        ready_ = true;
        return;
      }
      if (session_->Wait(std::chrono::milliseconds(50))) break;
    }
    problem_ = "the notification daemon (dunst) did not take its name on the private bus";
  }
  ~NotificationSession() {
    // Only while it is still the session's child: a daemon that ended early
    // left its number free, and a busy machine gives it to another process.
    if (daemon_ > 0 && session_ && ParentOf(daemon_) == session_->pid()) kill(daemon_, SIGTERM);
    if (session_ && !session_->Wait(std::chrono::seconds(5))) {
      session_->Kill();
      session_->Wait();
    }
  }
  NotificationSession(const NotificationSession&) = delete;
  NotificationSession& operator=(const NotificationSession&) = delete;

  bool Ready(std::string* why = nullptr) const {
    if (!ready_ && why) *why = problem_;
    return ready_;
  }

 private:
  // The parent of a running process, or 0 once it is gone.
  static pid_t ParentOf(pid_t pid) {
    const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) return 0;
    char state = 0;
    int parent = 0;
    return std::sscanf(stat.c_str() + name + 1, " %c %d", &state, &parent) == 2 ? pid_t(parent) : 0;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }

  ScratchFolder folder_;
  std::optional<Process> session_;
  std::optional<ScopedEnv> env_;
  std::string address_;
  pid_t daemon_ = 0;
  bool ready_ = false;
  std::string problem_;
};

// The session for a whole test program, on the private desktop of
// XDesktopApplication (registered before it):
//
//   testing::AddGlobalTestEnvironment(new plat::test::XDesktopApplication("my_tests"));
//   testing::AddGlobalTestEnvironment(new plat::test::DesktopNotifications(settings));
//
// Session() is null while the desktop is missing.
class DesktopNotifications : public testing::Environment {
 public:
  explicit DesktopNotifications(std::string daemonSettings) : settings_(std::move(daemonSettings)) {}
  void SetUp() override {
    if (XDesktopApplication::Desktop()) session_ = std::make_unique<NotificationSession>(settings_);
  }
  void TearDown() override { session_.reset(); }
  static NotificationSession* Session() { return session_.get(); }

 private:
  std::string settings_;
  static inline std::unique_ptr<NotificationSession> session_;
};

// The private desktop of XDesktopApplication with its notification daemon
// ready, for a test that shows balloons; null with the reason (the test
// skips) while a part is missing.
inline XDesktop* NotifyingDesktop(std::string* why) {
  XDesktop* desktop = XDesktopApplication::Desktop();
  if (!desktop) {
    *why = XDesktopApplication::Why();
    return nullptr;
  }
  return DesktopNotifications::Session()->Ready(why) ? desktop : nullptr;
}

}  // namespace plat::test
