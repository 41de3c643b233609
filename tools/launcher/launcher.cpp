#include "tools/launcher/launcher.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "center/app/framework/command_line.h"
#include "center/app/framework/exceptions.h"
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
    "Usage: Startvane PROGRAM [ARGUMENT]... [@ PROGRAM [ARGUMENT]...]...\n"
    "Runs the installer commands one after the other and waits for each; a token \"@\" separates\n"
    "them. A command that cannot be started is skipped. While one launcher runs, a later start\n"
    "hands its commands to it, to be run after those queued, and ends at once.\n"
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

std::optional<std::vector<Command>> SplitLauncherCommandLine(const std::u16string& commandLine) {
  auto arguments = center::SplitCommandLine(commandLine);
  if (!arguments) return std::nullopt;
  if (!arguments->empty()) arguments->erase(arguments->begin());
  return SplitLauncherArguments(*arguments);
}

void CommandQueue::append(std::vector<Command> commands) {
  std::lock_guard guard(lock_);
  for (auto& command : commands) commands_.push_back(std::move(command));
}

std::optional<Command> CommandQueue::take() {
  std::lock_guard guard(lock_);
  if (commands_.empty()) return std::nullopt;
  Command command = std::move(commands_.front());
  commands_.pop_front();
  return command;
}

bool CommandQueue::empty() const {
  std::lock_guard guard(lock_);
  return commands_.empty();
}

bool RunCommand(const Command& command) {
  std::vector<std::string> argv;
  argv.reserve(command.size());
  for (const auto& argument : command) argv.push_back(plat::U16ToUtf8(argument));
  std::string error;
  auto process = plat::Process::Start(argv, {}, &error);
  if (!process) {
    std::fprintf(stderr, "Startvane: %s not started: %s\n", argv.front().c_str(), error.c_str());
    return false;
  }
  process->Wait();
  return true;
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
        if (auto commands = SplitLauncherCommandLine(text)) {
          queue_.append(std::move(*commands));
        } else {
          std::fprintf(stderr,
                       "Startvane: a forwarded command line was refused (unclosed quote or too long)\n");
        }
      });
  queue_.append(SplitLauncherArguments(ownArguments));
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
    if (auto command = queue_.take()) {
      RunCommand(*command);
      continue;
    }
    // Nothing queued: end, unless another launcher is just handing over
    // commands (it holds the volatile state while it does).
    if (!guardian_.tryAcquireVolatileState()) {
      std::this_thread::sleep_for(kVolatileStateRetry);
      continue;
    }
    if (queue_.empty()) break;
  }
  plat::PostThreadMessage(loop_.threadId(), plat::WM_QUIT, 0, 0);
}

int StartvaneMain(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(plat::Utf8ToU16(argv[i]));
  // Answered before the single-instance protocol: asking for the usage
  // neither hands anything to a running launcher nor starts one.
  if (AsksForUsage(arguments)) {
    std::fputs(kStartvaneUsage, stdout);
    return 0;
  }
  try {
    center::SetThreadName(center::kGuiThreadName);
    center::OneInstanceGuardian guardian(center::kLauncherBaseName);
    guardian.acquireVolatileState();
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
