// A buffered, seekable byte input over a file, with the state flags the
// document readers test (end of file, failure, hard error). 64-bit positions
// throughout, so inputs of 4 GiB and more are addressed correctly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace conv {

class ByteInput {
 public:
  ByteInput() = default;
  ~ByteInput();
  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;

  // Opens a file for reading; false when it cannot be opened or is a folder.
  bool Open(const std::string& path);
  // Reads from memory instead of a file (tests and fuzz targets). The bytes
  // must outlive the input.
  void OpenMemory(const void* data, size_t size);
  void Close();
  bool IsOpen() const { return fd_ >= 0 || memory_ != nullptr; }

  // Total length in bytes, taken when the input was opened.
  uint64_t Size() const { return size_; }
  uint64_t Tell() const { return pos_; }
  // Any position is accepted; reads beyond the end deliver nothing.
  void Seek(uint64_t pos) { pos_ = pos; }

  // Reads up to `n` bytes. A short read sets end-of-file and failure; an I/O
  // error sets the hard-error flag as well. Returns the count delivered.
  size_t Read(void* dst, size_t n);
  // Next byte, or -1 at the end (which sets end-of-file and failure).
  int Get() {
    if (pos_ >= bufStart_ && pos_ < bufStart_ + bufLen_) return view_[pos_++ - bufStart_];
    return GetSlow();
  }

  bool Eof() const { return eof_; }
  bool Fail() const { return fail_ || bad_; }
  bool Bad() const { return bad_; }
  bool Good() const { return !eof_ && !fail_ && !bad_; }
  // Clears end-of-file and failure; a hard I/O error stays.
  void ClearEof() { eof_ = fail_ = false; }

 private:
  int GetSlow();
  bool Fill();

  int fd_ = -1;
  const unsigned char* memory_ = nullptr;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  unsigned char* buf_ = nullptr;         // owned read buffer of a file
  const unsigned char* view_ = nullptr;  // what Get reads: buf_, or the memory input
  uint64_t bufStart_ = 0;
  size_t bufLen_ = 0;
  bool eof_ = false, fail_ = false, bad_ = false;
};

}  // namespace conv
