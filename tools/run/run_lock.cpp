#include "tools/run/run_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/processes.h"
#include "tools/run/words.h"

namespace run {

namespace {

constexpr size_t kMaxLockNoteBytes = 64;

// "PID (COMMAND LINE)" of the job that holds the lock. The holder notes
// itself just after it took the lock: a note that is empty, or names a job
// that has ended (the one before), is read again for a moment.
std::string Holder(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  std::string holder;
  for (int round = 0; round < 20 && holder.empty(); ++round) {
    char note[kMaxLockNoteBytes] = {};
    const ssize_t got = pread(fd, note, sizeof note - 1, 0);
    std::string pid(note, got > 0 ? size_t(got) : 0);
    pid.erase(std::find_if(pid.begin(), pid.end(), [](char c) { return !std::isdigit(c); }), pid.end());
    if (!pid.empty() && pid.size() < 10 && kill(pid_t(std::stoi(pid)), 0) == 0)
      holder = pid + " (" + Quoted(plat::ProcessCommandLine(pid_t(std::stoi(pid)))) + ")";
    else
      usleep(50 * 1000);
  }
  close(fd);
  return holder;
}

}  // namespace

std::optional<RunLock> RunLock::Take(const std::string& folder, std::vector<std::string>* refusal) {
  const std::string path = folder + "/" + kLockFile;
  plat::TakenFileLock::Attempt attempt = plat::TakenFileLock::Try(path, O_RDWR | O_CREAT);
  if (attempt.heldElsewhere) {
    const std::string holder = Holder(path);
    *refusal = {
        "another main job runs in " + Quoted(folder) +
            (holder.empty() ? std::string() : ": process " + holder),
        "wait for it to end, or end it (Ctrl+C in its terminal, or kill PROCESS), then run again; nothing "
        "was changed"};
    return std::nullopt;
  }
  if (!attempt.lock) {
    *refusal = {"cannot take the run's lock " + Quoted(path) + " (" + attempt.error +
                "); nothing was changed"};
    return std::nullopt;
  }
  const int fd = attempt.lock->fd();
  const std::string note = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, note.data(), note.size(), 0) != ssize_t(note.size()))
    std::fprintf(stderr, "run: cannot note this job in %s: %s\n", path.c_str(), strerror(errno));
  return RunLock(std::move(*attempt.lock));
}

}  // namespace run
