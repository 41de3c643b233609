// Small readings of message text shared by the MIME reader, the header decoder and the
// notifications: ASCII only, whatever the message's character set.
#pragma once

#include <string_view>

#include "platform/text.h"

namespace postolan {

// Whether `text` begins with `prefix`, ASCII letters compared without case.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (plat::AsciiLower(text[i]) != plat::AsciiLower(prefix[i])) return false;
  return true;
}

// The value of a hexadecimal digit of either case; -1 for any other character.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace postolan
