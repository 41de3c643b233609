#include "reader/core/crash_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cxxabi.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "lectavo_version.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "reader/core/crash_stack.h"
#include "reader/core/crash_text.h"
#include "reader/core/report_sign.h"
#include "reader/core/sys_info.h"

extern char** environ;

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kCrashSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];

constexpr size_t kAltStackSize = 256 * 1024;
// A thread asked for its stack must answer within this time.
constexpr int kThreadStackTimeoutMs = 500;
// The whole report must be written within this time, or SIGALRM ends the
// process (a lock held by a thread that is gone would otherwise hang it).
constexpr unsigned kWatchdogSeconds = 60;
// A memory fault this close to the stack pointer is the stack running out.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;
// Report names tried after the planned one when that one exists already.
constexpr int kReportNameTries = 100;

constexpr char kProductFolder[] = "Lectavo";
constexpr char kSenderProgram[] = "report";
constexpr char kReportVersion[] = LECTAVO_VERSION_SHORT;
constexpr char kDebuggerMessage[] =
    "An unhandled exception has occurred.\r\nInformation regarding the exception has been logged.\r\n"
    "Please contact your application vendor for further assistance.\r\n";
// The same when no report could be made: nothing was logged.
constexpr char kUnloggedMessage[] =
    "An unhandled exception has occurred.\r\nNo problem report could be written.\r\n"
    "Please contact your application vendor for further assistance.\r\n";

// Codes of the failures by the system the reader was first written for, and
// their names in the report.
struct ExceptionCodeRow {
  uint32_t code;
  const char* name;
};
constexpr ExceptionCodeRow kExceptionCodes[] = {
    {0x80000001u, "GUARD_PAGE"},
    {0x80000002u, "DATATYPE_MISALIGNMENT"},
    {0x80000003u, "BREAKPOINT"},
    {0x80000004u, "SINGLE_STEP"},
    {0xC0000005u, "ACCESS_VIOLATION"},
    {0xC0000006u, "IN_PAGE_ERROR"},
    {0xC0000008u, "INVALID_HANDLE"},
    {0xC000001Du, "ILLEGAL_INSTRUCTION"},
    {0xC0000025u, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026u, "INVALID_DISPOSITION"},
    {0xC000008Cu, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008Du, "FLT_DENORMAL_OPERAND"},
    {0xC000008Eu, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008Fu, "FLT_INEXACT_RESULT"},
    {0xC0000090u, "FLT_INVALID_OPERATION"},
    {0xC0000091u, "FLT_OVERFLOW"},
    {0xC0000092u, "FLT_STACK_CHECK"},
    {0xC0000093u, "FLT_UNDERFLOW"},
    {0xC0000094u, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095u, "INT_OVERFLOW"},
    {0xC0000096u, "PRIV_INSTRUCTION"},
    {0xC00000FDu, "STACK_OVERFLOW"},
};
// Codes outside the table: an ended program (abort) and a C++ exception.
constexpr uint32_t kCodeFatalExit = 0x40000015u;
constexpr uint32_t kCodeCxxException = 0xE06D7363u;
constexpr char kCxxExceptionText[] = "C++ exception";

