#include "platform/xml/xml_shape.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>

#include "platform/text.h"

namespace {

// Walks the text with TinyXML's rules for where nodes, names, attribute
// values, text and end tags begin and end. Every step that TinyXML would
// refuse ends the walk (TinyXML's parse ends there too); every step it takes
// is taken here the same way, so that no nesting can hide from the count in
// a stretch that the two would read differently (a quote swallowed by a
// multi-byte character, a "<" inside an unquoted declaration value ...).
class Walker {
 public:
  Walker(std::string_view text, bool utf8, int maxDepth, int maxAttributes,
         std::vector<XmlChildSpan>* children = nullptr)
      : text_(text.substr(0, text.find('\0'))),
        utf8_(utf8),
        maxDepth_(maxDepth),
        maxAttributes_(maxAttributes),
        children_(children) {}

  XmlShape Run() {
    SkipSpace();
    while (More()) {
      if (At(p_) != '<') {
        // Text outside every element ends TinyXML's document; inside one it
        // runs to the next "<".
        if (depth_ == 0 || !SkipText("<")) break;
        // TinyXML hands the "<" back to the element.
        --p_;
      } else if (depth_ > 0 && Starts("</")) {
        if (!EndTag()) break;
      } else if (!Node()) {
        break;
      }
      if (shape_.hazardAt != std::string_view::npos) break;
      SkipSpace();
    }
    return shape_;
  }

 private:
  bool More() const { return p_ < text_.size(); }
  unsigned char At(size_t i) const { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0; }

  bool Starts(const char* tag, bool ignoreCase = false) const {
    for (size_t i = 0; tag[i]; ++i) {
      const unsigned char c = At(p_ + i);
      if (c == 0) return false;
      if (ignoreCase ? plat::AsciiLower(static_cast<char>(c)) != plat::AsciiLower(tag[i]) : c != tag[i])
        return false;
    }
    return true;
  }

  static bool IsSpace(unsigned char c) { return std::isspace(c) || c == '\n' || c == '\r'; }
  // TinyXML takes every byte from 127 up for a letter.
  static bool IsAlpha(unsigned char c) { return c >= 127 || std::isalpha(c); }
  static bool IsAlphaNum(unsigned char c) { return c >= 127 || std::isalnum(c); }

  // In UTF-8 mode TinyXML also skips byte-order marks (and two other
  // non-characters) wherever it skips white space.
  void SkipSpace() {
    while (More()) {
      if (utf8_ && At(p_) == 0xEF &&
          ((At(p_ + 1) == 0xBB && At(p_ + 2) == 0xBF) ||
           (At(p_ + 1) == 0xBF && (At(p_ + 2) & 0xFE) == 0xBE))) {
        p_ += 3;
        continue;
      }
      if (!IsSpace(At(p_))) break;
      ++p_;
    }
  }

  // Moves past `end`, or to the end of the text; TinyXML reads these
  // stretches (comments, CDATA) byte by byte.
  void SkipPast(const char* end) {
    const size_t at = text_.find(end, p_);
    p_ = at == std::string_view::npos ? text_.size() : at + std::strlen(end);
  }

  // A character reference or entity at p_: where TinyXML goes on after it,
  // false where it refuses it.
  bool SkipEntity() {
    if (At(p_ + 1) == '#' && At(p_ + 2)) {
      const bool hex = At(p_ + 2) == 'x';
      if (hex && !At(p_ + 3)) return false;
      const size_t semi = text_.find(';', p_ + (hex ? 3 : 2));
      if (semi == std::string_view::npos) return false;
      // TinyXML reads digits back from the ";" up to the nearest "x" (or
      // "#"), refusing any other character on the way; what lies before
      // that "x" is stepped over unread.
      const unsigned char start = hex ? 'x' : '#';
      for (size_t q = semi - 1; At(q) != start; --q) {
        const unsigned char c = At(q);
        if (hex ? !std::isxdigit(c) : !std::isdigit(c)) return false;
      }
      p_ = semi + 1;
      return true;
    }
    for (const char* named : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
      if (Starts(named)) {
        p_ += std::strlen(named);
        return true;
      }
    }
    ++p_;
    return true;
  }

  // Text up to `end` as TinyXML's ReadText reads it: one character at a time,
  // a character being one to four bytes in UTF-8 mode (a lead byte takes its
  // followers whatever they are). Leaves p_ past `end`; false where TinyXML
  // fails (no `end` before the text ends, a refused reference).
  bool SkipText(const char* end) {
    while (More() && !Starts(end)) {
      const unsigned char c = At(p_);
      const int length = utf8_ ? TiXmlBase::utf8ByteTable[c] : 1;
      if (length == 1 && c == '&') {
        if (!SkipEntity()) return false;
      } else {
        p_ += length > 0 ? static_cast<size_t>(length) : 1;
      }
    }
    if (!More()) return false;
    p_ += std::strlen(end);
    return More();
  }

  bool SkipName() {
    if (!More() || !(IsAlpha(At(p_)) || At(p_) == '_')) return false;
    while (More() && (IsAlphaNum(At(p_)) || std::strchr("_-.:", At(p_)))) ++p_;
    return true;
  }

