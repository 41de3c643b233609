#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/text.h"
#include "platform/thread.h"

extern char** environ;

namespace plat {

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  return -1;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Our environment with `additions` set on top; of additions with the same
// name the last one counts.
std::vector<std::string> MergedEnvironment(
    const std::vector<std::pair<std::string, std::string>>& additions) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : additions)
      if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') replaced = true;
    if (!replaced) env.emplace_back(entry);
  }
  for (size_t i = 0; i < additions.size(); ++i) {
    bool later = false;
    for (size_t j = i + 1; j < additions.size(); ++j)
      later = later || additions[j].first == additions[i].first;
    if (!later) env.push_back(additions[i].first + "=" + additions[i].second);
  }
  return env;
}

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Held while this process has a descriptor of a run lock file open (see
// RunLockHeld) and while it forks a program that takes one: a copy of such a
// descriptor in the new process would be closed as its program loads, and
// closing any descriptor of a file lets go of the process's record locks on it.
std::mutex g_runLockFiles;

// In a new process: input from /dev/null, output and errors to `file`. Only
// async-signal-safe calls.
bool RedirectOutput(const char* file) {
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0600);
  if (in < 0 || out < 0) return false;
  return ::dup2(in, 0) == 0 && ::dup2(out, 1) == 1 && ::dup2(out, 2) == 2 && (in == 0 || ::close(in) == 0) &&
         (out <= 2 || ::close(out) == 0);
}

// In a new process: input from /dev/null, output and errors to the
// descriptor `out` (left open: it is closed as the program loads, when it is
// marked so). Only async-signal-safe calls.
bool RedirectOutputTo(int out) {
  const int in = ::open("/dev/null", O_RDONLY);
  if (in < 0) return false;
  return ::dup2(in, 0) == 0 && (in == 0 || ::close(in) == 0) && ::dup2(out, 1) == 1 && ::dup2(out, 2) == 2;
}

// How far a start with a run lock came in the new process before it failed,
// and why: sent back through a pipe that loading the program closes (nothing
// read: the program runs).
struct ForkFailure {
  enum Step : int { kTakeRunLock, kRunLockNoFile, kEnterFolder, kOpenOutput, kLoadProgram } step;
  int error;
};

