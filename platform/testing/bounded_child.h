// A piece of a test run in a child process under a bound of memory and of
// time, for hostile inputs that an unmended fault turns into a crash, an
// endless loop or memory without end: the fault then fails the test instead
// of taking the test process, or the machine it shares, down with it.
//
//   const auto run = plat::test::RunBounded([&] { ...; return result; }, 256 << 20, 10s);
//   ASSERT_TRUE(run.Returned()) << run.Describe();
//   EXPECT_EQ(run.output, "...");
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace plat::test {

struct ChildOutcome {
  enum class End { kReturned, kThrew, kCrashed, kOverMemory, kOverTime };
  End end = End::kCrashed;
  int status = 0;  // the exit code, or the signal that ended the child (`signalled`)
  bool signalled = false;
  std::string output;    // what the body returned (or the exception's text)
  size_t peakBytes = 0;  // the most memory the child held over what it began with
  double seconds = 0;    // how long it ran (wall time)
  bool Returned() const { return end == End::kReturned; }
  std::string Describe() const {
    const std::string peak = std::to_string(peakBytes >> 20) + " MiB over its start, " +
                             std::to_string(int(seconds * 1000)) + " ms";
    switch (end) {
      case End::kReturned:
        return "returned (" + peak + ")";
      case End::kThrew:
        return "threw " + output + " (" + peak + ")";
      case End::kCrashed:
        return (signalled ? "ended by signal " : "ended with exit code ") + std::to_string(status) + " (" +
               peak + ")";
      case End::kOverMemory:
        return "killed: over its memory bound (" + peak + ")";
      case End::kOverTime:
        return "killed: over its time bound (" + peak + ")";
    }
    return "?";
  }
};

namespace bounded_detail {

// The resident memory of a process, in bytes (0 when it cannot be read).
inline size_t Resident(pid_t pid) {
  const std::string path = "/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/statm";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  return read == 2 ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// The processor time a process has spent, in seconds (0 when it cannot be
// read): "pid (name) state" and then the fields, utime and stime 11th and
// 12th after the state.
inline double ProcessorSeconds(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  const char* name = read ? std::strrchr(line, ')') : nullptr;
  unsigned long user = 0, system = 0;
  if (!name ||
      std::sscanf(name + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
    return 0;
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

inline size_t AddressSpace() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long size = 0;
  const int read = std::fscanf(f, "%lu", &size);
  std::fclose(f);
  return read == 1 ? size_t(size) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

inline void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace bounded_detail

// Runs `body` in a forked child and gives what it returned. The child is
// killed when its resident memory grows by more than `memoryBytes` or when
// it has spent more than `time` of processor time (an endless loop spends it;
// a loaded machine, which stretches the wall clock, does not). Without the address sanitizer (whose shadow
// memory needs a vast address space) its address space is limited as well,
// so an allocation past the bound fails at once. Call it while the test has
// no threads of its own running.
inline ChildOutcome RunBounded(const std::function<std::string()>& body, size_t memoryBytes,
                               std::chrono::milliseconds time) {
  using Clock = std::chrono::steady_clock;
  ChildOutcome outcome;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    outcome.output = "no pipe";
    return outcome;
  }
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer keeps up to 256 MiB of freed memory aside (its quarantine) and an
  // eighth more as shadow: the bound is what the code under test may hold besides.
  memoryBytes += (size_t{256} << 20) + memoryBytes / 8;
#endif
  std::fflush(nullptr);
  const size_t baseline = bounded_detail::Resident(0);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const rlimit space{bounded_detail::AddressSpace() + memoryBytes,
                       bounded_detail::AddressSpace() + memoryBytes};
    setrlimit(RLIMIT_AS, &space);
#endif
    int code = 0;
    std::string out;
    try {
      out = body();
    } catch (const std::exception& e) {
      out = e.what();
      code = 3;
    } catch (...) {
      out = "an exception";
      code = 3;
    }
    bounded_detail::WriteAll(pipeFds[1], out);
    close(pipeFds[1]);
    std::fflush(nullptr);
    _exit(code);
  }
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    outcome.output = "no fork";
    return outcome;
  }
  std::string out;
  bool killed = false;
  int status = 0;
  for (;;) {
    pollfd p{pipeFds[0], POLLIN, 0};
    if (poll(&p, 1, 5) > 0) {
      char buffer[65536];
      const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n > 0) out.append(buffer, size_t(n));
    }
    const size_t resident = bounded_detail::Resident(pid);
    const size_t grown = resident > baseline ? resident - baseline : 0;
    if (grown > outcome.peakBytes) outcome.peakBytes = grown;
    if (!killed && grown > memoryBytes) {
      kill(pid, SIGKILL);
      killed = true;
      outcome.end = ChildOutcome::End::kOverMemory;
    }
    if (!killed && bounded_detail::ProcessorSeconds(pid) > std::chrono::duration<double>(time).count()) {
      kill(pid, SIGKILL);
      killed = true;
      outcome.end = ChildOutcome::End::kOverTime;
    }
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
  }
  // What the child wrote before it ended.
  char buffer[65536];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  close(pipeFds[0]);
  outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  outcome.output = std::move(out);
  if (killed) return outcome;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    outcome.end = ChildOutcome::End::kReturned;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
    outcome.end = ChildOutcome::End::kThrew;
  } else {
    outcome.end = ChildOutcome::End::kCrashed;
    outcome.signalled = WIFSIGNALED(status);
    outcome.status = outcome.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
  }
  return outcome;
}

}  // namespace plat::test
