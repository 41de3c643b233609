// Lengths and numbers of a page, clamped in the copy litehtml reads. litehtml converts a length to
// int pixels with plain casts (document::cvt_units, css_length::calc_percent, the borders and the
// line height) and sums the pixels of margins, borders, paddings and positions as int (types.h,
// html_tag.cpp): a value past int, or inf and nan, is undefined behaviour there. Every number of a
// value is written so that what it stands for, in pixels, is finite and within
// kHTMLayoutMaxLength either way; a number in exponent form is written out in full, as litehtml
// reads no exponent (it would take "1e3px" for one pixel).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/htmlayout/render.h"
#include "platform/htmlayout/tree.h"
#include "platform/text.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// A character that continues a name (of a property, a unit, a function, a colour's hash): a number
// right after one of these is part of that name, not a number of its own.
bool name_char(char c) { return digit(c) || letter(c) || c == '_' || c == '-' || c == '#' || c == '\\'; }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// How many pixels one of `unit` may stand for at most: a font is at most kHTMLayoutMaxFontPixels
// (a line height without unit is times the font), a window no larger than
// kHTMLayoutMaxViewportPixels, and a percentage is bounded apart (kHTMLayoutMaxPercent). litehtml
// knows its units as written, in lower case (css_units_strings): any other unit, "PX" or "ch" too,
// is no unit to it, so a line height of it is times the font.
double pixels_per(const std::string& unit, std::string_view property) {
  static const char* const kUnits[] = {"%",  "in", "cm", "mm", "em",   "ex",   "pt",
                                       "pc", "px", "vw", "vh", "vmin", "vmax", "rem"};
  if (std::none_of(std::begin(kUnits), std::end(kUnits), [&](const char* known) { return unit == known; }))
    return property == "line-height" ? kHTMLayoutMaxFontPixels : 1;
  if (unit == "em" || unit == "ex" || unit == "rem") return kHTMLayoutMaxFontPixels;
  if (unit == "%") return double{kHTMLayoutMaxLength} / kHTMLayoutMaxPercent;
  if (unit == "in") return 96;
  if (unit == "cm") return 96 / 2.54;
  if (unit == "mm") return 96 / 25.4;
  if (unit == "pc") return 16;
  if (unit == "pt") return 96 / 72.0;
  if (unit == "vw" || unit == "vh" || unit == "vmin" || unit == "vmax")
    return kHTMLayoutMaxViewportPixels / 100.0;
  return 1;  // px
}

// The most pixels a value of `property` stands for: a font's size in pixels (or inches ...) at most
// kHTMLayoutMaxFontPixels (litehtml keeps it as given, and sizes other lengths and the line height
// by it), anything else kHTMLayoutMaxLength.
double most_pixels(std::string_view property) {
  return property == "font-size" || property == "font" ? kHTMLayoutMaxFontPixels : kHTMLayoutMaxLength;
}

// The number written back: plain decimals, at most four after the point, no exponent, with a
// point whatever the locale (litehtml reads a point).
std::string decimal(double v) {
  std::string out = plat::FormatDoubleC(v, "%.4f");
  out.erase(out.find_last_not_of('0') + 1);
  if (out.back() == '.') out.pop_back();
  if (out == "-0") out = "0";
  return out;
}

// Scans a CSS number at `i` (sign, digits, point, exponent) as CSS reads it; its end, or `i` when
// none starts there.
size_t number_end(std::string_view s, size_t i) {
  size_t e = i;
  if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
  const size_t mantissa = e;
  while (e < s.size() && digit(s[e])) ++e;
  if (e + 1 < s.size() && s[e] == '.' && digit(s[e + 1])) {
    ++e;
    while (e < s.size() && digit(s[e])) ++e;
  }
  if (e == mantissa) return i;
  if (e < s.size() && (s[e] == 'e' || s[e] == 'E')) {
    size_t x = e + 1;
    if (x < s.size() && (s[x] == '+' || s[x] == '-')) ++x;
    if (x < s.size() && digit(s[x])) {
      while (x < s.size() && digit(s[x])) ++x;
      e = x;
    }
  }
  return e;
}

