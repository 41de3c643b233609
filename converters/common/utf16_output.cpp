/*
 * Moves buffered output in blocks to a file descriptor or a string. The inline writers of the
 * class fill buf_, Flush empties it into the current target, and Close runs a last Flush before it
 * lets the target go.
 */
#include "converters/common/utf16_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace conv {

Utf16Output::~Utf16Output() { Close(); }

bool Utf16Output::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  failed_ = fd_ < 0;
  return fd_ >= 0;
}

void Utf16Output::OpenMemory() {
  Close();
  inMemory_ = true;
  failed_ = false;
  memory_.clear();
}

bool Utf16Output::Flush() {
  if (len_ == 0) return !failed_;
  if (inMemory_) {
    memory_.append(buf_, len_);
  } else if (fd_ < 0) {
    failed_ = true;
  } else if (!failed_) {
    size_t done = 0;
    while (done < len_) {
      ssize_t r = ::write(fd_, buf_ + done, len_ - done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        failed_ = true;
        break;
      }
      done += static_cast<size_t>(r);
    }
  }
  // What could not be written is dropped: the failure is what counts now.
  len_ = 0;
  return !failed_;
}

bool Utf16Output::Close() {
  bool ok = true;
  if (fd_ >= 0 || inMemory_) ok = Flush();
  // close can itself report a late write error, so its result counts too. memory_ is not touched
  // here, which keeps Memory() readable after closing.
  if (fd_ >= 0 && ::close(fd_) != 0) ok = false;
  fd_ = -1;
  inMemory_ = false;
  len_ = 0;
  if (!ok) failed_ = true;
  return ok;
}

}  // namespace conv
