#include "reader/core/xml_config.h"

#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/xml/guarded_parse.h"
#include "platform/xml/xml_shape.h"
#include "reader/core/charset_table.h"

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
// A document whose declared encoding is not known is kept beside itself under
// this suffix before it is first saved: it was read as the ANSI code page,
// which may have been the wrong guess.
constexpr char kUnknownEncodingSuffix[] = ".unknown-encoding";
// Spellings that documents carry but the charset table lacks.
constexpr CharsetCodePage kCharsetAliases[] = {
    {"utf8", 65001},  // written so by many tools
};
// TinyXML's default, with which it counts the row and column of an error.
constexpr int kTinyXmlTabSize = 4;
// Deeper elements are printed with this indentation, so that the printed size
// of a document stays proportional to its size however deep it nests.
constexpr int kMaxIndentLevels = 16;

bool StartsWithBom(const std::string& text) { return text.compare(0, 3, kUtf8Bom) == 0; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The encoding named by the leading XML declarations of a text: the one
// reader of the declaration for every path. Declarations (after a byte-order
// mark, blanks and comments) are looked at in order; the first one without an
// encoding, or with a name of the table, decides. When every one names an
// unknown charset, the first of them is the result.
struct DeclaredEncoding {
  bool declared = false;               // a leading declaration was found
  std::string name;                    // its encoding as written, quotes removed; empty when it has none
  size_t valueAt = std::string::npos;  // where the name lies; npos without an encoding attribute
  size_t valueLength = 0;
  size_t declarationEnd = 0;  // where the declaration's "?>" begins
};

// The encoding attribute of one declaration `text[from, to)`, either quote style.
void ReadEncodingAttribute(const std::string& text, size_t from, size_t to, DeclaredEncoding& out) {
  for (size_t at = text.find("encoding", from); at != std::string::npos && at < to;
       at = text.find("encoding", at + 8)) {
    size_t p = at + 8;
    while (p < to && IsBlank(text[p])) ++p;
    if (p >= to || text[p] != '=') continue;
    ++p;
    while (p < to && IsBlank(text[p])) ++p;
    if (p >= to || (text[p] != '"' && text[p] != '\'')) continue;
    const size_t close = text.find(text[p], p + 1);
    if (close == std::string::npos || close > to) continue;
    out.valueAt = p + 1;
    out.valueLength = close - p - 1;
    out.name = text.substr(out.valueAt, out.valueLength);
    return;
  }
}

DeclaredEncoding FindDeclaredEncoding(const std::string& text) {
  DeclaredEncoding first;
  size_t p = StartsWithBom(text) ? 3 : 0;
  while (true) {
    while (p < text.size() && IsBlank(text[p])) ++p;
    if (text.compare(p, 4, "<!--") == 0) {
      const size_t end = text.find("-->", p + 4);
      if (end == std::string::npos) break;
      p = end + 3;
      continue;
    }
    if (text.compare(p, 5, "<?xml") != 0 || p + 5 >= text.size() || !std::strchr(" \t\r\n?", text[p + 5]))
      break;
    const size_t end = text.find("?>", p);
    if (end == std::string::npos) break;
    DeclaredEncoding here;
    here.declared = true;
    here.declarationEnd = end;
    ReadEncodingAttribute(text, p, end, here);
    if (TrimBlanks(here.name).empty() || CodePageFromCharset(here.name) != 0) return here;
    if (!first.declared) first = here;
    p = end + 2;
  }
  return first;
}

// The code page TinyXML-level parsing uses for a text without a byte-order
// mark: a declaration without an encoding means UTF-8, no declaration or an
// unknown name the ANSI code page (0).
int CodePageOfDeclaration(const DeclaredEncoding& declared) {
  if (!declared.declared) return 0;
  if (TrimBlanks(declared.name).empty()) return plat::CP_UTF8;
  return CodePageFromCharset(declared.name);
}

// Makes a tree that holds UTF-8 say so: its leading declaration names UTF-8,
// and one is put in front of a tree that has none. Without this, a converted
// document would be read as its old code page again the next time.
void DeclareUtf8(TiXmlDocument& tree) {
  TiXmlNode* node = tree.FirstChild();
  while (node && !node->ToElement() && !node->ToDeclaration()) node = node->NextSibling();
  if (TiXmlDeclaration* declaration = node ? node->ToDeclaration() : nullptr) {
    if (CodePageFromCharset(declaration->Encoding()) != plat::CP_UTF8)
      tree.ReplaceChild(declaration,
                        TiXmlDeclaration(declaration->Version(), "UTF-8", declaration->Standalone()));
  } else if (tree.FirstChild()) {
    tree.InsertBeforeChild(tree.FirstChild(), TiXmlDeclaration("1.0", "UTF-8", ""));
  }
}

// 1-based row and column of a byte offset, as TinyXML counts them.
std::pair<int, int> RowAndColumn(const std::string& text, size_t offset) {
  int row = 1, col = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++row;
      col = 1;
    } else {
      ++col;
    }
  }
  return {row, col};
}

