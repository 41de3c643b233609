/*
 * Decides which folder may serve as the run's home, makes it, and turns the environment towards
 * it. The checks come first and change nothing: each returns the lines of a refusal, empty when
 * there is none. They compare paths as text, so the folders must have gone through Resolved. A
 * mark file tells a home the job made from a folder of someone else's, and MakeTheHome removes
 * nothing without it. The last functions find the programs still running in that home and say how
 * to end each.
 */
#include "tools/run/run_home.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/instance.h"
#include "platform/processes.h"
#include "platform/runtime_dir.h"
#include "platform/user_folders.h"
#include "reader/core/app.h"
#include "tools/run/environment.h"
#include "tools/run/words.h"

namespace run {

namespace {

namespace fs = std::filesystem;

// stat follows links, so a link to a socket counts as one.
bool IsSocket(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// What the mark says to whoever finds it.
constexpr char kHomeMarkText[] =
    "The run's own home, made by the main job of scripts/run (tools/run), which makes it anew at each run.\n";

// The end of a refusal of the run folder.
constexpr char kChooseAnother[] =
    "choose a run folder of the run's own (LECTAVO_RUN_DIR; default build/run); nothing was changed";

// Whether `folder` is `home` or holds it.
bool IsOrHolds(const std::string& folder, const std::string& home) {
  // The slash added keeps "/home/u" from holding "/home/u2"; "/" already ends in one, and "//"
  // would match nothing.
  return home == folder || home.starts_with(folder == "/" ? folder : folder + "/");
}

// The reader's instance socket in the run-time folder of the home of `out`.
std::string ReadersSocket(const std::string& out) {
  return plat::EndpointPath(plat::RuntimeDirIn(plat::UserFolders(out + "/home").Runtime()),
                            kReaderInstanceName);
}

}  // namespace

// With /a/link leading to /x/y, "/a/link/../b" gives "/x/b", where a purely textual reading would
// give "/a/b". With no /a/gone, "/a/gone/../b" gives "/a/b". Only when no absolute path can be
// formed is the text merely tidied.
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
      // The parent of the root is the root, so surplus ".." parts stay at "/".
      reached = reached.parent_path();
      continue;
    }
    const fs::path next = reached / part;
    const bool there = fs::exists(fs::symlink_status(next, ec));
    // A link that leads nowhere yet is taken where it leads.
    reached = there ? fs::weakly_canonical(next, ec) : next;
    // When resolving fails, the part is kept as written and the walk goes on, so the function
    // always gives a path.
    if (ec) reached = next;
  }
  return reached.string();
}

// Both the variable and the account's entry are asked, as HOME may be unset or point elsewhere.
// The two may be the same folder, which does no harm: the first match refuses.
std::vector<std::string> UserHomes() {
  std::vector<std::string> homes;
  if (!Env("HOME").empty()) homes.push_back(Resolved(Env("HOME")));
  if (const passwd* account = getpwuid(getuid()); account && account->pw_dir && account->pw_dir[0] == '/')
    homes.push_back(Resolved(account->pw_dir));
  return homes;
}

// Only a folder that is a user's home or lies above it is refused; one inside it passes. With the
// home /home/u, the run folder "/home" is refused and "/home/u/build/run" is not.
std::vector<std::string> RefusedRunFolder(const std::string& out, const std::vector<std::string>& userHomes) {
  const std::string home = (out == "/" ? "" : out) + "/home";
  if (out == "/")
    return {"the run folder is the root of the system, /: its home would be " + home +
                ", where the users' homes are",
            kChooseAnother};
  for (const std::string& userHome : userHomes)
    if (IsOrHolds(out, userHome))
      return {
          "the run folder " + Quoted(out) +
              (out == userHome ? " is your home: its home would be " + Quoted(home) + ", a folder of yours"
                               : " holds your home " + Quoted(userHome) + ": its home would be " +
                                     Quoted(home) + ", a folder of yours or of other users"),
          kChooseAnother};
  return {};
}

std::vector<std::string> TooLongForTheSockets(const std::string& out) {
  const std::string socket = ReadersSocket(out);
  if (socket.size() <= plat::kMaxEndpointPathBytes) return {};
  // What the socket's path adds to the run folder is taken from the limit. Were the limit 100, a
  // folder of 90 bytes with a socket path of 130 would add 40 and leave room for 60.
  const size_t room = plat::kMaxEndpointPathBytes - (socket.size() - out.size());
  return {"the run folder " + Quoted(out) + " is too long for the reader's instance socket in its home, " +
              Quoted(socket) + ": " + std::to_string(socket.size()) +
              " bytes, where a Unix socket's path has " + std::to_string(plat::kMaxEndpointPathBytes),
          "choose a run folder of at most " + std::to_string(room) +
              " bytes (LECTAVO_RUN_DIR; default build/run); nothing was changed"};
}

