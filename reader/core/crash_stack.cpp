#define UNW_LOCAL_ONLY
#include "reader/core/crash_stack.h"

#include <elf.h>
#include <fcntl.h>
#include <libunwind.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// The real-time signal (above SIGRTMIN) that asks a thread for its stack;
// nothing else of the suite uses real-time signals.
constexpr int kStackSignalOffset = 4;
constexpr long kPollNs = 1000000;  // 1 ms between looks at the answer
// A thread that has begun its walk is given this much more time.
constexpr int kWalkGraceMs = 2000;
// The process's map of its memory as /proc/self/maps gives it. A program
// with its plug-ins, Qt and the voices maps a few hundred files; what does
// not fit is not found (its frames are written without a module).
constexpr size_t kModuleMapBytes = size_t(1) << 20;
char g_moduleMap[kModuleMapBytes];
size_t g_moduleMapSize = 0;
bool g_moduleMapRead = false;
uintptr_t g_pageSize = 4096;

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
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0) g_pageSize = uintptr_t(page);
}

int CaptureStack(void* ucontext, StackTrace& out) {
  out.count = 0;
  unw_cursor_t cursor;
  // The signal context is the machine context libunwind starts from; the
  // first frame is exactly where the thread was stopped.
  if (unw_init_local2(&cursor, static_cast<unw_context_t*>(ucontext), UNW_INIT_SIGNAL_FRAME) < 0) return 0;
  do {
    StackFrame& f = out.frames[out.count];
    unw_word_t ip = 0, sp = 0;
    unw_get_reg(&cursor, UNW_REG_IP, &ip);
    unw_get_reg(&cursor, UNW_REG_SP, &sp);
    // The outermost frame can be stepped to once more without moving.
    if (out.count > 0 && out.frames[out.count - 1].ip == ip && out.frames[out.count - 1].sp == sp) break;
    f.ip = ip;
    f.sp = sp;
    ++out.count;
    if (ip == 0) break;
  } while (out.count < kMaxStackFrames && unw_step(&cursor) > 0);
  return out.count;
}

void ReadModuleMap() {
  g_moduleMapRead = true;
  g_moduleMapSize = 0;
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (g_moduleMapSize < sizeof g_moduleMap) {
    const ssize_t n = read(fd, g_moduleMap + g_moduleMapSize, sizeof g_moduleMap - g_moduleMapSize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    g_moduleMapSize += size_t(n);
  }
  close(fd);
  // A line cut by the end of the buffer is dropped.
  while (g_moduleMapSize > 0 && g_moduleMap[g_moduleMapSize - 1] != '\n') --g_moduleMapSize;
}

namespace {

// One line of the map: "start-end perms offset dev inode path".
struct MapLine {
  uintptr_t start = 0, end = 0, offset = 0;
  bool readable = false;
  const char* path = nullptr;  // not terminated: pathLength bytes
  size_t pathLength = 0;
};

const char* ParseHex(const char* p, const char* end, uintptr_t* value) {
  *value = 0;
  for (; p < end; ++p) {
    const char c = *p;
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    *value = *value * 16 + uintptr_t(digit);
  }
  return p;
}

const char* SkipField(const char* p, const char* end) {
  while (p < end && *p != ' ') ++p;
  while (p < end && *p == ' ') ++p;
  return p;
}

bool ParseMapLine(const char* p, const char* end, MapLine& out) {
  out = MapLine{};
  p = ParseHex(p, end, &out.start);
  if (p >= end || *p != '-') return false;
  p = ParseHex(p + 1, end, &out.end);
  if (p >= end || *p != ' ') return false;
  out.readable = p + 1 < end && p[1] == 'r';
  p = SkipField(p + 1, end);  // the rights
  p = ParseHex(p, end, &out.offset);
  p = SkipField(p, end);  // the rest of the offset
  p = SkipField(p, end);  // the device
  p = SkipField(p, end);  // the inode
  out.path = p;
  out.pathLength = size_t(end - p);
  return true;
}

// Calls `visit` with each line of the map until it returns true.
template <typename Visit>
void ForEachMapLine(Visit visit) {
  if (!g_moduleMapRead) ReadModuleMap();
  const char* at = g_moduleMap;
  const char* const last = g_moduleMap + g_moduleMapSize;
  while (at < last) {
    const char* end = at;
    while (end < last && *end != '\n') ++end;
    MapLine line;
    if (ParseMapLine(at, end, line) && visit(line)) return;
    at = end + 1;
  }
}

bool SamePath(const MapLine& a, const MapLine& b) {
  return a.pathLength == b.pathLength && std::memcmp(a.path, b.path, a.pathLength) == 0;
}

}  // namespace

void FindFaultingModule(uintptr_t address, ModuleLocation& out) {
  out = ModuleLocation{};
  MapLine holder;
  ForEachMapLine([&](const MapLine& l) {
    if (address < l.start || address >= l.end) return false;
    holder = l;
    return true;
  });
  // Only files are modules (not the stack, the heap or anonymous memory).
  if (!holder.path || holder.pathLength == 0 || holder.path[0] != '/') return;
  const size_t n = holder.pathLength < sizeof out.path - 1 ? holder.pathLength : sizeof out.path - 1;
  std::memcpy(out.path, holder.path, n);
  out.path[n] = 0;

  // The module's first mapping holds its ELF header and program headers.
  MapLine first;
  ForEachMapLine([&](const MapLine& l) {
    if (l.offset == 0 && l.readable && SamePath(l, holder) && (!first.path || l.start < first.start))
      first = l;
    return false;
  });
  if (!first.path) return;
  const uintptr_t base = first.start;
  const uintptr_t mapped = first.end - first.start;
  if (mapped < sizeof(ElfW(Ehdr))) return;
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(base);
  if (header->e_ident[EI_MAG0] != ELFMAG0 || header->e_ident[EI_MAG1] != ELFMAG1 ||
      header->e_ident[EI_MAG2] != ELFMAG2 || header->e_ident[EI_MAG3] != ELFMAG3)
    return;
  if (header->e_phentsize != sizeof(ElfW(Phdr)) ||
      header->e_phoff + uintptr_t(header->e_phnum) * sizeof(ElfW(Phdr)) > mapped)
    return;
  const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(base + header->e_phoff);
  // The segment that starts the file was mapped at the first mapping: that
  // gives the difference between addresses in the file and in memory.
  uintptr_t bias = 0;
  bool biasKnown = false;
  for (int i = 0; i < header->e_phnum && !biasKnown; ++i) {
    if (segments[i].p_type != PT_LOAD || segments[i].p_offset >= g_pageSize) continue;
    bias = base - (segments[i].p_vaddr & ~(g_pageSize - 1));
    biasKnown = true;
  }
  if (!biasKnown) return;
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