// Numeric character references of non-ASCII characters become the bytes of
// that character in `codePage` (its low 16 bits taken as one UTF-16 unit; an
// unmappable one becomes '?'). ASCII references are left to TinyXML, which
// decodes them itself; comments, CDATA sections and processing instructions
// are copied untouched.
std::string DecodeCharRefsToCodePage(const std::string& text, int codePage) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  auto copyThrough = [&](const char* closer) {
    const size_t end = text.find(closer, i);
    const size_t stop = end == std::string::npos ? text.size() : end + std::strlen(closer);
    out.append(text, i, stop - i);
    i = stop;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '<') {
      if (text.compare(i, 4, "<!--") == 0) {
        copyThrough("-->");
        continue;
      }
      if (text.compare(i, 9, "<![CDATA[") == 0) {
        copyThrough("]]>");
        continue;
      }
      if (text.compare(i, 2, "<?") == 0) {
        copyThrough("?>");
        continue;
      }
    }
    if (c == '&' && text.compare(i, 2, "&#") == 0) {
      size_t p = i + 2;
      const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
      if (hex) ++p;
      const size_t digitsAt = p;
      unsigned long long value = 0;
      while (p < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[p]))
                                     : std::isdigit(static_cast<unsigned char>(text[p])))) {
        const int d = std::isdigit(static_cast<unsigned char>(text[p]))
                          ? text[p] - '0'
                          : (plat::AsciiLower(text[p]) - 'a' + 10);
        if (value < (1ull << 40)) value = value * (hex ? 16 : 10) + d;
        ++p;
      }
      if (p > digitsAt && p < text.size() && text[p] == ';' && value >= 0x80) {
        const char16_t unit = static_cast<char16_t>(value & 0xFFFF);
        out += plat::WideToNarrow(std::u16string_view(&unit, 1), codePage, "?");
        i = p + 1;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

// TinyXML's printed form (four blanks of indentation per level, a line feed
// after every node, an element holding only text on one line), except that
// indentation stops growing at kMaxIndentLevels: TinyXML's own printer makes
// a document nested n levels deep n times its size.
class CTreePrinter : public TiXmlVisitor {
 public:
  // `listText` gives the text of an element whose children are kept as
  // text (null for the others): it is printed as it stands.
  explicit CTreePrinter(std::function<const std::string*(const TiXmlNode*)> listText)
      : listText_(std::move(listText)) {}

  bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* attribute) override {
    Indent();
    out_ += '<';
    out_ += element.Value();
    for (; attribute; attribute = attribute->Next()) {
      out_ += ' ';
      attribute->Print(nullptr, 0, &out_);
    }
    if (const std::string* list = listText_ ? listText_(&element) : nullptr) {
      out_ += '>';
      out_ += *list;
      out_ += "</";
      out_ += element.Value();
      out_ += ">\n";
      ++depth_;
      return false;  // it has no nodes
    }
    const TiXmlNode* first = element.FirstChild();
    if (!first) {
      out_ += " />\n";
    } else {
      out_ += '>';
      textOnly_ = first->ToText() && first == element.LastChild() && !first->ToText()->CDATA();
      if (!textOnly_) out_ += '\n';
    }
    ++depth_;
    return true;
  }
  bool VisitExit(const TiXmlElement& element) override {
    --depth_;
    if (!element.FirstChild()) return true;
    if (textOnly_)
      textOnly_ = false;
    else
      Indent();
    out_ += "</";
    out_ += element.Value();
    out_ += ">\n";
    return true;
  }
  bool Visit(const TiXmlDeclaration& declaration) override {
    Indent();
    declaration.Print(nullptr, 0, &out_);
    out_ += '\n';
    return true;
  }
  bool Visit(const TiXmlText& text) override {
    if (text.CDATA()) {
      Indent();
      out_ += "<![CDATA[";
      out_ += text.Value();
      out_ += "]]>\n";
      return true;
    }
    std::string encoded;
    TiXmlBase::EncodeString(text.ValueTStr(), &encoded);
    if (textOnly_) {
      out_ += encoded;
    } else {
      Indent();
      out_ += encoded;
      out_ += '\n';
    }
    return true;
  }
  bool Visit(const TiXmlComment& comment) override {
    Indent();
    out_ += "<!--";
    out_ += comment.Value();
    out_ += "-->\n";
    return true;
  }
  bool Visit(const TiXmlUnknown& unknown) override {
    Indent();
    out_ += '<';
    out_ += unknown.Value();
    out_ += ">\n";
    return true;
  }

  std::string& Text() { return out_; }

 private:
  void Indent() { out_.append(4 * static_cast<size_t>(std::min(depth_, kMaxIndentLevels)), ' '); }

  std::function<const std::string*(const TiXmlNode*)> listText_;
  std::string out_;
  int depth_ = 0;
  bool textOnly_ = false;
};

