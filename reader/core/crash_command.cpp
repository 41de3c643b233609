/*
 * Makes the process die in one chosen way with the crash handler installed, so that the handler
 * meets a real fault. The command parses its options, installs the handler, gives it the language
 * and voice, then sets up what the failure happens amid: an idle thread and, on request, a thread
 * changing the settings or one held inside the dynamic loader. Only then does it call the routine
 * of the chosen kind. A kind that works never comes back, so returning from it counts as failure.
 */
#include "reader/core/crash_command.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/text.h"
#include "platform/thread.h"
#include "platform/usage.h"
#include "reader/core/crash_handler.h"

namespace {

std::atomic<bool> g_idleReady{false};
// Results go into a volatile so that the compiler cannot drop the read, division or recursion
// producing them.
volatile int g_sink = 0;
// An address the compiler cannot see through: nothing is mapped there.
volatile uintptr_t g_unmapped = 16;

// Install refused: the sanitizers of this build own the fatal signals.
constexpr int kUnsupported = 3;

__attribute__((noinline)) void IdleWorkerWaits() {
  // Set from inside the thread, so the failure cannot come before this thread is really running.
  g_idleReady = true;
  // pause() returns after a handled signal; the loop keeps the thread alive regardless.
  for (;;) pause();
}

__attribute__((noinline)) void CrashBySegv() { *reinterpret_cast<volatile int*>(g_unmapped) = 42; }

__attribute__((noinline)) void CrashByBus() {
  // A page of a file mapped past the file's end.
  char path[] = "/tmp/lectavo-crash-XXXXXX";
  const int fd = mkstemp(path);
  // The name goes at once because nothing after the fault could clean up; the open descriptor
  // keeps the file usable.
  unlink(path);
  auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0));
  // mkstemp made the file empty, so mapping it succeeds but the first read finds no page behind it
  // and raises SIGBUS.
  g_sink = page[0];
}

__attribute__((noinline)) void CrashByDivision() {
  // Volatile operands keep the division for run time; on x86 an integer division by zero raises
  // SIGFPE.
  volatile int zero = 0, dividend = 7;
  g_sink = dividend / zero;
}

__attribute__((noinline)) void CrashByTrap() { __builtin_trap(); }

__attribute__((noinline)) void CrashByAbort() { std::abort(); }

__attribute__((noinline)) void CrashByThrow() { throw std::runtime_error("nobody catches this"); }

// Recurses until the stack runs out; the depth limit is never reached.
__attribute__((noinline)) int CrashByOverflow(int depth) {
  // Each level holds at least these 256 bytes, so an 8 MiB stack is gone before level 32768, far
  // below the limit of 1 << 30.
  volatile char frame[256];
  frame[0] = char(depth);
  if (depth == 1 << 30) return frame[0];
  // The addition after the call keeps this from being a tail call, which could become a loop that
  // uses no stack.
  return CrashByOverflow(depth + 1) + frame[0];
}

__attribute__((noinline)) void CrashOnSecondThread() {
  std::thread failing([] { CrashBySegv(); });
  failing.join();
}

// A handler can run after an overflow only on an alternate signal stack, which belongs to a single
// thread. This and the next routine therefore overflow threads started in two different ways.
__attribute__((noinline)) void OverflowOnPlatformThread() {
  auto failing = plat::Thread::CreateSuspended("overflow", [] { return CrashByOverflow(0); });
  if (!failing) return;
  failing->Resume();
  failing->Join(plat::INFINITE);
}

__attribute__((noinline)) void OverflowOnWorkerThread() {
  std::thread failing = plat::StartThread([] { g_sink = CrashByOverflow(0); });
  failing.join();
}

// Loads `library` on a thread of its own and waits until its constructor
// runs: a library whose constructor does not return (and writes a byte to
// the descriptor named by LECTAVO_LOADER_HELD_FD) leaves that thread holding
// the dynamic loader's lock while this one fails.
// Keeps setting the report's language and voice to one of two values each,
// from a thread of its own, while the process fails.
std::atomic<int> g_settingRounds{0};

// Each voice repeats one letter 1000 times, so a report caught in mid-change would show A and B
// mixed. Returns only after 1000 rounds, when the changes are in full flow; they replace the
// values of --lang and --voice.
void ChangeSettingsWhileFailing() {
  std::thread([] {
    const std::string voices[] = {std::string(1000, 'A'), std::string(1000, 'B')};
    const std::u16string languages[] = {u"aa", u"bb"};
    for (int i = 0;; ++i) {
      CrashHandler::SetVoiceDescriptor(voices[i % 2]);
      CrashHandler::SetLanguageCode(languages[i % 2]);
      g_settingRounds.store(i + 1, std::memory_order_relaxed);
    }
  }).detach();
  while (g_settingRounds.load(std::memory_order_relaxed) < 1000) std::this_thread::yield();
}

