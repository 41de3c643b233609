#include "converters/common/byte_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace conv {

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

ByteInput::~ByteInput() { Close(); }

bool ByteInput::Open(const std::string& path) {
  Close();
  // Without O_NONBLOCK the open of a named pipe waits for a writer, which
  // may never come; a regular file reads the same either way.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // Character devices and pipes report no size; they read as empty, which the
  // readers treat as a malformed document.
  size_ = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  buf_ = new unsigned char[kBufferSize];
  view_ = buf_;
  return true;
}

void ByteInput::OpenMemory(const void* data, size_t size) {
  Close();
  memory_ = static_cast<const unsigned char*>(data);
  size_ = size;
  // The whole input is the buffer.
  view_ = memory_;
  bufStart_ = 0;
  bufLen_ = size;
}

void ByteInput::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  delete[] buf_;
  buf_ = nullptr;
  view_ = nullptr;
  memory_ = nullptr;
  size_ = pos_ = bufStart_ = 0;
  bufLen_ = 0;
  eof_ = fail_ = bad_ = false;
}

bool ByteInput::Fill() {
  if (memory_ || fd_ < 0 || pos_ >= size_) return false;
  size_t want = static_cast<size_t>(std::min<uint64_t>(kBufferSize, size_ - pos_));
  size_t got = 0;
  while (got < want) {
    ssize_t r = ::pread(fd_, buf_ + got, want - got, static_cast<off_t>(pos_ + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      bad_ = true;
      break;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  bufStart_ = pos_;
  bufLen_ = got;
  return got > 0;
}

int ByteInput::GetSlow() {
  if (memory_) {
    // In memory the buffer is the whole input: being here means the end.
    eof_ = fail_ = true;
    return -1;
  }
  if (!Fill()) {
    eof_ = fail_ = true;
    return -1;
  }
  return buf_[pos_++ - bufStart_];
}

size_t ByteInput::Read(void* dst, size_t n) {
  auto* out = static_cast<unsigned char*>(dst);
  size_t done = 0;
  while (done < n) {
    if (pos_ >= bufStart_ && pos_ < bufStart_ + bufLen_) {
      size_t avail = static_cast<size_t>(bufStart_ + bufLen_ - pos_);
      size_t take = std::min(avail, n - done);
      const unsigned char* src = view_ + (pos_ - bufStart_);
      std::memcpy(out + done, src, take);
      done += take;
      pos_ += take;
      continue;
    }
    if (memory_ || !Fill()) break;
  }
  if (done < n) eof_ = fail_ = true;
  return done;
}

}  // namespace conv