std::string PrintTree(const TiXmlDocument& doc,
                      std::function<const std::string*(const TiXmlNode*)> listText = nullptr) {
  CTreePrinter printer(std::move(listText));
  doc.Accept(&printer);
  return std::move(printer.Text());
}

// Reads an integer as the C runtime's atoi does (optional white space, sign,
// digits up to the first other character), saturating instead of overflowing.
long long ReadInteger(const char* s) { return std::strtoll(s, nullptr, 10); }

bool SameNameNoCase(const char* a, const std::string& b) { return a && plat::EqualsNoCaseAscii(a, b); }

// A plain list holds no element with more attributes than this (the
// dictionaries' words have two).
constexpr size_t kMaxListAttributes = 64;

struct ListAttribute {
  std::string_view name;
  std::string value;  // references decoded
};

bool IsListBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsNameStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// The UTF-8 bytes of a character reference TinyXML decodes alike ("&#233;",
// "&#xE9;"); false for any other reference. `p` is at the "&"; it is left
// past the ";".
bool ReadCharReference(std::string_view text, size_t& p, std::string& out) {
  size_t q = p + 2;
  const bool hex = q < text.size() && text[q] == 'x';
  if (hex) ++q;
  const size_t digits = q;
  unsigned long code = 0;
  while (q < text.size() && q - digits < 8 && std::isxdigit(static_cast<unsigned char>(text[q]))) {
    const char c = text[q];
    if (!hex && !std::isdigit(static_cast<unsigned char>(c))) return false;
    code = code * (hex ? 16 : 10) +
           (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
    ++q;
  }
  if (q == digits || q >= text.size() || text[q] != ';') return false;
  if (code == 0 || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) return false;
  std::u16string units;
  if (code < 0x10000) {
    units += static_cast<char16_t>(code);
  } else {
    units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  }
  out += plat::U16ToUtf8(units);
  p = q + 1;
  return true;
}

// A quoted attribute value at `p` (on its quote) as TinyXML reads it in
// UTF-8: the five named entities and character references decoded, every
// other byte kept. False for what a plain list leaves to TinyXML: another
// "&", a "<", a carriage return, a character that is not whole UTF-8.
bool ReadListValue(std::string_view text, size_t& p, std::string& out) {
  static constexpr struct {
    std::string_view entity;
    char c;
  } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  const char quote = text[p++];
  out.clear();
  while (p < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[p]);
    if (c == static_cast<unsigned char>(quote)) {
      ++p;
      return true;
    }
    if (c == '<' || c == '\r') return false;
    if (c == '&') {
      if (text.compare(p, 2, "&#") == 0) {
        if (!ReadCharReference(text, p, out)) return false;
        continue;
      }
      bool known = false;
      for (const auto& e : kEntities) {
        if (text.compare(p, e.entity.size(), e.entity) == 0) {
          out += e.c;
          p += e.entity.size();
          known = true;
          break;
        }
      }
      if (!known) return false;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++p;
      continue;
    }
    const int length = TiXmlBase::utf8ByteTable[c];
    if (length < 2 || p + static_cast<size_t>(length) > text.size()) return false;
    for (int i = 1; i < length; ++i)
      if ((static_cast<unsigned char>(text[p + static_cast<size_t>(i)]) & 0xC0) != 0x80) return false;
    out.append(text, p, static_cast<size_t>(length));
    p += static_cast<size_t>(length);
  }
  return false;
}

// Reads a plain list: empty elements ("<word from=\"a\" to=\"b\" />") with
// quoted attributes, each name once, and blanks between them, nothing else.
// Calls item(attributes, count) for each element in order. False when the
// text is anything else: TinyXML reads that.
template <class Item>
bool ReadPlainList(std::string_view text, Item&& item) {
  std::vector<ListAttribute> attributes(kMaxListAttributes);
  size_t p = 0;
  const size_t n = text.size();
  while (true) {
    while (p < n && IsListBlank(text[p])) ++p;
    if (p == n) return true;
    if (text[p] != '<' || p + 1 >= n || !IsNameStart(static_cast<unsigned char>(text[p + 1]))) return false;
    p += 2;
    while (p < n && IsNameChar(static_cast<unsigned char>(text[p]))) ++p;
    size_t count = 0;
    while (true) {
      while (p < n && IsListBlank(text[p])) ++p;
      if (p + 1 < n && text[p] == '/' && text[p + 1] == '>') {
        p += 2;
        break;
      }
      if (p >= n || !IsNameStart(static_cast<unsigned char>(text[p])) || count == kMaxListAttributes)
        return false;
      const size_t name = p;
      while (p < n && IsNameChar(static_cast<unsigned char>(text[p]))) ++p;
      ListAttribute& a = attributes[count];
      a.name = text.substr(name, p - name);
      for (size_t i = 0; i < count; ++i)
        if (attributes[i].name == a.name) return false;  // TinyXML refuses the document
      while (p < n && IsListBlank(text[p])) ++p;
      if (p >= n || text[p] != '=') return false;
      ++p;
      while (p < n && IsListBlank(text[p])) ++p;
      if (p >= n || (text[p] != '"' && text[p] != '\'')) return false;
      if (!ReadListValue(text, p, a.value)) return false;
      ++count;
    }
    item(attributes, count);
  }
}