// The value of a scanned number: from_chars takes no leading '+'; past double it is infinite.
double number_value(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  double v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for double: which one, the exponent's sign and the digits tell.
    const size_t x = text.find_first_of("eE");
    const bool tiny = x != std::string_view::npos && x + 1 < text.size() && text[x + 1] == '-';
    v = tiny ? 0 : HUGE_VAL;
  }
  (void)end;
  return negative ? -v : v;
}

// litehtml reads a colour that starts with "rgb" (web_color::from_string) from its first '(' to its
// last ')', split at commas, blanks and tabs, and takes the fourth part, the alpha, with its own
// strtod (which reads a point whatever the locale) times 255 cast to a byte: a number past 0 to 1 there (255,
// 50%, inf, nan, a hexadecimal float) makes that cast undefined. What it takes for the colour is the whole
// value of a property whose name ends in "color" (or a colour attribute), or else a word of a shorthand split
// at blanks, which goes past the blank inside brackets and to the end where a '(' is never closed. Each "rgb"
// that starts a word is taken as such a colour, at least as long as litehtml may take it (from its
// "rgb" on when what it takes holds no '('), and every part from its fourth on whose number
// litehtml's strtod reads outside 0 to 1, or with an exponent past an int, is written at a bound;
// inside an address too ("rgb(url(a,b,c,1e-2147483648))").
std::string guarded_colour_alphas(std::string text, bool whole_value) {
  const size_t n = text.size();
  if (text.find("rgb") == std::string::npos) return text;
  auto part_delimiter = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
  // Jumps, each computed once: the next part's start and the next delimiter at or after each place,
  // the ')' matching each '(' (npos when never closed), the last ')' before each place, the end of
  // the declaration around each place (its ';' or '}' outside quotes; the end after a quote never
  // closed), whether a '(' never closed comes at or after each place, and where a word ends.
  std::vector<size_t> next_start(n + 1, n), next_delimiter(n + 1, n), close(n, std::string::npos),
      last_close(n + 1, std::string::npos), declaration_end(n + 1, n);
  std::vector<bool> unclosed_after(n + 1, false);
  for (size_t i = n; i-- > 0;) {
    next_start[i] = part_delimiter(text[i]) ? next_start[i + 1] : i;
    next_delimiter[i] = part_delimiter(text[i]) ? i : next_delimiter[i + 1];
  }
  std::vector<size_t> open;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '(') open.push_back(i);
    if (text[i] == ')' && !open.empty()) {
      close[open.back()] = i;
      open.pop_back();
    }
  }
  for (const size_t i : open) unclosed_after[i] = true;
  // Where a shorthand's word at each place ends: at a blank, past any bracket closed inside it.
  std::vector<size_t> word_end(n + 1, n);
  for (size_t i = n; i-- > 0;)
    word_end[i] = text[i] == ' '                                    ? i
                  : text[i] == '(' && close[i] != std::string::npos ? word_end[close[i] + 1]
                                                                    : word_end[i + 1];
  for (size_t i = n; i-- > 0;) unclosed_after[i] = unclosed_after[i] || unclosed_after[i + 1];
  for (size_t i = 0; i < n; ++i) last_close[i + 1] = text[i] == ')' ? i : last_close[i];
  {
    // Where litehtml's reading of declarations ends each one.
    std::vector<size_t> ends;
    for (const std::string_view piece : htmlengine::css_split(text, ";}", "\"'"))
      if (const size_t end = size_t(piece.data() + piece.size() - text.data()); end < n) ends.push_back(end);
    size_t k = ends.size();
    for (size_t i = n; i-- > 0;) {
      while (k > 0 && ends[k - 1] >= i) --k;
      declaration_end[i] = k < ends.size() ? ends[k] : n;
    }
  }
  // Whether the word at `at` is the first of a declaration's value whose name ends in "color".
  auto colour_property_value = [&](size_t at) {
    size_t i = at;
    while (i > 0 && blank(text[i - 1])) --i;
    if (i == 0 || text[i - 1] != ':') return false;
    size_t name_end = i - 1;
    while (name_end > 0 && (text[name_end - 1] == ' ' || text[name_end - 1] == '\t')) --name_end;
    return name_end >= 5 && lower_ascii(std::string_view(text).substr(name_end - 5, 5)) == "color";
  };
  struct Held {
    size_t at, length;
    char with;
  };
  std::vector<Held> held;
  size_t done_until = 0;  // the parts before this one are looked at already
  // The parts from the fourth on between `at` (the first part's start) and `last`, each number read
  // as litehtml's strtod reads it (its exponent summed in an int) written at a bound where it is
  // past 0 to 1 or its exponent past what an int holds.
  auto hold_alphas = [&](size_t at, size_t last) {
    for (int part = 0; part < 3 && at < last; ++part) at = next_start[next_delimiter[at]];
    for (at = std::max(at, next_start[std::min(done_until, n)]); at < last;
         at = next_start[next_delimiter[at]]) {
      const size_t part_end = std::min(next_delimiter[at], last);
      const htmlengine::LitehtmlNumber read =
          htmlengine::read_litehtml_number(std::string_view(text).substr(at, part_end - at));
      if (read.read == 0 || (!read.overflows && read.value >= 0 && read.value <= 1)) continue;
      // Written so that what follows cannot make it a longer number: litehtml's strtod took every
      // digit and exponent there, so only a point may follow, after which 0 stays below 1.
      const bool point = at + read.read < n && text[at + read.read] == '.';
      held.push_back({at, read.read, read.value > 1 && !read.overflows && !point ? '1' : '0'});
    }
    done_until = std::max(done_until, last);
  };
  for (size_t o = text.find("rgb"); o != std::string::npos; o = text.find("rgb", o + 1)) {
    if (o > 0 && name_char(text[o - 1])) continue;
    const size_t p = text.find('(', o);
    // What litehtml may take for the colour when it holds no '(': all of a colour property's value
    // or a colour attribute, else the word; it then splits the colour from its "rgb" on.
    const size_t word = whole_value                ? n
                        : colour_property_value(o) ? declaration_end[o]
                                                   : std::min(word_end[o], declaration_end[o]);
    if (p == std::string::npos || p >= word) {
      hold_alphas(o, last_close[word] != std::string::npos && last_close[word] > o ? last_close[word] : word);
      continue;
    }
    size_t end = n;
    if (!whole_value && close[p] != std::string::npos && !unclosed_after[p])
      end = colour_property_value(o) ? declaration_end[o] : std::min(word_end[o], declaration_end[o]);
    const size_t last = last_close[end] != std::string::npos && last_close[end] > p ? last_close[end] : end;
    // The fourth part's start, from the first after the '('.
    hold_alphas(next_start[p + 1], last);
  }
  for (auto h = held.rbegin(); h != held.rend(); ++h) text.replace(h->at, h->length, 1, h->with);
  return text;
}

}  // namespace

