#include "voice/polish/pl_text.h"

#include <string.h>

namespace {

// The Polish letters: UTF-8 second bytes after their lead byte, and the
// ISO-8859-2 byte of each.
struct pl_letter {
  unsigned char lead, trail, iso;
};
const pl_letter kLetters[] = {
    {0xC4, 0x85, 0xB1}, {0xC4, 0x84, 0xA1},  // ą Ą
    {0xC4, 0x87, 0xE6}, {0xC4, 0x86, 0xC6},  // ć Ć
    {0xC4, 0x99, 0xEA}, {0xC4, 0x98, 0xCA},  // ę Ę
    {0xC5, 0x82, 0xB3}, {0xC5, 0x81, 0xA3},  // ł Ł
    {0xC5, 0x84, 0xF1}, {0xC5, 0x83, 0xD1},  // ń Ń
    {0xC3, 0xB3, 0xF3}, {0xC3, 0x93, 0xD3},  // ó Ó
    {0xC5, 0x9B, 0xB6}, {0xC5, 0x9A, 0xA6},  // ś Ś
    {0xC5, 0xBA, 0xBC}, {0xC5, 0xB9, 0xAC},  // ź Ź
    {0xC5, 0xBC, 0xBF}, {0xC5, 0xBB, 0xAF},  // ż Ż
};

const unsigned char kUpper[9] = {0xA1, 0xA3, 0xA6, 0xAC, 0xAF, 0xC6, 0xCA, 0xD1, 0xD3};
const unsigned char kLower[9] = {0xB1, 0xB3, 0xB6, 0xBC, 0xBF, 0xE6, 0xEA, 0xF1, 0xF3};

}  // namespace

std::string pl_iso(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    bool converted = false;
    if (i + 1 < utf8.size()) {
      unsigned char next = static_cast<unsigned char>(utf8[i + 1]);
      for (const pl_letter& l : kLetters)
        if (l.lead == c && l.trail == next) {
          out += static_cast<char>(l.iso);
          ++i;
          converted = true;
          break;
        }
    }
    if (!converted) out += static_cast<char>(c);
  }
  return out;
}

std::string pl_utf8(std::string_view iso) {
  std::string out;
  for (char ch : iso) {
    unsigned char c = static_cast<unsigned char>(ch);
    const pl_letter* hit = nullptr;
    for (const pl_letter& l : kLetters)
      if (l.iso == c) hit = &l;
    if (hit) {
      out += static_cast<char>(hit->lead);
      out += static_cast<char>(hit->trail);
    } else if (c >= 0x80) {
      // Other high bytes: their code point in Latin-1 terms, so output stays
      // valid UTF-8 (they are symbols the front end spells or drops).
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += ch;
    }
  }
  return out;
}

bool pl_is_letter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return memchr(kUpper, c, 9) || memchr(kLower, c, 9);
}

bool pl_is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

std::string pl_downcase(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') {
      ch = static_cast<char>(c - 'A' + 'a');
    } else if (const void* p = memchr(kUpper, c, 9)) {
      ch = static_cast<char>(kLower[static_cast<const unsigned char*>(p) - kUpper]);
    }
  }
  return out;
}
