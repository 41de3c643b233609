#include "tools/launcher/launcher.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "center/app/framework/command_line.h"
#include "center/app/framework/exceptions.h"
#include "center/app/framework/one_instance.h"
#include "center/app/framework/thread_name.h"
#include "center/app/framework/timer.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/runtime_dir.h"
#include "platform/text.h"
#include "platform/usage.h"
#include "platform/win_constants.h"

namespace launcher {

namespace {
// The component of the launcher's log lines. Every message goes through the
// platform logger, which never waits for whoever reads stderr: a launcher
// started with a full pipe as its stderr still runs its commands and ends.
constexpr const char* kLogComponent = "Startvane";

// How long the worker waits between looks while another launcher is starting
// or forwarding its commands, or an installer left running holds the
// installers' lock; also how often a start that handed its commands over
// looks at its receipt.
constexpr auto kVolatileStateRetry = std::chrono::milliseconds(30);
// How often a start tries to hand its commands over before it gives up: a
// failure means the running launcher is just ending (or has no window).
constexpr int kHandOverTries = 100;

// Set by the signal handler, read by the worker and the main thread: a
// lock-free atomic is safe in both places.
std::atomic<bool> g_endRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnEndRequest(int) { g_endRequested.store(true); }

// Appends `line` to the file `path` (nothing when empty).
void AppendToReport(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    plat::LogError(kLogComponent, "cannot report into %s", path.c_str());
    return;
  }
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    plat::LogError(kLogComponent, "cannot report into %s", path.c_str());
  ::close(fd);
}

// Writes a report line where `report` says.
void Report(const ReportTo& report, const std::string& line) {
  if (report.receipt)
    report.receipt->append(line);
  else
    AppendToReport(plat::U16ToBytesLossless(report.file), line);
}

// A start's receipt: an empty file of its own in the run-time folder,
// removed with the object.
class Receipt {
 public:
  Receipt() {
    std::string error;
    const auto folder = plat::RuntimeDir(&error);
    if (!folder) throw std::runtime_error("no run-time folder for the receipt: " + error);
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
      path_ = *folder + "/Startvane-receipt-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
      fd_ = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd_ < 0) throw std::runtime_error("the receipt cannot be made in " + *folder);
  }
  ~Receipt() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  Receipt(const Receipt&) = delete;
  Receipt& operator=(const Receipt&) = delete;

