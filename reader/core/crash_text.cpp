/*
 * Formats text and numbers, reads small files and writes to descriptors with plain system calls,
 * without allocating memory. The appending methods of CrashText end in Str with a length, which
 * does the bounds check for them; the number writers collect digits in a local array and pass them
 * on through Char. FormatByteSize and ToCivilTime do their rounding and calendar work in integers.
 */
#include "reader/core/crash_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace {

// Units of FormatByteSize by the number of divisions by 1024.
constexpr const char* kByteUnits[] = {" bytes", " KB", " MB", " GB", " TB"};
constexpr int kByteUnitCount = sizeof kByteUnits / sizeof kByteUnits[0];

}  // namespace

// Text that does not fit is cut without notice. One place is kept for the closing zero, so a
// capacity of 8 holds 7 characters.
CrashText& CrashText::Str(const char* text, size_t length) {
  if (!cap_) return *this;
  for (size_t i = 0; i < length && len_ + 1 < cap_; ++i) buf_[len_++] = text[i];
  buf_[len_] = 0;
  return *this;
}

CrashText& CrashText::Str(const char* text) { return text ? Str(text, SafeLength(text)) : *this; }

CrashText& CrashText::Char(char c) { return Str(&c, 1); }

// Digits arrive lowest first, so padding zeros go in last and the array is emitted backwards. The
// largest 64-bit value needs 20 places.
CrashText& CrashText::Udec(unsigned long long value, int minDigits) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value);
  while (n < minDigits && n < int(sizeof digits)) digits[n++] = '0';
  while (n) Char(digits[--n]);
  return *this;
}

CrashText& CrashText::Dec(long long value) {
  if (value < 0) {
    Char('-');
    // Subtracting as unsigned also covers the smallest long long, whose magnitude does not fit the
    // signed type.
    return Udec(0ull - static_cast<unsigned long long>(value));
  }
  return Udec(static_cast<unsigned long long>(value));
}

namespace {

void AppendHex(CrashText& out, unsigned long long value, int minDigits, const char* digitsOf) {
  char digits[20];
  int n = 0;
  // Runs at least once, so zero still gives a digit.
  do {
    digits[n++] = digitsOf[value & 0xF];
    value >>= 4;
  } while (value);
  while (n < minDigits && n < int(sizeof digits)) digits[n++] = '0';
  while (n) out.Char(digits[--n]);
}

}  // namespace

CrashText& CrashText::Hex(unsigned long long value, int minDigits) {
  AppendHex(*this, value, minDigits, "0123456789ABCDEF");
  return *this;
}

CrashText& CrashText::HexLower(unsigned long long value) {
  AppendHex(*this, value, 1, "0123456789abcdef");
  return *this;
}

void FormatByteSize(int64_t bytes, int decimals, CrashText& out) {
  double v = double(bytes);
  int steps = 0;
  // The limit is 1000 although the divisor is 1024: 1000 stays in bytes, while 1010 with two
  // decimals becomes "0.99 KB".
  while (v > 1000) {
    v /= 1024;
    ++steps;
  }
  if (decimals < 0) decimals = 0;
  if (decimals > 9) decimals = 9;
  const bool negative = v < 0;
  if (negative) v = -v;
  // v is exactly mantissa * 2^exponent; scaling by 10^decimals and rounding
  // in 128-bit integers gives the digits printf would give, with no
  // floating-point formatting (which is not safe in a signal handler).
  int exponent = 0;
  const double fraction = std::frexp(v, &exponent);
  const auto mantissa = static_cast<unsigned long long>(std::ldexp(fraction, 53));
  exponent -= 53;
  // A 53-bit mantissa times at most 10^9 needs up to 83 bits, more than a 64-bit integer holds.
  unsigned __int128 scaled = mantissa;
  for (int i = 0; i < decimals; ++i) scaled *= 10;
  unsigned __int128 rounded;
  if (exponent >= 0) {
    rounded = exponent < 64 ? scaled << exponent : 0;
  } else if (-exponent >= 127) {
    rounded = 0;
  } else {
    const int shift = -exponent;
    rounded = scaled >> shift;
    const unsigned __int128 rest = scaled - (rounded << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    // A tie goes to the even digit: 1280 bytes with one decimal is 12.5 tenths and gives "1.2 KB".
    if (rest > half || (rest == half && (rounded & 1))) ++rounded;
  }
  unsigned long long divisor = 1;
  for (int i = 0; i < decimals; ++i) divisor *= 10;
  const auto whole = static_cast<unsigned long long>(rounded / divisor);
  const auto part = static_cast<unsigned long long>(rounded % divisor);
  if (negative && rounded != 0) out.Char('-');
  out.Udec(whole);
  // The padding keeps leading zeros of the fraction: 1075 bytes with two decimals rounds to 105
  // hundredths, so part is 5 and prints as "05" in "1.05 KB".
  if (decimals > 0) out.Char('.').Udec(part, decimals);
  if (steps < kByteUnitCount) out.Str(kByteUnits[steps]);
}

// Returns the bytes read, at most capacity - 1, or -1 when the file cannot be opened or the buffer
// has no room. A read error ends the text like the end of the file does.
long ReadSmallFile(const char* path, char* buffer, size_t capacity) {
  if (!capacity) return -1;
  buffer[0] = 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t total = 0;
  while (total + 1 < capacity) {
    const ssize_t n = read(fd, buffer + total, capacity - 1 - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += size_t(n);
  }
  buffer[total] = 0;
  close(fd);
  return long(total);
}

bool WriteAll(int fd, const char* text, size_t length) {
  while (length) {
    const ssize_t n = write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as failure; trying again could loop without end.
    if (n <= 0) return false;
    text += n;
    length -= size_t(n);
  }
  return true;
}

CivilTime ToCivilTime(int64_t secondsSince1970, long offsetSeconds) {
  int64_t t = secondsSince1970 + offsetSeconds;
  int64_t days = t / 86400;
  int64_t rest = t % 86400;
  // Division rounds toward zero, so times before 1970 need a borrow: -1 becomes day -1 with 86399
  // seconds, 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  CivilTime c{};
  c.hour = int(rest / 3600);
  c.minute = int(rest / 60 % 60);
  c.second = int(rest % 60);
  // Days to a proleptic Gregorian date in eras of 400 years.
  days += 719468;
  // Day 0 is now 1 March of year 0, which puts the leap day at the end of a counted year. 146097
  // is the days in 400 years.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0. For 1 January 1970 dayOfYear is 306 and mp is 10, giving month
  // 1, and the year is raised by one below.
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  c.day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
  c.month = int(mp < 10 ? mp + 3 : mp - 9);
  c.year = int(yearOfEra + era * 400 + (c.month <= 2 ? 1 : 0));
  return c;
}

size_t SafeLength(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Cuts text that is too long, and a null text gives an empty string; the target is terminated
// unless its capacity is zero.
void SafeCopy(char* target, size_t capacity, const char* text) {
  if (!capacity) return;
  size_t i = 0;
  for (; text && text[i] && i + 1 < capacity; ++i) target[i] = text[i];
  target[i] = 0;
}

bool SafeEqual(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// A text shorter than the prefix fails at its closing zero, so nothing behind it is read.
bool SafeStartsWith(const char* text, const char* prefix) {
  while (*prefix)
    if (*text++ != *prefix++) return false;
  return true;
}
