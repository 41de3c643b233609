// Starting other programs and handing files and links to the desktop.
//
// Programs start from an argument vector with posix_spawn (fork and exec
// when a run lock is taken, see below): no shell ever sees the arguments,
// so spaces, quotes and any UTF-8 text arrive as given. A started program is
// never killed behind the caller's back; a Process object that goes away
// without a final Wait leaves the program running and reaps it in the
// background when it ends.
//
// A program may be started holding a run lock (ProcessOptions::runLock): a
// shared fcntl record lock on a file, taken in the new process before its
// program is loaded. Such a lock belongs to that one process: the programs it
// starts in turn do not hold it, and the kernel lets go of it when the
// process ends, however it ends, even when whoever started it is gone. Its
// program inherits a read-only descriptor of the file (the lock lasts only
// while the process keeps one open); the file itself stays.
//
// OpenWithDesktop hands a file or link to the desktop's handler, by default
// "xdg-open". The environment variable LECTAVO_URL_OPENER names another
// program to use instead (tests point it at a script that records its
// arguments); it is read on every call.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

struct ProcessOptions {
  // The program's current folder; empty keeps ours.
  std::string workingFolder = {};
  // Variables set for the program on top of our environment (replacing ones
  // of the same name; of two here with one name, the later).
  std::vector<std::pair<std::string, std::string>> environment = {};
  // The file whose run lock the program holds (see above), made when missing;
  // empty: none. Anything there but a plain file (a link, a FIFO ...) is
  // refused, and the program is not started.
  std::string runLock = {};
  // The file the program's standard output and error go to (made, or
  // emptied; mode 0600), with its input from /dev/null; empty: ours.
  std::string outputFile = {};
  // A descriptor of ours (a pipe's end) the program's standard output and
  // error go to, with its input from /dev/null; -1: none (outputFile, or
  // ours). Given with outputFile, this one counts.
  int outputTo = -1;
  // The program leads a process group of its own, so that a Ctrl+C at our
  // terminal (a SIGINT to its foreground group) reaches us and not it.
  bool ownProcessGroup = false;
  // The signal the program gets when we end, however we end (a SIGKILL
  // too), so that it does not outlive us; 0: none. It is the kernel's
  // parent-death signal, kept over the program's own start of another
  // program in its place (not over one that starts as another user): it
  // comes when the thread that started the program ends, so a program meant
  // to end with the process is started from its main thread. A program whose
  // starter had ended before it was set gets the signal at once.
  int signalAtOurEnd = 0;
};

class Process {
 public:
  // Starts argv[0] (looked up in PATH when it contains no "/") with the
  // arguments argv. Returns nullopt with a clear reason in `error` when the
  // program cannot be started (not found, not executable, no such working
  // folder, a NUL character in any text given, a run lock that cannot be
  // taken).
  static std::optional<Process> Start(const std::vector<std::string>& argv,
                                      const ProcessOptions& options = {}, std::string* error = nullptr);

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  pid_t pid() const { return pid_; }

  // Waits up to `timeout` for the program to end. Returns its exit code, or
  // nullopt while it is still running. A program ended by a signal gives
  // 128 + the signal number, as shells report it; -1 when the code cannot be
  // learnt (the program was reaped elsewhere, e.g. with SIGCHLD ignored).
  // Once ended, every further call returns the same code at once.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  // Waits for as long as it takes.
  int Wait();
  // Sends SIGKILL (or `signal`) if the program has not ended yet. False when
  // it had already ended or the signal could not be sent.
  bool Kill(int signal = 9);

 private:
  Process(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  bool Reap(bool block);

  pid_t pid_ = -1;
  int pidfd_ = -1;  // -1 where the kernel offers no process descriptors
  std::optional<int> exitCode_;
};

// True while a process holds a run lock on `path` (a missing file: false);
// nullopt with the reason in `error` when the file cannot be looked at or is
// no plain file (a link, a FIFO, a folder ...). It is opened without waiting
// and without following a link.
std::optional<bool> RunLockHeld(const std::string& path, std::string* error = nullptr);

// Checks what OpenWithDesktop would accept: an http, https or file URL
// (scheme case-insensitive; http and https need a host), or the path of an
// existing file or folder. Refused with a reason in `error`: other schemes
// (javascript:, ftp:, mailto: ...), a leading "-" (it would read as an
// option), control characters, malformed UTF-8 and empty text.
bool IsOpenableTarget(const std::string& target, std::string* error = nullptr);

// Starts the desktop's handler on `target` (see above; a relative file path is
// made absolute first). Returns the handler's process, or nullopt with the
// reason in `error`.
std::optional<Process> OpenWithDesktop(const std::string& target, std::string* error = nullptr);

}  // namespace plat
