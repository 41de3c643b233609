// The converters' output file: UTF-16 little-endian, each line feed stored as
// CR LF, every other unit unchanged. Buffered; a write error is remembered and
// reported by Failed(), so a reader can stop at the first failed write.
#pragma once

#include <cstddef>
#include <string>

namespace conv {

class Utf16Output {
 public:
  Utf16Output() = default;
  ~Utf16Output();
  Utf16Output(const Utf16Output&) = delete;
  Utf16Output& operator=(const Utf16Output&) = delete;

  // Creates or truncates the file; false when that fails.
  bool Open(const std::string& path);
  // Collects output in memory instead (tests and fuzz targets).
  void OpenMemory();

  void Put(char16_t unit) {
    if (unit == u'\n') {
      PutRaw(u'\r');
      PutRaw(u'\n');
    } else {
      PutRaw(unit);
    }
  }
  void Write(const char16_t* units, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(units[i]);
  }
  // Writes the byte-order mark FF FE.
  void WriteBom() { PutRaw(0xFEFF); }

  bool Failed() const { return failed_; }
  // Writes out what is buffered; false when any write failed.
  bool Flush();
  // Flushes and closes; false when any write or the close failed.
  bool Close();

  // Bytes written so far in memory mode.
  const std::string& Memory() const { return memory_; }

 private:
  void PutRaw(char16_t unit) {
    if (len_ + 2 > sizeof(buf_)) Flush();
    buf_[len_++] = static_cast<char>(unit & 0xFF);
    buf_[len_++] = static_cast<char>(unit >> 8);
  }

  int fd_ = -1;
  bool inMemory_ = false;
  bool failed_ = false;
  size_t len_ = 0;
  char buf_[64 * 1024];
  std::string memory_;
};

}  // namespace conv
