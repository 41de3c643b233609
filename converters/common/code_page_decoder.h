// Text bytes of a Windows code page to UTF-16, one byte at a time, as a
// tokenizer delivers them. Single-byte pages go through 256-entry tables;
// the double-byte pages and UTF-8 collect the bytes of one character and
// convert them together. A byte or sequence that forms no character gives
// U+FFFD, and the collected bytes are cleared: nothing waits for ever, and a
// broken character never takes the byte after it along.
#pragma once

#include <cstdint>
#include <string>

namespace conv {

// The lead and trail bytes of a double-byte page (code_page_decoder.cpp).
struct DoubleBytePage;

class CodePageDecoder {
 public:
  // Decodes `byte` in `codePage` (0: the system's ANSI code page). Writes up
  // to two units and returns how many; 0 while a character is incomplete,
  // and for a NUL byte. A byte that cannot continue the character begun
  // before it ends that character as U+FFFD and is then decoded on its own.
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

  // The page text declared in `codePage` is read in: the page itself when
  // it can be read here; for a page without a converter on this system, the
  // page whose characters it shares, if any; else 1252, so that at least
  // ASCII text survives a page nobody can convert.
  static int EffectivePage(int codePage);

 private:
  enum class Kind { SingleByte, DoubleByte, Utf8, Unsupported };
  void Select(int codePage);
  // Starts a character with `byte` (nothing pending).
  int Start(uint8_t byte, char16_t* units, int room);
  // Length of the character that `lead` starts, 0 when it starts none.
  int SequenceLength(uint8_t lead) const;
  // True when `byte` can be the next byte of the pending character.
  bool Continues(uint8_t byte) const;
  // Converts the pending bytes; a character that needs more than `room`
  // units, or none, gives U+FFFD.
  int Flush(char16_t* units, int room);

  bool selected_ = false;
  int codePage_ = 0;   // as asked for
  int effective_ = 0;  // as read
  Kind kind_ = Kind::Unsupported;
  const std::u16string* table_ = nullptr;
  const DoubleBytePage* doubleByte_ = nullptr;
  uint8_t pending_[4] = {};
  int pendingLen_ = 0;
  int needed_ = 0;  // length of the pending character
};

}  // namespace conv
