// The text of a style as litehtml reads it (style::parse and style::parse_property, split_string,
// css_length::fromString and its own strtod, of the version installed): the one reader of
// declarations, of their "!important" and of a length's number and unit, wherever the engine reads a
// page's style or writes the copy litehtml reads.
#include <string>
#include <string_view>
#include <vector>

#include "platform/htmlayout/tree.h"
#include "platform/text.h"

namespace htmlengine {

namespace {

// litehtml's trim: blanks, tabs and line ends at both ends; a text of nothing else stays whole.
std::string_view litehtml_trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \n\r\t");
  if (first == std::string_view::npos) return s;
  return s.substr(first, s.find_last_not_of(" \n\r\t") + 1 - first);
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// litehtml's find_close_bracket: the bracket that closes the one at `open`, or npos.
size_t close_bracket(std::string_view s, size_t open, char opening, char closing) {
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == opening) {
      ++depth;
    } else if (s[i] == closing && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> css_split(std::string_view text, std::string_view delims,
                                        std::string_view quotes) {
  std::vector<std::string_view> tokens;
  if (text.empty() || delims.empty()) return tokens;
  const std::string all = std::string(delims) + std::string(quotes);
  size_t start = 0;
  size_t end = text.find_first_of(all, start);
  while (true) {
    while (end != std::string_view::npos && quotes.find(text[end]) != std::string_view::npos) {
      const char q = text[end];
      end = q == '('   ? close_bracket(text, end, '(', ')')
            : q == '[' ? close_bracket(text, end, '[', ']')
            : q == '{' ? close_bracket(text, end, '{', '}')
                       : text.find(q, end + 1);
      if (end != std::string_view::npos) end = text.find_first_of(all, end + 1);
    }
    const std::string_view token =
        text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (!token.empty()) tokens.push_back(token);
    if (end == std::string_view::npos) break;
    start = end + 1;
    if (start == text.size()) break;
    end = text.find_first_of(all, start);
  }
  return tokens;
}

std::pair<std::string, bool> split_important(std::string_view value) {
  const std::vector<std::string_view> parts = css_split(value, "!", "\"");
  if (parts.size() <= 1) return {std::string(value), false};
  return {std::string(litehtml_trim(parts[0])), lower_ascii(parts[1]) == "important"};
}

bool read_declaration(std::string_view text, CssDeclaration& out) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = litehtml_trim(text.substr(0, colon));
  const std::string_view value = litehtml_trim(text.substr(colon + 1));
  if (name.empty() || value.empty()) return false;
  out.name = lower_ascii(name);
  std::tie(out.value, out.important) = split_important(value);
  return true;
}

std::vector<CssDeclaration> read_declarations(std::string_view block) {
  std::vector<CssDeclaration> out;
  for (const std::string_view piece : css_split(block, ";", "\"'")) {
    CssDeclaration d;
    if (read_declaration(piece, d)) out.push_back(std::move(d));
  }
  return out;
}

std::string written_value(std::string_view value, bool important) {
  return important ? std::string(value) + " !important" : std::string(value);
}

CssLength read_css_length(std::string_view text) {
  CssLength out;
  if (text.substr(0, 4) == "calc") return out;
  size_t run = 0;
  while (run < text.size() &&
         ((text[run] >= '0' && text[run] <= '9') || text[run] == '.' || text[run] == '+' || text[run] == '-'))
    ++run;
  if (run == 0) return out;
  out.number = true;
  out.run = run;
  out.unit = text.substr(run);
  // litehtml's strtod reads a sign, digits and one point; the run holds nothing else it reads.
  size_t e = 0;
  if (text[e] == '+' || text[e] == '-') ++e;
  const size_t digits = e;
  while (e < run && text[e] >= '0' && text[e] <= '9') ++e;
  if (e < run && text[e] == '.') {
    ++e;
    while (e < run && text[e] >= '0' && text[e] <= '9') ++e;
  }
  const std::string_view number = text.substr(0, e);
  const bool any_digit = number.find_first_of("0123456789", digits) != std::string_view::npos;
  out.value = any_digit ? plat::ParseDoubleC(number) : 0;
  return out;
}

}  // namespace htmlengine
