#include "reader/core/xml_config.h"

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/text.h"
#include "reader/core/charset_table.h"

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

bool StartsWithBom(const std::string& text) { return text.compare(0, 3, kUtf8Bom) == 0; }

// The encoding attribute of a declaration, either quote style, as TinyXML
// reads it; `found` tells an empty value from a missing one.
std::string DeclarationEncoding(const std::string& decl) {
  size_t at = decl.find("encoding");
  while (at != std::string::npos) {
    size_t p = at + 8;
    while (p < decl.size() && (decl[p] == ' ' || decl[p] == '\t' || decl[p] == '\n' || decl[p] == '\r')) ++p;
    if (p < decl.size() && decl[p] == '=') {
      ++p;
      while (p < decl.size() && (decl[p] == ' ' || decl[p] == '\t' || decl[p] == '\n' || decl[p] == '\r')) ++p;
      if (p < decl.size() && (decl[p] == '"' || decl[p] == '\'')) {
        const size_t end = decl.find(decl[p], p + 1);
        if (end != std::string::npos) return decl.substr(p + 1, end - p - 1);
      }
    }
    at = decl.find("encoding", at + 8);
  }
  return {};
}

// The code page the leading declarations select: the first declaration that
// names a known charset (or none, which means UTF-8) decides; comments and
// white space may stand between them.
int CodePageOfLeadingDeclarations(const std::string& text) {
  size_t p = 0;
  while (true) {
    while (p < text.size() && std::strchr(" \t\r\n", text[p])) ++p;
    if (text.compare(p, 4, "<!--") == 0) {
      const size_t end = text.find("-->", p + 4);
      if (end == std::string::npos) return 0;
      p = end + 3;
      continue;
    }
    if (text.compare(p, 5, "<?xml") != 0 || p + 5 >= text.size() || !std::strchr(" \t\r\n?", text[p + 5]))
      return 0;
    const size_t end = text.find("?>", p);
    if (end == std::string::npos) return 0;
    const std::string enc = DeclarationEncoding(text.substr(p, end - p));
    if (enc.empty()) return plat::CP_UTF8;
    if (const int cp = CodePageFromCharset(enc)) return cp;
    p = end + 2;
  }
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
      if (text.compare(i, 4, "<!--") == 0) { copyThrough("-->"); continue; }
      if (text.compare(i, 9, "<![CDATA[") == 0) { copyThrough("]]>"); continue; }
      if (text.compare(i, 2, "<?") == 0) { copyThrough("?>"); continue; }
    }
    if (c == '&' && text.compare(i, 2, "&#") == 0) {
      size_t p = i + 2;
      const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
      if (hex) ++p;
      const size_t digitsAt = p;
      unsigned long long value = 0;
      while (p < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[p]))
                                     : std::isdigit(static_cast<unsigned char>(text[p])))) {
        const int d = std::isdigit(static_cast<unsigned char>(text[p])) ? text[p] - '0'
                                                                         : (std::tolower(text[p]) - 'a' + 10);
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

std::string PrintTree(const TiXmlDocument& doc) {
  TiXmlPrinter printer;
  printer.SetIndent("    ");
  printer.SetLineBreak("\n");
  doc.Accept(&printer);
  return printer.Str();
}

// Reads an integer as the C runtime's atoi does (optional white space, sign,
// digits up to the first other character), saturating instead of overflowing.
long long ReadInteger(const char* s) { return std::strtoll(s, nullptr, 10); }

bool SameNameNoCase(const char* a, const std::string& b) { return a && plat::EqualsNoCaseAscii(a, b); }

}  // namespace

// ---- XmlConfig -----------------------------------------------------------------

XmlConfig::XmlConfig() : tree_(std::make_unique<TiXmlDocument>()) {}
XmlConfig::~XmlConfig() = default;

bool XmlConfig::ParseWithCodePage(TiXmlDocument& doc, const std::string& text, bool* sawBom) {
  if (StartsWithBom(text)) {
    if (sawBom) *sawBom = true;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !doc.Error();
  }
  const int cp = CodePageOfLeadingDeclarations(text);
  if (cp == plat::CP_UTF8) {
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  } else {
    const std::string decoded = DecodeCharRefsToCodePage(text, cp);
    doc.Parse(decoded.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  }
  return !doc.Error();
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
  // Settings files may come from Windows: CR LF reads as LF.
  std::string normalised;
  normalised.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) normalised.push_back(text[i]);
  return Parse(std::move(normalised));
}

