// Test helpers: environment variables and folders that restore themselves.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace plat::testing_support {

// Sets (or, with nullptr, unsets) a variable for the scope of the object.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh folder under the test's temporary folder, removed at the end.
class ScopedDir {
public:
  explicit ScopedDir(const std::string& tag) {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/lectavo-test-" + tag + "-XXXXXX";
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~ScopedDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScopedDir(const ScopedDir&) = delete;
  ScopedDir& operator=(const ScopedDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

}  // namespace plat::testing_support