bool IsBelow(const TiXmlNode* node, const TiXmlNode* ancestor) {
  for (; node; node = node->Parent())
    if (node == ancestor) return true;
  return false;
}

}  // namespace

// ---- XmlConfig -----------------------------------------------------------------

XmlConfig::XmlConfig() : tree_(std::make_unique<TiXmlDocument>()) {}
XmlConfig::~XmlConfig() = default;

bool XmlConfig::ParseWithCodePage(TiXmlDocument& doc, const std::string& text, bool* sawBom) {
  return ParseWithCodePage(doc, std::string(text), sawBom);
}

bool XmlConfig::ParseWithCodePage(TiXmlDocument& doc, std::string&& text, bool* sawBom) {
  return ParseChecked(doc, text, false, sawBom, nullptr);
}

bool XmlConfig::ParseChecked(TiXmlDocument& doc, std::string& text, bool isUtf8, bool* sawBom,
                             std::pair<int, int>* refusedAt) {
  bool utf8 = true;
  if (StartsWithBom(text)) {
    if (sawBom) *sawBom = true;
  } else if (!isUtf8) {
    const int cp = CodePageOfDeclaration(FindDeclaredEncoding(text));
    utf8 = cp == plat::CP_UTF8;
    if (!utf8) text = DecodeCharRefsToCodePage(text, cp);
  }
  const TiXmlEncoding encoding = utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
  // No node keeps its row and column (nothing reads them, and counting them
  // took a tenth of a large dictionary's load); only a text that does not
  // parse is read again with them, for the row and column of its error.
  doc.SetTabSize(0);
  size_t hazardAt = std::string::npos;
  bool ok = ParseXmlGuarded(doc, text, encoding, &hazardAt);
  if (!ok && hazardAt == std::string::npos) {
    doc.SetTabSize(kTinyXmlTabSize);
    ok = ParseXmlGuarded(doc, text, encoding, &hazardAt);
  }
  if (hazardAt != std::string::npos && refusedAt) *refusedAt = RowAndColumn(text, hazardAt);
  return ok;
}

void XmlConfig::FormatError() {
  // TinyXML reports 1-based positions already (0 when it knows none).
  const int row = tree_->ErrorRow() > 0 ? tree_->ErrorRow() : 1;
  const int col = tree_->ErrorCol() > 0 ? tree_->ErrorCol() : 1;
  errorText_ = plat::FormatU16(u"Error: row %d col %d", row, col);
}

bool XmlConfig::Load(const std::u16string& path) {
  if (path.empty()) return false;
  std::string text;
  if (!plat::ReadWholeFile(plat::ToNativePath(path), text)) {
    error_ = true;
    return false;
  }
  path_ = path;
  error_ = false;
  // Settings files may come from Windows: CR LF reads as LF. The text is
  // mended in place: a large dictionary is not copied.
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) text[kept++] = text[i];
  text.resize(kept);
  const bool ok = Parse(std::move(text));
  keepOriginal_ = ok && unknownEncoding_;
  if (keepOriginal_)
    plat::LogWarning("settings",
                     "%s declares an encoding that is not known; it was read as the ANSI code page",
                     plat::ToNativePath(path).c_str());
  return ok;
}

bool XmlConfig::Parse(std::string text) {
  const bool bom = StartsWithBom(text);
  const DeclaredEncoding declared = FindDeclaredEncoding(text);
  int cp = bom ? plat::CP_UTF8 : CodePageFromCharset(declared.name);
  // A charset without a converter here is read as ANSI rather than lost, and
  // so is a name the table does not know; both may be a wrong guess.
  if (cp != 0 && !plat::IsCodePageSupported(cp)) cp = 0;
  const bool guessed = !bom && cp == 0 && !TrimBlanks(declared.name).empty();
  if (cp != plat::CP_UTF8) text = plat::U16ToUtf8(plat::NarrowToWide(text, cp));
  const bool ok = ParseUtf8(std::move(text));
  unknownEncoding_ = guessed;
  return ok;
}

bool XmlConfig::ParseWide(const std::u16string& text) {
  unknownEncoding_ = false;
  return ParseUtf8(plat::U16ToUtf8(text));
}