namespace htmlengine {

namespace {

// Adds one number of a declaration's value, `v` of `unit` as the copy writes it ("?" for a unit
// litehtml does not know), to what the declaration gives.
void measure(DeclaredLengths& sum, std::string_view property, double v, const std::string& unit) {
  // Numbers that are no lengths, and font sizes, which have their own bound.
  static const char* const kNoLengths[] = {
      "z-index",  "font-weight",      "opacity",         "font-size",
      "content",  "font-family",      "counter-reset",   "counter-increment",
      "orphans",  "widows",           "list-style-type", "quotes",
      "order",    "flex-grow",        "flex-shrink",     "column-count",
      "tab-size", "list-style-image", "background-image"};
  if (std::any_of(std::begin(kNoLengths), std::end(kNoLengths), [&](const char* p) { return property == p; }))
    return;
  const double magnitude = std::fabs(v);
  // A percentage of a line height is of the font; of anything else, of a containing box (counted
  // apart, as the box is known only for the whole page).
  const bool line = property == "line-height" || property == "font";
  const bool percent = unit == "%";
  const double pixels = !percent ? magnitude * pixels_per(unit, property)
                        : line   ? magnitude / 100 * kHTMLayoutMaxFontPixels
                                 : 0;
  if (line) {
    sum.line_height = std::max(sum.line_height, pixels);
    return;
  }
  if (percent) sum.percents += magnitude / 100;
  if (property == "border-spacing" || property == "cellspacing") {
    sum.spacing = std::max(sum.spacing, pixels);
    return;
  }
  if (property == "cellpadding") {
    sum.cell_padding = std::max(sum.cell_padding, pixels);
    return;
  }
  sum.pixels += pixels;
  const bool width = property == "width" || property == "min-width";
  if (width) sum.widest = std::max(sum.widest, pixels);
  if (width && percent && magnitude > 100) sum.widening += std::log(magnitude / 100);
  // What takes from a box's width, negative, gives to what it holds: margins, paddings, borders,
  // and the offsets of a box placed by its left and right.
  auto starts = [&](const char* prefix) { return property.rfind(prefix, 0) == 0; };
  const bool takes = starts("margin") || starts("padding") || starts("border") || property == "left" ||
                     property == "right" || property == "top" || property == "bottom";
  if (takes && v < 0) {
    if (percent) sum.widening += std::log1p(magnitude / 100);
    sum.widening_pixels += pixels;
  }
}

// The attributes litehtml reads as lengths or numbers (el_table, el_td, el_image, el_font ..., the
// table's cellpadding and an image's spaces for good measure).
const char* const kLengthAttributes[] = {"width",       "height", "border", "cellspacing",
                                         "cellpadding", "size",   "hspace", "vspace"};

// What one declaration gives, and how many of its numbers did.
struct Measured {
  DeclaredLengths lengths;
  int numbers = 0;
};

std::string clamped_and_measured(std::string_view property, std::string_view value, Measured* measured) {
  std::string out;
  out.reserve(value.size());
  // The arguments of an rgb() or rgba() colour: litehtml casts each to a byte and the alpha, times
  // 255, too.
  int colour_argument = -1;
  // Inside an address not in quotes, of a property litehtml reads addresses of: a number that
  // follows a blank is a length of its own to it where it splits the value at its blanks. Any
  // other property's address is no address to litehtml, which reads its numbers as any others
  // (border-radius splits at '/' too).
  bool in_address = false;
  const bool reads_addresses = property == "background" || property == "background-image" ||
                               property == "list-style" || property == "list-style-image" ||
                               property == "content" || property == "cursor";
  const bool keeps_strings = property == "content" || property == "font-family" || property == "font";
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    // A quoted string of a property litehtml reads strings of (generated content, font families)
    // stays as it is; one that is not closed is no string to litehtml, which reads the numbers
    // after its quote. Any other property's value it splits at its blanks whatever the quotes,
    // and reads a number inside a string as a length of its own. So are comments: litehtml reads
    // the numbers inside them. The "font" shorthand it splits at its blanks outside double quotes
    // alone, which no backslash escapes (style::parse_short_font): a single quote there is a
    // character of the word it stands in.
    const bool font = property == "font";
    if ((c == '"' || (c == '\'' && !font)) && keeps_strings) {
      size_t e = i + 1;
      while (e < value.size() && value[e] != c) e += value[e] == '\\' && !font ? 2 : 1;
      if (e < value.size()) {
        out.append(value.substr(i, e + 1 - i));
        i = e + 1;
        continue;
      }
    }
    if (letter(c) && (i == 0 || !name_char(value[i - 1]))) {
      size_t e = i;
      while (e < value.size() && name_char(value[e])) ++e;
      const std::string name = lower_ascii(value.substr(i, e - i));
      if (e < value.size() && value[e] == '(') {
        in_address = name == "url" && reads_addresses;
        if (name == "rgb" || name == "rgba") colour_argument = 0;
      }
      out.append(value.substr(i, e - i));
      i = e;
      continue;
    }
    if (colour_argument >= 0 && c == ',') ++colour_argument;
    if (c == ')') {
      colour_argument = -1;
      in_address = false;
    }
    const char before = i == 0 ? ' ' : value[i - 1];
    const bool starts = in_address ? blank(before) : !(name_char(before) || before == '.');
    const size_t end = starts ? number_end(value, i) : i;
    if (end == i) {
      out += c;
      ++i;
      continue;
    }
    // litehtml reads a length's number from the run of digits, points and signs it starts with
    // (read_css_length): what the run holds after the number ("-" in "1000000-em") adds nothing to
    // the number, and the unit is what follows the run ("em").
    const size_t tail_end = end + read_css_length(value.substr(end)).run;
    size_t unit_end = tail_end;
    if (unit_end < value.size() && value[unit_end] == '%') {
      ++unit_end;
    } else {
      while (unit_end < value.size() && (letter(value[unit_end]) || value[unit_end] == '-')) ++unit_end;
    }
    // litehtml takes the rest of the word for the unit: letters followed by anything but a blank,
    // or the end, are no unit it knows. A line height it reads whole, as one length: its unit is
    // all that follows the number up to a '!', so "2px solid" is two times the font there.
    bool word_ends = unit_end == value.size() || blank(value[unit_end]);
    if (word_ends && property == "line-height") {
      size_t rest = unit_end;
      while (rest < value.size() && blank(value[rest])) ++rest;
      word_ends = rest == value.size() || value[rest] == '!';
    }
    const std::string written(value.substr(tail_end, unit_end - tail_end));
    const std::string unit = word_ends ? written : "?";
    const std::string_view text = value.substr(i, end - i);
    double v = number_value(text);
    // A font's size relative to its parent's is bounded as any length is; what nesting such sizes
    // multiplies is not bounded here. In the "font" shorthand a number after a '/' is the line
    // height (without a unit, times the font).
    const bool relative = unit == "em" || unit == "ex" || unit == "rem" || unit == "%";
    const std::string_view read_as = font && before == '/' ? std::string_view("line-height") : property;
    double most = (relative ? kHTMLayoutMaxLength : most_pixels(read_as)) / pixels_per(unit, read_as);
    double least = -most;
    if (colour_argument >= 0) {
      least = 0;
      most = colour_argument < 3 ? (written == "%" ? 100 : 255) : (written == "%" ? 100 : 1);
    }
    const bool exponent = text.find_first_of("eE") != std::string_view::npos;
    if (std::isnan(v)) v = 0;
    if (exponent || v < least || v > most) {
      // A sign given stays (in "2n+1" it is what joins the parts); the rest of the run goes, so
      // that litehtml reads the number as written.
      const double clamped = std::clamp(v, least, most);
      if (text[0] == '+' && clamped >= 0) out += '+';
      out += decimal(clamped);
      v = clamped;
    } else {
      out.append(value.substr(i, tail_end - i));
    }
    if (measured && colour_argument < 0 && !in_address) {
      measure(measured->lengths, read_as, v, unit);
      ++measured->numbers;
    }
    out.append(written);
    i = unit_end;
  }
  return out;
}

}  // namespace