bool HoldLoader(const std::string& library) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  // Must be set before the thread starts, since the library's constructor looks for it during
  // dlopen.
  setenv("LECTAVO_LOADER_HELD_FD", std::to_string(ends[1]).c_str(), 1);
  std::thread([library] { dlopen(library.c_str(), RTLD_NOW); }).detach();
  char byte = 0;
  const bool held = read(ends[0], &byte, 1) == 1;
  close(ends[0]);
  return held;
}

}  // namespace

void PrintCrashUsage(std::FILE* out) {
  std::fputs(
      "       lectavo-dev crash [--folder DIR] [--sender PROG] [--lang CODE] [--voice TEXT] [--no-speed]\n"
      "                         [--no-core] [--hold-loader LIBRARY] [--change-settings FOLDER] KIND\n"
      "           KIND: segv, bus, fpe, ill, abort, throw, thread, overflow, thread-overflow or\n"
      "                 worker-overflow\n",
      out);
}

int RunCrashCommand(int argc, char** argv, const std::string& defaultSender) {
  CrashHandlerSettings settings;
  settings.senderProgram = defaultSender;
  std::string kind, lang = "en", voice, loaderHolder, otherFolder;
  bool noCore = false;
  auto usage = [] {
    std::fputs("usage:\n", stderr);
    PrintCrashUsage(stderr);
    return plat::kUsageError;
  };
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // An option lacking its value matches no branch below and, starting with "-", is no KIND
    // either: a final "--folder" ends in the usage error, as does a second KIND.
    const bool hasValue = i + 1 < argc;
    if (plat::IsHelpSwitch(a)) {
      std::fputs("usage:\n", stdout);
      PrintCrashUsage(stdout);
      return 0;
    }
    if (a == "--folder" && hasValue)
      settings.reportFolder = argv[++i];
    else if (a == "--sender" && hasValue)
      settings.senderProgram = argv[++i];
    else if (a == "--lang" && hasValue)
      lang = argv[++i];
    else if (a == "--voice" && hasValue)
      voice = argv[++i];
    else if (a == "--no-speed")
      settings.measureCpuSpeed = false;
    else if (a == "--no-core")
      noCore = true;
    else if (a == "--hold-loader" && hasValue)
      loaderHolder = argv[++i];
    else if (a == "--change-settings" && hasValue)
      otherFolder = argv[++i];
    else if (kind.empty() && !a.empty() && a[0] != '-')
      kind = a;
    else
      return usage();
  }
  static const char* const kKinds[] = {
      "segv",           "bus", "fpe", "ill", "abort", "throw", "thread", "overflow", "thread-overflow",
      "worker-overflow"};
  // An unknown or absent KIND is turned away before any limit, handler or thread is touched.
  bool known = false;
  for (const char* k : kKinds) known = known || kind == k;
  if (!known) return usage();
  if (noCore) {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }
  if (!CrashHandler::Install(settings)) {
    std::fprintf(stderr, "lectavo-dev crash: this build leaves the fatal signals to its sanitizers\n");
    return kUnsupported;
  }
  CrashHandler::SetLanguageCode(plat::Utf8ToU16(lang));
  CrashHandler::SetVoiceDescriptor(voice);
  if (!otherFolder.empty()) {
    // The settings of the handler installed stay: a second install, with
    // another folder and sender, is refused.
    CrashHandlerSettings other;
    other.reportFolder = otherFolder;
    other.senderProgram = "/bin/false";
    other.measureCpuSpeed = false;
    // Success here is the failure: the first settings must stay in force.
    if (CrashHandler::Install(other)) {
      std::fprintf(stderr, "lectavo-dev crash: a second install was taken\n");
      return 1;
    }
    ChangeSettingsWhileFailing();
  }

  std::thread idle(IdleWorkerWaits);
  idle.detach();
  while (!g_idleReady) std::this_thread::yield();
  // Comes last of the preparations: from here on, whatever needs the loader's lock would wait for
  // the held thread.
  if (!loaderHolder.empty() && !HoldLoader(loaderHolder)) {
    std::fprintf(stderr, "lectavo-dev crash: %s did not start loading\n", loaderHolder.c_str());
    return 1;
  }

  if (kind == "segv")
    CrashBySegv();
  else if (kind == "bus")
    CrashByBus();
  else if (kind == "fpe")
    CrashByDivision();
  else if (kind == "ill")
    CrashByTrap();
  else if (kind == "abort")
    CrashByAbort();
  else if (kind == "throw")
    CrashByThrow();
  else if (kind == "thread")
    CrashOnSecondThread();
  else if (kind == "overflow")
    g_sink = CrashByOverflow(0);
  else if (kind == "thread-overflow")
    OverflowOnPlatformThread();
  else if (kind == "worker-overflow")
    OverflowOnWorkerThread();
  // Reached when the chosen routine returned, for instance because its thread could not be
  // created; status 1 tells this from the 3 of a refused install.
  std::fprintf(stderr, "lectavo-dev crash: still alive after \"%s\"\n", kind.c_str());
  return 1;
}