// Which failure code a signal's code stands for.
struct SignalCodeRow {
  int signal, code;
  const char* name;
  uint32_t exceptionCode;
};
constexpr SignalCodeRow kSignalCodes[] = {
    {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR", 0xC0000005u}, {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR", 0xC0000005u},
    {SIGBUS, BUS_ADRALN, "BUS_ADRALN", 0x80000002u},    {SIGBUS, BUS_ADRERR, "BUS_ADRERR", 0xC0000006u},
    {SIGBUS, BUS_OBJERR, "BUS_OBJERR", 0xC0000006u},    {SIGILL, ILL_ILLOPC, "ILL_ILLOPC", 0xC000001Du},
    {SIGILL, ILL_ILLOPN, "ILL_ILLOPN", 0xC000001Du},    {SIGILL, ILL_ILLADR, "ILL_ILLADR", 0xC000001Du},
    {SIGILL, ILL_ILLTRP, "ILL_ILLTRP", 0xC000001Du},    {SIGILL, ILL_PRVOPC, "ILL_PRVOPC", 0xC0000096u},
    {SIGILL, ILL_PRVREG, "ILL_PRVREG", 0xC0000096u},    {SIGILL, ILL_COPROC, "ILL_COPROC", 0xC000001Du},
    {SIGILL, ILL_BADSTK, "ILL_BADSTK", 0xC00000FDu},    {SIGFPE, FPE_INTDIV, "FPE_INTDIV", 0xC0000094u},
    {SIGFPE, FPE_INTOVF, "FPE_INTOVF", 0xC0000095u},    {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV", 0xC000008Eu},
    {SIGFPE, FPE_FLTOVF, "FPE_FLTOVF", 0xC0000091u},    {SIGFPE, FPE_FLTUND, "FPE_FLTUND", 0xC0000093u},
    {SIGFPE, FPE_FLTRES, "FPE_FLTRES", 0xC000008Fu},    {SIGFPE, FPE_FLTINV, "FPE_FLTINV", 0xC0000090u},
    {SIGFPE, FPE_FLTSUB, "FPE_FLTSUB", 0xC000008Cu},
};
// Codes any signal can carry: who sent it.
struct SenderCodeRow {
  int code;
  const char* name;
};
constexpr SenderCodeRow kSenderCodes[] = {
    {SI_USER, "SI_USER"},
    {SI_KERNEL, "SI_KERNEL"},
    {SI_QUEUE, "SI_QUEUE"},
    {SI_TKILL, "SI_TKILL"},
};
// The failure codes of signals whose own code says nothing more.
struct SignalDefaultRow {
  int signal;
  uint32_t exceptionCode;
};
constexpr SignalDefaultRow kSignalDefaults[] = {
    {SIGSEGV, 0xC0000005u}, {SIGBUS, 0xC0000006u},     {SIGILL, 0xC000001Du},
    {SIGFPE, 0xC0000090u},  {SIGABRT, kCodeFatalExit},
};

// A text the program sets while it runs and the handler reads. A value, once
// published, is never written again: every text set is kept for the life of
// the process (they repeat: a few languages, the installed voices), and Set
// only moves the published pointer, so a handler reading one on a failing
// thread never sees it change under it.
template <size_t N>
class CrashSetting {
 public:
  void Set(std::string_view text) {
    std::lock_guard<std::mutex> hold(lock_);
    text = text.substr(0, N - 1);
    const Value* found = nullptr;
    for (const Value* v = values_; v && !found; v = v->next)
      if (text == v->text) found = v;
    if (!found && count_ < kMaxDistinctValues) {
      // Never freed: a failing thread may read it at any time, even at exit.
      auto* value = new Value;
      std::memcpy(value->text, text.data(), text.size());
      value->text[text.size()] = 0;
      value->next = values_;
      values_ = value;
      ++count_;
      found = value;
    }
    current_.store(found ? found->text : kNotKept, std::memory_order_release);
  }
  const char* Get() const { return current_.load(std::memory_order_acquire); }

 private:
  struct Value {
    char text[N] = {};
    const Value* next = nullptr;
  };
  // More distinct texts than any real run sets; beyond them a value is not
  // kept and the report says so.
  static constexpr int kMaxDistinctValues = 256;
  static constexpr const char* kNotKept = "(not kept)";
  std::mutex lock_;
  const Value* values_ = nullptr;
  int count_ = 0;
  std::atomic<const char*> current_{""};
};
static_assert(std::atomic<const char*>::is_always_lock_free, "the crash handler reads the settings");

enum FilterIndex { kExitFilter, kReportSendFilter, kExceptionReportFilter, kSystemInfoFilter, kFilterCount };

struct FilterSlot {
  bool installed = false;
  struct sigaction previous[kCrashSignalCount];
};

struct CrashState {
  bool prepared = false;
  bool installed = false;
  bool measureSpeed = true;
  char folder[PATH_MAX] = "";
  int64_t installTime = 0;
  long gmtOffset = 0;
  char reportPath[PATH_MAX] = "";
  int fd = -1;
  bool fileTried = false;
  char programPath[PATH_MAX] = "";
  char senderPath[PATH_MAX] = "";
  char signSwitch[64] = "";
  char* signerArgv[6] = {};
  CrashSetting<64> language;
  CrashSetting<1024> voice;
  CrashSetting<1024> uncaught;  // the C++ exception that ended the program
  std::atomic<pid_t> crashingThread{0};
  volatile sig_atomic_t running[kFilterCount] = {};
  FilterSlot filters[kFilterCount];
  std::terminate_handler previousTerminate = nullptr;
};

CrashState g_state;
std::mutex g_installLock;

// Buffers of the report's sections; one crash is reported at a time.
SysInfo g_sysInfo;
StackTrace g_trace;
CrashTextBuffer<16 * 1024> g_sectionA;
CrashTextBuffer<2048> g_line;
char g_taskBuffer[16 * 1024];

int SignalIndex(int sig) {
  for (int i = 0; i < kCrashSignalCount; ++i)
    if (kCrashSignals[i] == sig) return i;
  return -1;
}

void WriteStderr(const char* text) { WriteAll(STDERR_FILENO, text, SafeLength(text)); }

// Ends the process with `sig` now: its default action, unblocked, raised.
[[noreturn]] void DieWithSignal(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  syscall(SYS_tgkill, getpid(), CurrentThreadId(), sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  // A signal the kernel could not deliver still ends the process.
  _exit(128 + sig);
}

// Hands the signal to what was installed before `filter`; nothing when that
// was the default action or "ignore".
void HandOn(int filter, int sig, siginfo_t* info, void* ucontext) {
  const int i = SignalIndex(sig);
  if (i < 0) return;
  const struct sigaction& prev = g_state.filters[filter].previous[i];
  if (prev.sa_flags & SA_SIGINFO) {
    if (prev.sa_sigaction) prev.sa_sigaction(sig, info, ucontext);
  } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN && prev.sa_handler) {
    prev.sa_handler(sig);
  }
}

// Whether the calling thread does the filter's work. A second thread that
// fails while the first writes the report waits for the end; a filter that
// fails inside itself ends the process at once.
bool EnterFilter(int filter, int sig) {
  const pid_t self = CurrentThreadId();
  pid_t expected = 0;
  if (!g_state.crashingThread.compare_exchange_strong(expected, self) && expected != self) {
    for (;;) pause();
  }
  if (g_state.running[filter]) DieWithSignal(sig);
  g_state.running[filter] = 1;
  return true;
}

void LeaveFilter(int filter) { g_state.running[filter] = 0; }

void FormatReportName(int64_t seconds, CrashText& out) {
  const auto value = static_cast<int32_t>(static_cast<uint32_t>(seconds));
  if (value < 0) out.Char('-');
  out.Udec(value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value),
           10);
  out.Str(".rpt");
}