// Empty both for a home that carries the mark and for one that does not exist yet, which may then
// be made. Any other failure to look, such as a denied permission, is a refusal, since nothing is
// known of what is there.
std::vector<std::string> NotTheJobsHome(const std::string& home) {
  struct stat st {};
  if (lstat(home.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return {"cannot look at the run's home " + Quoted(home) + ": " + strerror(errno) +
            "; nothing was changed"};
  }
  struct stat mark {};
  // lstat does not follow links, and the mark is looked for only in a real folder: a link to a
  // marked home is not taken for the home itself, nor a link for the mark.
  const bool marked =
      S_ISDIR(st.st_mode) && lstat((home + "/" + kHomeMark).c_str(), &mark) == 0 && S_ISREG(mark.st_mode);
  if (marked) return {};
  const std::string what = S_ISLNK(st.st_mode) ? "is a link"
                           : !S_ISDIR(st.st_mode)
                               ? "is no folder"
                               : std::string("carries no mark of the job's (") + kHomeMark + ")";
  return {"the run's home " + Quoted(home) + " " + what +
              ": the main job did not make it, and neither removes nor uses it; nothing was changed",
          "if nothing in it is yours, remove it (rm -r " + Quoted(home) +
              "); or choose another run folder (LECTAVO_RUN_DIR)"};
}

bool MakeTheHome(const std::string& home, bool anew, std::string* error) {
  // Asked again although MainJob has asked, because remove_all below deletes everything under this
  // path.
  if (!NotTheJobsHome(home).empty()) {
    *error = "the run's home " + Quoted(home) + " is not the job's";
    return false;
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(home, ec))) {
    // A program run by name keeps the home and what earlier runs left in it; past the check above,
    // it carries the mark.
    if (!anew) return true;
    fs::remove_all(home, ec);
    if (ec) {
      *error = "cannot remove the run's home " + Quoted(home) + " to make it anew: " + ec.message();
      return false;
    }
  }
  // Made aside, marked, then moved into place: a home there is the job's
  // whole, mark and all.
  std::string aside = home + ".new-XXXXXX";
  // mkdtemp writes the chosen name into `aside` itself. The folder lies beside the home, so the
  // rename stays within one file system; the run folder must exist already.
  if (!mkdtemp(aside.data())) {
    *error = "cannot make the run's home " + Quoted(home) + ": " + strerror(errno);
    return false;
  }
  const int fd = open((aside + "/" + kHomeMark).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const size_t length = std::strlen(kHomeMarkText);
  // A short write counts as a failure, and so does a failed close, which may be the first to
  // report an error of the disk. The rename is tried only once the mark is whole.
  bool made = fd >= 0 && write(fd, kHomeMarkText, length) == ssize_t(length);
  if (fd >= 0 && close(fd) != 0) made = false;
  made = made && rename(aside.c_str(), home.c_str()) == 0;
  // Kept at once, since remove_all below may change errno before the message is made.
  const int why = errno;
  if (made) return true;
  fs::remove_all(aside, ec);
  // Another start of a program by name made it meanwhile.
  if ((why == EEXIST || why == ENOTEMPTY) && NotTheJobsHome(home).empty()) return true;
  *error = "cannot make the run's home " + Quoted(home) + ": " + strerror(why);
  return false;
}

// MainJob calls this before EnterTheRunsHome, while the environment is still the user's own.
// Sound, display and session bus are otherwise looked for relative to the user's folders, and
// would not be found from the run's home. A PULSE_SERVER, bus address or XAUTHORITY already set is
// left as it is.
void NameTheDesktopByFullPath() {
  const std::string userRuntime =
      !Env("XDG_RUNTIME_DIR").empty() ? Env("XDG_RUNTIME_DIR") : "/run/user/" + std::to_string(getuid());
  if (Env("PULSE_SERVER").empty() && IsSocket(userRuntime + "/pulse/native"))
    setenv("PULSE_SERVER", ("unix:" + userRuntime + "/pulse/native").c_str(), 1);
  // A bare name is relative to the run-time folder: "wayland-0" becomes "/run/user/1000/wayland-0"
  // for user 1000. An absolute path is valid as it stands.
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
  // The same folder MainJob opens its own Registry on, so the programs started later, which
  // inherit the variable, find what was recorded there.
  setenv("TARN_REGISTRY_ROOT", (home + "/registry").c_str(), 1);
}

// A program belongs to the run when its HOME is the run's home, as written or once resolved;
// `home` must be resolved already. Each line begins with the process id, as MainJob reads it back
// with atoi: "4321 /b/stage/Lectavo" gives 4321.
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
  // The file name of the command line's first word: "/b/stage/Lectavo -p" gives "Lectavo".
  const std::string name = fs::path(commandLine.substr(0, commandLine.find(' '))).filename().string();
  if (name == "KalemoCenter") return "scripts/run KalemoCenter --action=quit, or " + kill;
  if (name != "Lectavo") return kill;
  const auto set = [pid](const char* variable) {
    const auto value = plat::ProcessVariable(pid, variable);
    return value && !value->empty();
  };
  // Judged by that process's own environment, not by the job's. An unset QT_QPA_PLATFORM differs
  // from "offscreen", so a display alone is enough to count as having windows.
  const bool windows =
      (set("DISPLAY") || set("WAYLAND_DISPLAY")) &&
      plat::ProcessVariable(pid, "QT_QPA_PLATFORM") != std::optional<std::string>("offscreen");
  return windows ? "its tray menu's Exit, or " + kill
                 : "it has no window: " + kill + " (it ends cleanly on SIGTERM)";
}

}  // namespace run