std::string without_references(std::string text) {
  for (size_t at = text.find("var("); at != std::string::npos; at = text.find("var(", at + 4)) text[at] = 'V';
  return text;
}

std::string clamped_lengths(std::string_view property, std::string_view value) {
  return without_references(clamped_and_measured(property, value, nullptr));
}

void add_declared_lengths(DeclaredLengths& sum, std::string_view property, std::string_view value) {
  const std::string name = lower_ascii(property);
  if (name.rfind("--", 0) == 0) return;  // a custom property, which the copy leaves out
  Measured one;
  clamped_and_measured(name, value, &one);
  // A shorthand of the four sides gives each of its numbers to two of them, its only one to all.
  const bool sides = name == "margin" || name == "padding" || name == "border" || name == "border-width";
  sum.add(one.lengths, !sides ? 1 : one.numbers == 1 ? 4 : 2);
}

void add_attribute_lengths(DeclaredLengths& sum, const Node* n) {
  for (const char* length : kLengthAttributes)
    if (const std::u16string* value = attribute(n, length))
      add_declared_lengths(sum, length, to_utf8(*value));
}

void DeclaredLengths::add(const DeclaredLengths& other, double times) {
  pixels += other.pixels * times;
  percents += other.percents * times;
  widening += other.widening * times;
  widening_pixels += other.widening_pixels * times;
  widest = std::max(widest, other.widest);
  line_height = std::max(line_height, other.line_height);
  spacing = std::max(spacing, other.spacing);
  cell_padding = std::max(cell_padding, other.cell_padding);
}

