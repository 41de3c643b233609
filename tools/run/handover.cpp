#include "tools/run/handover.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>

#include "tools/run/environment.h"

namespace run {

namespace {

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
  // The keeper's one line: how the watcher ended, 0 or 128 and the key.
  std::string said;
  char buffer[64];
  for (ssize_t got; (got = read(fromKeeper, buffer, sizeof buffer)) != 0;) {
    if (got > 0)
      said.append(buffer, size_t(got));
    else if (errno != EINTR)
      break;
  }
  close(fromKeeper);
  while (waitpid(keeper, nullptr, 0) < 0 && errno == EINTR) {
  }
  // A key that came before (one that came since is held back here as well,
  // and the two are one).
  int ended = 0;
  std::from_chars(said.data(), said.data() + said.size(), ended);
  if (ended == 128 + SIGINT || ended == 128 + SIGQUIT) raise(ended - 128);
}

}  // namespace run
