#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/log.h"
#include "platform/message_internal.h"
#include "platform/thread.h"

namespace plat {

namespace {

// SIGHUP comes when the terminal or the session goes away: as with SIGTERM the
// program is to end, through the path its window takes for the message.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr unsigned char kStopByte = 0;

// The handler only writes the signal number into a pipe (async-signal-safe);
// the watcher thread does the rest. The pipe lives for the whole process so a
// handler running late never writes into a closed descriptor.
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_installed{false};
struct sigaction g_previous[kSignalCount];

void OnSignal(int sig) {
  const int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(g_pipe[1], &b, 1);
  errno = saved;
}

bool EnsurePipe(std::string* error) {
  static std::once_flag once;
  static int err = 0;
  std::call_once(once, [] {
    if (pipe2(g_pipe, O_CLOEXEC) != 0) {
      err = errno;
      return;
    }
    fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  });
  if (err && error) *error = std::string("cannot create the signal pipe: ") + std::strerror(err);
  return err == 0;
}

}  // namespace

std::unique_ptr<CloseOnSignals> CloseOnSignals::Install(HWND target, std::string* error, UINT message,
                                                        WPARAM wParam) {
  if (!EnsurePipe(error)) return nullptr;
  if (g_installed.exchange(true)) {
    if (error) *error = "signal handlers are already installed";
    return nullptr;
  }
  std::unique_ptr<CloseOnSignals> self(new CloseOnSignals(target, message, wParam));
  self->watcher_ = plat::StartThread([s = self.get()] { s->Watch(); });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
  return self;
}

CloseOnSignals::~CloseOnSignals() {
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  unsigned char stop = kStopByte;
  while (write(g_pipe[1], &stop, 1) < 0 && errno == EINTR) {
  }
  watcher_.join();
  g_installed = false;
}

void CloseOnSignals::Watch() {
  for (;;) {
    unsigned char b;
    ssize_t n = read(g_pipe[0], &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || b == kStopByte) return;
    const int sig = b;
    if (PostMessage(target_.load(), message_, wParam_, LPARAM(sig))) continue;
    // Nothing is left to close: let the signal end the process as it would
    // have without us, rather than ignore the request to stop.
    LogWarning("signals", "signal %d: no window to close; ending the process", sig);
    signal(sig, SIG_DFL);
    kill(getpid(), sig);
  }
}

}  // namespace plat
