// The folders of a user that a program may read or write, laid out under one
// root: HOME, every XDG base folder (settings, data, cache, state, run-time
// files) and every user folder (documents, desktop, downloads ...), with the
// system's shared folders in place of any the caller added. The tests'
// launcher gives every test program a fresh set, removed afterwards
// (platform/testing/test_home.cpp); scripts/run gives the programs it runs,
// and the main job itself, a kept set under build/run/home, with a temporary
// folder of its own (lectavo-test-home --home, tools/run). Header only: the
// tests' launcher links nothing of the platform.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace plat {

class UserFolders {
 public:
  // The folders under `root` (nothing is made until Make); the home is the
  // root itself.
  explicit UserFolders(std::string root) : root_(std::move(root)) {}

  const std::string& Home() const { return root_; }
  std::string Config() const { return root_ + "/config"; }
  std::string Data() const { return root_ + "/data"; }
  std::string Cache() const { return root_ + "/cache"; }
  std::string State() const { return root_ + "/state"; }
  std::string Runtime() const { return root_ + "/run"; }
  std::string Documents() const { return root_ + "/Documents"; }
  // The temporary folder of a kept home (TMPDIR).
  std::string Temporary() const { return root_ + "/tmp"; }

  // Every variable with its folder, for a program's environment (later
  // entries of a process's options replace these).
  std::vector<std::pair<std::string, std::string>> Environment() const {
    return {{"HOME", root_},
            {"XDG_CONFIG_HOME", Config()},
            {"XDG_DATA_HOME", Data()},
            {"XDG_CACHE_HOME", Cache()},
            {"XDG_STATE_HOME", State()},
            {"XDG_RUNTIME_DIR", Runtime()},
            {"XDG_DESKTOP_DIR", root_ + "/Desktop"},
            {"XDG_DOCUMENTS_DIR", Documents()},
            {"XDG_DOWNLOAD_DIR", root_ + "/Downloads"},
            {"XDG_MUSIC_DIR", root_ + "/Music"},
            {"XDG_PICTURES_DIR", root_ + "/Pictures"},
            {"XDG_PUBLICSHARE_DIR", root_ + "/Public"},
            {"XDG_TEMPLATES_DIR", root_ + "/Templates"},
            {"XDG_VIDEOS_DIR", root_ + "/Videos"},
            // Read-only shared folders: the system's, never one of the caller's.
            {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
            {"XDG_CONFIG_DIRS", "/etc/xdg"}};
  }

  // Makes the folders that are missing.
  void Make() const {
    std::error_code ec;
    for (const auto& [name, value] : Environment())
      if (name.rfind("XDG_", 0) == 0 && name.find("_DIRS") == std::string::npos)
        std::filesystem::create_directories(value, ec);
    // Programs refuse a run-time folder that others may enter.
    chmod(Runtime().c_str(), 0700);
  }

  // Makes a kept home's folders and its temporary folder: temporary files too
  // stay in the home, since the caller's temporary folder holds its own
  // programs' private "lectavo-<uid>" folder, which a run must not touch. The
  // run-time and temporary folders are the home's own, mode 700, never
  // links. False with the reason in `error` when they cannot be so.
  bool MakeKept(std::string* error) const {
    Make();
    struct stat runtime {};
    if (stat(Runtime().c_str(), &runtime) != 0 || !S_ISDIR(runtime.st_mode) || (runtime.st_mode & 077) != 0) {
      *error = "cannot make the folders of the home " + root_;
      return false;
    }
    struct stat tmp {};
    if ((mkdir(Temporary().c_str(), 0700) != 0 && errno != EEXIST) || lstat(Temporary().c_str(), &tmp) != 0 ||
        !S_ISDIR(tmp.st_mode) || tmp.st_uid != geteuid() || (tmp.st_mode & 077) != 0) {
      *error = "cannot make the temporary folder " + Temporary();
      return false;
    }
    return true;
  }

  // Sets every variable in this process, so that what it starts inherits them.
  void Apply() const {
    for (const auto& [name, value] : Environment()) setenv(name.c_str(), value.c_str(), 1);
  }
  // The same for a kept home, its temporary folder too.
  void ApplyKept() const {
    Apply();
    setenv("TMPDIR", Temporary().c_str(), 1);
  }

 private:
  std::string root_;
};

}  // namespace plat
