// The folders of a user (platform/user_folders.h), private to a test and made
// when the object is: every process a test starts gets a set of its own.
// CTest runs each test program through lectavo-test-home (test_home.cpp
// beside this), which gives the program, and so whatever it starts, a fresh
// set removed afterwards; a fixture that looks into what a program wrote
// gives it a set under its own scratch folder (Environment(), or Shell() for
// a command line).
#pragma once

#include <string>
#include <utility>

#include "platform/user_folders.h"

namespace plat::test {

class UserFolders : public plat::UserFolders {
 public:
  // Lays the folders out under `root` (made when missing); the home is the
  // root itself.
  explicit UserFolders(std::string root) : plat::UserFolders(std::move(root)) { Make(); }

  // The same as "NAME='folder' ..." for a shell command line (after `env`).
  std::string Shell() const {
    std::string line;
    for (const auto& [name, value] : Environment()) line += name + "='" + value + "' ";
    return line;
  }
};

}  // namespace plat::test
