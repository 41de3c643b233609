// Startvane, the installer launcher: runs a chain of installer commands one
// after the other and waits for each. Its arguments hold the commands, "@"
// between them; a second launcher started while one runs hands its commands
// to the running one, which appends them to its queue.
//
// Each command stays the argument vector it arrived as and is spawned
// directly: nothing is joined into a text, cut or quoted again, and an
// argument that is no valid UTF-8 (a file name is bytes) reaches the
// installer byte for byte.
//
// A start whose first argument is "--report=FILE" appends a line to FILE as
// each of its commands is started ("started", a tab and the program's path)
// and as it ends (the exit status, a tab and the program's path).
//
// Nothing a user starts is lost: a later start waits while another launcher
// holds the hand-over lock (starting, handing over or ending), then hands its
// commands over or, when the other has ended, runs them itself. A start that
// handed its commands over stays until they have ended, reading their ends
// from a receipt (a report file of its own in the run-time folder) that the
// running launcher writes; when that launcher ends before it has started
// them all, the start runs those left itself. Ended with SIGTERM, a launcher
// waits for the command it runs, starts no other and ends. A start ended
// while it waits removes its receipt, and the running launcher writes it only
// through the descriptor that holds it, never by its name: a report to a
// start that has gone leaves nothing behind.
//
// Two installers never run at once, however a launcher ends: each installer
// process holds a run lock (plat::ProcessOptions::runLock) on a file in the
// run-time folder until it ends, and a launcher starts a command only while
// no process holds it. An installer left running by a killed launcher is so
// waited for by the next, while the programs an installer starts (the
// product it installed, say) hold nothing up: the lock is the installer's
// alone. The lock is taken before the installer's program is loaded, while
// the new process still shares the launcher's instance lock, so there is no
// moment at which a next launcher could find both free.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "center/app/framework/message_loop.h"
#include "center/app/framework/one_instance.h"
#include "platform/file_lock.h"

namespace launcher {

using Command = std::vector<std::u16string>;

// The token that separates commands.
inline constexpr const char16_t* kCommandSeparator = u"@";
// What a report line says in place of the exit status when a command is
// started.
inline constexpr const char* kReportStarted = "started";
// The file in the run-time folder whose run lock every installer holds.
inline constexpr const char* kInstallerLockName = "Startvane-RunningInstaller.lock";
// The exit status of a launcher ended by SIGTERM (128 and the signal's number).
inline constexpr int kEndedBySignalStatus = 128 + 15;

// The commands in `arguments` (the program path left out): tokens up to each
// "@" form one command; empty commands (a leading, trailing or doubled "@")
// are dropped.
std::vector<Command> SplitLauncherArguments(const std::vector<std::u16string>& arguments);

// What one start asks for: its commands and the file it reports their ends
// into (empty: none).
struct LaunchRequest {
  std::vector<Command> commands;
  std::u16string report;
};

// The request of a start's arguments (the program path left out): a first
// "--report=FILE", then the commands.
LaunchRequest ParseLauncherArguments(const std::vector<std::u16string>& arguments);

// The request of a forwarded command line (program path first). Nullopt
// when the line cannot be taken as it is: a quote left open or a text longer
// than a command line can be. Nothing of it is queued then.
std::optional<LaunchRequest> SplitLauncherCommandLine(const std::u16string& commandLine);

// A process's arguments as the launcher keeps them: bytes that are no
// UTF-8 kept as they are (see plat::BytesToU16Lossless).
std::vector<std::u16string> LauncherArguments(int argc, char** argv);

// The usage "-h", "-?" and "--help" print.
extern const char kStartvaneUsage[];

// True when the first argument (the program path left out) asks for the
// usage. Only the first: a command begins with its program's path, and every
// later token is an argument of some installer, handed on untouched.
bool AsksForUsage(const std::vector<std::u16string>& arguments);

// The receipt of a start that handed its commands over, open and locked for
// as long as the object lives: the start that waits on it sees it free once
// the launcher that took its commands has let go of all of them, or has
// ended. Report lines are written through the descriptor that holds it: once
// the start has gone and removed it, they reach no file.
class HeldReceipt {
 public:
  // Null when `receipt` is no regular file (it is never made), cannot be
  // opened, or is held already; opened without waiting and without
  // following a link.
  static std::shared_ptr<HeldReceipt> Hold(const std::u16string& receipt);
  HeldReceipt(const HeldReceipt&) = delete;
  HeldReceipt& operator=(const HeldReceipt&) = delete;