// Starts `program` as posix_spawn(p) does, in a process group of its own or
// after taking the run lock in the new process as the options ask (a file
// found in PATH that is no program is handed to /bin/sh, as execvpe does). Between fork and exec only
// async-signal-safe calls are made: another thread of ours may have held any lock (malloc's too) at the fork.
bool ForkAndStart(const std::string& program, char* const* argp, char* const* envp,
                  const ProcessOptions& options, pid_t* pid, std::string* error) {
  const std::lock_guard files(g_runLockFiles);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    SetError(error, "cannot start \"" + program + "\": " + strerror(errno));
    return false;
  }
  const bool searchPath = program.find('/') == std::string::npos;
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigset_t all, none, ours;
  sigfillset(&all);
  sigemptyset(&none);
  // Blocked across the fork: none of our handlers runs in the new process
  // before its signals are back to their defaults.
  ::pthread_sigmask(SIG_SETMASK, &all, &ours);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    if (options.signalAtOurEnd != 0) {
      // Held back with the others until the program's signals are back to
      // their defaults, then it ends the new process before its program runs.
      ::prctl(PR_SET_PDEATHSIG, options.signalAtOurEnd);
      if (::getppid() != parent) ::kill(::getpid(), options.signalAtOurEnd);
    }
    if (options.ownProcessGroup) {
      ::setpgid(0, 0);
      // What our terminal sent our group before the program had a group of
      // its own (a Ctrl+C at that moment) is ours to answer, not its: such
      // signals, held back here, are dropped by ignoring them.
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      for (int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGHUP}) ::sigaction(signal, &ignore, nullptr);
    }
    ForkFailure failure{ForkFailure::kTakeRunLock, 0};
    bool locked = options.runLock.empty();
    if (!locked) {
      // Taken first, before a working folder could change what a relative
      // name means. Open without close-on-exec: the lock lasts while the
      // process has the file open.
      // Opened without waiting and without following a link: a FIFO put at
      // the path would block the open until some writer came, and anything
      // but a plain file is refused.
      int lock = ::open(options.runLock.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
      struct stat opened {};
      if (lock >= 0 && (::fstat(lock, &opened) != 0 || !S_ISREG(opened.st_mode))) {
        ::close(lock);
        lock = -1;
        failure.step = ForkFailure::kRunLockNoFile;
      }
      struct flock shared {};
      shared.l_type = F_RDLCK;
      shared.l_whence = SEEK_SET;
      locked = lock >= 0 && ::fcntl(lock, F_SETLK, &shared) == 0;
    }
    if (locked) {
      failure.step = ForkFailure::kEnterFolder;
      if (options.workingFolder.empty() || ::chdir(options.workingFolder.c_str()) == 0) {
        failure.step = ForkFailure::kOpenOutput;
        if (options.outputTo >= 0
                ? RedirectOutputTo(options.outputTo)
                : options.outputFile.empty() || RedirectOutput(options.outputFile.c_str())) {
          failure.step = ForkFailure::kLoadProgram;
          for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &byDefault, nullptr);
          ::sigprocmask(SIG_SETMASK, &none, nullptr);
          if (searchPath)
            ::execvpe(program.c_str(), argp, envp);
          else
            ::execve(program.c_str(), argp, envp);
        }
      }
    }
    failure.error = errno;
    [[maybe_unused]] const ssize_t sent = ::write(report[1], &failure, sizeof failure);
    ::_exit(127);
  }
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &ours, nullptr);
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    SetError(error, "cannot start \"" + program + "\": " + strerror(forkError));
    return false;
  }
  ForkFailure failure{};
  ssize_t got;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got != static_cast<ssize_t>(sizeof failure)) {
    *pid = child;
    return true;
  }
  int status;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  switch (failure.step) {
    case ForkFailure::kTakeRunLock:
      SetError(error, "cannot start \"" + program + "\": its run lock \"" + options.runLock +
                          "\" cannot be taken: " + strerror(failure.error));
      break;
    case ForkFailure::kRunLockNoFile:
      SetError(error,
               "cannot start \"" + program + "\": its run lock \"" + options.runLock + "\" is no plain file");
      break;
    case ForkFailure::kEnterFolder:
      SetError(error, "cannot start \"" + program + "\": the working folder \"" + options.workingFolder +
                          "\" cannot be entered: " + strerror(failure.error));
      break;
    case ForkFailure::kOpenOutput:
      SetError(error, "cannot start \"" + program + "\": its output " +
                          (options.outputTo >= 0 ? std::string("descriptor")
                                                 : "file \"" + options.outputFile + "\"") +
                          " cannot be opened: " + strerror(failure.error));
      break;
    case ForkFailure::kLoadProgram:
      SetError(error, "cannot start \"" + program + "\": " + strerror(failure.error));
      break;
  }
  return false;
}

}  // namespace