// Creates the report file; never opens one that exists (another crash's
// report, or a link someone put there): the next free name is taken instead.
bool OpenReportFile() {
  if (g_state.fd >= 0) return true;
  if (g_state.fileTried) return false;
  g_state.fileTried = true;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  for (int i = 0; i <= kReportNameTries; ++i) {
    const int64_t seconds = i == 0 ? g_state.installTime : now.tv_sec + (i - 1);
    CrashText path(g_state.reportPath, sizeof g_state.reportPath);
    path.Str(g_state.folder).Char('/');
    FormatReportName(seconds, path);
    const int fd =
        open(g_state.reportPath, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      g_state.fd = fd;
      return true;
    }
    if (errno != EEXIST) break;
  }
  g_state.reportPath[0] = 0;
  return false;
}

// Writes text as a text-mode stream does: every line feed as CR LF.
void WriteTextMode(int fd, const char* text, size_t length) {
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '\n') continue;
    WriteAll(fd, text + start, i - start);
    WriteAll(fd, "\r\n", 2);
    start = i + 1;
  }
  WriteAll(fd, text + start, length - start);
}

// ---- section A ----------------------------------------------------------------

void WriteSystemInfoReport() {
  if (!OpenReportFile()) return;
  CrashText& a = g_sectionA;
  a.Clear();
  a.Str("LANG:").Str(g_state.language.Get()).Str("\n");
  a.Str("VERSION:").Str(kReportVersion).Str(" ").Str("").Str("\n");
  a.Str("VER: date=*").Str(__DATE__).Str("* time=*").Str(__TIME__).Str("*\n");
  a.Str("ttsName=").Str(g_state.voice.Get()).Str("\n");
  g_sysInfo.Read();
  g_sysInfo.WriteReportLines(a);
  WriteTextMode(g_state.fd, a.data(), a.size());
}

