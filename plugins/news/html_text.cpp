#include "plugins/news/html_text.h"

#include <algorithm>
#include <cstdint>

#include "platform/text.h"

namespace radozo {
namespace {

thread_local uint64_t g_bytesLookedAt = 0;

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}
bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool EqualsNoCase(std::string_view a, std::string_view b) { return plat::EqualsNoCaseAscii(a, b); }

class Converter {
 public:
  explicit Converter(std::string_view in) : in_(in) {}

  std::u16string Run() {
    size_t i = 0;
    size_t textStart = 0;
    while (i < in_.size()) {
      ++g_bytesLookedAt;
      const char c = in_[i];
      if (c == '&') {
        size_t end = 0;
        if (EntityAt(i, &end)) {
          Text(textStart, i);
          Entity(in_.substr(i + 1, end - i - 1));
          i = textStart = end + 1;
          continue;
        }
      } else if (c == '<' && i + 1 < in_.size() && StartsMarkup(in_[i + 1])) {
        Text(textStart, i);
        i = textStart = Markup(i + 1);
        continue;
      }
      ++i;
    }
    Text(textStart, in_.size());
    while (!out_.empty() && IsSpace(out_.back())) out_.pop_back();
    return out_;
  }

 private:
  static bool StartsMarkup(char c) { return IsAlpha(c) || c == '/' || c == '!' || c == '?'; }

  // An entity: "&" + a name of letters and digits, or "#" + digits, or
  // "#x" + hex digits, then ";", all within kMaxEntityLength bytes.
  bool EntityAt(size_t amp, size_t* semicolon) const {
    size_t j = amp + 1;
    const size_t limit = std::min(in_.size(), amp + 1 + kMaxEntityLength + 1);
    if (j < in_.size() && in_[j] == '#') {
      ++j;
      const bool hex = j < in_.size() && (in_[j] == 'x' || in_[j] == 'X');
      if (hex) ++j;
      const size_t digits = j;
      while (j < limit && (hex ? IsHex(in_[j]) : IsDigit(in_[j]))) ++j;
      if (j == digits) return false;
    } else {
      if (j >= in_.size() || !IsAlpha(in_[j])) return false;
      while (j < limit && (IsAlpha(in_[j]) || IsDigit(in_[j]))) ++j;
    }
    if (j >= limit || in_[j] != ';') return false;
    *semicolon = j;
    return true;
  }

  void Entity(std::string_view name) {
    if (name[0] == '#') {
      const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
      uint32_t value = 0;
      bool tooBig = false;
      for (char d : name.substr(hex ? 2 : 1)) {
        const uint32_t digit = IsDigit(d) ? uint32_t(d - '0') : uint32_t((d | 0x20) - 'a' + 10);
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF) tooBig = true, value = 0x110000;
      }
      if (tooBig || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        Write(u"\uFFFD");
      } else if (value > 0xFFFF) {
        value -= 0x10000;
        const char16_t pair[] = {char16_t(0xD800 + (value >> 10)), char16_t(0xDC00 + (value & 0x3FF)), 0};
        Write(pair);
      } else {
        const char16_t one[] = {char16_t(value), 0};
        Write(one);
      }
      return;
    }
    static const struct {
      const char* name;
      const char16_t* text;
    } kNamed[] = {{"lt", u"<"}, {"gt", u">"}, {"amp", u"&"}, {"apos", u"'"}, {"quot", u"\""}, {"nbsp", u" "}};
    for (const auto& n : kNamed) {
      if (EqualsNoCase(name, n.name)) {
        if (n.text[0] == u' ')
          WriteSpace();
        else
          Write(n.text);
        return;
      }
    }
  }

