// Text bytes of a Windows code page to UTF-16, one byte at a time, as a
// tokenizer delivers them. Single-byte pages go through 256-entry tables;
// the double-byte pages and UTF-8 collect the bytes of one character and
// convert them together. A byte or sequence that forms no character gives
// U+FFFD, and the collected bytes are cleared: nothing waits for ever.
#pragma once

#include <cstdint>
#include <string>

namespace conv {

class CodePageDecoder {
 public:
  // Decodes `byte` in `codePage` (0: the system's ANSI code page). Writes up
  // to two units (a surrogate pair) and returns how many; 0 while a
  // character is incomplete, and for a NUL byte.
  int Decode(int codePage, uint8_t byte, char16_t* units);
  // At the end of the text: U+FFFD for an incomplete character (returns 1),
  // else 0. The collected bytes are cleared.
  int Finish(char16_t* units) {
    if (pendingLen_ == 0) return 0;
    pendingLen_ = 0;
    units[0] = 0xFFFD;
    return 1;
  }
  // Bytes of an incomplete character collected so far.
  int PendingCount() const { return pendingLen_; }

 private:
  enum class Kind { SingleByte, DoubleByte, Utf8, Unsupported };
  void Select(int codePage);
  // Length of the character that `lead` starts, 0 when it starts none.
  int SequenceLength(uint8_t lead) const;
  int Flush(char16_t* units);

  int codePage_ = -1;
  Kind kind_ = Kind::Unsupported;
  const std::u16string* table_ = nullptr;
  uint8_t pending_[4] = {};
  int pendingLen_ = 0;
};

}  // namespace conv