double laid_out_extent(const DeclaredLengths& lengths, double elements, double boxes, double characters,
                       double spans) {
  // The widest box a percentage may stand for: the window or the widest width, with all that
  // negative margins may add, times all that percentages may widen it by (past e^40 it is past
  // any bound anyway).
  const double widest =
      std::max<double>(kHTMLayoutMaxViewportPixels, lengths.widest) + lengths.widening_pixels;
  const double containing = widest * std::exp(std::min(lengths.widening, 40.0));
  // A line is as tall as its line height, or twice its font; a character as wide as twice its font.
  // Lines add up one under another, the words of one line side by side: the larger of the two.
  const double font = kHTMLayoutMaxFontPixels;
  const double lines = boxes * std::max(lengths.line_height, 2 * font);
  const double text = characters * 2 * font;
  // The default style's margins and paddings: an em each way, and 40 pixels more (a list's).
  const double defaults = elements * (2 * font + 40);
  // A table spaces each row and column, one more than it has, and pads each cell on both sides.
  const double spacing = std::max(lengths.spacing, 2.0) * (spans + 2 * elements);
  return lengths.pixels + lengths.percents * containing + containing + std::max(lines, text) + defaults +
         spacing + 4 * lengths.cell_padding * elements;
}

std::string quotes_closed(std::string declaration) {
  for (size_t i = 0; i < declaration.size(); ++i) {
    const char quote = declaration[i];
    if (quote != '"' && quote != '\'') continue;
    const size_t close = declaration.find(quote, i + 1);
    if (close == std::string::npos) {
      declaration += quote;
      break;
    }
    i = close;
  }
  return declaration;
}

