#include "center/app/update/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "center/app/framework/path.h"
#include "platform/files.h"
#include "platform/text.h"

namespace center {

std::u16string DefaultWorkFolder() {
  std::u16string folder = GetTempFolderText();
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder + u"KalemoCenter/";
}

bool EnsurePrivateFolder(const std::u16string& folder) {
  std::string native = plat::ToNativePath(folder);
  // A "/" at the end would make the system follow a link in the last place:
  // the folder is named without it, so that a link there is refused.
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok =
      ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
  ::close(fd);
  return ok;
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