  // The markup after "<" at `at`; returns the index after it (the end of
  // the input for an unfinished construct, which is dropped).
  size_t Markup(size_t at) {
    const char first = in_[at];
    if (first == '!') {
      const std::string_view rest = in_.substr(at + 1);
      if (rest.size() >= 7 && EqualsNoCase(rest.substr(0, 7), "[CDATA[")) {
        return Past(in_.find("]]>", at + 8), at);
      }
      if (rest.size() >= 2 && rest.substr(0, 2) == "--") {
        return Past(in_.find("-->", at + 3), at);
      }
      return std::min(SkipTag(at + 1, nullptr, nullptr), in_.size());
    }
    if (first == '?') return std::min(SkipTag(at + 1, nullptr, nullptr), in_.size());
    const bool endTag = first == '/';
    const size_t start = endTag ? at + 1 : at;
    std::string_view piece;
    bool interrupted = false;
    const size_t next = SkipTag(start, &piece, &interrupted);
    if (next == std::string_view::npos) return in_.size();
    if (interrupted) return next;  // an unfinished tag before another "<": dropped
    bool selfClosing = false;
    if (!piece.empty() && piece.back() == '/') {
      selfClosing = true;
      piece.remove_suffix(1);
    }
    size_t nameEnd = 0;
    while (nameEnd < piece.size() && !IsAsciiSpace(piece[nameEnd]) && piece[nameEnd] != '/') ++nameEnd;
    const std::string_view name = piece.substr(0, nameEnd);
    if (endTag) {
      EndTag(name);
    } else {
      StartTag(name);
      if (selfClosing) EndTag(name);
    }
    return next;
  }

  // The index after a three-byte end found from `at` (the end of the input
  // when there is none), the bytes up to it counted as looked at.
  size_t Past(size_t end, size_t at) {
    const size_t next = end == std::string_view::npos ? in_.size() : end + 3;
    g_bytesLookedAt += next - at;
    return next;
  }

  // Runs to the ">" that ends a tag (quotes respected). Returns the index
  // after it and the piece between; npos at the end of the input. In a tag
  // (`piece` given) a "<" outside quotes interrupts it: its index is
  // returned and `interrupted` set.
  size_t SkipTag(size_t from, std::string_view* piece, bool* interrupted) {
    char quote = 0;
    for (size_t j = from; j < in_.size(); ++j) {
      ++g_bytesLookedAt;
      const char c = in_[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        if (piece) *piece = in_.substr(from, j - from);
        return j + 1;
      } else if (c == '<' && piece) {
        *interrupted = true;
        return j;
      }
    }
    return std::string_view::npos;
  }

  void StartTag(std::string_view name) {
    if (EqualsNoCase(name, "br") || EqualsNoCase(name, "tr") || EqualsNoCase(name, "div")) {
      Write(u"\r\n");
    } else if (EqualsNoCase(name, "li")) {
      Write(u"\r\n  - ");
    } else if (EqualsNoCase(name, "td") || EqualsNoCase(name, "a")) {
      WriteSpace();
    } else if (EqualsNoCase(name, "head")) {
      outsideScript_ = insideBody_ = false;
    } else if (EqualsNoCase(name, "body") || EqualsNoCase(name, "noframes")) {
      outsideScript_ = insideBody_ = true;
    } else if (EqualsNoCase(name, "script") || EqualsNoCase(name, "select")) {
      outsideScript_ = false;
    }
  }

  void EndTag(std::string_view name) {
    if (EqualsNoCase(name, "p")) {
      Write(u"\r\n\r\n");
    } else if (EqualsNoCase(name, "body") || EqualsNoCase(name, "noframes")) {
      outsideScript_ = insideBody_ = false;
    } else if (EqualsNoCase(name, "script") || EqualsNoCase(name, "select")) {
      outsideScript_ = true;
    }
  }

  // Text: runs of white space become one space; a run at the start is
  // dropped only where the output already ends in white space, so words on
  // both sides of a tag stay apart.
  void Text(size_t from, size_t to) {
    if (from >= to || !Writing()) return;
    const std::u16string text = plat::Utf8ToU16(in_.substr(from, to - from));
    for (char16_t c : text) {
      if (IsSpace(c))
        WriteSpace();
      else
        out_ += c;
    }
  }

  void WriteSpace() {
    if (!Writing()) return;
    if (out_.empty() || IsSpace(out_.back())) return;
    out_ += u' ';
  }
  void Write(const char16_t* text) {
    if (Writing()) out_ += text;
  }
  bool Writing() const { return outsideScript_ && insideBody_; }

  std::string_view in_;
  std::u16string out_;
  bool outsideScript_ = true, insideBody_ = true;
};

}  // namespace

std::u16string HtmlBytesToText(std::string_view utf8) { return Converter(utf8).Run(); }

uint64_t HtmlBytesLookedAt() { return g_bytesLookedAt; }

std::u16string HtmlToText(std::u16string_view html) { return HtmlBytesToText(plat::U16ToUtf8(html)); }

}  // namespace radozo
