// The folders of a user that a program may read or write, private to a test:
// HOME, every XDG base folder (settings, data, cache, state, run-time files)
// and every user folder (documents, desktop, downloads ...), laid out under
// one root, with the system's shared folders in place of any the caller
// added. Every process a test starts gets a set of its own: CTest runs each
// test program through lectavo-test-home (test_home.cpp beside this), which
// gives the program, and so whatever it starts, a fresh set removed
// afterwards; a fixture that looks into what a program wrote gives it a set
// under its own scratch folder (Environment(), or Shell() for a command line).
// scripts/run gives the programs it runs a kept set under build/run/home the
// same way (lectavo-test-home --home).
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace plat::test {

class UserFolders {
 public:
  // Lays the folders out under `root` (made when missing); the home is the
  // root itself.
  explicit UserFolders(std::string root) : root_(std::move(root)) {
    std::error_code ec;
    for (const auto& [name, value] : Environment())
      if (name.rfind("XDG_", 0) == 0 && name.find("_DIRS") == std::string::npos)
        std::filesystem::create_directories(value, ec);
    // Programs refuse a run-time folder that others may enter.
    chmod(Runtime().c_str(), 0700);
  }

  const std::string& Home() const { return root_; }
  std::string Config() const { return root_ + "/config"; }
  std::string Data() const { return root_ + "/data"; }
  std::string Cache() const { return root_ + "/cache"; }
  std::string State() const { return root_ + "/state"; }
  std::string Runtime() const { return root_ + "/run"; }
  std::string Documents() const { return root_ + "/Documents"; }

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

  // The same as "NAME='folder' ..." for a shell command line (after `env`).
  std::string Shell() const {
    std::string line;
    for (const auto& [name, value] : Environment()) line += name + "='" + value + "' ";
    return line;
  }

  // Sets every variable in this process, so that what it starts inherits them.
  void Apply() const {
    for (const auto& [name, value] : Environment()) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::string root_;
};

}  // namespace plat::test
