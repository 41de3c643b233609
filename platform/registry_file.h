// File operations under the registry store (internal): the lock file, whole
// file reads, atomic replacement and setting a damaged file aside. Failures
// throw RegistryError with a Windows code and a readable reason.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/winerror.h"

namespace plat::regfile {

class RegistryError : public std::runtime_error {
 public:
  RegistryError(WinError code, const std::string& what) : std::runtime_error(what), code_(code) {}
  WinError code() const { return code_; }

 private:
  WinError code_;
};

// Throws RegistryError for errno `err`: ERROR_ACCESS_DENIED for permission
// problems, `fallback` for the rest; the text is "<what>: <strerror>".
[[noreturn]] void ThrowErrno(int err, WinError fallback, const std::string& what);

// What tells one saved file from another.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

// An flock held on "<store>.lock" for the lifetime of the object.
class FileLock {
 public:
  enum Mode { Shared, Exclusive };
  // Exclusive: creates the lock file if needed and throws when it cannot.
  // Shared: best effort; when the lock file can be neither opened nor
  // created (a folder we may only read) no lock is held, which is safe for
  // reading because saves replace the store file by rename.
  FileLock(const std::string& path, Mode mode);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// Creates the folder and its missing parents with mode 0700.
void EnsureFolder(const std::string& folder);

// The file's contents and identity; nullopt when it does not exist.
struct FileContents {
  std::string bytes;
  FileIdentity identity;
};
std::optional<FileContents> ReadFile(const std::string& path);
// Identity and up to `limit` first bytes, for cheap change checks.
std::optional<FileContents> ReadStart(const std::string& path, size_t limit);

// Writes `bytes` to a new temporary file beside `path` (O_EXCL), fsyncs it,
// renames it over `path` and fsyncs the folder. Returns the new identity.
FileIdentity ReplaceFile(const std::string& path, const std::string& bytes);

// Removes "<path>.tmp-*" files a writer left behind when it died between
// creating and renaming its temporary file. Only to be called with the
// exclusive lock held: then no save is under way.
void RemoveLeftoverTemporaries(const std::string& path);

// Renames `path` to "<path>.corrupt-<UTC time>" (with "-2", "-3" ... when
// taken) without replacing anything. Returns the new path.
std::string SetAside(const std::string& path);

uint64_t RandomStamp();

}  // namespace plat::regfile
