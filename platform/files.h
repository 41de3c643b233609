// Files and folders: known folders, the private temporary folder, unique
// files, atomic replacement and "/" path helpers. Paths are UTF-8 bytes in
// std::string; the system's wide paths convert with ToNativePath/FromNativePath.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace plat {

enum class KnownFolder {
  AppData,    // $XDG_CONFIG_HOME, default ~/.config (the settings of every program)
  LocalData,  // $XDG_DATA_HOME, default ~/.local/share
  Cache,      // $XDG_CACHE_HOME, default ~/.cache
  Documents,  // the XDG documents folder (user-dirs.dirs), default ~/Documents, else ~
  Runtime,    // the suite's run-time folder (see runtime_dir.h); empty when none is private
  Program,    // the folder of the running program (from /proc/self/exe)
};

// The folder without a trailing "/". Empty only when no home folder can be
// found for the user.
std::string GetKnownFolder(KnownFolder folder);
// The user's home folder: $HOME when it is an absolute path, else (HOME
// unset, empty or relative, as XDG treats its relative folders) the home
// the user database gives the user; empty when that is no absolute path
// either. A relative HOME would put the user's files into whatever folder
// a program runs in.
std::string HomeFolder();
// The running program's file and folder.
std::string ProgramPath();
std::string ProgramDir();

// A per-user temporary folder of mode 0700 ($TMPDIR or /tmp, then
// "lectavo-<uid>"), checked to be a real folder owned by the user and not
// reachable by others. If that name is taken by someone else, a fresh
// private folder is made for this process instead. Empty with `error` set
// when no private folder can be had.
std::string PrivateTempDir(std::string* error = nullptr);

// A new file that did not exist before, created with O_EXCL | O_NOFOLLOW and
// mode 0600 in `dir` (the private temporary folder when empty), named
// prefix + random + suffix. The caller owns `fd` (or calls Close()).
struct UniqueFile {
  int fd = -1;
  std::string path;
  void Close();
};
UniqueFile CreateUniqueFile(const std::string& dir, std::string_view prefix, std::string_view suffix,
                            std::string* error = nullptr);

// Replaces `path` with `data` so that readers see either the old or the new
// file, never a part: a unique file in the same folder is written, flushed to
// disk and renamed over the target, then the folder is flushed. An existing
// file's permission bits are kept. A `path` that is a symbolic link stays
// one: the file it points to is replaced, atomically in that file's folder.
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr);

// The same for a file of the program's own: whatever stands at `path` itself
// is replaced (a symbolic link there is replaced, never followed), and the
// new file has `mode` from its creation on, so no chmod ever reaches the
// file a link points to.
bool ReplaceFileAtomic(const std::string& path, std::string_view data, unsigned mode,
                       std::string* error = nullptr);

// The file `path` names once symbolic links are followed (relative targets
// from the link's folder, at most 40 links); `path` itself when it is no link.
// A link to a file that does not exist gives that file's path.
std::string FollowLinks(const std::string& path);

// How KeepAside keeps a file.
enum class AsideMode {
  Move,  // the file is renamed away: nothing is left at `path`
  Copy,  // the file stays; its present bytes are copied beside it
};
// Keeps `path` beside itself as "<path><suffix>", or "<path><suffix>-2",
// "-3" ... when that name is taken: a kept file never replaces another one.
// A `path` that is a symbolic link stays one: the file it points to is kept,
// beside that file (moved away, the link is left to name the file's place
// for WriteFileAtomic). Returns the name used; empty with `error` set when
// nothing could be kept.
std::string KeepAside(const std::string& path, std::string_view suffix, AsideMode mode,
                      std::string* error = nullptr);

// Writes `bytes` as a new file under the names KeepAside uses:
// "<path><suffix>", or "<path><suffix>-2", "-3" ... when that name is taken,
// so that what was kept earlier (in the same second, say) is never replaced.
// Returns the name used; empty with `error` set when nothing could be written.
std::string KeepBytesAside(const std::string& path, std::string_view suffix, std::string_view bytes,
                           std::string* error = nullptr);

// Opens `path` for reading only when it is a regular file: a FIFO would block
// the reader for ever (or until some writer comes), a device or a folder is no
// document. The kind is looked at before opening, the open itself does not
// wait (O_NONBLOCK), and the descriptor is checked again with fstat, so a
// file swapped for a FIFO in between is refused too. The descriptor returned
// blocks as usual. -1 with `error` set when refused or not opened (errno is
// then that of the failure, EINVAL for a file that is not regular).
int OpenRegularFile(const std::string& path, std::string* error = nullptr);
// The same as a stdio stream opened "rb"; null when refused.
std::FILE* OpenRegularFileStream(const std::string& path, std::string* error = nullptr);

// The permission bits a new file gets when its creator asks for 0666: 0666
// less the process's umask (read without changing it).
unsigned NewFileMode();

// Reads a whole file (a regular file only, see OpenRegularFile), refusing
// files larger than `maxBytes`.
bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes = size_t(1) << 30,
                   std::string* error = nullptr);

// Creates a folder and its parents (mode 0700 for new folders unless given).
bool MakeDirs(const std::string& path, unsigned mode = 0700, std::string* error = nullptr);

// ---- Paths -------------------------------------------------------------------

// Joins with exactly one "/" between the parts.
std::string JoinPath(std::string_view a, std::string_view b);
// Everything before the last "/" ("." when there is none, "/" for the root).
std::string DirName(std::string_view path);
// The part after the last "/".
std::string BaseName(std::string_view path);
// The extension with its dot (".rtf"), or empty; a leading dot of a hidden
// file is not an extension.
std::string Extension(std::string_view path);
std::string WithoutExtension(std::string_view path);
// Turns Windows-style "\" separators into "/".
std::string ToSlashes(std::string_view path);

// Wide paths (UTF-16, "/" between folders) to native paths and back. A
// native name is any bytes but "/" and NUL: "\" is a character of a name,
// and a name that is not UTF-8 comes back byte for byte.
std::string ToNativePath(std::u16string_view path);
std::u16string FromNativePath(std::string_view path);

}  // namespace plat