std::string written_declaration(const std::string& name, std::string_view value, bool important) {
  if (name.rfind("--", 0) == 0) return {};
  const bool colour = name.size() >= 5 && name.compare(name.size() - 5, 5, "color") == 0;
  // A '<' is written as CSS escapes it ("\3c "), which litehtml reads back as '<' in generated
  // content's strings and as nothing else anywhere: in the copy's style sheet no "</style" can
  // then end the sheet where the page's text goes on.
  std::string written = quotes_closed(guarded_colour_alphas(clamped_lengths(name, value), colour));
  for (size_t at = written.find('<'); at != std::string::npos; at = written.find('<', at))
    written.replace(at, 1, "\\3c ");
  return name + ':' + written_value(written, important) + ';';
}

std::string clamped_declarations(std::string_view block) {
  std::string out;
  out.reserve(block.size());
  for (const CssDeclaration& d : read_declarations(block))
    out += written_declaration(d.name, d.value, d.important);
  return out;
}

std::string clamped_colours(std::string_view css) { return guarded_colour_alphas(std::string(css), false); }

std::u16string clamped_attribute(std::string_view name, const std::u16string& value) {
  const std::string lowered = lower_ascii(name);
  if (lowered == "style") return from_utf8(clamped_declarations(to_utf8(value)));
  // The colour attributes litehtml reads as a property's whole value (el_font, el_table, el_td, el_tr).
  if (lowered == "color" || lowered == "bgcolor")
    return from_utf8(without_references(guarded_colour_alphas(to_utf8(value), true)));
  for (const char* length : kLengthAttributes)
    if (lowered == length) return from_utf8(clamped_lengths(lowered, to_utf8(value)));
  // The other attributes litehtml gives its style as properties' values (el_div, el_para, el_font,
  // el_td, el_tr, el_table).
  for (const char* property : {"align", "valign", "face", "background"})
    if (lowered == property) return from_utf8(without_references(to_utf8(value)));
  return value;
}

