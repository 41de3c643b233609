#define UNW_LOCAL_ONLY
#include "reader/core/crash_stack.h"

#include <dlfcn.h>
#include <elf.h>
#include <libunwind.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

// The real-time signal (above SIGRTMIN) that asks a thread for its stack;
// nothing else of the suite uses real-time signals.
constexpr int kStackSignalOffset = 4;
constexpr long kPollNs = 1000000;  // 1 ms between looks at the answer
// A thread that has begun its walk is given this much more time.
constexpr int kWalkGraceMs = 2000;
// Program headers beyond the first page are not trusted to be mapped.
constexpr uintptr_t kHeaderPage = 4096;

char g_programPath[512];

enum SlotState { kSlotIdle, kSlotRequested, kSlotWriting, kSlotDone };

// The one request in flight: the asking thread fills tid and state, the
// asked thread's handler writes the trace and sets kSlotDone.
struct StackSlot {
  std::atomic<int> state{kSlotIdle};
  std::atomic<pid_t> tid{0};
  StackTrace trace;
};
StackSlot g_slot;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "the stack request is answered inside a signal handler");

int StackSignal() { return SIGRTMIN + kStackSignalOffset; }

void StackSignalHandler(int, siginfo_t* info, void* ucontext) {
  // Only requests of this process count; anything else is ignored.
  if (info->si_code != SI_TKILL || info->si_pid != getpid()) return;
  if (g_slot.tid.load() != CurrentThreadId()) return;
  int expected = kSlotRequested;
  if (!g_slot.state.compare_exchange_strong(expected, kSlotWriting)) return;
  CaptureStack(ucontext, g_slot.trace);
  g_slot.state.store(kSlotDone);
}

void SleepBriefly() {
  timespec ts{0, kPollNs};
  nanosleep(&ts, nullptr);
}

bool WaitForState(int wanted, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; ++waited) {
    if (g_slot.state.load() == wanted) return true;
    SleepBriefly();
  }
  return g_slot.state.load() == wanted;
}

}  // namespace

pid_t CurrentThreadId() { return pid_t(syscall(SYS_gettid)); }

void PrepareStackWalks() {
  unw_set_caching_policy(unw_local_addr_space, UNW_CACHE_NONE);
  const ssize_t n = readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
  g_programPath[n > 0 ? n : 0] = 0;
}

int CaptureStack(void* ucontext, StackTrace& out) {
  out.count = 0;
  unw_cursor_t cursor;
  // The signal context is the machine context libunwind starts from; the
  // first frame is exactly where the thread was stopped.
  if (unw_init_local2(&cursor, static_cast<unw_context_t*>(ucontext), UNW_INIT_SIGNAL_FRAME) < 0) return 0;
  do {
    StackFrame& f = out.frames[out.count];
    unw_word_t ip = 0, sp = 0, offset = 0;
    unw_get_reg(&cursor, UNW_REG_IP, &ip);
    unw_get_reg(&cursor, UNW_REG_SP, &sp);
    // The outermost frame can be stepped to once more without moving.
    if (out.count > 0 && out.frames[out.count - 1].ip == ip && out.frames[out.count - 1].sp == sp) break;
    f.ip = ip;
    f.sp = sp;
    f.name[0] = 0;
    f.offset = 0;
    const int named = unw_get_proc_name(&cursor, f.name, sizeof f.name, &offset);
    if (named == 0 || named == -UNW_ENOMEM)
      f.offset = offset;
    else
      f.name[0] = 0;
    ++out.count;
    if (ip == 0) break;
  } while (out.count < kMaxStackFrames && unw_step(&cursor) > 0);
  return out.count;
}