  void append(const std::string& line) const;

 private:
  explicit HeldReceipt(plat::TakenFileLock lock) : lock_(std::move(lock)) {}
  plat::TakenFileLock lock_;
};

// Where the lines of a command's start and end go: through the held receipt
// of the start that handed it over, else appended to the report file of the
// launcher's own start (nothing when empty).
struct ReportTo {
  std::u16string file;
  std::shared_ptr<HeldReceipt> receipt;
};

// The commands waiting to run, first in first out, each with where its
// start and end are reported; any thread.
class CommandQueue {
 public:
  void append(std::vector<Command> commands, const ReportTo& report = {});
  std::optional<Command> take(ReportTo* report = nullptr);
  bool empty() const;

 private:
  struct Entry {
    Command command;
    ReportTo report;
  };
  mutable std::recursive_mutex lock_;
  std::deque<Entry> commands_;
};

// The path of the installers' run lock; throws std::runtime_error when there
// is no run-time folder.
std::string InstallerLockPath();

// Waits until no installer holds the run lock `installerLock`: false when
// SIGTERM came first.
bool AwaitNoRunningInstaller(const std::string& installerLock);

// Starts one command holding the run lock `installerLock` and waits for it to
// end: its exit status (128 and the signal's number when a signal ended it),
// or -1 when it could not be started (it is skipped then). The chain goes on
// either way.
int RunCommand(const Command& command, const std::string& installerLock);

// Reports the line of a command's start, or of its end.
void ReportCommandStart(const ReportTo& report, const Command& command);
void ReportCommandEnd(const ReportTo& report, const Command& command, int status);

// The report lines of a receipt, read as they come: whole lines only.
class ReceiptReader {
 public:
  explicit ReceiptReader(std::string path) : path_(std::move(path)) {}
  // The lines completed since the last call.
  std::vector<std::string> newLines();
  int started() const { return started_; }
  int ended() const { return ended_; }

 private:
  std::string path_;
  size_t offset_ = 0;
  int started_ = 0;
  int ended_ = 0;
};

// A start that finds another launcher running (the guardian holds the
// volatile state, not the instance): hands its commands over with a receipt
// and waits for their ends, copying each report line into its own report.
// Nullopt once every command was started by another launcher (each has
// ended, or the launcher running it ended meanwhile), or when SIGTERM came.
// Otherwise the other launcher ended before starting them all: the guardian
// holds both mutexes, this start is now the first launcher, and the result
// holds the commands no launcher started.
std::optional<std::vector<Command>> HandOverAndWait(center::OneInstanceGuardian& guardian,
                                                    const LaunchRequest& request);

// True once SIGTERM asked the launcher to end.
bool EndRequested();
// Makes SIGTERM ask the launcher to end instead of ending it at once.
void CatchEndRequest();

class StartvaneApplication {
 public:
  explicit StartvaneApplication(center::OneInstanceGuardian& guardian);
  // Stops and joins the worker.
  ~StartvaneApplication();
  StartvaneApplication(const StartvaneApplication&) = delete;
  StartvaneApplication& operator=(const StartvaneApplication&) = delete;

  // Creates the target window and queues the own commands.
  void initialize(LaunchRequest own);
  bool queueEmpty() const { return queue_.empty(); }
  // Lets go of the volatile state, starts the worker and runs the loop until
  // the worker has run out of commands; the loop's result.
  int run();

 private:
  void runQueuedProcesses();

  center::OneInstanceGuardian& guardian_;
  const std::string installerLock_;
  center::MessageLoop loop_;
  center::ApplicationTargetWindow window_;
  boost::signals2::scoped_connection commandLineSlot_;
  CommandQueue queue_;
  std::thread worker_;
};

// The program: 0 after a normal run or once the commands it handed over have
// run, 143 when SIGTERM ended it, -1 when the single-instance protocol
// fails, -2 for any other failure.
int StartvaneMain(int argc, char** argv);

}  // namespace launcher