std::string clamped_selector(std::string_view selector) {
  // litehtml reads a pseudo-class's name up to the first of ".#[:(", in lower case, and its argument
  // from that '(' to the bracket that closes it; an argument of ":nth-..." it reads as
  // read_nth_arguments does. One whose step or offset is past the bound is written again with both
  // held within it, as litehtml reads it ("<step>n+<offset>").
  std::string out;
  size_t written = 0;
  for (size_t colon = selector.find(':'); colon != std::string_view::npos;
       colon = selector.find(':', colon + 1)) {
    const size_t open = selector.find_first_of(".#[:(", colon + 1);
    if (open == std::string_view::npos || selector[open] != '(') continue;
    const std::string name = lower_ascii(selector.substr(colon + 1, open - colon - 1));
    if (name.find("nth-") == std::string::npos) continue;
    size_t close = open;
    for (int depth = 0; close < selector.size(); ++close) {
      depth += (selector[close] == '(') - (selector[close] == ')');
      if (depth == 0) break;
    }
    if (close == selector.size()) break;  // no argument to litehtml
    const NthArguments read = read_nth_arguments(lower_ascii(selector.substr(open + 1, close - open - 1)));
    const long long most = kHTMLayoutMaxLength;
    if (std::max(std::llabs(read.step), std::llabs(read.offset)) <= most) continue;
    const long long step = std::clamp(read.step, -most, most), offset = std::clamp(read.offset, -most, most);
    out.append(selector.substr(written, open + 1 - written));
    out += std::to_string(step) + "n" + (offset >= 0 ? "+" : "") + std::to_string(offset);
    written = colon = close;
  }
  out.append(selector.substr(written));
  return out;
}

namespace {

// Why a colour litehtml may read in `value` has an alpha past what its cast to a byte takes, or an
// exponent past its int; empty when none has. Every "rgb" (in any case) may start a colour: the
// whole value of a colour property, else a word up to a blank outside brackets (to the end where
// one is never closed), split at commas, blanks and tabs from its first '(' (from the "rgb" when
// the colour holds none); every part from the fourth on is read as the alpha is.
std::string colour_problem(std::string_view name, std::string_view value) {
  const bool whole = name.size() >= 5 && name.substr(name.size() - 5) == "color";
  const std::string lowered = lower_ascii(value);
  auto delimiter = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
  for (size_t o = lowered.find("rgb"); o != std::string::npos; o = lowered.find("rgb", o + 1)) {
    size_t end = value.size();
    if (!whole) {
      int depth = 0;
      for (end = o; end < value.size() && (depth > 0 || value[end] != ' '); ++end)
        depth += (value[end] == '(') - (value[end] == ')' && depth > 0);
    }
    const size_t open = value.find('(', o);
    size_t at = open < end ? open + 1 : o;
    for (int part = 0; at < end; ++part) {
      while (at < end && delimiter(value[at])) ++at;
      size_t part_end = at;
      while (part_end < end && !delimiter(value[part_end])) ++part_end;
      if (part >= 3 && at < end) {
        const LitehtmlNumber alpha = read_litehtml_number(value.substr(at, part_end - at));
        if (alpha.overflows || !(alpha.value * 255.0 > -1 && alpha.value * 255.0 < 256))
          return "a colour's alpha past 0 to 1 (" + std::string(value.substr(at, part_end - at)) + ")";
      }
      at = part_end;
    }
  }
  return {};
}

}  // namespace

