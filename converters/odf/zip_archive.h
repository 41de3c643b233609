// Read access to the members of a zip archive straight over the reader's
// input (no temporary copy), through minizip. Decompression and CRC errors
// are reported, never taken as the end of a member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "converters/common/byte_input.h"

namespace conv {

class ZipArchive {
 public:
  enum Result { Ok = 0, NotFound = -1, Error = -2 };

  ZipArchive() = default;
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // False when the input is not a zip archive that opens.
  bool Open(ByteInput& input);
  bool IsOpen() const { return zip_ != nullptr; }
  // Opens a member found by name, ignoring case; `size` receives its
  // declared uncompressed size.
  Result OpenMember(const char* name, uint64_t& size);
  // Decompresses up to `n` bytes: the count, 0 at the member's end, or Error.
  long Read(void* dst, size_t n);
  // Closes the member; Error when its CRC does not match after a full read.
  Result CloseMember();

 private:
  void* zip_ = nullptr;
  bool memberOpen_ = false;
};

}  // namespace conv
