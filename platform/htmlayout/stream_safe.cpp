// Text made safe for shaping, as Unicode's Stream-Safe Text Format has it (UAX #15): no more than
// kHTMLayoutMaxMarksInARow combining marks after one another. HarfBuzz shapes a character and the
// marks on it as one cluster, in time that grows with the square of its marks (30,000 acute
// accents on one letter took it a second and a half, at every layout and every paint), and Qt
// fills each mark of a large font as a path of its own. The format's other remedy, a combining
// grapheme joiner after every thirty, leaves them all in one cluster: the marks past the bound are
// left out instead, up to the next character that is no mark.
#include <hb.h>

#include <algorithm>
#include <cstdlib>

#include "platform/htmlayout/tree.h"

namespace htmlengine {

namespace {

// The character data of the shaper that lays text out (HarfBuzz, which Qt shapes with): the marks
// counted are those of the Unicode version it stacks marks by, the version installed.
hb_unicode_funcs_t* unicode() {
  static hb_unicode_funcs_t* const funcs = hb_unicode_funcs_get_default();
  return funcs;
}

// One code point of UTF-8 at `at` (advanced past it); a broken sequence is its first byte alone.
char32_t next_utf8(std::string_view text, size_t& at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1 || at + length > text.size()) {
    ++at;
    return lead;
  }
  char32_t c = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  at += length;
  return c;
}

// Keeps or leaves out one character of a text, counting the marks in a row.
struct MarkRun {
  size_t marks = 0;
  bool keeps(char32_t c) {
    if (!combining_mark(c)) {
      marks = 0;
      return true;
    }
    return ++marks <= kHTMLayoutMaxMarksInARow;
  }
};

}  // namespace

bool combining_mark(char32_t c) {
  // No character before U+0300 is a mark: text in Latin letters is answered at once.
  if (c < 0x300) return false;
  // A non-starter (a canonical combining class other than 0), or a non-spacing or enclosing mark
  // (of class 0 many of them, such as U+20DD, which stack on the character before them as well).
  hb_unicode_funcs_t* funcs = unicode();
  if (hb_unicode_combining_class(funcs, c) != HB_UNICODE_COMBINING_CLASS_NOT_REORDERED) return true;
  const hb_unicode_general_category_t category = hb_unicode_general_category(funcs, c);
  return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

std::u16string stream_safe(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  MarkRun run;
  for (size_t i = 0; i < text.size();) {
    char32_t c = text[i];
    size_t units = 1;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      units = 2;
    }
    if (run.keeps(c)) out.append(text.substr(i, units));
    i += units;
  }
  return out;
}

std::string stream_safe_content(std::string_view value, size_t* characters, size_t* attributes) {
  // As litehtml reads "content" (el_before_after_base::add_style): a string runs from a double
  // quote to the next (or the end), and a function's arguments from a '(' to the next ')' (or the
  // end), whatever quotes they hold; in a string a backslash starts an escape that runs to the
  // next blank, tab or backslash, the blank or tab ending it taken with it, and stands for the
  // character strtol reads in its hexadecimal digits, cast to a wchar_t (convert_escape).
  // A function's name is what stands before its '(' since the last string or function, trimmed
  // and in lower case: "attr" puts an attribute's text in.
  std::string out;
  out.reserve(value.size());
  size_t count = 0, attrs = 0;
  std::string function;
  MarkRun run;
  for (size_t i = 0; i < value.size();) {
    if (value[i] == '(') {
      const size_t close = std::min(value.find(')', i + 1), value.size() - 1);
      out.append(value.substr(i, close + 1 - i));
      i = close + 1;
      const size_t first = function.find_first_not_of(" \n\r\t");
      std::string name = first == std::string::npos
                             ? function
                             : function.substr(first, function.find_last_not_of(" \n\r\t") + 1 - first);
      for (char& c : name) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
      attrs += name == "attr";
      function.clear();
      continue;
    }
    if (value[i] != '"') {
      function += value[i];
      out += value[i++];
      continue;
    }
    function.clear();
    out += value[i++];
    const size_t end = std::min(value.find('"', i), value.size());
    while (i < end) {
      const size_t start = i;
      char32_t c;
      if (value[i] == '\\') {
        size_t stop = i + 1;
        while (stop < end && value[stop] != ' ' && value[stop] != '\t' && value[stop] != '\\') ++stop;
        const std::string digits(value.substr(i + 1, stop - i - 1));
        c = static_cast<char32_t>(static_cast<wchar_t>(std::strtol(digits.c_str(), nullptr, 16)));
        i = stop < end && value[stop] != '\\' ? stop + 1 : stop;
      } else {
        c = next_utf8(value.substr(0, end), i);
      }
      if (run.keeps(c)) {
        ++count;
        out.append(value.substr(start, i - start));
      }
    }
    if (end < value.size()) out += value[i++];
  }
  if (characters) *characters = count;
  if (attributes) *attributes = attrs;
  return out;
}

}  // namespace htmlengine
