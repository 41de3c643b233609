#include "center/app/update/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "center/app/framework/path.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"

namespace center {

std::u16string DefaultWorkFolder() {
  std::u16string folder = GetTempFolderText();
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder + u"KalemoCenter/";
}

namespace {

// `folder` without the "/" at its end: with it, the system would follow a
// link in the last place, and the folder is named so that one is refused.
std::string FolderBytes(const std::u16string& folder) {
  std::string native = plat::ToNativePath(folder);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return native;
}

// Checks the existing folder `native` as EnsurePrivateFolder says, closing
// it to others when it is this user's own.
bool CheckPrivateFolder(const std::string& native) {
  const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Which of the two the system says of a link depends on its target.
    struct stat st {};
    if ((errno == ELOOP || errno == ENOTDIR) && ::lstat(native.c_str(), &st) == 0)
      plat::LogWarning("update", "the folder %s is refused: %s", native.c_str(),
                       S_ISLNK(st.st_mode) ? "it is a symbolic link" : "it is not a folder");
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  if (ok && st.st_uid != ::geteuid()) {
    plat::LogWarning("update", "the folder %s is refused: it belongs to another user (uid %u)",
                     native.c_str(), static_cast<unsigned>(st.st_uid));
    ok = false;
  }
  if (ok && (st.st_mode & 077) != 0) {
    // Ours, but open to others (made under a loose umask, or by hand):
    // closed now, as it would have been made.
    ok = ::fchmod(fd, 0700) == 0;
    if (!ok) plat::LogWarning("update", "the folder %s could not be made private", native.c_str());
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool EnsurePrivateFolder(const std::u16string& folder) {
  const std::string native = FolderBytes(folder);
  if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return CheckPrivateFolder(native);
}

bool IsPrivateFolder(const std::u16string& folder) {
  const std::string native = FolderBytes(folder);
  struct stat st {};
  if (::lstat(native.c_str(), &st) != 0) return false;
  return CheckPrivateFolder(native);
}

bool IsFileDirectlyIn(const std::u16string& path, const std::u16string& folder) {
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
    return false;
  const std::u16string name = path.substr(folder.size());
  if (name.find(u'/') != std::u16string::npos || name == u"." || name == u"..") return false;
  struct stat st {};
  return ::lstat(plat::ToNativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsNoLink(const std::u16string& path) {
  struct stat st {};
  if (::lstat(plat::ToNativePath(path).c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

}  // namespace center
