// Test helpers shared by every test folder: a private scratch folder removed
// afterwards, environment variables set for one test and restored after it,
// and whole-file reads and writes. Beside them: process.h (running other
// programs and capturing their output), pulse_server.h (a private sound
// server), x_server.h (a private X server), offscreen_qt.h (the Qt
// application of window tests and their pictures), local_https.h and
// local_pop3.h (servers on 127.0.0.1). Helpers that need the reader's core
// live in reader/core/testing/.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace plat::test {

class ScratchFolder {
 public:
  // `base` empty: the system's temporary folder.
  explicit ScratchFolder(const std::string& base = "") {
    std::string pattern =
        ((base.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(base)) /
         "lectavo-test-XXXXXX")
            .string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    // Undo any permission a test took away, so that removal succeeds.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec)) chmod(it->path().c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // A folder in memory (/dev/shm) where there is one, else the usual place:
  // for tests whose many flushes to disk would only cost time.
  static std::string InMemoryBase() {
    struct stat st {};
    return (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0) ? "/dev/shm"
                                                                                                : "";
  }

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class ScopedEnv {
 public:
  // A null value unsets the variable for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The files of a folder whose names end in `extension` (".html"), each as its name and its bytes,
// in the order of their names.
inline std::vector<std::pair<std::string, std::string>> FilesEndingIn(const std::string& folder,
                                                                      const std::string& extension) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == extension)
      files.emplace_back(entry.path().filename().string(), ReadFileBytes(entry.path().string()));
  std::sort(files.begin(), files.end());
  return files;
}

// Writes the bytes as the whole file, making its folder when it is missing.
inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace plat::test
