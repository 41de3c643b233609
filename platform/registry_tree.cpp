/*
 * Keeps a tree of named keys and typed values in memory and converts it to and from a checksummed,
 * line-based text. Serialize writes a header, walks the tree through AppendKeys and AppendValue,
 * and closes with a line count and CRC over everything before. Parse goes the other way: it checks
 * header and trailer first, and only then builds keys with ChildOrCreate and AddValue. Lookups go
 * through Fold, so names differing only in case meet in the same entry while the first spelling is
 * kept. Each writing helper has a strict reading counterpart, and the two must be changed
 * together.
 */
#include "platform/registry_tree.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace plat::regtree {

namespace {

constexpr std::string_view kMagic = "TARN-REGISTRY";
// ParseHeader compares this as part of a fixed prefix, so raising it makes files with the former
// number unreadable unless the reader learns to accept both.
constexpr int kFormatVersion = 1;

// Case mapping through the C.UTF-8 locale of the C library, held privately so
// the process locale is never touched. Without that locale only ASCII folds.
locale_t CaseLocale() {
  // Created once on first use and kept for the life of the process. newlocale returns a null
  // handle on failure, which Fold tests for.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Expects a real code point, not a surrogate; callers sort those out through the lone flag. U+20AC
// takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Strict UTF-8: a store file with malformed text is damaged, not repaired.
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int extra;
  // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80 decodes
  // to 0, which is below 0x80, and is refused.
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // The last continuation byte sits at i + extra and must lie inside the text. With C3 alone, 0 +
  // 1 >= 1 fails before anything is read past the end.
  if (i + extra >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Encoded surrogates are refused as well, which is why the writers escape lone ones. On any
  // failure i stays where it was.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += extra + 1;
  return true;
}

void AppendU16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // U+1F600 leaves 0xF600; its upper ten bits 0x3D give D83D and its lower ten bits 0x200 give
    // DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

void AppendHex(std::string& out, uint64_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Starts at the highest digit and pads with zeros: 0x2A with 8 digits gives "0000002a". Bits
  // above the requested digits are dropped.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(std::string_view s, uint64_t& v) {
  // Sixteen digits fill the 64 bits, so nothing can be shifted out. Shorter input is accepted;
  // callers that need a fixed width check the length themselves.
  if (s.empty() || s.size() > 16) return false;
  v = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<unsigned>(d);
  }
  return true;
}

// Walks UTF-16 text as code points, handing lone surrogates over as such so
// that they can be escaped rather than lost.
template <class Fn>
void ForEachCodePoint(std::u16string_view text, Fn fn) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600. The extra increment
      // after it skips the low half just used.
      fn(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00), false);
      ++i;
    } else {
      fn(c, IsHighSurrogate(c) || IsLowSurrogate(c));
    }
  }
}

// Line feed is among these, so escaping them keeps each item on one line, which Parse relies on
// when it splits the text.
bool IsControl(char32_t cp) { return cp < 0x20 || cp == 0x7F; }

void AppendQuoted(std::string& out, std::u16string_view text) {
  out += '"';
  ForEachCodePoint(text, [&](char32_t cp, bool lone) {
    if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (lone || IsControl(cp)) {
      out += "\\u";
      // Four digits are enough, since a lone surrogate or control character is below 0x10000.
      AppendHex(out, cp, 4);
    } else {
      AppendUtf8(out, cp);
    }
  });
  out += '"';
}

// A literal "%" is written as "%0025", so every "%" in a key line starts an escape. The backslash
// is left alone because it separates keys in the path; parts cut by SplitPath never contain one.
void AppendKeyName(std::string& out, std::u16string_view name) {
  ForEachCodePoint(name, [&](char32_t cp, bool lone) {
    if (lone || IsControl(cp) || cp == '%') {
      out += '%';
      AppendHex(out, cp, 4);
    } else {
      AppendUtf8(out, cp);
    }
  });
}