// ---- section B ----------------------------------------------------------------

void PutLine(CrashText& line) {
  if (g_state.fd >= 0) WriteAll(g_state.fd, line.data(), line.size());
  line.Clear();
}

bool NearStackPointer(uintptr_t address, uintptr_t sp) {
  return address + kStackOverflowReach >= sp && address <= sp + kStackOverflowReach;
}

void WriteRegisters(const ucontext_t* uc, CrashText& line) {
  line.Str("\nRegisters:\r\n");
  PutLine(line);
#if defined(__x86_64__)
  const greg_t* r = uc->uc_mcontext.gregs;
  struct Named {
    const char* name;
    int index;
  };
  static constexpr Named kGeneral[] = {
      {"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI},
      {"RDI", REG_RDI}, {"R8", REG_R8},   {"R9", REG_R9},   {"R10", REG_R10}, {"R11", REG_R11},
      {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15},
  };
  for (const Named& n : kGeneral) line.Str(n.name).Char(':').Hex(uint64_t(r[n.index]), 16).Str("\r\n");
  // CS, GS, FS and SS are packed into one word of the signal context.
  const auto segments = uint64_t(r[REG_CSGSFS]);
  const unsigned cs = segments & 0xFFFF, gs = (segments >> 16) & 0xFFFF, fs = (segments >> 32) & 0xFFFF,
                 ss = (segments >> 48) & 0xFFFF;
  line.Str("CS:RIP:").Hex(cs, 4).Char(':').Hex(uint64_t(r[REG_RIP]), 16).Str("\r\n");
  line.Str("SS:RSP:").Hex(ss, 4).Char(':').Hex(uint64_t(r[REG_RSP]), 16);
  line.Str("  RBP:").Hex(uint64_t(r[REG_RBP]), 16).Str("\r\n");
  // DS and ES are not kept in 64-bit mode; they read as 0.
  line.Str("DS:").Hex(0, 4).Str("  ES:").Hex(0, 4).Str("  FS:").Hex(fs, 4).Str("  GS:").Hex(gs, 4).Str(
      "\r\n");
  line.Str("Flags:").Hex(uint64_t(r[REG_EFL]), 8).Str("\r\n");
#elif defined(__i386__)
  const greg_t* r = uc->uc_mcontext.gregs;
  line.Str("EAX:").Hex(uint32_t(r[REG_EAX]), 8).Str("\r\nEBX:").Hex(uint32_t(r[REG_EBX]), 8);
  line.Str("\r\nECX:").Hex(uint32_t(r[REG_ECX]), 8).Str("\r\nEDX:").Hex(uint32_t(r[REG_EDX]), 8);
  line.Str("\r\nESI:").Hex(uint32_t(r[REG_ESI]), 8).Str("\r\nEDI:").Hex(uint32_t(r[REG_EDI]), 8).Str("\r\n");
  line.Str("CS:EIP:").Hex(uint32_t(r[REG_CS]) & 0xFFFF, 4).Char(':').Hex(uint32_t(r[REG_EIP]), 8).Str("\r\n");
  line.Str("SS:ESP:").Hex(uint32_t(r[REG_SS]) & 0xFFFF, 4).Char(':').Hex(uint32_t(r[REG_ESP]), 8);
  line.Str("  EBP:").Hex(uint32_t(r[REG_EBP]), 8).Str("\r\n");
  line.Str("DS:").Hex(uint32_t(r[REG_DS]) & 0xFFFF, 4).Str("  ES:").Hex(uint32_t(r[REG_ES]) & 0xFFFF, 4);
  line.Str("  FS:").Hex(uint32_t(r[REG_FS]) & 0xFFFF, 4).Str("  GS:").Hex(uint32_t(r[REG_GS]) & 0xFFFF, 4);
  line.Str("\r\nFlags:").Hex(uint32_t(r[REG_EFL]), 8).Str("\r\n");
#else
  (void)uc;
  line.Str("(the registers of this processor are not read)\r\n");
#endif
  PutLine(line);
}

uintptr_t InstructionPointer(const ucontext_t* uc) {
#if defined(__x86_64__)
  return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return uintptr_t(uc->uc_mcontext.gregs[REG_EIP]);
#else
  (void)uc;
  return 0;
#endif
}

uintptr_t StackPointer(const ucontext_t* uc) {
#if defined(__x86_64__)
  return uintptr_t(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
  return uintptr_t(uc->uc_mcontext.gregs[REG_ESP]);
#else
  (void)uc;
  return 0;
#endif
}

// The threads of the process in the order the system lists them.
void WriteThreadList(const ucontext_t* uc, CrashText& line) {
  line.Str("Thread list:\r\n");
  PutLine(line);
  const int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  const pid_t pid = getpid();
  const pid_t self = CurrentThreadId();
  struct DirEntry {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
  };
  for (;;) {
    const long n = syscall(SYS_getdents64, dir, g_taskBuffer, sizeof g_taskBuffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* e = reinterpret_cast<const DirEntry*>(g_taskBuffer + at);
      at += e->reclen;
      if (e->name[0] < '0' || e->name[0] > '9') continue;
      pid_t tid = 0;
      for (const char* p = e->name; *p >= '0' && *p <= '9'; ++p) tid = tid * 10 + (*p - '0');
      line.Str("Process 0x").HexLower(unsigned(pid)).Str(" thread 0x").HexLower(unsigned(tid)).Str("\r\n");
      PutLine(line);
      // The failing thread's stack is the one of its signal context.
      bool have = false;
      if (tid == self)
        have = CaptureStack(const_cast<ucontext_t*>(uc), g_trace) > 0;
      else
        have = RequestThreadStack(tid, g_trace, kThreadStackTimeoutMs);
      if (have) WriteCallStack(g_trace, line, g_state.fd);
      line.Str("\r\n");
      PutLine(line);
    }
  }
  close(dir);
}

void WriteExceptionDetails(int sig, const siginfo_t* info, const ucontext_t* uc) {
  CrashText& line = g_line;
  line.Clear();
  // The modules as they are mapped now, for every address below.
  ReadModuleMap();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const CivilTime t = ToCivilTime(now.tv_sec, g_state.gmtOffset);
  line.Str("Unhandled exception: ").Udec(t.month, 2).Char('/').Udec(t.day, 2).Char('/').Udec(t.year, 4);
  line.Char(' ').Udec(t.hour, 2).Char(':').Udec(t.minute, 2).Char(':').Udec(t.second, 2).Str("\r\n");
  PutLine(line);

  const char* uncaught = g_state.uncaught.Get();
  const bool isUncaught = sig == SIGABRT && uncaught[0];
  const uintptr_t ip = uc ? InstructionPointer(uc) : 0;
  const uintptr_t sp = uc ? StackPointer(uc) : 0;
  const auto faultAddress = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
  const bool memoryFault = sig == SIGSEGV || sig == SIGBUS;
  const bool overflow = memoryFault && info && info->si_code > 0 && NearStackPointer(faultAddress, sp);
  const uint32_t code = ExceptionCodeOfSignal(sig, info ? info->si_code : 0, overflow, isUncaught);
  const char* name = ExceptionCodeName(code);
  if (!name) name = code == kCodeCxxException ? kCxxExceptionText : sigdescr_np(sig);
  line.Str("Exception code: ").Hex(code, 8).Char(' ').Str(name).Str("\r\n");
  PutLine(line);

  // What the signal itself says: its name, its code and the address.
  const char* abbrev = sigabbrev_np(sig);
  line.Str("Signal: ").Dec(sig).Str(" SIG").Str(abbrev ? abbrev : "?");
  if (info) {
    const char* codeName = SignalCodeName(sig, info->si_code);
    line.Str(", code ").Dec(info->si_code).Char(' ').Str(codeName ? codeName : "?");
    // The kernel's own signals carry the address; a sent one its sender.
    if (info->si_code > 0 && (memoryFault || sig == SIGILL || sig == SIGFPE))
      line.Str(", address ").Hex(faultAddress, kAddressDigits);
    else if (info->si_code == SI_USER || info->si_code == SI_TKILL || info->si_code == SI_QUEUE)
      line.Str(", sent by process ").Dec(info->si_pid);
  }
  line.Str("\r\n");
  PutLine(line);
  if (isUncaught) {
    line.Str("C++ exception: ").Str(uncaught).Str("\r\n");
    PutLine(line);
  }

  ModuleLocation where;
  FindFaultingModule(ip, where);
  line.Str("Fault address:  ").Hex(ip, kAddressDigits).Char(' ').Hex(where.segment, 2).Char(':');
  line.Hex(where.offset, kAddressDigits).Char(' ').Str(where.path).Str("\r\n");
  PutLine(line);

  if (uc) {
    WriteRegisters(uc, line);
    if (CaptureStack(const_cast<ucontext_t*>(uc), g_trace) > 0 && g_state.fd >= 0)
      WriteCallStack(g_trace, line, g_state.fd);
  }
  line.Str("\r\n");
  PutLine(line);
  WriteThreadList(uc, line);
  line.Str("\r\n");
  PutLine(line);
}

void WriteExceptionReport(int sig, const siginfo_t* info, const ucontext_t* uc) {
  if (OpenReportFile()) WriteExceptionDetails(sig, info, uc);
  WriteStderr(g_state.reportPath[0] ? kDebuggerMessage : kUnloggedMessage);
  if (g_state.reportPath[0]) {
    WriteStderr("problem report: ");
    WriteStderr(g_state.reportPath);
    WriteStderr("\n");
  }
}

// ---- section C: the signer process ------------------------------------------------

// Starts a new process of this program that signs the report and becomes
// the report sender. Only calls that are safe here: the child does nothing
// but close inherited descriptors and execute.
void SignAndSendReport() {
  if (g_state.fd >= 0) {
    close(g_state.fd);
    g_state.fd = -1;
  }
  if (!g_state.programPath[0]) return;
  g_state.signerArgv[0] = g_state.programPath;
  g_state.signerArgv[1] = g_state.signSwitch;
  g_state.signerArgv[2] = g_state.reportPath;  // empty: no report to sign
  g_state.signerArgv[3] = g_state.folder;
  g_state.signerArgv[4] = g_state.senderPath;
  g_state.signerArgv[5] = nullptr;
  // A bare clone: the C library's fork handlers may take locks the failed
  // thread holds.
  const long pid = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
  if (pid != 0) return;
  setsid();
  // The sender must not keep what this program held open (its instance
  // lock, sockets, the report).
  if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
    for (int fd = 3; fd < 4096; ++fd) close(fd);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The reader ignores SIGPIPE; the signer and the sender start with the default.
  signal(SIGPIPE, SIG_DFL);
  execve(g_state.programPath, g_state.signerArgv, environ);
  _exit(127);
}

// ---- the filters ----------------------------------------------------------------

void SystemInfoFilter(int sig, siginfo_t* info, void* ucontext) {
  EnterFilter(kSystemInfoFilter, sig);
  // Nothing may hang the report for long: SIGALRM ends a stuck handler.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGALRM, &dfl, nullptr);
  alarm(kWatchdogSeconds);
  WriteSystemInfoReport();
  LeaveFilter(kSystemInfoFilter);
  HandOn(kSystemInfoFilter, sig, info, ucontext);
}

void ExceptionReportFilter(int sig, siginfo_t* info, void* ucontext) {
  EnterFilter(kExceptionReportFilter, sig);
  WriteExceptionReport(sig, info, static_cast<const ucontext_t*>(ucontext));
  LeaveFilter(kExceptionReportFilter);
  HandOn(kExceptionReportFilter, sig, info, ucontext);
}

void ReportSendFilter(int sig, siginfo_t* info, void* ucontext) {
  EnterFilter(kReportSendFilter, sig);
  SignAndSendReport();
  LeaveFilter(kReportSendFilter);
  HandOn(kReportSendFilter, sig, info, ucontext);
}

void ExitOnCrash(int sig, siginfo_t* info, void* ucontext) {
  EnterFilter(kExitFilter, sig);
  // A handler of another library that was there first still gets its turn.
  HandOn(kExitFilter, sig, info, ucontext);
  DieWithSignal(sig);
}

// Remembers what the uncaught exception was, then lets the handler that was
// there before end the program (the C++ library's prints it and aborts).
void OnTerminate() {
  char text[1024];
  CrashText t(text, sizeof text);
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    int status = -1;
    char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    t.Str(status == 0 && readable ? readable : type->name());
    std::free(readable);
    try {
      throw;
    } catch (const std::exception& e) {
      t.Str(": ").Str(e.what());
    } catch (...) {
    }
  } else {
    t.Str("terminate without an exception");
  }
  g_state.uncaught.Set(std::string_view(t.data(), t.size()));
  if (g_state.previousTerminate) g_state.previousTerminate();
  std::abort();
}

using FilterFunction = void (*)(int, siginfo_t*, void*);

void InstallFilter(int filter, FilterFunction function) {
  std::lock_guard<std::mutex> hold(g_installLock);
  FilterSlot& slot = g_state.filters[filter];
  if (slot.installed) return;
  struct sigaction action {};
  action.sa_sigaction = function;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // Another fatal signal inside the handler ends the process at once.
  sigemptyset(&action.sa_mask);
  for (int sig : kCrashSignals) sigaddset(&action.sa_mask, sig);
  for (int i = 0; i < kCrashSignalCount; ++i) sigaction(kCrashSignals[i], &action, &slot.previous[i]);
  slot.installed = true;
}

// Gives the calling thread an alternate signal stack, with a page below it
// that faults, so that a handler running out of it ends the process rather
// than writing over other memory. Returns the mapping, or null when the
// thread had a big enough one already or none could be made.
void* InstallAltStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
      current.ss_size >= kAltStackSize)
    return nullptr;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  void* memory =
      mmap(nullptr, kAltStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  mprotect(memory, page, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(memory) + page;
  stack.ss_size = kAltStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kAltStackSize + page);
    return nullptr;
  }
  return memory;
}

