// A full disk for one scope: the process's file-size limit is lowered, so a
// write past it comes back short (EFBIG) as it does when the disk fills, and
// the signal the kernel would send for it is ignored meanwhile.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <stdexcept>

namespace center::test {

class FullDiskAt {
 public:
  explicit FullDiskAt(rlim_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &old_) != 0) throw std::runtime_error("getrlimit failed");
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_;
    small.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) throw std::runtime_error("setrlimit failed");
  }
  ~FullDiskAt() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }
  FullDiskAt(const FullDiskAt&) = delete;
  FullDiskAt& operator=(const FullDiskAt&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

}  // namespace center::test