bool XmlConfig::ParseUtf8(std::string text) {
  tree_ = std::make_unique<TiXmlDocument>();
  lists_.clear();
  bool sawBom = false;
  std::pair<int, int> refusedAt{0, 0};
  TextList list{nullptr, {}, 0};
  size_t listAt = 0;
  int listIndex = -1;
  const bool cut = CutList(text, &listAt, &listIndex, &list);
  bool ok = ParseChecked(*tree_, text, true, &sawBom, &refusedAt);
  if (cut) {
    // The element the list was cut from: the root's child at its place,
    // left without children.
    TiXmlElement* element = nullptr;
    if (ok) {
      TiXmlNode* root = tree_->FirstChild();
      if (root && !root->ToElement()) root = root->NextSiblingElement();
      element = root ? root->FirstChildElement() : nullptr;
      for (int i = 0; element && i < listIndex; ++i) element = element->NextSiblingElement();
    }
    if (element && !element->FirstChild() && listName_ == element->Value()) {
      list.element = element;
      lists_.push_back(std::move(list));
    } else {
      // Read as a whole after all (the error of a text that does not parse
      // is then told where it is in the file).
      text.insert(listAt, list.text);
      tree_ = std::make_unique<TiXmlDocument>();
      refusedAt = {0, 0};
      ok = ParseChecked(*tree_, text, true, &sawBom, &refusedAt);
    }
  }
  if (sawBom) bom_ = true;
  error_ = !ok;
  if (!ok) {
    if (refusedAt.first > 0)
      errorText_ = plat::FormatU16(u"Error: row %d col %d", refusedAt.first, refusedAt.second);
    else
      FormatError();
    return false;
  }
  // Whatever the file was written in, the tree holds UTF-8, and says so.
  DeclareUtf8(*tree_);
  codePage_ = plat::CP_UTF8;
  return true;
}

bool XmlConfig::CutList(std::string& text, size_t* at, int* index, TextList* list) const {
  if (listName_.empty()) return false;
  for (const XmlChildSpan& child : ScanRootChildren(text, true)) {
    if (child.name != listName_) continue;
    // Only the first of that name is the list (GetElement finds it).
    if (child.contentBegin == std::string_view::npos || child.contentEnd == std::string_view::npos)
      return false;
    const std::string_view content(text.data() + child.contentBegin, child.contentEnd - child.contentBegin);
    int count = 0;
    if (!ReadPlainList(content, [&count](const std::vector<ListAttribute>&, size_t) { ++count; }) ||
        count == 0)
      return false;
    list->text.assign(content);
    list->count = count;
    *at = child.contentBegin;
    *index = child.index;
    text.erase(child.contentBegin, list->text.size());
    return true;
  }
  return false;
}

void XmlConfig::KeepListAsText(const std::u16string& name) { listName_ = plat::U16ToUtf8(name); }

std::function<const std::string*(const TiXmlNode*)> XmlConfig::ListTextOf() const {
  return [this](const TiXmlNode* node) -> const std::string* {
    const TextList* list = ListOf(node);
    return list ? &list->text : nullptr;
  };
}

const XmlConfig::TextList* XmlConfig::ListOf(const TiXmlNode* node) const {
  for (const TextList& list : lists_)
    if (list.element == node) return &list;
  return nullptr;
}

void XmlConfig::MakeNodes(const TiXmlNode* node) {
  const auto found = std::find_if(lists_.begin(), lists_.end(),
                                  [node](const TextList& list) { return list.element == node; });
  if (found == lists_.end()) return;
  std::string text = "<list>" + found->text + "</list>";
  lists_.erase(found);
  TiXmlDocument parsed;
  parsed.SetTabSize(0);
  ParseXmlGuarded(parsed, text, TIXML_ENCODING_UTF8);
  TiXmlNode* target = const_cast<TiXmlNode*>(node);
  if (const TiXmlElement* root = parsed.RootElement())
    for (const TiXmlNode* child = root->FirstChild(); child; child = child->NextSibling())
      target->LinkEndChild(child->Clone());
}

void XmlConfig::MakeNodesBelow(const TiXmlNode* node) {
  std::vector<const TiXmlNode*> below;
  for (const TextList& list : lists_)
    if (IsBelow(list.element, node)) below.push_back(list.element);
  for (const TiXmlNode* element : below) MakeNodes(element);
}

void XmlConfig::ForgetListsBelow(const TiXmlNode* node) {
  lists_.erase(std::remove_if(lists_.begin(), lists_.end(),
                              [node](const TextList& list) { return IsBelow(list.element, node); }),
               lists_.end());
}

TiXmlDocument* XmlConfig::Tree() {
  MakeNodesBelow(tree_.get());
  return tree_.get();
}

bool XmlConfig::Create(const char16_t* rootName) {
  lists_.clear();
  tree_ = std::make_unique<TiXmlDocument>();
  codePage_ = plat::CP_UTF8;
  std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<";
  text += rootName ? rootName : u"";
  text += u" />\n";
  if (!ParseWithCodePage(*tree_, plat::WideToNarrow(text, plat::CP_ACP), nullptr)) {
    FormatError();
    return false;
  }
  error_ = false;
  return true;
}

