#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>

#include "platform/runtime_dir.h"
#include "platform/text.h"

namespace plat {

namespace {

std::string Errno(const std::string& what) { return what + ": " + strerror(errno); }

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string EnvFolder(const char* var, const char* underHome) {
  // XDG says relative values are invalid and must be ignored.
  if (const char* v = getenv(var); v && v[0] == '/') return v;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : JoinPath(home, underHome);
}

// Reads XDG_DOCUMENTS_DIR="$HOME/..." from user-dirs.dirs.
std::string UserDirsDocuments() {
  std::ifstream in(JoinPath(GetKnownFolder(KnownFolder::AppData), "user-dirs.dirs"));
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    const size_t q = value.rfind('"');
    if (q == std::string::npos) return {};
    value.resize(q);
    if (value.rfind("$HOME", 0) == 0) value = HomeFolder() + value.substr(5);
    return value.empty() || value[0] != '/' ? std::string() : value;
  }
  return {};
}

// Symbolic links followed before giving up: the kernel's own limit.
constexpr int kMaxLinkHops = 40;
// Names tried for a kept-aside file ("-2" ... "-999") before giving up.
constexpr int kMaxAsideNames = 999;

// Writes all of `data`; false with errno set on failure.
bool WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Renames without replacing anything: 0, or the errno (EEXIST when taken).
// File systems without RENAME_NOREPLACE get link + unlink, which never
// replaces either.
int MoveNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

// Writes `bytes` into a file that must not exist yet: 0, or the errno.
int CreateNoReplace(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  if (!WriteAll(fd, bytes) || fsync(fd) != 0) {
    const int err = errno;
    close(fd);
    unlink(path.c_str());
    return err;
  }
  close(fd);
  return 0;
}

bool IsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string RandomName() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char raw[12];
  if (getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
    // Only uniqueness matters here (O_EXCL guards against collisions).
    for (auto& b : raw) b = static_cast<unsigned char>(rand());
  }
  std::string s;
  for (unsigned char b : raw) s.push_back(kChars[b % (sizeof kChars - 1)]);
  return s;
}

// A folder is private when it is a real folder (not a link), ours, and
// closed to group and others.
bool IsPrivateDir(const std::string& path, bool fixMode) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  if ((st.st_mode & 077) == 0) return true;
  return fixMode && chmod(path.c_str(), 0700) == 0;
}

}  // namespace

std::string HomeFolder() {
  if (const char* h = getenv("HOME"); h && h[0] == '/') return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return {};
}

std::string ProgramPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, n) : std::string();
}

std::string ProgramDir() { return DirName(ProgramPath()); }

std::string GetKnownFolder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::AppData:
      return EnvFolder("XDG_CONFIG_HOME", ".config");
    case KnownFolder::LocalData:
      return EnvFolder("XDG_DATA_HOME", ".local/share");
    case KnownFolder::Cache:
      return EnvFolder("XDG_CACHE_HOME", ".cache");
    case KnownFolder::Documents: {
      if (const char* v = getenv("XDG_DOCUMENTS_DIR"); v && v[0] == '/') return v;
      std::string d = UserDirsDocuments();
      if (!d.empty()) return d;
      const std::string home = HomeFolder();
      if (home.empty()) return {};
      d = JoinPath(home, "Documents");
      return IsDir(d) ? d : home;
    }
    case KnownFolder::Runtime:
      return RuntimeDir().value_or(std::string());
    case KnownFolder::Program:
      return ProgramDir();
  }
  return {};
}

std::string PrivateTempDir(std::string* error) {
  static std::mutex mutex;
  static std::string cached, cachedBase;
  std::lock_guard lock(mutex);
  std::string base = "/tmp";
  if (const char* t = getenv("TMPDIR"); t && t[0] == '/') base = t;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (!cached.empty() && cachedBase == base && IsPrivateDir(cached, false)) return cached;
  cachedBase = base;
  const std::string wanted = base + "/lectavo-" + std::to_string(getuid());
  if (mkdir(wanted.c_str(), 0700) == 0 || errno == EEXIST) {
    if (IsPrivateDir(wanted, true)) return cached = wanted;
  }
  // The name is taken by something we cannot trust: make a fresh one.
  std::string tmpl = wanted + "-XXXXXX";
  if (mkdtemp(tmpl.data())) return cached = tmpl;
  SetError(error, Errno("cannot create a private temporary folder in " + base));
  return {};
}

void UniqueFile::Close() {
  if (fd >= 0) close(fd);
  fd = -1;
}

UniqueFile CreateUniqueFile(const std::string& dirIn, std::string_view prefix, std::string_view suffix,
                            std::string* error) {
  UniqueFile f;
  const std::string dir = dirIn.empty() ? PrivateTempDir(error) : dirIn;
  if (dir.empty()) return f;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = JoinPath(dir, std::string(prefix) + RandomName() + std::string(suffix));
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      f.fd = fd;
      f.path = std::move(path);
      return f;
    }
    if (errno != EEXIST) {
      SetError(error, Errno("cannot create a file in " + dir));
      return f;
    }
  }
  SetError(error, "cannot find a free file name in " + dir);
  return f;
}

std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    char target[PATH_MAX];
    const ssize_t n = readlink(current.c_str(), target, sizeof target);
    // Not a link, missing, or a target too long to follow: this is the file.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return current;
    const std::string next(target, static_cast<size_t>(n));
    current = next[0] == '/' ? next : JoinPath(DirName(current), next);
  }
  // A loop of links names no file: the path is used as it is.
  return path;
}