  // name = value, the value quoted or running to a blank, "/" or ">".
  bool SkipAttribute() {
    SkipSpace();
    if (!SkipName()) return false;
    SkipSpace();
    if (At(p_) != '=') return false;
    ++p_;
    SkipSpace();
    if (!More()) return false;
    const unsigned char quote = At(p_);
    if (quote == '"' || quote == '\'') {
      ++p_;
      const char end[2] = {static_cast<char>(quote), 0};
      return SkipText(end);
    }
    while (More() && !IsSpace(At(p_)) && At(p_) != '/' && At(p_) != '>') {
      if (At(p_) == '"' || At(p_) == '\'') return false;
      ++p_;
    }
    return true;
  }

  // "</name>" closing the innermost element.
  bool EndTag() {
    const size_t at = p_;
    p_ += 2;
    if (!SkipName()) return false;
    SkipSpace();
    if (At(p_) != '>') return false;
    ++p_;
    if (--depth_ == 1) EndChild(at);
    return true;
  }

  // The first top-level element's children: one begins (its name at
  // `name`), its start tag ends (`contentBegin`, npos for an empty-element
  // tag, which also ends it), its end tag begins at `at`.
  void BeginChild(size_t name) {
    if (!children_ || roots_ != 1) return;
    open_ = XmlChildSpan{};
    open_.index = childCount_++;
    open_.name = text_.substr(name, p_ - name);
  }
  void ChildStartTagEnds(size_t contentBegin) {
    if (!children_ || roots_ != 1) return;
    open_.contentBegin = contentBegin;
    if (contentBegin == std::string_view::npos) children_->push_back(open_);
  }
  void EndChild(size_t at) {
    if (!children_ || roots_ != 1) return;
    open_.contentEnd = at;
    children_->push_back(open_);
  }

  // One node beginning at the "<" at p_, as TinyXML tells its kinds apart.
  bool Node() {
    if (Starts("<?xml", true)) return Declaration();
    if (Starts("<!--")) {
      p_ += 4;
      SkipPast("-->");
      return true;
    }
    if (Starts("<![CDATA[")) {
      // TinyXML fails a section that does not end or that ends the text.
      const size_t end = text_.find("]]>", p_ + 9);
      if (end == std::string_view::npos) return false;
      p_ = end + 3;
      return More();
    }
    if (IsAlpha(At(p_ + 1)) || At(p_ + 1) == '_') return Element();
    // Anything else is kept as an unknown node up to the next ">".
    const size_t gt = text_.find('>', p_ + 1);
    p_ = gt == std::string_view::npos ? text_.size() : gt + 1;
    return true;
  }

  // TinyXML reads version, encoding and standalone as attributes (quotes
  // honoured) and steps over anything else up to a blank or ">".
  bool Declaration() {
    p_ += 5;
    while (More()) {
      if (At(p_) == '>') {
        ++p_;
        return true;
      }
      SkipSpace();
      if (Starts("version", true) || Starts("encoding", true) || Starts("standalone", true)) {
        if (!SkipAttribute()) return false;
      } else {
        while (More() && At(p_) != '>' && !IsSpace(At(p_))) ++p_;
      }
    }
    return false;
  }

  // Records an element at `level` (1 for a top-level one).
  void Level(int level) {
    if (level > shape_.maxDepth) shape_.maxDepth = level;
    if (level > maxDepth_) shape_.hazardAt = p_;
  }

  bool Element() {
    // An element whose tag then fails is still part of the tree TinyXML
    // leaves, so it counts from its "<" on.
    Level(depth_ + 1);
    if (shape_.hazardAt != std::string_view::npos) return true;
    // TinyXML skips white space (and in UTF-8 mode byte-order marks) between
    // the "<" and the name.
    ++p_;
    SkipSpace();
    const size_t name = p_;
    if (!SkipName()) return false;
    if (depth_ == 0) ++roots_;
    const bool child = depth_ == 1;
    if (child) BeginChild(name);
    int attributes = 0;
    while (true) {
      SkipSpace();
      if (!More()) return false;
      if (At(p_) == '/') {
        if (At(p_ + 1) != '>') return false;
        p_ += 2;
        if (child) ChildStartTagEnds(std::string_view::npos);
        return true;
      }
      if (At(p_) == '>') {
        ++p_;
        ++depth_;
        if (child) ChildStartTagEnds(p_);
        return true;
      }
      const size_t at = p_;
      if (!SkipAttribute() || !More()) return false;
      if (++attributes > shape_.maxAttributes) shape_.maxAttributes = attributes;
      if (attributes > maxAttributes_) {
        shape_.hazardAt = at;
        return true;
      }
    }
  }

  std::string_view text_;
  bool utf8_;
  int maxDepth_, maxAttributes_;
  size_t p_ = 0;
  int depth_ = 0;
  XmlShape shape_;
  std::vector<XmlChildSpan>* children_;
  int roots_ = 0;  // top-level elements begun
  int childCount_ = 0;
  XmlChildSpan open_;
};

}  // namespace

XmlShape ScanXmlShape(std::string_view text, bool utf8, int maxDepth, int maxAttributes) {
  return Walker(text, utf8, maxDepth, maxAttributes).Run();
}

std::vector<XmlChildSpan> ScanRootChildren(std::string_view text, bool utf8) {
  std::vector<XmlChildSpan> children;
  Walker(text, utf8, kMaxXmlNesting, kMaxXmlAttributes, &children).Run();
  return children;
}