bool XmlConfig::KeepOriginal(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    keepOriginal_ = false;  // nothing there to keep
    return true;
  }
  std::string error;
  const std::string kept = plat::KeepAside(path, kUnknownEncodingSuffix, plat::AsideMode::Copy, &error);
  if (kept.empty()) {
    plat::LogError("settings", "%s is not saved: its original could not be kept: %s", path.c_str(),
                   error.c_str());
    return false;
  }
  plat::LogWarning("settings", "the original of %s is kept as %s", path.c_str(), kept.c_str());
  keepOriginal_ = false;
  return true;
}

bool XmlConfig::SaveAs(const std::u16string& path) {
  if (error_ || path.empty()) return false;
  const std::string native = plat::ToNativePath(path);
  // The file this document was read from is kept once before it is replaced
  // when its encoding had to be guessed.
  if (keepOriginal_ && native == plat::ToNativePath(path_) && !KeepOriginal(native)) return false;
  std::string out = bom_ ? kUtf8Bom : "";
  out += PrintTree(*tree_, ListTextOf());
  return plat::WriteFileAtomic(native, out);
}

std::u16string XmlConfig::SaveAside(const std::u16string& path) {
  if (error_ || path.empty()) return {};
  std::string out = bom_ ? kUtf8Bom : "";
  out += PrintTree(*tree_, ListTextOf());
  std::string error;
  const std::string kept = plat::KeepBytesAside(plat::ToNativePath(path), "", out, &error);
  if (kept.empty()) plat::LogError("settings", "%s", error.c_str());
  return plat::FromNativePath(kept);
}

bool XmlConfig::Save() {
  if (error_ || path_.empty()) return false;
  return SaveAs(path_);
}

XmlConfigElement XmlConfig::GetRoot(const char16_t* name) {
  TiXmlNode* candidate = tree_->FirstChild();
  if (name) {
    const std::string wanted = plat::WideToNarrow(name, codePage_);
    while (candidate && !SameNameNoCase(candidate->Value(), wanted)) candidate = candidate->NextSibling();
  }
  if (candidate && !candidate->ToElement()) candidate = candidate->NextSiblingElement();
  return XmlConfigElement(this, candidate, codePage_);
}

// ---- XmlConfigElement ------------------------------------------------------------

TiXmlElement* XmlConfigElement::Element() const { return IsValid() ? node_->ToElement() : nullptr; }

TiXmlNode* XmlConfigElement::WithNodes() const {
  if (IsValid()) doc_->MakeNodes(node_);
  return node_;
}

TiXmlNode* XmlConfigElement::Node() const {
  if (IsValid()) doc_->MakeNodesBelow(node_);
  return node_;
}

std::string XmlConfigElement::ToTree(const std::u16string& s) const {
  return plat::WideToNarrow(s, codePage_);
}

std::u16string XmlConfigElement::FromTree(const char* s) const {
  return s ? plat::NarrowToWide(s, codePage_) : std::u16string();
}

XmlConfigElement XmlConfigElement::GetElement(const std::u16string& path, bool create) const {
  if (!IsValid()) return {};
  if (path.empty()) return *this;
  const size_t sep = path.find(u'\\');
  const std::u16string head = path.substr(0, sep);
  const std::u16string rest = sep == std::u16string::npos ? std::u16string() : path.substr(sep + 1);
  TiXmlElement* taken = nullptr;
  for (TiXmlElement* e = WithNodes()->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (FromTree(e->Value()) == head) {
      taken = e;
      break;
    }
  }
  if (!taken) {
    if (!create) return {};
    taken = node_->LinkEndChild(new TiXmlElement(ToTree(head).c_str()))->ToElement();
  }
  return XmlConfigElement(doc_, taken, codePage_).GetElement(rest, create);
}

int XmlConfigElement::GetChildCount() const {
  if (!IsValid()) return 0;
  if (const XmlConfig::TextList* list = doc_->ListOf(node_)) return list->count;
  int n = 0;
  for (TiXmlElement* e = node_->FirstChildElement(); e; e = e->NextSiblingElement()) ++n;
  return n;
}

XmlConfigElement XmlConfigElement::GetChild(int index) const {
  if (!IsValid() || index < 0) return {};
  for (TiXmlElement* e = WithNodes()->FirstChildElement(); e; e = e->NextSiblingElement())
    if (index-- == 0) return XmlConfigElement(doc_, e, codePage_);
  return {};
}

XmlConfigElement XmlConfigElement::GetNextSibling() const {
  if (!IsValid()) return {};
  TiXmlElement* e = node_->NextSiblingElement();
  return e ? XmlConfigElement(doc_, e, codePage_) : XmlConfigElement();
}

bool XmlConfigElement::AddChild(const std::u16string& name, XmlConfigElement* out) const {
  if (!IsValid()) return false;
  TiXmlNode* child = WithNodes()->LinkEndChild(new TiXmlElement(ToTree(name).c_str()));
  if (out) *out = XmlConfigElement(doc_, child, codePage_);
  return true;
}