// Reads a quoted text starting at line[pos] == '"'; leaves pos after it.
bool ReadQuoted(std::string_view line, size_t& pos, std::u16string& out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < line.size()) {
    const char c = line[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      if (pos + 1 >= line.size()) return false;
      const char e = line[pos + 1];
      // Steps over the backslash and its letter together, so the cases add only what they read
      // beyond that.
      pos += 2;
      switch (e) {
        case '\\':
          out += u'\\';
          break;
        case '"':
          out += u'"';
          break;
        case 'n':
          out += u'\n';
          break;
        case 'r':
          out += u'\r';
          break;
        case 't':
          out += u'\t';
          break;
        case 'u': {
          uint64_t v;
          if (pos + 4 > line.size() || !ParseHex(line.substr(pos, 4), v)) return false;
          // The unit is stored directly, without DecodeUtf8, so an escaped lone surrogate comes
          // back unchanged.
          out += static_cast<char16_t>(v);
          pos += 4;
          break;
        }
        default:
          return false;
      }
      continue;
    }
    // Control characters must come escaped; a raw one marks the text as malformed.
    if (IsControl(static_cast<unsigned char>(c))) return false;
    char32_t cp;
    if (!DecodeUtf8(line, pos, cp)) return false;
    AppendU16(out, cp);
  }
  return false;  // no closing quote
}

bool ReadKeyName(std::string_view text, std::u16string& out) {
  out.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '%') {
      uint64_t v;
      // One "%" and four digits make five characters, so "%00" at the end of a name is refused
      // rather than read short.
      if (pos + 5 > text.size() || !ParseHex(text.substr(pos + 1, 4), v)) return false;
      out += static_cast<char16_t>(v);
      pos += 5;
      continue;
    }
    if (IsControl(static_cast<unsigned char>(text[pos]))) return false;
    char32_t cp;
    if (!DecodeUtf8(text, pos, cp)) return false;
    AppendU16(out, cp);
  }
  // An empty name is an error, which also rejects key lines with a leading, trailing or doubled
  // backslash.
  return !out.empty();
}

// Each tag has a matching branch in ParseValueData; a new type needs both, and a data form in
// AppendValue.
constexpr std::string_view TypeTag(uint32_t type) {
  switch (type) {
    case REG_SZ:
      return "sz";
    case REG_EXPAND_SZ:
      return "expand_sz";
    case REG_MULTI_SZ:
      return "multi_sz";
    case REG_DWORD:
      return "dword";
    case REG_BINARY:
      return "hex";
    default:
      return "";
  }
}

void AppendValue(std::string& out, const RegNamedValue& v) {
  AppendQuoted(out, v.name);
  out += '=';
  out += TypeTag(v.value.type);
  out += ':';
  switch (v.value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      AppendQuoted(out, v.value.text);
      break;
    case REG_MULTI_SZ:
      for (size_t i = 0; i < v.value.strings.size(); ++i) {
        // The comma goes before every item but the first, so an empty list writes nothing after
        // the colon.
        if (i) out += ',';
        AppendQuoted(out, v.value.strings[i]);
      }
      break;
    case REG_DWORD:
      AppendHex(out, v.value.dword, 8);
      break;
    default:
      for (size_t i = 0; i < v.value.bytes.size(); ++i) {
        if (i) out += ',';
        AppendHex(out, v.value.bytes[i], 2);
      }
      break;
  }
  out += '\n';
}