std::optional<Process> Process::Start(const std::vector<std::string>& argv, const ProcessOptions& options,
                                      std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    SetError(error, "cannot start a program: no program named");
    return std::nullopt;
  }
  // Text with a NUL byte would be cut short on its way to the program.
  for (size_t i = 0; i < argv.size(); ++i) {
    if (argv[i].find('\0') != std::string::npos) {
      SetError(error, "cannot start \"" + argv[0].substr(0, argv[0].find('\0')) + "\": argument " +
                          std::to_string(i) + " contains a NUL character");
      return std::nullopt;
    }
  }
  if (options.workingFolder.find('\0') != std::string::npos) {
    SetError(error, "cannot start \"" + argv[0] + "\": the working folder contains a NUL character");
    return std::nullopt;
  }
  if (options.outputFile.find('\0') != std::string::npos) {
    SetError(error, "cannot start \"" + argv[0] + "\": the output file's name contains a NUL character");
    return std::nullopt;
  }
  if (options.runLock.find('\0') != std::string::npos) {
    SetError(error, "cannot start \"" + argv[0] + "\": the run lock's name contains a NUL character");
    return std::nullopt;
  }
  for (const auto& [name, value] : options.environment) {
    if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos ||
        value.find('\0') != std::string::npos) {
      SetError(error, "cannot start \"" + argv[0] + "\": invalid environment variable \"" +
                          name.substr(0, name.find('\0')) + "\"");
      return std::nullopt;
    }
  }
  if (!options.workingFolder.empty()) {
    struct stat st {};
    if (::stat(options.workingFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetError(error, "cannot start \"" + argv[0] + "\": the working folder \"" + options.workingFolder +
                          "\" does not exist");
      return std::nullopt;
    }
  }

  std::vector<std::string> args(argv);
  std::vector<char*> argp = PointersTo(args);
  std::vector<std::string> env = MergedEnvironment(options.environment);
  std::vector<char*> envp = PointersTo(env);

  pid_t pid = -1;
  // A program of a group of its own is started the same way: only there can
  // it drop what came for our group before it had its own; and one that ends
  // with us, whose signal is set there.
  if (!options.runLock.empty() || options.ownProcessGroup || options.signalAtOurEnd != 0) {
    if (!ForkAndStart(argv[0], argp.data(), envp.data(), options, &pid, error)) return std::nullopt;
    return Process(pid, OpenPidFd(pid));
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (!options.workingFolder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
  // The program starts with default signal handling and nothing blocked,
  // whatever this process ignores or masks (SIGPIPE, worker thread masks).
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (options.outputTo >= 0) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, options.outputTo, 1);
    posix_spawn_file_actions_adddup2(&actions, options.outputTo, 2);
  } else if (!options.outputFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, options.outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }

  const int rc = argv[0].find('/') == std::string::npos
                     ? posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, argp.data(), envp.data())
                     : posix_spawn(&pid, argv[0].c_str(), &actions, &attr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    SetError(error, "cannot start \"" + argv[0] + "\": " + strerror(rc));
    return std::nullopt;
  }
  return Process(pid, OpenPidFd(pid));
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      exitCode_(std::exchange(other.exitCode_, std::nullopt)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this == &other) return *this;
  // The old program is released (not killed) by `old`'s destructor.
  Process old(std::move(*this));
  pid_ = std::exchange(other.pid_, -1);
  pidfd_ = std::exchange(other.pidfd_, -1);
  exitCode_ = std::exchange(other.exitCode_, std::nullopt);
  return *this;
}

Process::~Process() {
  if (pidfd_ >= 0) ::close(pidfd_);
  if (pid_ > 0 && !exitCode_ && !Reap(false)) {
    // Left running on purpose; a waiting thread keeps it from lingering as a
    // zombie once it ends.
    const pid_t pid = pid_;
    plat::StartThread([pid] {
      int status;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
}

bool Process::Reap(bool block) {
  if (exitCode_) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    exitCode_ = ExitCodeOf(status);
    return true;
  }
  if (r < 0) exitCode_ = -1;  // not our child any more: nothing left to wait for
  return r < 0;
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  if (Reap(false)) return exitCode_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Rounded up, so that the wait never ends before the deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Reap(false) ? exitCode_ : std::nullopt;
    if (pidfd_ >= 0) {
      // The descriptor becomes readable when the program ends.
      pollfd p{pidfd_, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000 * 1000)));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
    }
    if (Reap(false)) return exitCode_;
  }
}

int Process::Wait() {
  if (pid_ <= 0) return -1;
  Reap(true);
  return *exitCode_;
}

