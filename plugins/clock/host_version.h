// The version of the reader that hosts the plug-in, read from the version
// block of the reader's program file, whose path the reader records in the
// registry ("exe-path"). Cached once known.
#pragma once

#include <array>
#include <string>

namespace chronotal {

// 1 when a is lower than b at the first differing part, -1 when higher, 0 when equal.
int CompareVersions(const std::array<int, 4>& a, const std::array<int, 4>& b);

// The four numbers of a file's version block; false when it has none. An
// empty path reads the running program.
bool ReadFileVersion(const std::string& path, std::array<int, 4>& out);

class HostVersion {
 public:
  bool Read();
  // Above 1.3.0.0, or not known.
  bool IsNewerThan13();
  bool known() const { return known_; }
  const std::array<int, 4>& numbers() const { return numbers_; }

 private:
  std::array<int, 4> numbers_{};
  bool known_ = false;
};

}  // namespace chronotal
