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
// each of its commands ends: the exit status, a tab and the program's path.
//
// Nothing a user starts is lost: a later start waits while another launcher
// holds the hand-over lock (starting, handing over or ending), then hands its
// commands over or, when the other has ended, runs them itself.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "center/app/framework/message_loop.h"
#include "center/app/framework/one_instance.h"

namespace launcher {

using Command = std::vector<std::u16string>;

// The token that separates commands.
inline constexpr const char16_t* kCommandSeparator = u"@";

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

// The commands waiting to run, first in first out, each with the report
// file of the start that brought it; any thread.
class CommandQueue {
 public:
  void append(std::vector<Command> commands, const std::u16string& report = {});
  void append(LaunchRequest request) { append(std::move(request.commands), request.report); }
  std::optional<Command> take(std::u16string* report = nullptr);
  bool empty() const;

 private:
  mutable std::recursive_mutex lock_;
  std::deque<std::pair<Command, std::u16string>> commands_;
};

// Starts one command and waits for it to end: its exit status (128 and the
// signal's number when a signal ended it), or -1 when it could not be
// started (it is skipped then). The chain goes on either way.
int RunCommand(const Command& command);

// Appends the line of a command's end to `report` (nothing when empty).
void ReportCommandEnd(const std::u16string& report, const Command& command, int status);

class StartvaneApplication {
 public:
  explicit StartvaneApplication(center::OneInstanceGuardian& guardian);
  // Stops and joins the worker.
  ~StartvaneApplication();
  StartvaneApplication(const StartvaneApplication&) = delete;
  StartvaneApplication& operator=(const StartvaneApplication&) = delete;

  // Creates the target window and queues the own commands.
  void initialize(const std::vector<std::u16string>& ownArguments);
  bool queueEmpty() const { return queue_.empty(); }
  // Lets go of the volatile state, starts the worker and runs the loop until
  // the worker has run out of commands; the loop's result.
  int run();

 private:
  void runQueuedProcesses();

  center::OneInstanceGuardian& guardian_;
  center::MessageLoop loop_;
  center::ApplicationTargetWindow window_;
  boost::signals2::scoped_connection commandLineSlot_;
  CommandQueue queue_;
  std::thread worker_;
};

// The program: 0 after a normal run or a forwarded command line, -1 when the
// single-instance protocol fails, -2 for any other failure.
int StartvaneMain(int argc, char** argv);

}  // namespace launcher