std::optional<bool> RunLockHeld(const std::string& path, std::string* error) {
  const std::lock_guard files(g_runLockFiles);
  // Without waiting and without following a link: a FIFO at the path would
  // block the open until a writer came, and only a plain file is a run lock.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    SetError(error, "cannot look at the run lock \"" + path + "\": " + strerror(errno));
    return std::nullopt;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    SetError(error, "cannot look at the run lock \"" + path + "\": it is no plain file");
    return std::nullopt;
  }
  // Asked as an open file description would ask for a write lock: every
  // shared lock held anywhere is in its way, and nothing is taken.
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  const bool asked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0;
  const int askError = errno;
  ::close(fd);
  if (!asked) {
    SetError(error, "cannot look at the run lock \"" + path + "\": " + strerror(askError));
    return std::nullopt;
  }
  return probe.l_type != F_UNLCK;
}

bool Process::Kill(int signal) {
  if (pid_ <= 0 || Reap(false)) return false;
  // Until reaped the pid cannot be reused, so it still names our program.
  return ::kill(pid_, signal) == 0;
}

// ---- Opening files and links ----------------------------------------------

namespace {

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) return false;
    uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // C1 control characters are as unwelcome as C0 ones.
    if (cp >= 0x80 && cp <= 0x9F) return false;
    i += extra + 1;
  }
  return true;
}

char Lower(char c) { return AsciiLower(c); }

// The URL scheme (lower case) if `s` starts with one: ALPHA *(ALPHA / DIGIT /
// "+" / "-" / ".") ":".
std::optional<std::string> SchemeOf(std::string_view s) {
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    const char c = s[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool ok = alpha || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
    scheme += Lower(c);
  }
  return scheme;
}

}  // namespace

bool IsOpenableTarget(const std::string& target, std::string* error) {
  auto refuse = [&](const std::string& why) {
    SetError(error, "will not open \"" + target + "\": " + why);
    return false;
  };
  if (target.empty()) return refuse("nothing to open");
  for (unsigned char c : target)
    if (c < 0x20 || c == 0x7F) return refuse("it contains control characters");
  if (!IsValidUtf8(target)) return refuse("it is not valid UTF-8 text or contains control characters");
  if (target[0] == '-') return refuse("it begins with \"-\"");
  if (auto scheme = SchemeOf(target)) {
    const std::string_view rest = std::string_view(target).substr(scheme->size() + 1);
    if (*scheme == "http" || *scheme == "https") {
      if (!rest.starts_with("//") || rest.size() == 2 || rest[2] == '/')
        return refuse("a web address needs a host (\"" + *scheme + "://host/...\")");
      return true;
    }
    if (*scheme == "file") {
      if (!rest.starts_with("//")) return refuse("a file URL begins with \"file://\"");
      return true;
    }
    // A file whose name looks like an address opens as "./name".
    return refuse("only http, https and file addresses are opened, not \"" + *scheme + ":\"");
  }
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return refuse(std::string("no such file (") + strerror(errno) + ")");
  return true;
}

std::optional<Process> OpenWithDesktop(const std::string& target, std::string* error) {
  if (!IsOpenableTarget(target, error)) return std::nullopt;
  std::string arg = target;
  if (!SchemeOf(target) && target[0] != '/') {
    // A relative path would be taken relative to the handler's own idea of
    // the current folder, or misread as an address; hand over ours.
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) {
      SetError(error, std::string("cannot open \"") + target + "\": " + strerror(errno));
      return std::nullopt;
    }
    arg = std::string(cwd) + "/" + target;
  }
  const char* override = std::getenv("LECTAVO_URL_OPENER");
  const std::string opener = override && *override ? override : "xdg-open";
  std::string startError;
  auto process = Process::Start({opener, arg}, {}, &startError);
  if (!process) SetError(error, "cannot open \"" + target + "\" with the desktop: " + startError);
  return process;
}

}  // namespace plat
