#include "tools/run/handover.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>

#include "tools/run/environment.h"

namespace run {

namespace {

// How long the keeper has to say how the watcher ended once its input is
// closed (it says so at once), and the most its line holds.
constexpr auto kKeeperBound = std::chrono::seconds(10);
constexpr size_t kKeeperLineBytes = 64;

// The numbers of "PID FROM TO"; false unless there are three, each a number.
bool ParseHandover(const std::string& text, int (&numbers)[3]) {
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (at == end || *at++ != ' ')) return false;
    const auto [next, error] = std::from_chars(at, end, numbers[i]);
    if (error != std::errc()) return false;
    at = next;
  }
  return at == end;
}

}  // namespace

void TakeTheKeysFromTheScript() {
  const std::string handed = Env(kKeysVariable);
  if (handed.empty()) return;
  // Neither the reader nor a program run by name is handed the watcher.
  unsetenv(kKeysVariable);
  int numbers[3];
  if (!ParseHandover(handed, numbers)) return;
  const pid_t keeper = numbers[0];
  const int fromKeeper = numbers[1], toWatcher = numbers[2];
  if (keeper <= 0 || fromKeeper <= STDERR_FILENO || toWatcher <= STDERR_FILENO) return;
  // From here a key is held back here: the watcher is no longer needed.
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  close(toWatcher);
  // The keeper's one line: how the watcher ended, 0 or 128 and the key. It
  // comes at once; a keeper that says nothing within the bound is left.
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + kKeeperBound;
  bool ended = false;  // the keeper's output has ended: so has the keeper
  while (!ended && said.size() < kKeeperLineBytes) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fromKeeper, POLLIN, 0};
    if (left.count() <= 0) break;
    const int polled = poll(&ready, 1, int(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char buffer[kKeeperLineBytes];
    const ssize_t got = read(fromKeeper, buffer, sizeof buffer);
    if (got > 0)
      said.append(buffer, size_t(got));
    else if (got == 0)
      ended = true;
    else if (errno != EINTR)
      break;
  }
  close(fromKeeper);
  if (ended)
    while (waitpid(keeper, nullptr, 0) < 0 && errno == EINTR) {
    }
  // A key that came before (one that came since is held back here as well,
  // and the two are one).
  int how = 0;
  std::from_chars(said.data(), said.data() + said.size(), how);
  if (how == 128 + SIGINT || how == 128 + SIGQUIT) raise(how - 128);
}

}  // namespace run