bool XmlConfig::Parse(std::string text) {
  int cp = CodePageFromCharset(GetXmlDeclEncoding(text));
  // A byte-order mark says UTF-8 whatever the declaration says; reading
  // such a text as ANSI would turn the mark into letters and fail the parse.
  if (StartsWithBom(text)) cp = plat::CP_UTF8;
  // A charset without a converter here is read as ANSI rather than lost.
  if (cp != 0 && !plat::IsCodePageSupported(cp)) cp = 0;
  if (cp != plat::CP_UTF8) {
    SetXmlDeclEncoding(text, u"UTF-8");
    text = plat::U16ToUtf8(plat::NarrowToWide(text, cp));
  }
  tree_ = std::make_unique<TiXmlDocument>();
  bool bom = false;
  const bool ok = ParseWithCodePage(*tree_, text, &bom);
  if (bom) bom_ = true;
  error_ = !ok;
  if (!ok) {
    FormatError();
    return false;
  }
  codePage_ = 0;
  TiXmlNode* before = nullptr;
  for (TiXmlNode* n = tree_->FirstChild(); n; n = n->NextSibling()) {
    if (n->ToElement()) break;
    before = n;
  }
  if (before && before->ToDeclaration() && tree_->FirstChildElement())
    codePage_ = CodePageFromCharset(before->ToDeclaration()->Encoding());
  // The tree of a text that began with a byte-order mark is UTF-8 even when
  // no declaration says so; decoding it as ANSI would garble every letter.
  if (codePage_ == 0 && bom) codePage_ = plat::CP_UTF8;
  return true;
}

bool XmlConfig::ParseWide(const std::u16string& text) {
  std::string utf8 = plat::U16ToUtf8(text);
  SetXmlDeclEncoding(utf8, u"UTF-8");
  return Parse(std::move(utf8));
}

bool XmlConfig::Create(const char16_t* rootName) {
  tree_ = std::make_unique<TiXmlDocument>();
  codePage_ = plat::CP_UTF8;
  std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<";
  text += rootName ? rootName : u"";
  text += u" />\n";
  if (!ParseWithCodePage(*tree_, plat::WideToNarrow(text, plat::CP_ACP))) {
    FormatError();
    return false;
  }
  error_ = false;
  return true;
}

bool XmlConfig::SaveAs(const std::u16string& path) {
  if (error_ || path.empty()) return false;
  std::string out = bom_ ? kUtf8Bom : "";
  out += PrintTree(*tree_);
  return plat::WriteFileAtomic(plat::ToNativePath(path), out);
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

std::string XmlConfigElement::ToTree(const std::u16string& s) const { return plat::WideToNarrow(s, codePage_); }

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
  for (TiXmlElement* e = node_->FirstChildElement(); e; e = e->NextSiblingElement()) {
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
  int n = 0;
  for (TiXmlElement* e = node_->FirstChildElement(); e; e = e->NextSiblingElement()) ++n;
  return n;
}

XmlConfigElement XmlConfigElement::GetChild(int index) const {
  if (!IsValid() || index < 0) return {};
  for (TiXmlElement* e = node_->FirstChildElement(); e; e = e->NextSiblingElement())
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
  TiXmlNode* child = node_->LinkEndChild(new TiXmlElement(ToTree(name).c_str()));
  if (out) *out = XmlConfigElement(doc_, child, codePage_);
  return true;
}

bool XmlConfigElement::AppendCopy(const XmlConfigElement& other) const {
  if (!IsValid() || !other.IsValid()) return false;
  return node_->InsertEndChild(*other.node_) != nullptr;
}

bool XmlConfigElement::RemoveChildAt(int index) const {
  XmlConfigElement child = GetChild(index);
  return child.IsValid() && node_->RemoveChild(child.node_);
}

bool XmlConfigElement::RemoveChild(const std::u16string& name) const {
  if (!IsValid()) return false;
  const std::string wanted = ToTree(name);
  for (TiXmlNode* n = node_->FirstChild(); n; n = n->NextSibling())
    if (SameNameNoCase(n->Value(), wanted)) return node_->RemoveChild(n);
  return false;
}

bool XmlConfigElement::Clear() const {
  if (!IsValid()) return false;
  node_->Clear();
  return true;
}

std::u16string XmlConfigElement::GetName() const { return IsValid() ? FromTree(node_->Value()) : u""; }

std::u16string XmlConfigElement::GetText() const {
  if (!IsValid()) return {};
  TiXmlNode* first = node_->FirstChild();
  return first && first->ToText() ? FromTree(first->Value()) : u"";
}

bool XmlConfigElement::SetText(const std::u16string& text) const {
  if (!IsValid()) return false;
  node_->LinkEndChild(new TiXmlText(ToTree(text).c_str()));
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

namespace {

// Finds the quoted declared encoding: positions of the two double quotes.
bool FindDeclEncoding(const std::string& text, size_t& open, size_t& close) {
  const size_t gt = text.find('>');
  const size_t at = text.find("encoding");
  if (at == std::string::npos) return false;
  open = text.find('"', at + 8);
  if (open == std::string::npos) return false;
  close = text.find('"', open + 1);
  return close != std::string::npos && close < gt;
}

}  // namespace

std::string GetXmlDeclEncoding(const std::string& text) {
  size_t open, close;
  return FindDeclEncoding(text, open, close) ? text.substr(open + 1, close - open - 1) : std::string();
}

void SetXmlDeclEncoding(std::string& text, const std::u16string& name) {
  size_t open, close;
  if (FindDeclEncoding(text, open, close)) text.replace(open + 1, close - open - 1, plat::U16ToUtf8(name));
}

int CodePageFromCharset(const std::string& name) {
  if (name.empty()) return 0;
  for (size_t i = 0; i < CharsetCodePageTableSize; ++i)
    if (plat::EqualsNoCaseAscii(name, CharsetCodePageTable[i].name)) return CharsetCodePageTable[i].codePage;
  return 0;
}