bool ParseValueData(std::string_view tag, std::string_view data, RegValue& v) {
  size_t pos = 0;
  if (tag == "sz" || tag == "expand_sz") {
    v.type = tag == "sz" ? REG_SZ : REG_EXPAND_SZ;
    // Requiring pos to reach the end rejects anything after the closing quote.
    return ReadQuoted(data, pos, v.text) && pos == data.size();
  }
  if (tag == "multi_sz") {
    v.type = REG_MULTI_SZ;
    while (pos < data.size()) {
      // From the second string on a comma must come first. A trailing one, as in "a", with nothing
      // behind it, is consumed here and then fails in ReadQuoted.
      if (!v.strings.empty() && data[pos++] != ',') return false;
      if (!ReadQuoted(data, pos, v.strings.emplace_back())) return false;
    }
    return true;
  }
  if (tag == "dword") {
    uint64_t d;
    v.type = REG_DWORD;
    if (data.size() != 8 || !ParseHex(data, d)) return false;
    v.dword = static_cast<uint32_t>(d);
    return true;
  }
  if (tag == "hex") {
    v.type = REG_BINARY;
    if (data.empty()) return true;
    // n bytes take 3n - 1 characters, two digits each and a comma between them. "01,ff" has 5, and
    // 5 % 3 is 2.
    if (data.size() % 3 != 2) return false;
    for (pos = 0; pos < data.size(); pos += 3) {
      uint64_t b;
      if (!ParseHex(data.substr(pos, 2), b)) return false;
      if (pos + 2 < data.size() && data[pos + 2] != ',') return false;
      v.bytes.push_back(static_cast<uint8_t>(b));
    }
    return true;
  }
  return false;
}

void AppendKeys(std::string& out, const Key& key, const std::string& path, bool isRoot) {
  // The root gets a line only when it has values to introduce; other keys get one even when empty,
  // or they would be lost on reading.
  if (!isRoot || !key.values.empty()) {
    out += '[';
    out += path;
    out += "]\n";
  }
  for (const auto& v : key.values) AppendValue(out, v);
  // The map is ordered by folded name, so siblings are written in the same order whatever order
  // they were added in.
  for (const auto& [folded, child] : key.subkeys) {
    std::string childPath = path;
    // Children of the root take no separator, since a path starting with a backslash would not
    // parse.
    if (!isRoot) childPath += '\\';
    AppendKeyName(childPath, child->name);
    AppendKeys(out, *child, childPath, false);
  }
}

std::string HeaderLine(std::string_view rootName, uint64_t stamp) {
  std::string line(kMagic);
  line += ' ';
  line += std::to_string(kFormatVersion);
  line += ' ';
  line += rootName;
  line += ' ';
  AppendHex(line, stamp, 16);
  return line;
}

bool ParseHeader(std::string_view line, std::string_view rootName, uint64_t& stamp, std::string& error) {
  const std::string expected = HeaderLine(rootName, 0);
  // HeaderLine ends in 16 stamp digits, so cutting them off leaves the exact text that must
  // precede any stamp, including the space.
  const std::string_view prefix = std::string_view(expected).substr(0, expected.size() - 16);
  // Checked before the full prefix so that a foreign file and a different version or root get
  // different messages.
  if (!line.starts_with(kMagic)) {
    error = "not a registry store file";
    return false;
  }
  if (!line.starts_with(prefix)) {
    error = "unknown format or root in header \"" + std::string(line.substr(0, 60)) + "\"";
    return false;
  }
  // ParseHex alone would accept a shorter stamp; comparing the line length insists on all 16
  // digits.
  if (!ParseHex(line.substr(prefix.size()), stamp) || line.size() != expected.size()) {
    error = "malformed header";
    return false;
  }
  return true;
}

}  // namespace

// Maps one unit to one unit, so the length never changes. Surrogates stay as they are, which means
// characters above U+FFFF are compared with their case.
std::u16string Fold(std::u16string_view name) {
  std::u16string out(name);
  const locale_t loc = CaseLocale();
  for (auto& c : out) {
    if (c < 0x80) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
    } else if (loc && !IsHighSurrogate(c) && !IsLowSurrogate(c)) {
      const wint_t up = towupper_l(c, loc);
      // A mapping that does not fit one UTF-16 unit is ignored and the character kept.
      if (up <= 0xFFFF) c = static_cast<char16_t>(up);
    }
  }
  return out;
}