// The alternate stack of a thread started after the handler was installed;
// given up when the thread ends.
class ThreadAltStack {
 public:
  void Ensure() {
    if (!memory_) memory_ = InstallAltStack();
  }
  ~ThreadAltStack() {
    if (!memory_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory_, kAltStackSize + size_t(sysconf(_SC_PAGESIZE)));
  }

 private:
  void* memory_ = nullptr;
};

// Run by every thread the platform starts, before its body: a stack
// overflow on any thread then still finds a stack to report it on.
void GiveThreadAltStack() {
  thread_local ThreadAltStack stack;
  stack.Ensure();
}

void Prepare(const CrashHandlerSettings& settings) {
  std::lock_guard<std::mutex> hold(g_installLock);
  if (g_state.prepared) return;
  std::string folder = settings.reportFolder;
  if (folder.empty())
    folder = plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::AppData), kProductFolder);
  std::string error;
  if (!SecureReportFolder(folder, &error)) {
    plat::LogWarning("crash handler", "no problem reports will be written: %s", error.c_str());
    // OpenReportFile then creates nothing; the sender still starts.
    g_state.fileTried = true;
  }
  SafeCopy(g_state.folder, sizeof g_state.folder, folder.c_str());
  const std::string program = plat::ProgramPath();
  SafeCopy(g_state.programPath, sizeof g_state.programPath, program.c_str());
  const std::string sender = settings.senderProgram.empty()
                                 ? plat::JoinPath(plat::DirName(program), kSenderProgram)
                                 : settings.senderProgram;
  SafeCopy(g_state.senderPath, sizeof g_state.senderPath, sender.c_str());
  SafeCopy(g_state.signSwitch, sizeof g_state.signSwitch, kSignReportSwitch);
  g_state.measureSpeed = settings.measureCpuSpeed;
  g_sysInfo = SysInfo(SysInfoSettings{settings.measureCpuSpeed});
  const time_t now = time(nullptr);
  g_state.installTime = now;
  struct tm local {};
  localtime_r(&now, &local);
  g_state.gmtOffset = local.tm_gmtoff;
  PrepareStackWalks();
  g_state.prepared = true;
}

}  // namespace

