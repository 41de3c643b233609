// Call stacks of the problem report: the failing thread's from its signal
// context, every other thread's asked of the thread itself through a signal
// (it unwinds its own stack where it stands; nothing is suspended), and the
// module, segment and offset of every address. Stacks are walked with
// libunwind; modules are found in the process's own map of its memory
// (/proc/self/maps, read with plain system calls). Safe inside the crash
// handler: fixed buffers, no allocation, and no lock of the dynamic loader,
// which another thread may hold (a library being loaded, its constructors
// running) while this one fails. Function names are not looked up here: the
// signer process names the frames from the modules' files (see
// crash_names.h) once the report is on disk.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "reader/core/crash_text.h"

constexpr int kMaxStackFrames = 96;
// Hexadecimal digits of an address or a register of this processor.
constexpr int kAddressDigits = int(2 * sizeof(void*));

struct StackFrame {
  uintptr_t ip = 0;  // the instruction
  uintptr_t sp = 0;  // the frame's stack pointer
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
};
// Reads the process's map of its memory anew (modules loaded since the last
// reading are found after it). FindFaultingModule and WriteCallStack read
// it when it has not been read yet.
void ReadModuleMap();
void FindFaultingModule(uintptr_t address, ModuleLocation& out);

// Writes "Call stack:", "Address\tFrame" and one line per frame: address,
// frame, segment:offset and module. Leaves `line` empty.
void WriteCallStack(const StackTrace& trace, CrashText& line, int fd);

// Prepares the stack walks of a later crash (libunwind without caches, which
// would take locks). Called when the crash handler is installed.
void PrepareStackWalks();

// Asks thread `tid` of this process for its stack and waits up to
// `timeoutMs`. False when the thread could not be asked or did not answer
// (a thread that blocks the signal, or one that has ended).
bool RequestThreadStack(pid_t tid, StackTrace& out, int timeoutMs);

// The calling thread's id.
pid_t CurrentThreadId();
