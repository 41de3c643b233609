// A file system of a few hundred kilobytes (tmpfs) mounted on a folder for
// one test, so that writing past its end meets a real full disk (ENOSPC at
// write, flush or close, as the kernel reports it); or, mounted read-only, so
// that whatever is made in it meets EROFS. Mounting needs root; a test checks
// mounted() and skips with why() otherwise.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace plat::test {

class SmallFilesystem {
 public:
  SmallFilesystem(const std::string& folder, size_t kib, bool readOnly = false) : folder_(folder) {
    const std::string options = "size=" + std::to_string(kib) + "k,mode=0777";
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0),
              options.c_str()) == 0)
      mounted_ = true;
    else
      why_ = "cannot mount a small file system on " + folder + ": " + std::strerror(errno);
  }
  ~SmallFilesystem() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace plat::test
