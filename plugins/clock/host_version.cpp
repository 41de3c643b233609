#include "plugins/clock/host_version.h"

#include "platform/files.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace chronotal {

namespace {

constexpr char16_t kReaderKey[] = u"SOFTWARE\\tarn\\Lectavo";
constexpr char16_t kExePathValue[] = u"exe-path";
// The value is read into 522 bytes: 261 UTF-16 units with the terminator.
constexpr size_t kMaxExePathUnits = 260;
constexpr std::array<int, 4> kVersion13 = {1, 3, 0, 0};

}  // namespace

int CompareVersions(const std::array<int, 4>& a, const std::array<int, 4>& b) {
  for (size_t i = 0; i < 4; ++i) {
    if (a[i] < b[i]) return 1;
    if (a[i] > b[i]) return -1;
  }
  return 0;
}

bool ReadFileVersion(const std::string& path, std::array<int, 4>& out) {
  // The numbers of the block itself: a FileVersion text may be written
  // "1, 5, 1, 0" or "1.5.1.0", the numbers are always the same.
  const auto info = plat::GetFileVersion(path.empty() ? plat::ProgramPath() : path);
  if (!info) return false;
  out = info->fixed;
  return true;
}

bool HostVersion::Read() {
  if (known_) return true;
  std::u16string exePath;
  if (plat::Registry::Default().GetString(plat::RegRoot::LocalMachine, kReaderKey, kExePathValue, exePath) !=
      plat::ERROR_SUCCESS)
    return false;
  if (exePath.size() > kMaxExePathUnits) return false;
  std::array<int, 4> numbers{};
  if (!ReadFileVersion(plat::ToNativePath(exePath), numbers)) return false;
  numbers_ = numbers;
  known_ = true;
  return true;
}

bool HostVersion::IsNewerThan13() {
  if (!known_ && !Read()) return true;
  return CompareVersions(numbers_, kVersion13) == -1;
}

}  // namespace chronotal