// The pointer leads into the values vector, so adding or removing a value can invalidate it.
RegNamedValue* Key::FindValue(std::u16string_view valueName) {
  auto it = valueIndex.find(Fold(valueName));
  return it == valueIndex.end() ? nullptr : &values[it->second];
}

void Key::SetValue(std::u16string_view valueName, const RegValue& value) {
  if (RegNamedValue* v = FindValue(valueName)) {
    v->value = value;
  } else {
    AddValue({std::u16string(valueName), value});
  }
}

bool Key::AddValue(RegNamedValue value) {
  // The index entry is made first, while values.size() is still the place the new value will take.
  // If the folded name exists, emplace changes nothing and the list stays untouched.
  if (!valueIndex.emplace(Fold(value.name), values.size()).second) return false;
  values.push_back(std::move(value));
  return true;
}

bool Key::RemoveValue(std::u16string_view valueName) {
  auto it = valueIndex.find(Fold(valueName));
  if (it == valueIndex.end()) return false;
  const size_t place = it->second;
  values.erase(values.begin() + static_cast<std::ptrdiff_t>(place));
  valueIndex.erase(it);
  // Later values have moved down by one. Removing the second of three has place 1, so an index of
  // 2 becomes 1 and 0 stays. The walk covers the whole index, so removal costs time in proportion
  // to the number of values.
  for (auto& [folded, i] : valueIndex)
    if (i > place) --i;
  return true;
}

Key* Key::Child(std::u16string_view childName) {
  auto it = subkeys.find(Fold(childName));
  return it == subkeys.end() ? nullptr : it->second.get();
}

Key& Key::ChildOrCreate(std::u16string_view childName) {
  // Looking up with [] inserts an empty slot when the name is new. The spelling is stored only
  // then, so a later call in another case finds the key without renaming it. Keys are held by
  // pointer, so the returned reference survives the adding of siblings.
  auto& slot = subkeys[Fold(childName)];
  if (!slot) {
    slot = std::make_unique<Key>();
    slot->name = childName;
  }
  return *slot;
}

// The parts are views into path, which must outlive them. When the result is false, parts may
// already hold the components before the empty one.
bool SplitPath(std::u16string_view path, std::vector<std::u16string_view>& parts) {
  parts.clear();
  if (path.empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t end = path.find(u'\\', start);
    const auto part = path.substr(start, end == std::u16string_view::npos ? end : end - start);
    if (part.empty()) return false;
    parts.push_back(part);
    if (end == std::u16string_view::npos) return true;
    // For "a\" start becomes 2, the length of the path; the next part is then empty and the path
    // is refused.
    start = end + 1;
  }
}

// Without parts this returns the root itself. Nothing is created on the way, unlike with
// ChildOrCreate.
Key* Find(Key& root, const std::vector<std::u16string_view>& parts) {
  Key* key = &root;
  for (auto part : parts) {
    key = key->Child(part);
    if (!key) return nullptr;
  }
  return key;
}

std::string Serialize(const Key& root, std::string_view rootName, uint64_t stamp) {
  std::string out = HeaderLine(rootName, stamp);
  out += '\n';
  AppendKeys(out, root, "", true);
  // Count and checksum are taken before the END line is appended, so neither includes it. A
  // header, one key and one value give "END 3".
  const size_t lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
  const uint32_t crc = Crc32(out);
  out += "END " + std::to_string(lines) + ' ';
  AppendHex(out, crc, 8);
  out += '\n';
  return out;
}

bool ParseStamp(std::string_view start, std::string_view rootName, uint64_t& stamp) {
  std::string ignored;
  // The text may be cut off anywhere after the header line; if it ends inside the header, the
  // length check in ParseHeader fails.
  return ParseHeader(start.substr(0, start.find('\n')), rootName, stamp, ignored);
}

