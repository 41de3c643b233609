// The text of a style as litehtml reads it (style::parse and style::parse_property, split_string,
// css_length::fromString and its own strtod, of the version installed): the one reader of
// declarations, of their "!important" and of a length's number and unit, wherever the engine reads a
// page's style or writes the copy litehtml reads.
#include <algorithm>
#include <climits>
#include <cstdint>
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
                                        std::string_view quotes, std::string_view preserved) {
  std::vector<std::string_view> tokens;
  if (text.empty() || (delims.empty() && preserved.empty())) return tokens;
  const std::string all = std::string(delims) + std::string(preserved) + std::string(quotes);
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
    if (end != std::string_view::npos && preserved.find(text[end]) != std::string_view::npos)
      tokens.push_back(text.substr(end, 1));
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
  out.value = any_digit ? read_litehtml_number(number).value : 0;
  return out;
}

std::string_view css_keyword(std::string_view value, std::string_view keywords, std::string_view otherwise) {
  // As the copy writes a declaration of it, which litehtml reads again (read_declaration).
  const std::string written = split_important(litehtml_trim(value)).first;
  const std::string_view given = litehtml_trim(written);
  if (lower_ascii(given) == "inherit") return "inherit";
  for (const std::string_view keyword : css_split(keywords, ";", ""))
    if (keyword == given) return keyword;
  return otherwise;
}

NthArguments read_nth_arguments(std::string_view argument) {
  if (argument == "odd") return {2, 1};
  if (argument == "even") return {2, 0};
  std::string step, piece;
  for (const std::string_view token : css_split(argument, " n", "\"", "n")) {
    if (token == "n") {
      step = std::move(piece);
      piece.clear();
    } else {
      piece += token;
    }
  }
  // atoi: blanks, a sign and the digits after them.
  auto atoi = [](std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    long long n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      n = n > (LLONG_MAX - 9) / 10 ? LLONG_MAX : n * 10 + (s[i] - '0');
    return negative ? -n : n;
  };
  return {atoi(step), atoi(piece)};
}

bool display_may_be_inline(std::string_view value) {
  const std::string_view display = css_keyword(value, kCssDisplays, "inline");
  return display.substr(0, 6) == "inline" || display == "inherit";
}

std::string strip_comments(std::string_view text) {
  // litehtml's parse_stylesheet erases the first "/*" to the next "*/" after it and looks again from
  // the start, so that what the erasure joins may start a comment again ("/" + "/**/" + "*"). The
  // same in one pass: a comment starts wherever the text kept so far ends in '/' and a '*' comes,
  // and ends at the first "*/" after that '*'; one never closed runs to the end.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '*' && !out.empty() && out.back() == '/') {
      const size_t end = text.find("*/", i + 1);
      out.pop_back();
      if (end == std::string_view::npos) break;
      i = end + 2;
      continue;
    }
    out += text[i++];
  }
  return out;
}

LitehtmlNumber read_litehtml_number(std::string_view s) {
  // litehtml's t_strtod (strtod.cpp, Tcl's): blanks, a sign, up to 18 digits of a mantissa with one
  // point, and an exponent after 'e' or 'E' (the letter and its sign taken even without digits),
  // summed in an int; no "inf", "nan" or hexadecimal. The exponent past 511 is 511.
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  LitehtmlNumber out;
  size_t p = 0;
  while (p < s.size() && space(s[p])) ++p;
  bool negative = false;
  if (p < s.size() && (s[p] == '-' || s[p] == '+')) negative = s[p++] == '-';
  int64_t mantissa = 0, point = -1;
  const size_t first = p;
  for (; p < s.size(); ++p, ++mantissa) {
    if (digit(s[p])) continue;
    if (s[p] != '.' || point >= 0) break;
    point = mantissa;
  }
  const size_t exponent_at = p;
  if (point < 0)
    point = mantissa;
  else
    --mantissa;
  int64_t fraction_exponent = 0;
  if (mantissa > 18) {
    fraction_exponent = point - 18;
    mantissa = 18;
  } else {
    fraction_exponent = point - mantissa;
  }
  if (mantissa == 0) return out;  // no number: 0, nothing read
  int64_t high = 0, low = 0;
  size_t q = first;
  for (int64_t k = 0; k < mantissa; ++k, ++q) {
    if (s[q] == '.') ++q;
    (mantissa - k > 9 ? high : low) = 10 * (mantissa - k > 9 ? high : low) + (s[q] - '0');
  }
  double fraction = 1.0e9 * double(high) + double(low);
  p = exponent_at;
  int64_t exponent = 0;
  bool exponent_negative = false;
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) exponent_negative = s[p++] == '-';
    for (; p < s.size() && digit(s[p]); ++p) {
      exponent = exponent * 10 + (s[p] - '0');
      // litehtml sums it in an int: past INT_MAX its sum is undefined.
      if (exponent > INT_MAX) {
        out.overflows = true;
        exponent = INT_MAX;
      }
    }
  }
  exponent = exponent_negative ? fraction_exponent - exponent : fraction_exponent + exponent;
  if (exponent < -INT_MAX || exponent > INT_MAX) out.overflows = true;
  const bool divide = exponent < 0;
  exponent = std::min<int64_t>(divide ? -exponent : exponent, 511);
  static const double kPowers[] = {10., 100., 1.0e4, 1.0e8, 1.0e16, 1.0e32, 1.0e64, 1.0e128, 1.0e256};
  double scale = 1.0;
  for (const double* d = kPowers; exponent != 0; exponent >>= 1, ++d)
    if (exponent & 1) scale *= *d;
  fraction = divide ? fraction / scale : fraction * scale;
  out.value = negative ? -fraction : fraction;
  out.read = p;
  return out;
}

