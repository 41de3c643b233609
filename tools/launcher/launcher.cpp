#include "tools/launcher/launcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "center/app/framework/command_line.h"
#include "center/app/framework/exceptions.h"
#include "center/app/framework/one_instance.h"
#include "center/app/framework/thread_name.h"
#include "center/app/framework/timer.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/usage.h"
#include "platform/win_constants.h"

namespace launcher {

namespace {
// How long the worker waits between looks while another launcher is starting
// or forwarding its commands.
constexpr auto kVolatileStateRetry = std::chrono::milliseconds(30);
}  // namespace

const char kStartvaneUsage[] =
    "Usage: Startvane [--report=FILE] PROGRAM [ARGUMENT]... [@ PROGRAM [ARGUMENT]...]...\n"
    "Runs the installer commands one after the other and waits for each; a token \"@\" separates\n"
    "them. A command that cannot be started is skipped. While one launcher runs, a later start\n"
    "hands its commands to it, to be run after those queued, and ends at once.\n"
    "With --report=FILE a line is appended to FILE as each command ends: its exit status\n"
    "(-1: not started), a tab and the program.\n"
    "\n"
    "Exit status: 0, or 255 when the instance protocol failed, 254 when the start failed.\n";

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

void CommandQueue::append(std::vector<Command> commands, const std::u16string& report) {
  std::lock_guard guard(lock_);
  for (auto& command : commands) commands_.emplace_back(std::move(command), report);
}

std::optional<Command> CommandQueue::take(std::u16string* report) {
  std::lock_guard guard(lock_);
  if (commands_.empty()) return std::nullopt;
  Command command = std::move(commands_.front().first);
  if (report) *report = std::move(commands_.front().second);
  commands_.pop_front();
  return command;
}

bool CommandQueue::empty() const {
  std::lock_guard guard(lock_);
  return commands_.empty();
}

int RunCommand(const Command& command) {
  std::vector<std::string> argv;
  argv.reserve(command.size());
  for (const auto& argument : command) argv.push_back(plat::U16ToBytesLossless(argument));
  std::string error;
  auto process = plat::Process::Start(argv, {}, &error);
  if (!process) {
    std::fprintf(stderr, "Startvane: %s not started: %s\n", argv.front().c_str(), error.c_str());
    return -1;
  }
  return process->Wait();
}

void ReportCommandEnd(const std::u16string& report, const Command& command, int status) {
  if (report.empty() || command.empty()) return;
  const std::string path = plat::U16ToBytesLossless(report);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "Startvane: cannot report into %s\n", path.c_str());
    return;
  }
  const std::string line = std::to_string(status) + "\t" + plat::U16ToBytesLossless(command.front()) + "\n";
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    std::fprintf(stderr, "Startvane: cannot report into %s\n", path.c_str());
  ::close(fd);
}

StartvaneApplication::StartvaneApplication(center::OneInstanceGuardian& guardian) : guardian_(guardian) {}

StartvaneApplication::~StartvaneApplication() {
  if (worker_.joinable()) worker_.join();
  commandLineSlot_.disconnect();
  center::SetTimerWindow(nullptr);
  window_.destroy();
}

void StartvaneApplication::initialize(const std::vector<std::u16string>& ownArguments) {
  window_.create(center::kLauncherBaseName);
  // The launcher's window is also the window its timers run on.
  center::SetTimerWindow(window_.hwnd());
  commandLineSlot_ =
      window_.connectCommandLineHandler(center::kLauncherCommandLine, [this](const std::u16string& text) {
        if (auto request = SplitLauncherCommandLine(text)) {
          queue_.append(std::move(*request));
        } else {
          std::fprintf(stderr,
                       "Startvane: a forwarded command line was refused (unclosed quote or too long)\n");
        }
      });
  queue_.append(ParseLauncherArguments(ownArguments));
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
    std::u16string report;
    if (auto command = queue_.take(&report)) {
      ReportCommandEnd(report, *command, RunCommand(*command));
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
  try {
    center::SetThreadName(center::kGuiThreadName);
    center::OneInstanceGuardian guardian(center::kLauncherBaseName);
    // Waited for as long as another launcher holds it: its installers may
    // run for a while, and giving up would lose this start's commands.
    while (!guardian.tryAcquireVolatileState()) std::this_thread::sleep_for(kVolatileStateRetry);
    if (!guardian.tryAcquireInstance()) {
      center::ForwardCommandLine(center::kLauncherBaseName, center::kLauncherCommandLine);
      return 0;
    }
    StartvaneApplication application(guardian);
    application.initialize(arguments);
    if (application.queueEmpty()) return 0;
    return application.run();
  } catch (const center::OneInstanceAcquirementException& e) {
    std::fprintf(stderr, "Startvane: %s\n", e.what());
    return -1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Startvane: %s\n", e.what());
    return -2;
  }
}

}  // namespace launcher