void FindFaultingModule(uintptr_t address, ModuleLocation& out) {
  out = ModuleLocation{};
  Dl_info info{};
  link_map* map = nullptr;
  if (!dladdr1(reinterpret_cast<void*>(address), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
      !info.dli_fbase)
    return;
  // The main program is named by the path it was started with, or not at all.
  const char* path = info.dli_fname && info.dli_fname[0] ? info.dli_fname : g_programPath;
  SafeCopy(out.path, sizeof out.path, path);
  out.symbol = info.dli_sname;
  out.symbolAddress = reinterpret_cast<uintptr_t>(info.dli_saddr);

  const auto base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  const uintptr_t bias = map ? uintptr_t(map->l_addr) : base;
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(base);
  if (header->e_ident[EI_MAG0] != ELFMAG0 || header->e_ident[EI_MAG1] != ELFMAG1 ||
      header->e_ident[EI_MAG2] != ELFMAG2 || header->e_ident[EI_MAG3] != ELFMAG3)
    return;
  if (header->e_phoff + uintptr_t(header->e_phnum) * sizeof(ElfW(Phdr)) > kHeaderPage) return;
  const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(base + header->e_phoff);
  const uintptr_t relative = address - bias;
  unsigned number = 0;
  for (int i = 0; i < header->e_phnum; ++i) {
    const ElfW(Phdr)& s = segments[i];
    if (s.p_type != PT_LOAD) continue;
    ++number;
    const uintptr_t size = s.p_memsz > s.p_filesz ? s.p_memsz : s.p_filesz;
    if (s.p_vaddr <= relative && relative <= s.p_vaddr + size) {
      out.segment = number;
      out.offset = relative - s.p_vaddr;
      return;
    }
  }
}

namespace {

// The exported function that holds `address`: the dynamic linker only
// answers with a symbol whose extent covers the address.
bool ExportedFunctionAt(uintptr_t address, uintptr_t* start, uintptr_t* size, const char** name) {
  Dl_info info{};
  void* entry = nullptr;
  if (!dladdr1(reinterpret_cast<void*>(address), &info, &entry, RTLD_DL_SYMENT) || !info.dli_saddr || !entry)
    return false;
  *start = reinterpret_cast<uintptr_t>(info.dli_saddr);
  *size = static_cast<const ElfW(Sym)*>(entry)->st_size;
  *name = info.dli_sname;
  return true;
}

// The function a frame is in, as a name and the offset of the frame's
// address in it. libunwind gives the nearest symbol at or below the address
// from the module's symbol tables; for a function without a symbol of its
// own (a static function of a library whose full symbol table was stripped)
// that is some exported function before it, and the frame would be named
// wrongly. Such a name is dropped when the dynamic symbol table says that
// function ends before the address. A return address (every frame but the
// first) is looked up one byte back: the call may be its function's last
// instruction.
bool FrameFunction(const StackFrame& f, bool returnAddress, const char** name, uintptr_t* offset) {
  const uintptr_t at = returnAddress && f.ip > 0 ? f.ip - 1 : f.ip;
  uintptr_t holderStart = 0, holderSize = 0;
  const char* holderName = nullptr;
  const bool held = ExportedFunctionAt(at, &holderStart, &holderSize, &holderName);
  if (f.name[0]) {
    const uintptr_t start = f.ip - f.offset;
    if (!held) {
      // Nothing exported holds the address: libunwind's symbol is a local
      // one (right) or an exported one that ends before the address (wrong).
      uintptr_t nearStart = 0, nearSize = 0;
      const char* nearName = nullptr;
      if (ExportedFunctionAt(start, &nearStart, &nearSize, &nearName) && nearStart == start &&
          at >= start + nearSize)
        return false;
    }
    if (!held || start >= holderStart) {
      *name = f.name;
      *offset = f.offset;
      return true;
    }
  }
  if (!held || !holderName || !holderName[0]) return false;
  *name = holderName;
  *offset = f.ip - holderStart;
  return true;
}

}  // namespace

void WriteCallStack(const StackTrace& trace, CrashText& line, int fd) {
  line.Clear();
  line.Str("Call stack:\r\nAddress\tFrame\r\n");
  WriteAll(fd, line.data(), line.size());
  for (int i = 0; i < trace.count; ++i) {
    const StackFrame& f = trace.frames[i];
    ModuleLocation where;
    FindFaultingModule(f.ip, where);
    line.Clear();
    line.Hex(f.ip, kAddressDigits).Char('\t').Hex(f.sp, kAddressDigits).Char('\t');
    line.Hex(where.segment, 4).Char(':').Hex(where.offset, kAddressDigits).Char(' ').Str(where.path);
    const char* name = nullptr;
    uintptr_t offset = 0;
    if (FrameFunction(f, i > 0, &name, &offset)) line.Char(' ').Str(name).Str("+0x").HexLower(offset);
    line.Str("\r\n");
    WriteAll(fd, line.data(), line.size());
  }
  // Written: what follows starts a line of its own.
  line.Clear();
}

bool RequestThreadStack(pid_t tid, StackTrace& out, int timeoutMs) {
  struct sigaction action {};
  action.sa_sigaction = StackSignalHandler;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(StackSignal(), &action, nullptr) != 0) return false;
  // A thread still walking after an earlier request was given up on owns
  // the slot; no further thread can be asked.
  if (g_slot.state.load() != kSlotIdle) return false;

  g_slot.trace.count = 0;
  g_slot.tid.store(tid);
  g_slot.state.store(kSlotRequested);
  if (syscall(SYS_tgkill, getpid(), tid, StackSignal()) != 0) {
    g_slot.state.store(kSlotIdle);
    return false;
  }
  if (!WaitForState(kSlotDone, timeoutMs)) {
    int expected = kSlotRequested;
    // Not begun: withdraw the request so a late answer writes nothing.
    if (g_slot.state.compare_exchange_strong(expected, kSlotIdle)) return false;
    if (!WaitForState(kSlotDone, kWalkGraceMs)) return false;
  }
  out.count = g_slot.trace.count;
  for (int i = 0; i < out.count; ++i) out.frames[i] = g_slot.trace.frames[i];
  g_slot.tid.store(0);
  g_slot.state.store(kSlotIdle);
  return true;
}
