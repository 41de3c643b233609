// Text building that is safe inside a signal handler: a fixed buffer filled
// without allocation, locks or locale, and whole small files read with plain
// system calls. The crash handler builds every line of the problem report
// with these, because the heap or a lock may be what broke.
#pragma once

#include <cstddef>
#include <cstdint>

class CrashText {
 public:
  CrashText(char* buffer, size_t capacity) : buf_(buffer), cap_(capacity) { Clear(); }
  CrashText(const CrashText&) = delete;
  CrashText& operator=(const CrashText&) = delete;

  void Clear() {
    len_ = 0;
    if (cap_) buf_[0] = 0;
  }
  // Everything past the capacity is dropped; the text stays terminated.
  CrashText& Str(const char* text);
  CrashText& Str(const char* text, size_t length);
  CrashText& Char(char c);
  CrashText& Dec(long long value);
  CrashText& Udec(unsigned long long value, int minDigits = 1);
  // Upper-case hexadecimal with at least `minDigits` digits, as "%08X".
  CrashText& Hex(unsigned long long value, int minDigits = 1);
  // Lower-case, as "%x".
  CrashText& HexLower(unsigned long long value);

  const char* data() const { return buf_; }
  size_t size() const { return len_; }
  bool Full() const { return len_ + 1 >= cap_; }

 private:
  char* buf_;
  size_t cap_;
  size_t len_ = 0;
};

// A CrashText with its own storage.
template <size_t N>
class CrashTextBuffer : public CrashText {
 public:
  CrashTextBuffer() : CrashText(storage_, N) {}

 private:
  char storage_[N];
};

// A byte count as the report prints memory and drive sizes: divided by 1024
// while above 1000, with "bytes", "KB", "MB", "GB" or "TB" (none beyond), in
// fixed notation with `decimals` decimals, rounded exactly as "%.*f" rounds
// (ties to even on the exact binary value). Appended to `out`.
void FormatByteSize(int64_t bytes, int decimals, CrashText& out);

// Reads up to capacity - 1 bytes of a file into `buffer` and terminates it;
// the number of bytes read, or -1 when the file cannot be opened.
long ReadSmallFile(const char* path, char* buffer, size_t capacity);

// Writes all of `text` to `fd`, retrying after interruptions.
bool WriteAll(int fd, const char* text, size_t length);

// Calendar fields of a time in seconds since 1970 shifted by `offsetSeconds`
// (the local zone's offset), without the C library's zone machinery.
struct CivilTime {
  int year, month, day, hour, minute, second;
};
CivilTime ToCivilTime(int64_t secondsSince1970, long offsetSeconds);

// Length of a terminated text, and a bounded copy that always terminates.
size_t SafeLength(const char* text);
void SafeCopy(char* target, size_t capacity, const char* text);
bool SafeEqual(const char* a, const char* b);
bool SafeStartsWith(const char* text, const char* prefix);