// ---- public ------------------------------------------------------------------------

bool SecureReportFolder(const std::string& folder, std::string* error) {
  if (!plat::MakeDirs(folder, 0700, error)) return false;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (error) *error = folder + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  bool ok = true;
  if (st.st_uid != geteuid()) {
    if (error) *error = folder + ": the folder belongs to another user";
    ok = false;
  } else if ((st.st_mode & 07077) != 0 && fchmod(fd, 0700) != 0) {
    if (error) *error = folder + ": cannot make the folder private: " + std::strerror(errno);
    ok = false;
  }
  close(fd);
  return ok;
}

std::string ReportFileName(int64_t secondsSince1970) {
  char name[32];
  CrashText t(name, sizeof name);
  FormatReportName(secondsSince1970, t);
  return std::string(t.data(), t.size());
}

uint32_t ExceptionCodeOfSignal(int signal, int signalCode, bool stackOverflow, bool uncaughtException) {
  if (uncaughtException) return kCodeCxxException;
  if (stackOverflow) return 0xC00000FDu;
  for (const SignalCodeRow& row : kSignalCodes)
    if (row.signal == signal && row.code == signalCode) return row.exceptionCode;
  for (const SignalDefaultRow& row : kSignalDefaults)
    if (row.signal == signal) return row.exceptionCode;
  return kCodeFatalExit;
}

