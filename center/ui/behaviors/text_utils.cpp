/*
 * Parses and converts the short texts that behaviours read from attributes and pages, without
 * keeping any state between calls. The parsers build on each other: a colour in rgb form is
 * recognised by the wildcard matcher, split by the tokenizer, and read piece by piece with the
 * integer parser. Malformed input is answered with a value, such as a fallback colour, -1 or a
 * "?", and not with an exception. Tokens and trimmed texts are views into the caller's text, so
 * that text must outlive them, while conversions return strings of their own.
 */
#include "center/ui/behaviors/text_utils.h"

#include <cstdarg>
#include <cstdio>
#include <cwctype>
#include <vector>

#include "platform/htmlayout/htmlayout.h"
#include "platform/text.h"

namespace htmlayout::utils {

// Only the views are stored, so both texts must stay alive and unchanged until the last call of
// `next`.
tokenizer::tokenizer(std::u16string_view text, std::u16string_view delimiters)
    : text_(text), delimiters_(delimiters) {}

bool tokenizer::next(std::u16string_view& token) {
  if (done_) return false;
  size_t at = text_.find_first_of(delimiters_, cursor_);
  if (at == std::u16string_view::npos) {
    token = text_.substr(cursor_);
    // The end needs its own flag, since the cursor alone can't tell it. After the ":" of "a:" the
    // cursor is 2, the size of the text, and one empty token is still due; without the flag that
    // token would come again on each call.
    done_ = true;
    return true;
  }
  token = text_.substr(cursor_, at - cursor_);
  cursor_ = at + 1;
  return true;
}

std::u16string_view trim(std::u16string_view text) {
  // Only ASCII white space counts, whatever the locale says of other characters, so a no-break
  // space stays.
  auto space = [](char16_t c) { return c < 0x80 && std::iswspace(c); };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

// Whether `c` is in the set starting after "[" at pattern[p]; p moves past the closing "]".
bool in_set(std::u16string_view pattern, size_t& p, char16_t c) {
  bool invert = p < pattern.size() && pattern[p] == u'^';
  if (invert) ++p;
  bool found = false;
  // A "]" directly after "[" or "[^" is a member of the set and doesn't close it, so "[]a]"
  // matches "]" or "a".
  bool first = true;
  while (p < pattern.size() && (first || pattern[p] != u']')) {
    char16_t lo = pattern[p];
    if (!first && lo == u']') break;
    // A range needs a character after the "-" that isn't the closing "]", so in "[a-]" the "-" is
    // literal. For "[a-c]" the three characters are taken in one step, which leaves p at the "]".
    if (p + 2 < pattern.size() && pattern[p + 1] == u'-' && pattern[p + 2] != u']' &&
        !(first && lo == u'-')) {
      if (c >= lo && c <= pattern[p + 2]) found = true;
      p += 3;
    } else {
      if (c == lo) found = true;
      ++p;
    }
    first = false;
  }
  if (p < pattern.size()) ++p;  // the "]"
  return found != invert;
}

// Whether one pattern element at `p` matches `c`; p moves past it.
bool one(std::u16string_view pattern, size_t& p, char16_t c) {
  // The caller makes sure that p is inside the pattern. A "*" doesn't arrive here, as
  // `wildcard_match` handles it first; within a set it is an ordinary character.
  char16_t pc = pattern[p++];
  if (pc == u'?') return true;
  if (pc == u'#') return c >= u'0' && c <= u'9';
  if (pc == u'[') return in_set(pattern, p, c);
  return pc == c;
}

}  // namespace

// Walks both texts once and remembers only the latest star. Each star first takes an empty run,
// and on a mismatch the run grows by one character and matching resumes behind the star. Going
// back to an earlier star isn't needed, because the part between two stars was already matched at
// its earliest place.
int wildcard_match(std::u16string_view pattern, std::u16string_view text) {
  size_t p = 0, t = 0;
  size_t star_p = std::u16string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star_p = ++p;
      star_t = t;
      continue;
    }
    // `one` moves its index even when the character doesn't match, so it works on a copy and p
    // changes only on success.
    size_t next = p;
    if (p < pattern.size() && one(pattern, next, text[t])) {
      p = next;
      ++t;
      continue;
    }
    if (star_p == std::u16string_view::npos) return -1;
    p = star_p;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // With the text used up, remaining stars can stand for nothing, but any other pattern element
  // left over means no match.
  return p == pattern.size() ? 0 : -1;
}