bool XmlConfigElement::AppendCopy(const XmlConfigElement& other) const {
  if (!IsValid() || !other.IsValid()) return false;
  return WithNodes()->InsertEndChild(*other.Node()) != nullptr;
}

bool XmlConfigElement::RemoveChildAt(int index) const {
  XmlConfigElement child = GetChild(index);
  if (!child.IsValid()) return false;
  doc_->ForgetListsBelow(child.node_);
  return node_->RemoveChild(child.node_);
}

bool XmlConfigElement::RemoveChild(const std::u16string& name) const {
  if (!IsValid()) return false;
  const std::string wanted = ToTree(name);
  for (TiXmlNode* n = WithNodes()->FirstChild(); n; n = n->NextSibling()) {
    if (!SameNameNoCase(n->Value(), wanted)) continue;
    doc_->ForgetListsBelow(n);
    return node_->RemoveChild(n);
  }
  return false;
}

bool XmlConfigElement::Clear() const {
  if (!IsValid()) return false;
  doc_->ForgetListsBelow(node_);
  node_->Clear();
  return true;
}

std::u16string XmlConfigElement::GetName() const { return IsValid() ? FromTree(node_->Value()) : u""; }

std::u16string XmlConfigElement::GetText() const {
  // A list kept as text holds elements only.
  if (!IsValid() || doc_->ListOf(node_)) return {};
  TiXmlNode* first = node_->FirstChild();
  return first && first->ToText() ? FromTree(first->Value()) : u"";
}

bool XmlConfigElement::SetText(const std::u16string& text) const {
  if (!IsValid()) return false;
  // The text is the first child (GetText reads it there): replaced when it
  // exists, put in front of the children otherwise.
  TiXmlNode* first = WithNodes()->FirstChild();
  if (first && first->ToText() && !first->ToText()->CDATA()) {
    first->SetValue(ToTree(text).c_str());
  } else {
    TiXmlText node(ToTree(text).c_str());
    if (first)
      node_->InsertBeforeChild(first, node);
    else
      node_->InsertEndChild(node);
  }
  return true;
}

bool XmlConfigElement::GetInt(const std::u16string& name, int* out) const {
  TiXmlElement* e = Element();
  if (!e) return false;
  const char* v = e->Attribute(ToTree(name).c_str());
  if (!v) {
    if (out) *out = 0;
    return false;
  }
  long long n = ReadInteger(v);
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  if (out) *out = static_cast<int>(n);
  return true;
}

bool XmlConfigElement::GetUInt(const std::u16string& name, uint32_t* out) const {
  TiXmlElement* e = Element();
  if (!e) return false;
  const char* v = e->Attribute(ToTree(name).c_str());
  if (!v) return false;
  long long n = ReadInteger(v);
  // Values are stored through the signed writer; hand-written unsigned
  // values up to 4294967295 read as themselves.
  if (n > static_cast<long long>(UINT32_MAX)) n = UINT32_MAX;
  if (n < INT_MIN) n = INT_MIN;
  if (out) *out = static_cast<uint32_t>(n);
  return true;
}

bool XmlConfigElement::GetFloat(const std::u16string& name, float* out) const {
  TiXmlElement* e = Element();
  if (!e) return false;
  const char* v = e->Attribute(ToTree(name).c_str());
  if (!v) return false;
  // Stored with "." but accept a "," written under a locale that uses it.
  std::string s = v;
  if (s.find('.') == std::string::npos) {
    const size_t comma = s.find(',');
    if (comma != std::string::npos) s[comma] = '.';
  }
  if (out) *out = static_cast<float>(plat::ParseDoubleC(s));
  return true;
}

bool XmlConfigElement::GetString(const std::u16string& name, std::u16string* out) const {
  TiXmlElement* e = Element();
  if (!e) return false;
  const char* v = e->Attribute(ToTree(name).c_str());
  if (!v) return false;
  if (out) *out = FromTree(v);
  return true;
}

bool XmlConfigElement::SetInt(const std::u16string& name, int value) const {
  return SetString(name, plat::Utf8ToU16(std::to_string(value)));
}

bool XmlConfigElement::SetUInt(const std::u16string& name, uint32_t value) const {
  return SetInt(name, static_cast<int>(value));
}

bool XmlConfigElement::SetFloat(const std::u16string& name, float value) const {
  return SetString(name, plat::Utf8ToU16(plat::FormatDoubleC(value, "%f")));
}

bool XmlConfigElement::SetString(const std::u16string& name, const std::u16string& value) const {
  TiXmlElement* e = Element();
  if (!e) return false;
  e->SetAttribute(ToTree(name).c_str(), ToTree(value).c_str());
  return true;
}

bool XmlConfigElement::RemoveAttribute(const std::u16string& name) const {
  TiXmlElement* e = Element();
  if (!e) return false;
  e->RemoveAttribute(ToTree(name).c_str());
  return true;
}

