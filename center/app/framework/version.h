// The four-part product version: major.minor.build.revision.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace center {

struct VersionNumber {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t build = 0;
  int32_t revision = 0;

  // The first `parts` parts (1 to 4) joined with ".": 1.0.2.0 for 4.
  std::u16string toString(int parts = 4) const;
  // The parts up to the last non-zero one: 1.2.0.0 gives 1.2, 0.0.0.0 gives
  // empty text.
  std::u16string toTrimmedString() const;

  std::array<int32_t, 4> parts() const { return {major, minor, build, revision}; }
  // Part by part from the major part; the first differing part decides.
  friend auto operator<=>(const VersionNumber& a, const VersionNumber& b) { return a.parts() <=> b.parts(); }
  friend bool operator==(const VersionNumber& a, const VersionNumber& b) { return a.parts() == b.parts(); }
};

// Dotted decimal, one to four parts, missing trailing parts 0. A part that
// is not a whole decimal number, a negative part or a fifth part throws
// FormatException; so does empty text.
VersionNumber ParseVersionString(std::u16string_view text);

}  // namespace center
