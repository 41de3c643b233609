// An exclusive lock on a file, taken without waiting: an flock held as long
// as the object lives, which the kernel lets go of when the process ends,
// however it ends. The single-instance mutexes, the launcher's receipts and
// the main job's run lock are each one of these.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace plat {

struct FileLockAttempt;

class TakenFileLock {
 public:
  using Attempt = FileLockAttempt;
  // Opens `path` with `openFlags` (O_RDWR | O_CREAT, O_WRONLY | O_APPEND ...)
  // without following a link, without waiting (a FIFO with nobody reading
  // fails) and closed on exec, so the programs started never hold it; then
  // takes the lock when it is a plain file that nobody holds.
  static Attempt Try(const std::string& path, int openFlags, mode_t mode = 0600);

  TakenFileLock(TakenFileLock&& other) noexcept;
  TakenFileLock& operator=(TakenFileLock&& other) noexcept;
  TakenFileLock(const TakenFileLock&) = delete;
  TakenFileLock& operator=(const TakenFileLock&) = delete;
  ~TakenFileLock();

  // The descriptor that holds the lock, for what is written through it.
  int fd() const { return fd_; }

 private:
  explicit TakenFileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct FileLockAttempt {
  std::optional<TakenFileLock> lock;  // set when taken
  bool heldElsewhere = false;         // another open file description holds it
  std::string error;                  // why it could not be tried ("no plain file", strerror)
};

}  // namespace plat
