#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// Creates `path` (mode 0700) unless it exists, then checks what is there
// without following a symbolic link.
bool EnsurePrivateDir(const std::string& path, bool create, std::string* error) {
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (error) *error = "cannot examine " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string problem;
  if (S_ISLNK(st.st_mode)) {
    problem = "is a symbolic link";
  } else if (!S_ISDIR(st.st_mode)) {
    problem = "is not a directory";
  } else if (st.st_uid != geteuid()) {
    problem = "belongs to another user";
  } else if ((st.st_mode & 077) != 0) {
    problem = "is open to other users";
  }
  if (!problem.empty()) {
    if (error) *error = path + " " + problem + "; refusing to use it";
    return false;
  }
  return true;
}

// The folder of the suite's run-time objects in the session's.
constexpr char kSuiteFolder[] = "lectavo";

}  // namespace

std::string RuntimeDirIn(std::string sessionRuntime) {
  while (sessionRuntime.size() > 1 && sessionRuntime.back() == '/') sessionRuntime.pop_back();
  return sessionRuntime + (sessionRuntime == "/" ? "" : "/") + kSuiteFolder;
}

std::optional<std::string> RuntimeDir(std::string* error) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::string dir;
  if (xdg && xdg[0] == '/') {
    // The session's folder must be private too, or "lectavo" in it could be
    // replaced by another user before we create it. A set but unusable
    // folder is an error rather than a silent switch to the fallback.
    if (!EnsurePrivateDir(xdg, false, error)) return std::nullopt;
    dir = RuntimeDirIn(xdg);
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    dir = base + (base == "/" ? "" : "/") + kSuiteFolder + "-" + std::to_string(geteuid());
  }
  if (!EnsurePrivateDir(dir, true, error)) return std::nullopt;
  return dir;
}

}  // namespace plat
