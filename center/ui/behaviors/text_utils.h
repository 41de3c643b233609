// Small text utilities of the behaviours: a delimiter tokenizer, trimming, wildcard matching, an
// integer and a colour parser, UTF-8 conversion, and the formatting of selectors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace htmlayout::utils {

// Splits a UTF-16 text at any of the delimiter characters. Tokens are the stretches between
// delimiters; "a::b" gives "a", "" and "b"; an empty text gives one empty token.
class tokenizer {
 public:
  tokenizer(std::u16string_view text, std::u16string_view delimiters);
  // The next token; false once the text is used up.
  bool next(std::u16string_view& token);

 private:
  std::u16string_view text_;
  std::u16string_view delimiters_;
  size_t cursor_ = 0;
  bool done_ = false;
};

// Without leading and trailing white space.
std::u16string_view trim(std::u16string_view text);

// Matches a whole text against a pattern: "*" any run, "?" one character, "#" one decimal digit,
// "[set]" one character of the set ("^" first inverts, "-" first is literal, "a-z" a range); any
// other character itself. The index where the match begins (0), or -1.
int wildcard_match(std::u16string_view pattern, std::u16string_view text);

// Reads an integer after leading white space, with an optional sign, in `base` (0: "0x" means 16,
// a leading "0" means 8, else 10). Stops at the first character that is no digit of the base and
// sets `end` there (to `text` when no digit was read).
long parse_integer(const char16_t* text, const char16_t** end, int base = 10);

struct color {
  uint8_t red, green, blue, alpha;
  bool operator==(const color&) const = default;
};
// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" and "rgb(r, g, b[, a])" with components in 0..255 or
// percentages; anything else gives `fallback`.
color parse_color(std::u16string_view text, color fallback);

// UTF-8 to UTF-16: a leading byte-order mark is dropped, a zero byte ends the text, an invalid byte
// becomes "?" (and `had_invalid` is set), a sequence cut off by the end becomes "?" and ends it.
std::u16string utf8_to_utf16(std::string_view bytes, bool* had_invalid = nullptr);
std::string utf16_to_utf8(std::u16string_view text);

// Text from outside (a service's reply, a label, a file name) as UTF-8 HTML that shows it as it is:
// "&", "<", ">", '"' and "'" become character references.
std::string escape_html(std::u16string_view text);

// The longest selector a format gives; longer results are cut.
constexpr size_t kSelectorCapacity = 2048;
// printf-style formatting of a selector, cut at kSelectorCapacity - 1 characters.
std::string format_selector(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A text from the document as a quoted CSS string (UTF-8, quotes and backslashes escaped), so a
// value read from a page can be put into a selector without changing the selector's meaning.
std::string css_string(std::u16string_view value);

}  // namespace htmlayout::utils