// Header and trailer failures leave root untouched, but an error in a later line leaves the keys
// read so far in it. The stamp may be set even when the result is false.
bool Parse(std::string_view text, std::string_view rootName, Key& root, uint64_t& stamp, std::string& error) {
  if (text.empty()) {
    error = "the file is empty";
    return false;
  }
  const size_t headerEnd = text.find('\n');
  if (!ParseHeader(text.substr(0, headerEnd), rootName, stamp, error)) return false;

  // The trailer is the last line; everything before it is what it vouches for.
  if (text.back() != '\n') {
    error = "the file is cut short (no END line)";
    return false;
  }
  // Searching from size - 2 skips the final line feed and finds the one before the last line. With
  // a single line rfind gives npos, so the body is empty and the header is taken as trailer, which
  // fails the "END " test.
  const size_t trailerStart = text.rfind('\n', text.size() - 2) + 1;
  const std::string_view trailer = text.substr(trailerStart, text.size() - 1 - trailerStart);
  const std::string_view body = text.substr(0, trailerStart);
  const size_t lines = static_cast<size_t>(std::count(body.begin(), body.end(), '\n'));
  std::string expected = "END " + std::to_string(lines) + ' ';
  if (!trailer.starts_with("END ")) {
    error = "the file is cut short (no END line)";
    return false;
  }
  // The checksum covers the header too, so a changed stamp is noticed as well as a changed value.
  AppendHex(expected, Crc32(body), 8);
  if (trailer != expected) {
    error = "checksum or line count mismatch (\"" + std::string(trailer.substr(0, 40)) + "\")";
    return false;
  }

  Key* current = nullptr;
  size_t lineNo = 1;
  size_t pos = headerEnd + 1;
  std::vector<std::u16string_view> parts;
  while (pos < body.size()) {
    // Always found, because the body ends with a line feed just before the trailer.
    const size_t end = body.find('\n', pos);
    const std::string_view line = body.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    auto fail = [&](const char* what) {
      error = std::string(what) + " on line " + std::to_string(lineNo);
      return false;
    };
    if (line.starts_with('[')) {
      // Only the last bracket closes the line, so a "]" inside a key name needs no escape.
      if (!line.ends_with(']') || line.size() < 2) return fail("malformed key");
      const std::string_view inner = line.substr(1, line.size() - 2);
      // Each key line is a full path and starts again from the root. "[]" has nothing to walk and
      // selects the root itself; parents without a line of their own are created on the way.
      current = &root;
      size_t s = 0;
      while (!inner.empty()) {
        const size_t e = inner.find('\\', s);
        std::u16string name;
        if (!ReadKeyName(inner.substr(s, e == std::string_view::npos ? e : e - s), name))
          return fail("malformed key name");
        current = &current->ChildOrCreate(name);
        if (e == std::string_view::npos) break;
        s = e + 1;
      }
      continue;
    }
    if (!current) return fail("value outside a key");
    RegNamedValue v;
    size_t p = 0;
    if (!ReadQuoted(line, p, v.name) || p >= line.size() || line[p] != '=')
      return fail("malformed value name");
    // The search starts behind the quoted name, so a colon in the name is not mistaken for the
    // separator; one inside the data comes later and does no harm.
    const size_t colon = line.find(':', p);
    if (colon == std::string_view::npos) return fail("value without a type");
    if (!ParseValueData(line.substr(p + 1, colon - p - 1), line.substr(colon + 1), v.value))
      return fail("malformed value");
    // AddValue compares folded names, so "Name" and "name" under the same key count as duplicates.
    if (!current->AddValue(std::move(v))) return fail("duplicate value");
  }
  return true;
}

uint32_t Crc32(std::string_view bytes) {
  // CRC-32 as in zip and PNG (reflected polynomial 0xEDB88320).
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Works out the effect of eight single-bit steps for each byte value once, so the loop below
      // needs one lookup per byte.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  // The loop variable is unsigned, so bytes from 0x80 up are not sign-extended. The standard check
  // text "123456789" gives CBF43926.
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace plat::regtree