namespace {

// Tries "<base>", "<base>-2", "-3" ... with `keep`, which gives 0 or an
// errno value; a name that is taken (EEXIST) is passed over.
template <class Keep>
std::string KeepUnderFreeName(const std::string& base, const std::string& what, Keep keep,
                              std::string* error) {
  for (int n = 1; n <= kMaxAsideNames; ++n) {
    const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    const int err = keep(target);
    if (err == 0) return target;
    if (err == EEXIST) continue;
    errno = err;
    SetError(error, Errno("cannot keep " + what + " as " + target));
    return {};
  }
  SetError(error, "cannot find a free name to keep " + what + " aside");
  return {};
}

}  // namespace

std::string KeepAside(const std::string& linkOrPath, std::string_view suffix, AsideMode mode,
                      std::string* error) {
  // Through a link the file it points to is kept, beside itself: moving the
  // link would leave a regular file in its place at the next save.
  const std::string path = FollowLinks(linkOrPath);
  std::string bytes;
  if (mode == AsideMode::Copy && !ReadWholeFile(path, bytes, SIZE_MAX, error)) return {};
  return KeepUnderFreeName(
      path + std::string(suffix), path,
      [&](const std::string& target) {
        return mode == AsideMode::Move ? MoveNoReplace(path, target) : CreateNoReplace(target, bytes);
      },
      error);
}

std::string KeepBytesAside(const std::string& path, std::string_view suffix, std::string_view bytes,
                           std::string* error) {
  return KeepUnderFreeName(
      path + std::string(suffix), "a copy",
      [&](const std::string& target) { return CreateNoReplace(target, bytes); }, error);
}

namespace {

// Writes a unique file beside `path`, gives it `mode` (none: the mode a
// unique file has), flushes it and renames it over `path`, then flushes the
// folder. Whatever stood at `path` itself is replaced.
bool ReplaceWithNewFile(const std::string& path, std::string_view data, std::optional<unsigned> mode,
                        std::string* error) {
  const std::string dir = DirName(path);
  UniqueFile tmp = CreateUniqueFile(dir, "." + BaseName(path) + ".", ".tmp", error);
  if (tmp.fd < 0) return false;
  auto fail = [&](const std::string& what) {
    SetError(error, Errno(what));
    tmp.Close();
    unlink(tmp.path.c_str());
    return false;
  };
  if (mode && fchmod(tmp.fd, *mode & 07777) != 0) return fail("cannot set the mode of " + tmp.path);
  if (!WriteAll(tmp.fd, data)) return fail("cannot write " + tmp.path);
  if (fsync(tmp.fd) != 0) return fail("cannot flush " + tmp.path);
  if (close(tmp.fd) != 0) {
    tmp.fd = -1;
    return fail("cannot close " + tmp.path);
  }
  tmp.fd = -1;
  if (rename(tmp.path.c_str(), path.c_str()) != 0) return fail("cannot replace " + path);
  // The rename itself reaches the disk only with the folder's entry.
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

}  // namespace

bool WriteFileAtomic(const std::string& linkOrPath, std::string_view data, std::string* error) {
  // Through a link the file it points to is replaced; renaming over the link
  // itself would turn it into a regular file and part the two.
  const std::string path = FollowLinks(linkOrPath);
  struct stat old;
  std::optional<unsigned> mode;
  if (stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;
  return ReplaceWithNewFile(path, data, mode, error);
}

bool ReplaceFileAtomic(const std::string& path, std::string_view data, unsigned mode, std::string* error) {
  return ReplaceWithNewFile(path, data, mode, error);
}

int OpenRegularFile(const std::string& path, std::string* error) {
  struct stat st {};
  auto refuse = [&]() {
    SetError(error, path + " is not a regular file");
    errno = EINVAL;
    return -1;
  };
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    SetError(error, Errno("cannot open " + path));
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return refuse();
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenRegularFileStream(const std::string& path, std::string* error) {
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    SetError(error, Errno("cannot open " + path));
    close(fd);
  }
  return f;
}

unsigned NewFileMode() {
  // /proc/self/status shows the umask without the race of setting it and
  // setting it back while other threads create files.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return 0666u & ~unsigned(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 0644;
}

bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes, std::string* error) {
  constexpr size_t kReadPadding = 16;
  out.clear();
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && static_cast<uint64_t>(st.st_size) > maxBytes) {
    close(fd);
    SetError(error, path + " is too large");
    return false;
  }
  // Room for the whole file at once, and for the few zero bytes a parser
  // pads a text with: a large file is neither grown step by step nor copied
  // again to be padded.
  if (regular && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size) + kReadPadding);
  char buf[65536];
  while (true) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetError(error, Errno("cannot read " + path));
      close(fd);
      return false;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > maxBytes) {
      SetError(error, path + " is too large");
      close(fd);
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool MakeDirs(const std::string& path, unsigned mode, std::string* error) {
  if (path.empty()) return false;
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
      SetError(error, Errno("cannot create " + part));
      return false;
    }
  }
  if (!IsDir(path)) {
    SetError(error, path + " is not a folder");
    return false;
  }
  return true;
}

// ---- Paths -------------------------------------------------------------------

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  if (out != "/") out.push_back('/');
  out.append(b);
  return out;
}

std::string DirName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Extension(std::string_view path) {
  const std::string base = BaseName(path);
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return base.substr(dot);
}

std::string WithoutExtension(std::string_view path) {
  const std::string ext = Extension(path);
  return std::string(path.substr(0, path.size() - ext.size()));
}

std::string ToSlashes(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string ToNativePath(std::u16string_view path) { return U16ToBytesLossless(path); }

std::u16string FromNativePath(std::string_view path) { return BytesToU16Lossless(path); }

}  // namespace plat
