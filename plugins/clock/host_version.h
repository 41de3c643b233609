// The version of the reader that hosts the plug-in, read from the version
// block of the reader's program file, whose path the reader records in the
// registry ("exe-path"). Cached once known.
#pragma once

#include <array>
#include <string>

namespace plat {
class Registry;
}

namespace chronotal {

// 1 when a is lower than b at the first differing part, -1 when higher, 0 when equal.
int CompareVersions(const std::array<int, 4>& a, const std::array<int, 4>& b);

// The four numbers of the FileVersion text of a file's version block, read
// as the C library reads numbers, split at dots; false when the file has no
// block or its block names no translation. An empty path reads the running
// program.
bool ReadFileVersion(const std::string& path, std::array<int, 4>& out);

class HostVersion {
 public:
  // Reads the reader's registry store; `registry` replaces it (tests).
  explicit HostVersion(plat::Registry* registry = nullptr) : registry_(registry) {}
  // True when the version is known afterwards.
  bool Read();
  // Above 1.3.0.0, or not known.
  bool IsNewerThan13();
  bool known() const { return known_; }
  const std::array<int, 4>& numbers() const { return numbers_; }

 private:
  plat::Registry* registry_;
  std::array<int, 4> numbers_{};
  bool known_ = false;
};

}  // namespace chronotal
