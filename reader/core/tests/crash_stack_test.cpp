// Call stacks of the problem report, walked in this process and named as the
// signer process names them: the frames of a thread inside the C library
// (whose full symbol table is stripped here) are never named after an
// exported function that does not hold them.
#include "reader/core/crash_stack.h"

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "reader/core/crash_names.h"

namespace {

StackTrace g_captured;

void CaptureOnSignal(int, siginfo_t*, void* ucontext) { CaptureStack(ucontext, g_captured); }

__attribute__((noinline)) void RaiseInThread() {
  raise(SIGUSR2);
  asm volatile("");  // keeps the call from becoming a jump
}

// The report's lines of a stack walked inside a new thread.
std::vector<std::string> StackOfANewThread() {
  struct sigaction action {
  }, previous{};
  action.sa_sigaction = CaptureOnSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR2, &action, &previous);
  PrepareStackWalks();
  std::thread([] { RaiseInThread(); }).join();
  sigaction(SIGUSR2, &previous, nullptr);

  const int fd = memfd_create("stack", MFD_CLOEXEC);
  CrashTextBuffer<2048> line;
  WriteCallStack(g_captured, line, fd);
  EXPECT_EQ(line.size(), 0u);
  std::string text(size_t(lseek(fd, 0, SEEK_END)), '\0');
  EXPECT_EQ(pread(fd, text.data(), text.size(), 0), ssize_t(text.size()));
  close(fd);
  // The handler writes addresses and modules only.
  EXPECT_EQ(text.find("+0x"), std::string::npos) << text;
  text = NameCallStacks(text);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.find('\r')));
  return lines;
}

TEST(CrashStack, FramesAreNamedOnlyByFunctionsThatHoldThem) {
  const std::vector<std::string> lines = StackOfANewThread();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Call stack:");
  EXPECT_EQ(lines[1], "Address\tFrame");
  bool sawOwnFunction = false, sawLibraryFrame = false;
  for (size_t i = 2; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    SCOPED_TRACE(l);
    if (i > 2) {
      EXPECT_NE(l, lines[i - 1]) << "a frame written twice";
    }
    if (l.find("RaiseInThread") != std::string::npos) sawOwnFunction = true;
    const uintptr_t ip = std::stoull(l.substr(0, l.find('\t')), nullptr, 16);
    Dl_info module{};
    if (dladdr(reinterpret_cast<void*>(ip), &module) && module.dli_fname &&
        std::string(module.dli_fname).find("libc.so") != std::string::npos)
      sawLibraryFrame = true;
    const size_t plus = l.rfind("+0x");
    if (plus == std::string::npos) continue;
    const std::string name = l.substr(l.rfind(' ', plus) + 1, plus - l.rfind(' ', plus) - 1);
    // An exported function named here must hold the frame's address (one
    // byte back for the return addresses of the frames above the first).
    void* exported = dlsym(RTLD_DEFAULT, name.c_str());
    if (!exported) continue;
    Dl_info info{};
    void* entry = nullptr;
    ASSERT_TRUE(dladdr1(exported, &info, &entry, RTLD_DL_SYMENT));
    const auto start = reinterpret_cast<uintptr_t>(exported);
    const uintptr_t size = static_cast<const ElfW(Sym)*>(entry)->st_size;
    const uintptr_t at = i == 2 ? ip : ip - 1;
    if (size > 0) {
      EXPECT_TRUE(at >= start && at < start + size) << name << " does not hold the frame";
    }
  }
  EXPECT_TRUE(sawOwnFunction);
  EXPECT_TRUE(sawLibraryFrame);
}

}  // namespace
