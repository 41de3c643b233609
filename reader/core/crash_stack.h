// Call stacks of the problem report: the failing thread's from its signal
// context, every other thread's asked of the thread itself through a signal
// (it unwinds its own stack where it stands; nothing is suspended), and the
// module, segment and offset of every address. Stacks are walked with
// libunwind; function names come from the modules' symbol tables. Safe inside
// the crash handler: fixed buffers, no allocation.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "reader/core/crash_text.h"

constexpr int kMaxStackFrames = 96;
// Hexadecimal digits of an address or a register of this processor.
constexpr int kAddressDigits = int(2 * sizeof(void*));

struct StackFrame {
  uintptr_t ip = 0;      // the instruction
  uintptr_t sp = 0;      // the frame's stack pointer
  uintptr_t offset = 0;  // of the instruction in its function
  // The function, as the symbol table names it (C++ names mangled: the
  // signer process makes them readable once the report is on disk).
  char name[256] = "";
};

struct StackTrace {
  int count = 0;
  StackFrame frames[kMaxStackFrames];
};

// Walks the stack of the signal context `ucontext` (of the calling thread).
// Returns the number of frames.
int CaptureStack(void* ucontext, StackTrace& out);

// The module holding `address`: its file, and the number (from 1) and
// offset of the loaded segment it falls in. Empty path and zeros when the
// address belongs to no module; zeros when no segment matches.
struct ModuleLocation {
  char path[512] = "";
  unsigned segment = 0;
  uintptr_t offset = 0;
  // The nearest exported symbol at or below the address, and its address.
  const char* symbol = nullptr;
  uintptr_t symbolAddress = 0;
};
void FindFaultingModule(uintptr_t address, ModuleLocation& out);

// Writes "Call stack:", "Address\tFrame" and one line per frame: address,
// frame, segment:offset, module and, where it is known, function+0xoffset.
// Leaves `line` empty.
void WriteCallStack(const StackTrace& trace, CrashText& line, int fd);

// Prepares the stack walks of a later crash (libunwind without caches, which
// would take locks) and remembers the program's own path for frames of the
// main program. Called when the crash handler is installed.
void PrepareStackWalks();

// Asks thread `tid` of this process for its stack and waits up to
// `timeoutMs`. False when the thread could not be asked or did not answer
// (a thread that blocks the signal, or one that has ended).
bool RequestThreadStack(pid_t tid, StackTrace& out, int timeoutMs);

// The calling thread's id.
pid_t CurrentThreadId();
