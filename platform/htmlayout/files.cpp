// "file:" addresses: read only inside one folder (the program's resources), only regular files,
// and only up to a size, so that a page cannot make the engine read a device that never ends or
// any file of the user's.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "platform/files.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/log.h"
#include "platform/text.h"

namespace {

std::mutex g_lock;
std::string g_folder;  // empty: the program's resources

// The path with its links and "." and ".." resolved; empty when it does not exist.
std::string Resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

}  // namespace

void HTMLayoutSetFileFolder(const std::u16string& folder) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_folder = plat::ToNativePath(folder);  // a folder's name is bytes
}

bool HTMLayoutReadFile(std::u16string_view address, std::string* bytes) {
  bytes->clear();
  if (address.substr(0, 5) != u"file:") return false;
  std::string path = plat::U16ToUtf8(address.substr(5));
  if (path.rfind("//", 0) == 0) path.erase(0, 2);
  std::string folder;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    folder = g_folder.empty() ? plat::ProgramDir() + "/Resources" : g_folder;
  }
  const std::string root = Resolved(folder), file = Resolved(path);
  if (root.empty() || file.empty() || file.size() <= root.size() + 1 ||
      file.compare(0, root.size(), root) != 0 || (root != "/" && file[root.size()] != '/')) {
    plat::LogWarning("htmlayout", "%s is not read: only files of %s are", plat::LogExcerpt(path).c_str(),
                     plat::LogExcerpt(folder).c_str());
    return false;
  }
  // Opened without waiting (a pipe would wait for a writer), then checked to be a regular file.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kHTMLayoutMaxFileBytes;
  if (ok) {
    // Read no further than the bound, whatever the file grew to meanwhile.
    char chunk[65536];
    for (ssize_t n; ok && (n = read(fd, chunk, sizeof chunk)) > 0;) {
      bytes->append(chunk, size_t(n));
      ok = bytes->size() <= kHTMLayoutMaxFileBytes;
    }
    if (!ok) bytes->clear();
  }
  close(fd);
  if (!ok)
    plat::LogWarning("htmlayout", "%s is not read: not a regular file of at most %zu bytes",
                     plat::LogExcerpt(path).c_str(), kHTMLayoutMaxFileBytes);
  return ok;
}
