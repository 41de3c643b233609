#include "tools/run/run_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/processes.h"
#include "platform/user_folders.h"
#include "tools/run/environment.h"

namespace run {

namespace {

namespace fs = std::filesystem;

bool IsSocket(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::string Resolved(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return fs::path(path).lexically_normal().string();
  // Part by part, as the system walks a path: what is reached so far is
  // resolved whenever it exists, so ".." goes up from where a link led; a
  // part that does not exist is kept as written (the job makes it), and a
  // ".." after it takes it away again.
  fs::path reached = absolute.root_path();
  for (const fs::path& part : absolute.relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      reached = reached.parent_path();
      continue;
    }
    const fs::path next = reached / part;
    const bool there = fs::exists(fs::symlink_status(next, ec));
    // A link that leads nowhere yet is taken where it leads.
    reached = there ? fs::weakly_canonical(next, ec) : next;
    if (ec) reached = next;
  }
  return reached.string();
}

void NameTheDesktopByFullPath() {
  const std::string userRuntime =
      !Env("XDG_RUNTIME_DIR").empty() ? Env("XDG_RUNTIME_DIR") : "/run/user/" + std::to_string(getuid());
  if (Env("PULSE_SERVER").empty() && IsSocket(userRuntime + "/pulse/native"))
    setenv("PULSE_SERVER", ("unix:" + userRuntime + "/pulse/native").c_str(), 1);
  const std::string wayland = Env("WAYLAND_DISPLAY");
  if (!wayland.empty() && wayland[0] != '/')
    setenv("WAYLAND_DISPLAY", (userRuntime + "/" + wayland).c_str(), 1);
  if (Env("DBUS_SESSION_BUS_ADDRESS").empty() && IsSocket(userRuntime + "/bus"))
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + userRuntime + "/bus").c_str(), 1);
  struct stat st {};
  if (!Env("DISPLAY").empty() && Env("XAUTHORITY").empty() && !Env("HOME").empty() &&
      stat((Env("HOME") + "/.Xauthority").c_str(), &st) == 0 && S_ISREG(st.st_mode))
    setenv("XAUTHORITY", (Env("HOME") + "/.Xauthority").c_str(), 1);
}

void EnterTheRunsHome(const std::string& home) {
  plat::UserFolders(home).ApplyKept();
  setenv("TARN_REGISTRY_ROOT", (home + "/registry").c_str(), 1);
}

std::vector<std::string> ProgramsOfTheRun(const std::string& home) {
  std::vector<std::string> found;
  const pid_t self = getpid();
  for (pid_t pid : plat::RunningProcesses()) {
    if (pid == self) continue;
    const auto value = plat::ProcessVariable(pid, "HOME");
    if (value && (*value == home || Resolved(*value) == home))
      found.push_back(std::to_string(pid) + " " + plat::ProcessCommandLine(pid));
  }
  return found;
}

std::string HowToEnd(pid_t pid) {
  const std::string kill = "kill " + std::to_string(pid);
  const std::string commandLine = plat::ProcessCommandLine(pid);
  const std::string name = fs::path(commandLine.substr(0, commandLine.find(' '))).filename().string();
  if (name == "KalemoCenter") return "scripts/run KalemoCenter --action=quit, or " + kill;
  if (name != "Lectavo") return kill;
  const auto set = [pid](const char* variable) {
    const auto value = plat::ProcessVariable(pid, variable);
    return value && !value->empty();
  };
  const bool windows =
      (set("DISPLAY") || set("WAYLAND_DISPLAY")) &&
      plat::ProcessVariable(pid, "QT_QPA_PLATFORM") != std::optional<std::string>("offscreen");
  return windows ? "its tray menu's Exit, or " + kill
                 : "it has no window: " + kill + " (it ends cleanly on SIGTERM)";
}

}  // namespace run