std::string declaration_problem(std::string_view name, std::string_view value) {
  if (value.find("var(") != std::string_view::npos)
    return "a reference (var) in \"" + std::string(name) + "\"";
  if (std::string why = colour_problem(name, value); !why.empty()) return why;
  // Properties litehtml reads no number of: strings, names and addresses.
  if (name == "content" || name == "font-family" || name == "background-image" || name == "list-style-image")
    return {};
  const bool font = name == "font";
  const bool addresses = name == "background" || name == "list-style" || name == "cursor";
  auto split = [](char c) { return blank(c) || c == ',' || c == '/' || c == '(' || c == ')'; };
  for (size_t i = 0; i < value.size(); ++i) {
    // What litehtml does not read as numbers: the font shorthand's strings in double quotes, and
    // the addresses it takes whole (to the bracket that closes them).
    if (font && value[i] == '"') {
      const size_t close = value.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    if (addresses && value.compare(i, 4, "url(") == 0 && (i == 0 || !name_char(value[i - 1]))) {
      int depth = 0;
      for (; i < value.size(); ++i)
        if ((depth += (value[i] == '(') - (value[i] == ')')) == 0) break;
      continue;
    }
    if (i > 0 && !split(value[i - 1])) continue;
    // A word's start: litehtml reads a length from the run of digits, points and signs it starts
    // with. Its unit is at most what follows up to the next split, or in a line height all that
    // follows (up to a '/' or blank in the font shorthand), and a unit litehtml does not know
    // counts as none: a line height of it times the font.
    const bool line = name == "line-height" || (font && i > 0 && value[i - 1] == '/');
    size_t end = i;
    if (name == "line-height")
      end = value.size();
    else
      while (end < value.size() && !(line ? blank(value[end]) || value[end] == '/' : split(value[end])))
        ++end;
    const CssLength length = read_css_length(value.substr(i, end - i));
    if (!length.number) continue;
    const std::string unit(length.unit);
    const std::string_view read_as = line ? std::string_view("line-height") : name;
    const bool relative = unit == "em" || unit == "ex" || unit == "rem" || unit == "%";
    const double most = relative ? kHTMLayoutMaxLength : most_pixels(read_as);
    // A line height's unit is litehtml's own; elsewhere litehtml's word may run on past the split,
    // its unit then none (a pixel).
    const double per = line ? pixels_per(unit, read_as) : std::max(pixels_per(unit, read_as), 1.0);
    const double pixels = std::fabs(length.value) * per;
    if (!(pixels <= most + 1))
      return "a length past the bound (" + std::string(name) + ": " + std::string(value.substr(i, end - i)) +
             ")";
  }
  return {};
}

std::string declarations_problem(std::string_view block) {
  for (const CssDeclaration& d : read_declarations(block))
    if (std::string why = declaration_problem(d.name, d.value); !why.empty()) return why;
  return {};
}

std::string style_sheet_problem(std::string_view css) {
  if (css.find("/*") != std::string_view::npos) return "a comment in the style sheet";
  // The rules as litehtml's parse_stylesheet finds them: each block from a '{' to the first '}'
  // after where the rule began; a rule at '@' to its ';' or the bracket closing its block.
  size_t pos = css.find_first_not_of(" \n\r\t");
  while (pos != std::string_view::npos) {
    while (pos != std::string_view::npos && css[pos] == '@') {
      pos = css.find_first_of("{;", pos);
      if (pos != std::string_view::npos && css[pos] == '{') {
        int depth = 0;
        size_t close = pos;
        for (; close < css.size(); ++close)
          if ((depth += (css[close] == '{') - (css[close] == '}')) == 0) break;
        pos = close < css.size() ? close : std::string_view::npos;
      }
      if (pos != std::string_view::npos) pos = css.find_first_not_of(" \n\r\t", pos + 1);
    }
    if (pos == std::string_view::npos) break;
    const size_t start = css.find('{', pos), end = css.find('}', pos);
    if (start == std::string_view::npos || end == std::string_view::npos) break;
    // A '}' before the '{' makes the block all the rest (litehtml's substr of a length turned round).
    const std::string_view block =
        start < end ? css.substr(start + 1, end - start - 1) : css.substr(std::min(start + 1, css.size()));
    if (std::string why = declarations_problem(block); !why.empty()) return why;
    pos = css.find_first_not_of(" \n\r\t", end + 1);
  }
  return {};
}

}  // namespace htmlengine