long parse_integer(const char16_t* text, const char16_t** end, int base) {
  const char16_t* s = text;
  while (*s && *s < 0x80 && std::iswspace(*s)) ++s;
  bool negative = false;
  if (*s == u'-' || *s == u'+') negative = *s++ == u'-';
  if (base == 0) {
    if (s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
      base = 16;
      s += 2;
    } else if (s[0] == u'0') {
      // The "0" isn't skipped here, so that a lone "0" still counts as a digit read and `end`
      // moves past it.
      base = 8;
    } else {
      base = 10;
    }
  } else if (base == 16 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
    s += 2;
  }
  long value = 0;
  const char16_t* digits = s;
  for (;; ++s) {
    int d = *s >= u'0' && *s <= u'9'   ? *s - u'0'
            : *s >= u'a' && *s <= u'z' ? *s - u'a' + 10
            : *s >= u'A' && *s <= u'Z' ? *s - u'A' + 10
                                       : 99;
    // The 99 is above any base up to 36, so the terminating zero also ends the loop.
    if (d >= base) break;
    value = value * base + d;
  }
  // With no digit read, `end` goes back before any white space, sign or "0x" already passed, so
  // callers can detect failure by comparing it with `text`.
  if (end) *end = s == digits ? text : s;
  return negative ? -value : value;
}

namespace {
int hex(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
uint8_t cap(long v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
}  // namespace

color parse_color(std::u16string_view text, color fallback) {
  if (!text.empty() && text[0] == u'#') {
    std::u16string_view d = text.substr(1);
    for (char16_t c : d)
      if (hex(c) < 0) return fallback;
    uint8_t ch[4] = {0, 0, 0, 0};
    if (d.size() == 3 || d.size() == 4) {
      // Multiplying by 17 doubles the digit: "a" is 10, and 10 * 17 = 170 = 0xAA. Without a fourth
      // digit alpha stays 0.
      for (size_t i = 0; i < d.size(); ++i) ch[i] = static_cast<uint8_t>(hex(d[i]) * 17);
    } else if (d.size() == 6 || d.size() == 8) {
      for (size_t i = 0; i < d.size() / 2; ++i)
        ch[i] = static_cast<uint8_t>(hex(d[2 * i]) * 16 + hex(d[2 * i + 1]));
    } else {
      return fallback;
    }
    return color{ch[0], ch[1], ch[2], ch[3]};
  }
  if (wildcard_match(u"rgb(*)", text) < 0) return fallback;
  // The match guarantees at least the five characters of "rgb()", so the subtraction can't go
  // below zero. The tokenizer below holds views into `inner`, which therefore has to be a named
  // string.
  std::u16string inner(text.substr(4, text.size() - 5));
  long parts[4] = {0, 0, 0, 0};
  tokenizer tok(inner, u",");
  std::u16string_view piece;
  for (int i = 0; i < 4 && tok.next(piece); ++i) {
    // The piece is a view without a terminating zero, which `parse_integer` relies on, hence the
    // copy.
    std::u16string s(piece);
    const char16_t* end = nullptr;
    long v = parse_integer(s.c_str(), &end, 10);
    if (end != s.c_str() && *end == u'%') v = v * 255 / 100;
    parts[i] = v;
  }
  return color{cap(parts[0]), cap(parts[1]), cap(parts[2]), cap(parts[3])};
}

std::u16string utf8_to_utf16(std::string_view bytes, bool* had_invalid) {
  if (had_invalid) *had_invalid = false;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::u16string out;
  auto bad = [&] {
    out += u'?';
    if (had_invalid) *had_invalid = true;
  };
  size_t i = 0;
  while (i < bytes.size() && bytes[i] != 0) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {
      bad();
      ++i;
      continue;
    }
    // For a single byte the added 1 makes the test false. Otherwise the last continuation byte, at
    // i + extra, must lie inside the input before the loop below reads it.
    if (i + extra >= bytes.size() + (extra == 0)) {
      bad();  // cut off by the end of the input
      break;
    }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // `kMin` holds the smallest code point that needs each length, so overlong forms fail: C0 AF
    // decodes to 0x2F, below 0x80.
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      bad();
      // Only the lead byte is skipped, so the bytes after it are judged afresh and a valid
      // character following a broken lead survives.
      ++i;
      continue;
    }
    i += extra + 1;
    if (cp >= 0x10000) {
      // For U+1F600 the remainder is 0xF600; its upper bits give 0xD83D and its lower ten bits
      // 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view s) { return plat::U16ToUtf8(s); }

std::string escape_html(std::u16string_view text) { return HTMLayoutEscapeHtml(text, true); }

std::string format_selector(const char* format, ...) {
  std::vector<char> buffer(kSelectorCapacity);
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  return std::string(buffer.data());
}

std::string css_string(std::u16string_view value) {
  std::string out = "\"";
  // Escaping byte by byte is sound because all bytes of a multi-byte UTF-8 character are 0x80 or
  // above and can't equal a quote or backslash.
  for (char c : utf16_to_utf8(value)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace htmlayout::utils
