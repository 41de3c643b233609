#include "plugins/clock/host_version.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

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

namespace {

// The C library's reading of a number: leading blanks, a sign, digits; the
// rest is ignored ("3, 0" reads as 3).
int LeadingNumber(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - u'0'), INT32_MAX);
  return int(negative ? -value : value);
}

// "1.4.0.12": up to four parts split at the dots, first part first; parts
// not written stay as they were.
void ParseVersionText(std::u16string_view text, std::array<int, 4>& out) {
  for (size_t part = 0; part < 4; ++part) {
    const size_t dot = text.find(u'.');
    out[part] = LeadingNumber(text.substr(0, dot));
    if (dot == text.npos) return;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

bool ReadFileVersion(const std::string& path, std::array<int, 4>& out) {
  // The FileVersion text of the block (one text serves every translation of
  // our blocks), not its fixed numbers: a text written with commas
  // ("1, 3, 0, 0") has no dots, and only its first number is read. A block
  // without translations tells no version; one without the text leaves the
  // numbers as they were.
  const auto info = plat::GetFileVersion(path.empty() ? plat::ProgramPath() : path);
  if (!info || info->translations.empty()) return false;
  if (const std::u16string* text = info->Find("FileVersion")) ParseVersionText(*text, out);
  return true;
}

bool HostVersion::Read() {
  if (known_) return true;
  std::u16string exePath;
  plat::Registry& registry = registry_ ? *registry_ : plat::Registry::Default();
  if (registry.GetString(plat::RegRoot::LocalMachine, kReaderKey, kExePathValue, exePath) !=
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