const char* ExceptionCodeName(uint32_t code) {
  for (const ExceptionCodeRow& row : kExceptionCodes)
    if (row.code == code) return row.name;
  return nullptr;
}

const char* SignalCodeName(int signal, int signalCode) {
  if (signalCode > 0)
    for (const SignalCodeRow& row : kSignalCodes)
      if (row.signal == signal && row.code == signalCode) return row.name;
  for (const SenderCodeRow& row : kSenderCodes)
    if (row.code == signalCode) return row.name;
  return nullptr;
}

void InstallExitFilter() {
  Prepare({});
  InstallFilter(kExitFilter, ExitOnCrash);
}

void InstallReportSendFilter() {
  Prepare({});
  InstallFilter(kReportSendFilter, ReportSendFilter);
}

void InstallExceptionReportFilter() {
  Prepare({});
  InstallFilter(kExceptionReportFilter, ExceptionReportFilter);
  std::lock_guard<std::mutex> hold(g_installLock);
  if (!g_state.previousTerminate) g_state.previousTerminate = std::set_terminate(OnTerminate);
}

void InstallSystemInfoFilter() {
  Prepare({});
  InstallFilter(kSystemInfoFilter, SystemInfoFilter);
}

namespace CrashHandler {

bool Supported() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

bool Install(const CrashHandlerSettings& settings) {
  if (!Supported()) return false;
  {
    std::lock_guard<std::mutex> hold(g_installLock);
    if (g_state.installed) return false;
    g_state.installed = true;
  }
  Prepare(settings);
  // The main thread keeps its stack for the life of the process.
  InstallAltStack();
  plat::SetThreadStartHook(GiveThreadAltStack);
  InstallExitFilter();
  InstallReportSendFilter();
  InstallExceptionReportFilter();
  InstallSystemInfoFilter();
  return true;
}

bool Installed() {
  std::lock_guard<std::mutex> hold(g_installLock);
  return g_state.installed;
}

void SetLanguageCode(std::u16string_view code) {
  g_state.language.Set(plat::U16ToUtf8(std::u16string(code)));
}

void SetVoiceDescriptor(std::string_view descriptor) { g_state.voice.Set(descriptor); }

std::string ReportFolder() {
  std::lock_guard<std::mutex> hold(g_installLock);
  return g_state.folder;
}

}  // namespace CrashHandler