  const std::string& path() const { return path_; }
  // Empties it for a new hand-over; only while no launcher holds it.
  void clear() const {
    if (::truncate(path_.c_str(), 0) != 0) plat::LogError(kLogComponent, "cannot empty %s", path_.c_str());
  }
  // True when no launcher holds it: the one that took the commands has let
  // go of them all, or has ended.
  bool released() const {
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return false;
    ::flock(fd_, LOCK_UN);
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

std::u16string HandOverLine(const std::string& receipt, const std::vector<Command>& commands) {
  std::vector<std::u16string> arguments{u"Startvane",
                                        center::kLauncherReportOption + plat::BytesToU16Lossless(receipt)};
  for (const auto& command : commands) {
    if (arguments.size() > 2) arguments.push_back(kCommandSeparator);
    arguments.insert(arguments.end(), command.begin(), command.end());
  }
  return center::JoinCommandLine(arguments);
}

}  // namespace

bool EndRequested() { return g_endRequested.load(); }

void CatchEndRequest() {
  struct sigaction action {};
  action.sa_handler = OnEndRequest;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

const char kStartvaneUsage[] =
    "Usage: Startvane [--report=FILE] PROGRAM [ARGUMENT]... [@ PROGRAM [ARGUMENT]...]...\n"
    "Runs the installer commands one after the other and waits for each; a token \"@\" separates\n"
    "them. A command that cannot be started is skipped, and none starts while an installer left by\n"
    "an ended launcher still runs. While one launcher runs, a later start hands its commands to it,\n"
    "to be run after those queued, and waits until they have ended; when that launcher ends first,\n"
    "the start runs those it did not start itself.\n"
    "With --report=FILE a line is appended to FILE as each command starts (\"started\", a tab and the\n"
    "program) and as it ends: its exit status (-1: not started), a tab and the program.\n"
    "SIGTERM: the command running is waited for, no further one is started.\n"
    "\n"
    "Exit status: 0, 143 when ended by SIGTERM, 255 when the instance protocol failed, 254 when\n"
    "the start failed.\n";

bool AsksForUsage(const std::vector<std::u16string>& arguments) {
  return !arguments.empty() && plat::IsHelpSwitch(arguments.front());
}

std::vector<Command> SplitLauncherArguments(const std::vector<std::u16string>& arguments) {
  std::vector<Command> commands;
  Command current;
  for (const auto& token : arguments) {
    if (token == kCommandSeparator) {
      if (!current.empty()) commands.push_back(std::move(current));
      current.clear();
      continue;
    }
    current.push_back(token);
  }
  if (!current.empty()) commands.push_back(std::move(current));
  return commands;
}

LaunchRequest ParseLauncherArguments(const std::vector<std::u16string>& arguments) {
  LaunchRequest request;
  const std::u16string option = center::kLauncherReportOption;
  size_t first = 0;
  if (!arguments.empty() && arguments.front().rfind(option, 0) == 0) {
    request.report = arguments.front().substr(option.size());
    first = 1;
  }
  request.commands =
      SplitLauncherArguments(std::vector<std::u16string>(arguments.begin() + first, arguments.end()));
  return request;
}

std::optional<LaunchRequest> SplitLauncherCommandLine(const std::u16string& commandLine) {
  auto arguments = center::SplitCommandLine(commandLine);
  if (!arguments) return std::nullopt;
  if (!arguments->empty()) arguments->erase(arguments->begin());
  return ParseLauncherArguments(*arguments);
}

std::vector<std::u16string> LauncherArguments(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(plat::BytesToU16Lossless(argv[i]));
  return arguments;
}

void CommandQueue::append(std::vector<Command> commands, const ReportTo& report) {
  std::lock_guard guard(lock_);
  for (auto& command : commands) commands_.push_back({std::move(command), report});
}

std::optional<Command> CommandQueue::take(ReportTo* report) {
  std::lock_guard guard(lock_);
  if (commands_.empty()) return std::nullopt;
  Entry entry = std::move(commands_.front());
  commands_.pop_front();
  if (report) *report = std::move(entry.report);
  return std::move(entry.command);
}

std::shared_ptr<HeldReceipt> HeldReceipt::Hold(const std::u16string& receipt) {
  if (receipt.empty()) return nullptr;
  // Without O_CREAT: a receipt its start has removed already is not made
  // again. A FIFO with nobody reading, and whatever else is no regular file,
  // is let go.
  plat::TakenFileLock::Attempt attempt =
      plat::TakenFileLock::Try(plat::U16ToBytesLossless(receipt), O_WRONLY | O_APPEND);
  if (!attempt.lock) return nullptr;
  return std::shared_ptr<HeldReceipt>(new HeldReceipt(std::move(*attempt.lock)));
}

void HeldReceipt::append(const std::string& line) const {
  if (::write(lock_.fd(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    plat::LogError(kLogComponent, "cannot report into a receipt");
}

bool CommandQueue::empty() const {
  std::lock_guard guard(lock_);
  return commands_.empty();
}

std::string InstallerLockPath() {
  std::string error;
  const auto folder = plat::RuntimeDir(&error);
  if (!folder) throw std::runtime_error("no run-time folder for the installers' lock: " + error);
  return *folder + "/" + kInstallerLockName;
}

bool AwaitNoRunningInstaller(const std::string& installerLock) {
  for (;;) {
    if (EndRequested()) return false;
    std::string error;
    const std::optional<bool> held = plat::RunLockHeld(installerLock, &error);
    if (!held) {
      // Taking it at the start will fail the same way: the command is skipped.
      plat::LogError(kLogComponent, "%s", error.c_str());
      return true;
    }
    if (!*held) return true;
    std::this_thread::sleep_for(kVolatileStateRetry);
  }
}

int RunCommand(const Command& command, const std::string& installerLock) {
  std::vector<std::string> argv;
  argv.reserve(command.size());
  for (const auto& argument : command) argv.push_back(plat::U16ToBytesLossless(argument));
  std::string error;
  auto process = plat::Process::Start(argv, {.runLock = installerLock}, &error);
  if (!process) {
    plat::LogError(kLogComponent, "%s not started: %s", argv.front().c_str(), error.c_str());
    return -1;
  }
  return process->Wait();
}

void ReportCommandStart(const ReportTo& report, const Command& command) {
  if (command.empty()) return;
  Report(report, std::string(kReportStarted) + "\t" + plat::U16ToBytesLossless(command.front()) + "\n");
}

void ReportCommandEnd(const ReportTo& report, const Command& command, int status) {
  if (command.empty()) return;
  Report(report, std::to_string(status) + "\t" + plat::U16ToBytesLossless(command.front()) + "\n");
}

std::vector<std::string> ReceiptReader::newLines() {
  std::vector<std::string> lines;
  std::string text;
  if (!plat::ReadWholeFile(path_, text)) return lines;
  while (offset_ < text.size()) {
    const size_t end = text.find('\n', offset_);
    if (end == std::string::npos) break;  // a line still being written
    std::string line = text.substr(offset_, end + 1 - offset_);
    offset_ = end + 1;
    if (line.rfind(std::string(kReportStarted) + "\t", 0) == 0)
      ++started_;
    else
      ++ended_;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::optional<std::vector<Command>> HandOverAndWait(center::OneInstanceGuardian& guardian,
                                                    const LaunchRequest& request) {
  const std::string report = plat::U16ToBytesLossless(request.report);
  std::vector<Command> left = request.commands;
  const Receipt receipt;
  for (int refused = 0;;) {
    // Here the volatile state is held, and another launcher holds the instance.
    if (left.empty()) return std::nullopt;
    receipt.clear();
    try {
      center::ForwardCommandLine(center::kLauncherBaseName, center::kLauncherCommandLine,
                                 HandOverLine(receipt.path(), left));
    } catch (const center::OneInstanceAcquirementException&) {
      if (++refused == kHandOverTries) throw;
      guardian.releaseVolatileState();
      std::this_thread::sleep_for(kVolatileStateRetry);
      while (!guardian.tryAcquireVolatileState()) {
        if (EndRequested()) return std::nullopt;
        std::this_thread::sleep_for(kVolatileStateRetry);
      }
      if (guardian.tryAcquireInstance()) return left;
      continue;
    }
    guardian.releaseVolatileState();
    const std::vector<Command> sent = std::move(left);
    left.clear();
    ReceiptReader reader(receipt.path());
    const auto copyLines = [&] {
      for (const std::string& line : reader.newLines()) AppendToReport(report, line);
    };
    for (;;) {
      copyLines();
      if (reader.ended() >= static_cast<int>(sent.size())) return std::nullopt;
      if (EndRequested()) return std::nullopt;
      if (receipt.released()) {
        // Whatever it wrote before it let go is read; the command it was
        // running when it ended is not run again.
        copyLines();
        const size_t started = std::min(sent.size(), static_cast<size_t>(reader.started()));
        left.assign(sent.begin() + static_cast<std::ptrdiff_t>(started), sent.end());
        // Let go of without a start: the commands were not taken.
        if (started == 0 && ++refused == kHandOverTries)
          throw std::runtime_error("the running launcher does not take the commands");
        break;
      }
      std::this_thread::sleep_for(kVolatileStateRetry);
    }
    if (left.empty()) return std::nullopt;
    while (!guardian.tryAcquireVolatileState()) {
      if (EndRequested()) return std::nullopt;
      std::this_thread::sleep_for(kVolatileStateRetry);
    }
    if (guardian.tryAcquireInstance()) return left;
  }
}

StartvaneApplication::StartvaneApplication(center::OneInstanceGuardian& guardian)
    : guardian_(guardian), installerLock_(InstallerLockPath()) {}

StartvaneApplication::~StartvaneApplication() {
  if (worker_.joinable()) worker_.join();
  commandLineSlot_.disconnect();
  center::SetTimerWindow(nullptr);
  window_.destroy();
}

void StartvaneApplication::initialize(LaunchRequest own) {
  window_.create(center::kLauncherBaseName);
  // The launcher's window is also the window its timers run on.
  center::SetTimerWindow(window_.hwnd());
  commandLineSlot_ =
      window_.connectCommandLineHandler(center::kLauncherCommandLine, [this](const std::u16string& text) {
        if (auto request = SplitLauncherCommandLine(text)) {
          // The start that handed them over waits on its receipt: held
          // until the last of them has ended, or this launcher has. Not
          // taken when it cannot be held: the start would take them back.
          ReportTo report{request->report, HeldReceipt::Hold(request->report)};
          if (report.receipt || report.file.empty())
            queue_.append(std::move(request->commands), report);
          else
            plat::LogError(kLogComponent, "a hand-over was refused: its receipt cannot be held");
        } else {
          plat::LogError(kLogComponent, "a forwarded command line was refused (unclosed quote or too long)");
        }
      });
  queue_.append(std::move(own.commands), {own.report, nullptr});
}

int StartvaneApplication::run() {
  // The volatile state is let go before the worker starts: from then on only
  // the worker touches the guardian.
  guardian_.releaseVolatileState();
  worker_ = std::thread([this] { runQueuedProcesses(); });
  return loop_.run();
}

void StartvaneApplication::runQueuedProcesses() {
  for (;;) {
    // Asked to end: nothing more is started; what is left of the commands
    // handed over is run by the starts that wait for them.
    if (EndRequested()) break;
    ReportTo report;
    if (auto command = queue_.take(&report)) {
      // An installer still running was started by a launcher that has ended
      // (killed, it could not wait for it). Ended while waiting, this one
      // starts nothing: the command counts as not begun.
      if (!AwaitNoRunningInstaller(installerLock_)) break;
      ReportCommandStart(report, *command);
      ReportCommandEnd(report, *command, RunCommand(*command, installerLock_));
      continue;
    }
    // Nothing queued: end, unless another launcher is just handing over
    // commands (it holds the volatile state while it does).
    if (!guardian_.tryAcquireVolatileState()) {
      std::this_thread::sleep_for(kVolatileStateRetry);
      continue;
    }
    if (queue_.empty()) break;
    // Commands came in meanwhile: the state is let go again before they
    // run, so that a later start can hand over its own.
    guardian_.releaseVolatileState();
  }
  plat::PostThreadMessage(loop_.threadId(), plat::WM_QUIT, 0, 0);
}

int StartvaneMain(int argc, char** argv) {
  const std::vector<std::u16string> arguments = LauncherArguments(argc, argv);
  // Answered before the single-instance protocol: asking for the usage
  // neither hands anything to a running launcher nor starts one.
  if (AsksForUsage(arguments)) {
    std::fputs(kStartvaneUsage, stdout);
    return 0;
  }
  CatchEndRequest();
  try {
    center::SetThreadName(center::kGuiThreadName);
    center::OneInstanceGuardian guardian(center::kLauncherBaseName);
    // Waited for as long as another launcher holds it: its installers may
    // run for a while, and giving up would lose this start's commands.
    while (!guardian.tryAcquireVolatileState()) {
      if (EndRequested()) return kEndedBySignalStatus;
      std::this_thread::sleep_for(kVolatileStateRetry);
    }
    LaunchRequest request = ParseLauncherArguments(arguments);
    if (!guardian.tryAcquireInstance()) {
      std::optional<std::vector<Command>> left = HandOverAndWait(guardian, request);
      if (EndRequested()) return kEndedBySignalStatus;
      if (!left) return 0;
      request.commands = std::move(*left);
    }
    StartvaneApplication application(guardian);
    application.initialize(std::move(request));
    if (application.queueEmpty()) return 0;
    const int code = application.run();
    return EndRequested() ? kEndedBySignalStatus : code;
  } catch (const center::OneInstanceAcquirementException& e) {
    plat::LogError(kLogComponent, "%s", e.reason().c_str());
    return -1;
  } catch (const std::exception& e) {
    plat::LogError(kLogComponent, "%s", e.what());
    return -2;
  }
}

}  // namespace launcher
