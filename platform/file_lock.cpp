/*
 * Opens a file, checks it and takes its flock, then hands the descriptor to one owning object
 * whose destruction releases the lock.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace plat {

TakenFileLock::Attempt TakenFileLock::Try(const std::string& path, int openFlags, mode_t mode) {
  Attempt attempt;
  const int fd = ::open(path.c_str(), openFlags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    attempt.error = std::strerror(errno);
    return attempt;
  }
  struct stat st {};
  // Checked on the descriptor, not the path, so the file examined is the one locked below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    attempt.error = "no plain file";
    ::close(fd);
    return attempt;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK)
      attempt.heldElsewhere = true;
    else
      attempt.error = std::strerror(errno);
    ::close(fd);
    return attempt;
  }
  // The moved-from temporary is left with -1, so its destructor cannot close fd and drop the lock.
  attempt.lock.emplace(TakenFileLock(fd));
  return attempt;
}

TakenFileLock::TakenFileLock(TakenFileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TakenFileLock& TakenFileLock::operator=(TakenFileLock&& other) noexcept {
  // A lock held here before passes to `other` and stays held until that object gives it up.
  std::swap(fd_, other.fd_);
  return *this;
}

// Closing the descriptor lets go of the lock.
TakenFileLock::~TakenFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace plat
