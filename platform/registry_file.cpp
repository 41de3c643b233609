/*
 * Reads, replaces, locks and sets aside single files through POSIX calls, reporting failures as
 * RegistryError. ReadStart takes a file's identity from the open descriptor and ReplaceFile takes
 * it from the temporary file it has just written, so a caller can compare the two to see whether a
 * path still holds the save it knows. A save writes everything, flushes it, renames it and then
 * flushes the folder, in that order. None of these functions takes a FileLock itself; a caller
 * that must keep writers apart holds one around them.
 */
#include "platform/registry_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <random>
#include <string_view>

#include "platform/files.h"

namespace plat::regfile {

namespace {

// Closes a descriptor on every path out of a function.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same number twice, and by the second time it could belong to another
  // open file.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  // Seconds and nanoseconds are merged into one number: 2 s and 5 ns give 2000000005. The cast
  // makes the multiplication 64 bits wide.
  id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

// "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened
// as a folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void WriteAll(int fd, const std::string& bytes, const std::string& path) {
  size_t done = 0;
  // write may accept only part of the data. If 60 of 100 bytes go through, the next round offers
  // the remaining 40, starting at offset 60.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, ERROR_CANTWRITE, "cannot write " + path);
    }
    done += static_cast<size_t>(n);
  }
}

std::string UtcTimeTag() {
  const time_t now = ::time(nullptr);
  struct tm tm {};
  gmtime_r(&now, &tm);
  char buf[32];
  // The tag is 16 characters long and resolves to one second, so two calls within a second return
  // the same text.
  strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

}  // namespace

void ThrowErrno(int err, WinError fallback, const std::string& what) {
  // EROFS, for example, becomes ERROR_ACCESS_DENIED, while ENOSPC becomes whatever fallback the
  // caller chose.
  const WinError code = (err == EACCES || err == EPERM || err == EROFS) ? ERROR_ACCESS_DENIED : fallback;
  throw RegistryError(code, what + ": " + strerror(err));
}

FileLock::FileLock(const std::string& path, Mode mode) {
  if (mode == Shared) {
    // Read-only is tried first because flock needs no write access; this way a reader can share a
    // lock file it may not modify. Only a missing file leads to the creating open.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT) fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
  } else {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) ThrowErrno(errno, ERROR_CANTWRITE, "cannot open the lock file " + path);
  }
  while (::flock(fd_, mode == Shared ? LOCK_SH : LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // Saved before close, which may change errno. The descriptor must be closed here because a
    // constructor that throws never reaches its destructor.
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (mode == Exclusive) ThrowErrno(err, ERROR_CANTWRITE, "cannot lock " + path);
    return;
  }
}

FileLock::~FileLock() {
  // Closing the descriptor releases the flock.
  if (fd_ >= 0) ::close(fd_);
}

void EnsureFolder(const std::string& folder) {
  if (folder.empty()) throw RegistryError(ERROR_PATH_NOT_FOUND, "no registry folder given");
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 skips a leading slash. "/a/b" yields "/a", then "/a/b" once find
    // returns npos, which also ends the loop.
    pos = folder.find('/', pos + 1);
    const std::string part = folder.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
    ThrowErrno(errno, ERROR_CANTWRITE, "cannot create folder " + part);
  }
  struct stat st {};
  // EEXIST above also covers a plain file of that name, so the final path is checked to be a
  // directory. stat follows symbolic links, so a link to a folder is accepted.
  if (::stat(folder.c_str(), &st) != 0) ThrowErrno(errno, ERROR_CANTWRITE, "cannot use folder " + folder);
  if (!S_ISDIR(st.st_mode)) ThrowErrno(ENOTDIR, ERROR_CANTWRITE, "cannot use folder " + folder);
}

std::optional<FileContents> ReadStart(const std::string& path, size_t limit) {
  // Opened without waiting: a FIFO in the file's place would block the open
  // for ever; it is refused below like anything else that is no file.
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (f.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    ThrowErrno(errno, ERROR_CANTREAD, "cannot open " + path);
  }
  struct stat st {};
  // Examining the descriptor rather than the path ties the identity to the very file the bytes are
  // read from.
  if (::fstat(f.fd, &st) != 0) ThrowErrno(errno, ERROR_CANTREAD, "cannot examine " + path);
  if (!S_ISREG(st.st_mode)) throw RegistryError(ERROR_CANTREAD, path + " is not a regular file");
  const int flags = ::fcntl(f.fd, F_GETFL);
  if (flags != -1) ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK);
  FileContents out;
  out.identity = IdentityOf(st);
  // Read to the end rather than trusting st_size: a file replaced by rename
  // never changes under an open descriptor, but one edited in place might.
  char buf[65536];
  while (out.bytes.size() < limit) {
    // Each read is capped by what is left of the limit, so the result never exceeds it; a shorter
    // file just ends the loop at n == 0.
    const ssize_t n = ::read(f.fd, buf, std::min(sizeof buf, limit - out.bytes.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, ERROR_CANTREAD, "cannot read " + path);
    }
    if (n == 0) break;
    out.bytes.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::optional<FileContents> ReadFile(const std::string& path) { return ReadStart(path, SIZE_MAX); }

FileIdentity ReplaceFile(const std::string& path, const std::string& bytes) {
  char suffix[40];
  // The longest suffix is 5 + 11 + 1 + 16 characters plus the terminator, 34 bytes in all. The
  // ".tmp-" part must match the prefix RemoveLeftoverTemporaries looks for.
  snprintf(suffix, sizeof suffix, ".tmp-%d-%016llx", static_cast<int>(::getpid()),
           static_cast<unsigned long long>(RandomStamp()));
  const std::string temp = path + suffix;
  FileIdentity id;
  {
    Fd f(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (f.fd < 0) ThrowErrno(errno, ERROR_CANTWRITE, "cannot create " + temp);
    try {
      WriteAll(f.fd, bytes, temp);
      // The data must reach the disk before the rename; otherwise a crash could leave the final
      // name on an incomplete file.
      if (::fsync(f.fd) != 0) ThrowErrno(errno, ERROR_CANTWRITE, "cannot flush " + temp);
      struct stat st {};
      if (::fstat(f.fd, &st) != 0) ThrowErrno(errno, ERROR_CANTWRITE, "cannot examine " + temp);
      // Taken after the last write. The rename keeps device, inode, size and modification time, so
      // this identity also holds under the final name.
      id = IdentityOf(st);
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    ThrowErrno(err, ERROR_CANTWRITE, "cannot replace " + path);
  }
  // The rename itself is durable only once the folder is flushed.
  Fd dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failure here is not reported: the new contents are already in place under the path.
  if (dir.fd >= 0) ::fsync(dir.fd);
  return id;
}

void RemoveLeftoverTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path);
  // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole path is used as the
  // file name.
  const std::string prefix = path.substr(path.rfind('/') + 1) + ".tmp-";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    if (std::string_view(e->d_name).starts_with(prefix)) ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

std::string SetAside(const std::string& path) {
  std::string error;
  const std::string kept = KeepAside(path, ".corrupt-" + UtcTimeTag(), AsideMode::Move, &error);
  if (kept.empty()) throw RegistryError(ERROR_CANTWRITE, error);
  return kept;
}

uint64_t RandomStamp() {
  uint64_t v = 0;
  // A short or failed getrandom falls through to a generator that each thread seeds once for
  // itself.
  if (::getrandom(&v, sizeof v, 0) == static_cast<ssize_t>(sizeof v)) return v;
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  return gen();
}

}  // namespace plat::regfile
