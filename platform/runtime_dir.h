// The per-user folder for run-time objects of the suite (instance locks,
// published endpoints): "lectavo" in $XDG_RUNTIME_DIR, or, without one, a
// private folder "lectavo-<uid>" in $TMPDIR (default /tmp). $XDG_RUNTIME_DIR,
// when set, must itself be private to this user.
#pragma once

#include <optional>
#include <string>

namespace plat {

// Creates the folder when missing and checks it: a real directory (not a
// symbolic link), owned by this user, closed to everybody else (mode 0700).
// nullopt with the reason in `error` when no such folder can be had; a folder
// someone else could reach is never used.
std::optional<std::string> RuntimeDir(std::string* error = nullptr);

// The folder RuntimeDir gives where $XDG_RUNTIME_DIR is `sessionRuntime`
// (an absolute path); nothing is made or checked.
std::string RuntimeDirIn(std::string sessionRuntime);

}  // namespace plat
