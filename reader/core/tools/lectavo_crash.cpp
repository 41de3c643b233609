// lectavo-crash: fails on purpose with the reader's crash handler installed,
// so that the problem report, its signature and the start of the report
// sender can be seen (and tested) without crashing the reader.
//
//   lectavo-crash [options] segv|bus|fpe|ill|abort|throw|thread|overflow|thread-overflow|worker-overflow
//     --folder DIR   where the report goes (default: the reader's report folder)
//     --sender PROG  the report sender to start (default: the staged "report")
//     --lang CODE    the interface language of the report's first line
//     --voice TEXT   the voice descriptor of the report's "ttsName" line
//     --no-speed     leave out the processor speed (saves 1 to 5 seconds)
//     --no-core      no core dump for this run
//
// Before failing it starts one idle thread, so that the report lists more
// than the failing thread. "thread" fails on a second thread while the main
// thread waits for it; "overflow" runs the main thread out of stack.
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
#include "reader/core/crash_handler.h"
#include "reader/core/report_sign.h"

namespace {

std::atomic<bool> g_idleReady{false};
volatile int g_sink = 0;
// An address the compiler cannot see through: nothing is mapped there.
volatile uintptr_t g_unmapped = 16;

[[noreturn]] void Usage() {
  std::fprintf(
      stderr,
      "usage: lectavo-crash [--folder DIR] [--sender PROG] [--lang CODE] [--voice TEXT] [--no-speed]\n"
      "                     [--no-core] "
      "segv|bus|fpe|ill|abort|throw|thread|overflow|thread-overflow|worker-overflow\n");
  std::exit(2);
}

__attribute__((noinline)) void IdleWorkerWaits() {
  g_idleReady = true;
  for (;;) pause();
}

__attribute__((noinline)) void CrashBySegv() { *reinterpret_cast<volatile int*>(g_unmapped) = 42; }

__attribute__((noinline)) void CrashByBus() {
  // A page of a file mapped past the file's end.
  char path[] = "/tmp/lectavo-crash-XXXXXX";
  const int fd = mkstemp(path);
  unlink(path);
  auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0));
  g_sink = page[0];
}

__attribute__((noinline)) void CrashByDivision() {
  volatile int zero = 0, dividend = 7;
  g_sink = dividend / zero;
}

__attribute__((noinline)) void CrashByTrap() { __builtin_trap(); }

__attribute__((noinline)) void CrashByAbort() { std::abort(); }

__attribute__((noinline)) void CrashByThrow() { throw std::runtime_error("nobody catches this"); }

// Recurses until the stack runs out; the depth limit is never reached.
__attribute__((noinline)) int CrashByOverflow(int depth) {
  volatile char frame[256];
  frame[0] = char(depth);
  if (depth == 1 << 30) return frame[0];
  return CrashByOverflow(depth + 1) + frame[0];
}

__attribute__((noinline)) void CrashOnSecondThread() {
  std::thread failing([] { CrashBySegv(); });
  failing.join();
}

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

}  // namespace

int main(int argc, char** argv) {
  if (const int code = RunReportSignerIfAsked(argc, argv); code >= 0) return code;

  CrashHandlerSettings settings;
#ifdef LECTAVO_STAGE_DIR
  settings.senderProgram = std::string(LECTAVO_STAGE_DIR) + "/report";
#endif
  std::string kind, lang = "en", voice;
  bool noCore = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--folder")
      settings.reportFolder = value();
    else if (a == "--sender")
      settings.senderProgram = value();
    else if (a == "--lang")
      lang = value();
    else if (a == "--voice")
      voice = value();
    else if (a == "--no-speed")
      settings.measureCpuSpeed = false;
    else if (a == "--no-core")
      noCore = true;
    else if (kind.empty() && a[0] != '-')
      kind = a;
    else
      Usage();
  }
  if (kind.empty()) Usage();
  if (noCore) {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }
  if (!CrashHandler::Install(settings)) {
    std::fprintf(stderr, "lectavo-crash: this build leaves the fatal signals to its sanitizers\n");
    return 3;
  }
  CrashHandler::SetLanguageCode(plat::Utf8ToU16(lang));
  CrashHandler::SetVoiceDescriptor(voice);

  std::thread idle(IdleWorkerWaits);
  idle.detach();
  while (!g_idleReady) std::this_thread::yield();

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
  else
    Usage();
  std::fprintf(stderr, "lectavo-crash: still alive after \"%s\"\n", kind.c_str());
  return 1;
}