void XmlConfigElement::ReadAttributePairs(
    const std::u16string& first, const std::u16string& second,
    const std::function<void(std::u16string&, std::u16string&)>& take) const {
  if (!IsValid()) return;
  const std::string a = ToTree(first), b = ToTree(second);
  std::u16string x, y;
  if (const XmlConfig::TextList* list = doc_->ListOf(node_)) {
    ReadPlainList(list->text, [&](const std::vector<ListAttribute>& attributes, size_t count) {
      const std::string *va = nullptr, *vb = nullptr;
      for (size_t i = 0; i < count; ++i) {
        if (!va && attributes[i].name == a) va = &attributes[i].value;
        if (!vb && attributes[i].name == b) vb = &attributes[i].value;
      }
      if (!va || !vb) return;
      x = FromTree(va->c_str());
      y = FromTree(vb->c_str());
      take(x, y);
    });
    return;
  }
  for (TiXmlElement* e = node_->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const char* va = e->Attribute(a.c_str());
    const char* vb = e->Attribute(b.c_str());
    if (!va || !vb) continue;
    x = FromTree(va);
    y = FromTree(vb);
    take(x, y);
  }
}

bool XmlConfigElement::SetAttributePairs(
    const std::u16string& childName, const std::u16string& first, const std::u16string& second,
    const std::function<bool(const std::u16string*&, const std::u16string*&)>& next) const {
  if (!IsValid()) return false;
  // The children that are elements go (with the list kept for this one).
  doc_->ForgetListsBelow(node_);
  for (TiXmlElement* e = node_->FirstChildElement(); e;) {
    TiXmlElement* after = e->NextSiblingElement();
    node_->RemoveChild(e);
    e = after;
  }
  int depth = 0;
  for (const TiXmlNode* p = node_->Parent(); p && p->Type() != TiXmlNode::TINYXML_DOCUMENT; p = p->Parent())
    ++depth;
  const auto indent = [](int level) {
    return std::string(4 * static_cast<size_t>(std::min(level, kMaxIndentLevels)), ' ');
  };
  // The elements as the tree prints them (CTreePrinter): one a line,
  // indented one level deeper, the end tag at this element's level.
  const std::string name = ToTree(childName), a = ToTree(first), b = ToTree(second),
                    inner = indent(depth + 1);
  XmlConfig::TextList list{node_, "\n", 0};
  const std::u16string *x = nullptr, *y = nullptr;
  while (next(x, y)) {
    list.text += inner;
    list.text += '<';
    list.text += name;
    for (const auto& [attribute, value] : {std::pair{&a, x}, std::pair{&b, y}}) {
      list.text += ' ';
      TiXmlAttribute(*attribute, ToTree(*value)).Print(nullptr, 0, &list.text);
    }
    list.text += " />\n";
    ++list.count;
  }
  list.text += indent(depth);
  if (list.count == 0) return true;
  // Kept as text where the document keeps this list so and the text reads
  // back as the same pairs; otherwise TinyXML reads it into nodes, as it
  // would read it from the saved file.
  const bool plain = ReadPlainList(list.text, [](const std::vector<ListAttribute>&, size_t) {});
  doc_->lists_.push_back(std::move(list));
  if (!plain || doc_->listName_ != node_->Value() || node_->FirstChild()) doc_->MakeNodes(node_);
  return true;
}

// ---- Conversions ------------------------------------------------------------------

char16_t* NarrowToWideAlloc(const char* text, int codePage) {
  if (!text) return nullptr;
  const std::u16string w = plat::NarrowToWide(text, codePage);
  auto* out = new char16_t[w.size() + 1];
  std::char_traits<char16_t>::copy(out, w.data(), w.size());
  out[w.size()] = 0;
  return out;
}

char* WideToNarrowAlloc(const char16_t* text, int codePage) {
  if (!text) return nullptr;
  const std::string n = plat::WideToNarrow(text, codePage);
  auto* out = new char[n.size() + 1];
  std::memcpy(out, n.data(), n.size());
  out[n.size()] = 0;
  return out;
}

char* WideToUtf8Alloc(const char16_t* text) { return WideToNarrowAlloc(text, plat::CP_UTF8); }

std::string GetXmlDeclEncoding(const std::string& text) { return FindDeclaredEncoding(text).name; }

void SetXmlDeclEncoding(std::string& text, const std::u16string& name) {
  const DeclaredEncoding declared = FindDeclaredEncoding(text);
  if (declared.valueAt != std::string::npos)
    text.replace(declared.valueAt, declared.valueLength, plat::U16ToUtf8(name));
}

int CodePageFromCharset(const std::string& written) {
  const std::string name = TrimBlanks(written);
  if (name.empty()) return 0;
  for (size_t i = 0; i < CharsetCodePageTableSize; ++i)
    if (plat::EqualsNoCaseAscii(name, CharsetCodePageTable[i].name)) return CharsetCodePageTable[i].codePage;
  for (const CharsetCodePage& alias : kCharsetAliases)
    if (plat::EqualsNoCaseAscii(name, alias.name)) return alias.codePage;
  return 0;
}