namespace {

constexpr std::string_view kSimpleMarks = ".#[:";

// css_element_selector::parse of `text` (a compound, or the argument of ":not"), adding what it
// reads to `out`.
void read_compound(std::string_view text, CssCompound& out, std::vector<CssSimpleSelector>& parts) {
  const size_t npos = std::string_view::npos;
  size_t at = text.find_first_of(kSimpleMarks);
  out.tag = text.substr(0, at);
  while (at != npos) {
    CssSimpleSelector part;
    size_t end = npos;
    const char mark = text[at];
    if (mark == '.' || mark == '#') {
      end = text.find_first_of(kSimpleMarks, at + 1);
      part.kind = mark == '.' ? CssSimpleSelector::kClass : CssSimpleSelector::kId;
      part.name = text.substr(at + 1, end == npos ? npos : end - at - 1);
    } else if (mark == ':' && at + 1 < text.size() && text[at + 1] == ':') {
      end = text.find_first_of(kSimpleMarks, at + 2);
      part.kind = CssSimpleSelector::kPseudoElement;
      part.name = text.substr(at + 2, end == npos ? npos : end - at - 2);
    } else if (mark == ':') {
      end = text.find_first_of(".#[:(", at + 1);
      if (end != npos && text[end] == '(') {
        end = close_bracket(text, end, '(', ')');
        if (end != npos) ++end;
      }
      part.name = text.substr(at + 1, end == npos ? npos : end - at - 1);
      const std::string name = lower_ascii(part.name);
      part.kind = name == "after" || name == "before" ? CssSimpleSelector::kPseudoElement
                                                      : CssSimpleSelector::kPseudoClass;
    } else if (mark == '[') {
      part.kind = CssSimpleSelector::kAttribute;
      end = text.find_first_of("]~=|$*^", at + 1);
      part.name = litehtml_trim(text.substr(at + 1, end == npos ? npos : end - at - 1));
      if (end != npos) {
        if (text[end] == '=') {
          part.operation = "=";
        } else if (text[end] != ']' && end + 1 < text.size() && text[end + 1] == '=') {
          part.operation = text.substr(end, 2);
        }
        // Past the operation; a lone '~', '|', '$', '*' or '^' is passed over as one.
        end += part.operation.empty() ? text[end] != ']' : part.operation.size();
        end = text.find_first_not_of(" \t", end);
        if (end != npos) {
          if (text[end] == '"') {
            const size_t close = text.find('"', end + 1);
            part.value = text.substr(end + 1, close == npos ? npos : close - end - 1);
            end = close == npos ? npos : close + 1;
          } else if (text[end] == ']') {
            ++end;
          } else {
            const size_t close = text.find(']', end + 1);
            part.value = litehtml_trim(text.substr(end, close == npos ? npos : close - end));
            end = close == npos ? npos : close + 1;
          }
        }
      }
    } else {
      at = text.find_first_of(kSimpleMarks, at + 1);
      continue;
    }
    part.text = text.substr(at, end == npos ? npos : end - at);
    // litehtml reads the argument of ":not" as a compound of its own when it selects.
    if (part.kind == CssSimpleSelector::kPseudoClass) {
      const size_t open = part.name.find('(');
      const size_t close = open == npos ? npos : close_bracket(part.name, open, '(', ')');
      if (close != npos && lower_ascii(litehtml_trim(part.name.substr(0, open))) == "not") {
        CssCompound inside;
        read_compound(part.name.substr(open + 1, close - open - 1), inside, part.inside);
        part.inside_tag = inside.tag;
      }
    }
    parts.push_back(std::move(part));
    at = end == npos ? npos : text.find_first_of(kSimpleMarks, end);
  }
}

// css_selector::parse: false where litehtml takes no selector.
bool read_selector(std::string_view text, std::vector<CssCompound>& compounds) {
  const std::vector<std::string_view> tokens = css_split(text, "", "([", " \t>+~");
  if (tokens.empty()) return false;
  size_t last = tokens.size() - 1;
  char combinator = 0;
  auto delimiter = [](std::string_view t) {
    return t.size() == 1 && std::string_view(" \t>+~").find(t[0]) != std::string_view::npos;
  };
  // The text of the tokens after the last is its own: a run of delimiters before it names one.
  size_t k = last;
  while (k > 0 && delimiter(tokens[k - 1])) {
    if (combinator == ' ' || combinator == 0) combinator = tokens[k - 1][0];
    --k;
  }
  const std::string_view right = litehtml_trim(tokens[last]);
  const std::string_view left =
      k == 0
          ? std::string_view()
          : litehtml_trim(text.substr(0, size_t(tokens[k - 1].data() - text.data()) + tokens[k - 1].size()));
  if (right.empty()) return false;
  if (!left.empty() && !read_selector(left, compounds)) return false;
  CssCompound compound;
  compound.combinator = left.empty()                                                  ? 0
                        : combinator == '>' || combinator == '+' || combinator == '~' ? combinator
                                                                                      : ' ';
  compound.text = right;
  read_compound(right, compound, compound.parts);
  compounds.push_back(std::move(compound));
  return true;
}

}  // namespace

std::vector<CssSelectorRead> read_selector_list(std::string_view text) {
  // css::parse_selectors: the list trimmed and split at commas outside double quotes, each piece
  // trimmed.
  std::vector<CssSelectorRead> out;
  for (const std::string_view piece : css_split(litehtml_trim(text), ",", "\"")) {
    CssSelectorRead one;
    one.text = litehtml_trim(piece);
    one.read = !one.text.empty() && read_selector(one.text, one.compounds);
    out.push_back(std::move(one));
  }
  return out;
}

}  // namespace htmlengine
