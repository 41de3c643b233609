/*
 * Turns the body of a zip-packed document into plain UTF-16 text. convert works in a fixed order,
 * encryption check, styles, body, with one member open at a time and out_ null until the body.
 * Bytes come from readByte: a "<" goes through dispatchTag to a handler in tags_, other bytes go
 * through decodeChar and are written while paragraphDepth_ is above 0. Negative results must be
 * passed up: -1 is the end of the member, lower values are failures.
 */
#include "converters/odf/odf_reader.h"

#include <cstring>

#include "platform/text.h"

namespace conv {

namespace {

constexpr size_t kMaxName = 1024;   // characters kept of a tag or attribute name
constexpr size_t kMaxValue = 1024;  // units kept of an attribute value
constexpr char16_t kReplacement = 0xFFFD;
// The package's list of members, with how each is stored.
constexpr char kManifest[] = "META-INF/manifest.xml";

bool IsSpace(int c) { return c == '\t' || c == '\n' || c == '\v' || c == '\r' || c == ' '; }

struct NamedEntity {
  const char* name;
  char16_t unit;
};
const NamedEntity kEntities[] = {
    {"amp", 0x0026},   {"gt", 0x003E},   {"nbsp", 0x00A0},  {"ndash", 0x002D}, {"quot", 0x0022},
    {"mdash", 0x2014}, {"apos", 0x0027}, {"ldquo", 0x201C}, {"lt", 0x003C},    {"rdquo", 0x201D},
};

// 0x1F600 less 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00. The caller must have ruled
// out surrogates and values above 0x10FFFF, since nothing is checked here.
void AppendCodePoint(std::u16string& text, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    text.push_back(static_cast<char16_t>(cp));
  }
}

}  // namespace

// A constructor has no return value, so a failed open is kept in openError_, and convert and
// openMember return it before they use the archive.
OdfTextReader::OdfTextReader(ByteInput& input, OdfVariant variant, OdfLimits limits)
    : input_(input), variant_(variant), limits_(limits) {
  input_.ClearEof();
  if (!zip_.Open(input_)) openError_ = READER_ERR_READ;
  const bool star = variant == OdfVariant::StarOffice;
  // dispatchTag takes the first entry whose name matches exactly; an end tag is an entry of its
  // own with the leading "/". An element without an entry still has its content read, so hiding
  // one takes a skipElement entry.
  tags_ = {
      {"text:list-style", &OdfTextReader::onListStyle},
      {"table:table", &OdfTextReader::onTableStart},
      {"/table:table-row", &OdfTextReader::onRowOrTableEnd},
      {"/table:table", &OdfTextReader::onRowOrTableEnd},
      {"text:line-break", &OdfTextReader::onLineBreak},
      {"/text:p", &OdfTextReader::onParagraphEnd},
      {"/text:h", &OdfTextReader::onParagraphEnd},
      {star ? "text:tab-stop" : "text:tab", &OdfTextReader::onTab},
      {"text:s", &OdfTextReader::onSpaces},
      {star ? "text:ordered-list" : "text:list", &OdfTextReader::onListStart},
      {"text:list-item", &OdfTextReader::onListItem},
      {"text:p", &OdfTextReader::onParagraphStart},
      {star ? "/text:ordered-list" : "/text:list", &OdfTextReader::onListEnd},
      {"text:tracked-changes", &OdfTextReader::skipElement},
      {"text:h", &OdfTextReader::onParagraphStart},
      {"text:deletion", &OdfTextReader::skipElement},
      {"office:annotation", &OdfTextReader::skipElement},
      {"text:script", &OdfTextReader::skipElement},
      {star ? "text:footnote" : "text:note", &OdfTextReader::skipElement},
      // A drawing's name and description are for screen readers, not body text.
      {"svg:title", &OdfTextReader::skipElement},
      {"svg:desc", &OdfTextReader::skipElement},
  };
  if (star) {
    tags_.push_back({"text:unordered-list", &OdfTextReader::onListStart});
    tags_.push_back({"/text:unordered-list", &OdfTextReader::onListEnd});
    tags_.push_back({"text:endnote", &OdfTextReader::skipElement});
  }
}

// Returns the number of units written, or a negative code. Text written before a failure has
// already gone to out, so a negative result does not mean that out is untouched.
int OdfTextReader::convert(Utf16Output& out) {
  if (openError_) return openError_;
  // Nothing of the manifest or the styles is written.
  out_ = nullptr;
  // An encrypted body reads as noise without its password: refused, not
  // converted to nothing.
  if (contentEncrypted()) return ODF_ERR_ENCRYPTED;
  // Styles pass: only list styles are kept; a missing or broken
  // "styles.xml" ends this pass only.
  if (openMember("styles.xml") == 0) {
    // A handler's -1 means that the member ended; readByte then repeats it and the loop stops.
    // Lower codes end the pass at once, and styles already stored in lists_ stay there.
    for (int c = readByte(); c >= 0; c = readByte())
      if (c == '<' && dispatchTag() < -1) break;
    closeMember();
  }
  // Markup left open in the styles member must not indent or hide the body.
  paragraphDepth_ = 0;
  lists_.depth = lists_.overflowDepth = 0;
  lists_.itemNumbered = lists_.continueNumbering = false;
  lists_.current = &lists_.defaultStyle;

  if (int r = openMember("content.xml")) return r == ODF_ERR_TOO_LARGE ? r : READER_ERR_READ;
  out_ = &out;
  count_ = 0;
  int r;
  std::u16string text;
  for (;;) {
    int c = readByte();
    if (c < 0) {
      r = c;
      break;
    }
    if (c == '<') {
      r = dispatchTag();
    } else {
      text.clear();
      r = decodeChar(c, text);
      // A member that ends inside a UTF-8 sequence or an entity gives -1 but still leaves
      // something in text, so -1 is let through and that remainder is written before the loop
      // ends.
      if (paragraphDepth_ > 0 && r >= -1) {
        int w = emit(text);
        if (w < 0) r = w;
      }
    }
    if (r < 0) break;
  }
  int closed = closeMember();
  if (r == -1) {
    // A member that ends short of its size, or fails its CRC, was not read.
    if (closed < 0) return READER_ERR_READ;
    return count_ > INT32_MAX ? INT32_MAX : static_cast<int>(count_);
  }
  return r;
}

// ---- Members ---------------------------------------------------------------

int OdfTextReader::openMember(const char* name) {
  if (openError_) return openError_;
  if (memberOpen_) return ODF_ERR_MEMBER_OPEN;
  uint64_t size = 0;
  ZipArchive::Result r = zip_.OpenMember(name, size);
  if (r == ZipArchive::NotFound) return ODF_ERR_NO_SUCH_MEMBER;
  if (r != ZipArchive::Ok) return READER_ERR_READ;
  // This tests the declared size; readByte tests the delivered one. memberOpen_ is still false
  // here, so closeMember would refuse, and the archive is closed directly.
  if (size > limits_.maxMemberBytes) {
    zip_.CloseMember();
    return ODF_ERR_TOO_LARGE;
  }
  memberOpen_ = true;
  memberSize_ = size;
  delivered_ = 0;
  memberEnded_ = false;
  bufPos_ = bufLen_ = 0;
  pushback_ = -1;
  return 0;
}

// Returns a byte from 0 to 255, -1 at the end of the member, or a lower failure code. The byte put
// back comes first, then the buffer, then the archive. One slot is enough because unreadByte is
// called only right after a readByte, which has emptied it.
int OdfTextReader::readByte() {
  if (!memberOpen_) return ODF_ERR_NO_MEMBER_OPEN;
  if (pushback_ >= 0) {
    int c = pushback_;
    pushback_ = -1;
    return c;
  }
  if (bufPos_ < bufLen_) return buffer_[bufPos_++];
  if (memberEnded_) return -1;
  long n = zip_.Read(buffer_, sizeof buffer_);
  if (n < 0) return READER_ERR_READ;
  if (n == 0) {
    memberEnded_ = true;
    // Fewer bytes than the directory promised: the member is damaged.
    return delivered_ == memberSize_ ? -1 : READER_ERR_READ;
  }
  delivered_ += static_cast<uint64_t>(n);
  // More bytes than promised: damaged, or a bomb that lied about its size.
  if (delivered_ > memberSize_) return READER_ERR_READ;
  if (delivered_ > limits_.maxMemberBytes) return ODF_ERR_TOO_LARGE;
  bufLen_ = static_cast<size_t>(n);
  bufPos_ = 0;
  return buffer_[bufPos_++];
}

int OdfTextReader::closeMember() {
  if (!memberOpen_) return ODF_ERR_NO_MEMBER_OPEN;
  memberOpen_ = false;
  return zip_.CloseMember() == ZipArchive::Ok ? 0 : READER_ERR_READ;
}

// A package whose manifest is absent or cannot be opened counts as not encrypted. The loop leaves
// by break, not return, so that the member is closed; otherwise the next openMember would fail.
bool OdfTextReader::contentEncrypted() {
  if (openMember(kManifest) != 0) return false;
  // <manifest:file-entry manifest:full-path="content.xml" ...> holds a
  // <manifest:encryption-data> element when the member is encrypted.
  bool inContentEntry = false, encrypted = false;
  std::string name;
  for (int c = readByte(); c >= 0 && !encrypted; c = readByte()) {
    if (c != '<') continue;
    int state = readTagName(name);
    if (state < 0) break;
    if (name == "manifest:file-entry" && state != 3) {
      std::u16string path;
      int end = state;
      if (state == 0)
        end = readAttributes([&](const std::string& attribute, const std::u16string& value) {
          if (attribute == "manifest:full-path") path = value;
        });
      else if (state == 2)
        end = skipToTagEnd() < 0 ? -1 : 2;
      if (end < 0) break;
      // Only an entry that ended with ">" can hold children. After "/>", end is 2, and encryption
      // data that follows belongs to another entry.
      inContentEntry = end == 1 && plat::EqualsNoCaseAscii(path, u"content.xml");
      continue;
    }
    if (name == "/manifest:file-entry") inContentEntry = false;
    if (name == "manifest:encryption-data" && inContentEntry) encrypted = true;
    if (state != 1 && skipToTagEnd() < 0) break;
  }
  closeMember();
  return encrypted;
}

// ---- Output ------------------------------------------------------------------

int OdfTextReader::emit(char16_t unit) {
  // With out_ null the call succeeds and counts nothing, so the same handlers serve the styles
  // pass. The limit is tested before the unit is put, so exactly maxOutputUnits units fit.
  if (!out_) return 0;
  if (count_ >= limits_.maxOutputUnits) return ODF_ERR_TOO_LARGE;
  out_->Put(unit);
  ++count_;
  return out_->Failed() ? READER_ERR_WRITE : 0;
}

int OdfTextReader::emit(const std::u16string& text) {
  for (char16_t u : text)
    if (int r = emit(u)) return r;
  return 0;
}

// ---- Tokenizer -------------------------------------------------------------

int OdfTextReader::readTagName(std::string& name) {
  // The state says what ended the name and so what is still unread: 0 white space, attributes may
  // follow; 1 ">", nothing is left; 2 "/", the ">" is to come; 3 the length limit, the rest of the
  // tag is to come. The first character is not tested for "/", so "</text:p>" gives "/text:p" with
  // 1, while "<text:s/>" gives "text:s" with 2.
  name.clear();
  int c = readByte();
  while (c >= 0 && IsSpace(c)) c = readByte();
  if (c < 0) return c;
  if (c == '>') return READER_ERR_READ;
  name.push_back(static_cast<char>(c));
  for (size_t taken = 0; taken < kMaxName; ++taken) {
    c = readByte();
    if (c < 0) return c;
    if (c == '>') return 1;
    if (IsSpace(c)) return 0;
    if (c == '/') return 2;
    name.push_back(static_cast<char>(c));
  }
  return 3;
}

// A handler gets the state and must read the rest of the tag itself, or its attributes would be
// taken as text. tagName_ stays set during the call, and skipElement relies on that.
int OdfTextReader::dispatchTag() {
  int state = readTagName(tagName_);
  if (state < 0) return state;
  if (state != 3) {
    for (const TagHandlerEntry& t : tags_)
      if (t.name == tagName_) return (this->*t.handler)(state);
  }
  // Unknown or overlong: the tag is skipped, its content read as usual.
  if (state == 1) return 0;
  int r = skipToTagEnd();
  return r < 0 ? r : 0;
}

// Gives 1 for ">" and 2 for "/>", but sees only a "/" that it reads itself. After state 2 the "/"
// is gone and the result is 1, so callers that need to know about empty elements must add that.
int OdfTextReader::skipToTagEnd(bool* empty) {
  int quote = 0;
  int previous = 0;
  for (;;) {
    int c = readByte();
    if (c < 0) return c;
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      // A ">" inside an attribute value does not end the tag.
      quote = c;
    } else if (c == '>') {
      if (empty) *empty = previous == '/';
      return previous == '/' ? 2 : 1;
    }
    previous = c;
  }
}

// On 0, name holds the first character of the next attribute's name and readAttribute appends the
// rest, so both must get the same string, in this order. 1 stands for ">" and 2 for "/".
int OdfTextReader::skipSpace(std::string& name) {
  name.clear();
  for (;;) {
    int c = readByte();
    if (c < 0) return c;
    if (IsSpace(c)) continue;
    if (c == '>') return 1;
    if (c == '/') return 2;
    name.push_back(static_cast<char>(c));
    return 0;
  }
}

// A tag that ends before the "=" is an error. Overlong names and values are cut, but reading goes
// on to the closing quote, so the next attribute starts at the right place.
int OdfTextReader::readAttribute(std::string& name, std::u16string& value) {
  value.clear();
  int c;
  for (;;) {
    c = readByte();
    if (c < 0) return c;
    if (c == '=') break;
    if (c == '>' || c == '/') return READER_ERR_READ;
    if (IsSpace(c)) continue;  // white space after the name: the "=" follows
    if (name.size() < kMaxName) name.push_back(static_cast<char>(c));
  }
  do {
    c = readByte();
    if (c < 0) return c;
  } while (c != '"');
  std::u16string decoded;
  for (;;) {
    c = readByte();
    if (c < 0) return c;
    if (c == '"') return 0;
    decoded.clear();
    int r = decodeChar(c, decoded);
    if (r < 0) return r;
    for (char16_t u : decoded)
      if (value.size() < kMaxValue) value.push_back(u);
  }
}

int OdfTextReader::readAttributes(const AttributeFn& on) {
  std::string name;
  std::u16string value;
  for (;;) {
    int s = skipSpace(name);
    if (s < 0) return s;
    if (s == 1) return 1;
    if (s == 2) {
      // "/" then ">": an empty element.
      int r = skipToTagEnd();
      return r < 0 ? r : 2;
    }
    int r = readAttribute(name, value);
    if (r < 0) return r;
    on(name, value);
  }
}

// c is the first byte, already read. For E2 82 AC, cp starts as 2, becomes 0x82 and then 0x20AC,
// which passes min 0x800. A malformed sequence gives kReplacement and 0, so it does not stop the
// conversion; negative codes come from readByte.
int OdfTextReader::decodeChar(int c, std::u16string& text) {
  if (c < 0x80) {
    if (c == '&') return readEntity(text);
    if (c != 0) text.push_back(static_cast<char16_t>(c));  // NUL is dropped
    return 0;
  }
  int need;
  uint32_t cp, min;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3, cp = c & 0x07, min = 0x10000;
  } else {
    text.push_back(kReplacement);
    return 0;
  }
  for (int i = 0; i < need; ++i) {
    int b = readByte();
    if (b < 0) {
      text.push_back(kReplacement);
      return b;
    }
    if ((b & 0xC0) != 0x80) {
      // Not a continuation: the sequence is broken, and this byte starts
      // whatever comes next.
      text.push_back(kReplacement);
      unreadByte(b);
      return 0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // min catches values spread over too many bytes: E0 80 80 gives 0, below 0x800. Surrogates are
  // refused because AppendCodePoint would write them unpaired.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    text.push_back(kReplacement);
    return 0;
  }
  AppendCodePoint(text, cp);
  return 0;
}

int OdfTextReader::readEntity(std::u16string& text) {
  // After "&": letters, digits and "#" up to ";" within 12 characters. Any
  // other character ends it; the text read so far is written as it stands
  // and that character is read again.
  std::string body;
  for (;;) {
    int c = readByte();
    if (c < 0) {
      text.push_back(u'&');
      for (char b : body) text.push_back(static_cast<char16_t>(b));
      return c;
    }
    bool entityChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
    if (c == ';' || !entityChar || body.size() >= 11) {
      if (c != ';') {
        unreadByte(c);
        text.push_back(u'&');
        for (char b : body) text.push_back(static_cast<char16_t>(b));
        return 0;
      }
      break;
    }
    body.push_back(static_cast<char>(c));
  }
  // "&#x41;" has its digits from index 2 and gives 4 * 16 + 1 = 65, "A". A character that is no
  // digit of the base clears digits, and the entity is then written as read.
  if (body.size() > 1 && body[0] == '#') {
    bool hex = body[1] == 'x' || body[1] == 'X';
    size_t i = hex ? 2 : 1;
    uint64_t v = 0;
    bool digits = i < body.size();
    for (; i < body.size(); ++i) {
      char ch = body[i];
      int d = (ch >= '0' && ch <= '9')   ? ch - '0'
              : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
              : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                         : 99;
      if (d >= (hex ? 16 : 10)) {
        digits = false;
        break;
      }
      v = v * (hex ? 16 : 10) + d;
      // Held just above the Unicode range, so v cannot overflow and further digits cannot bring it
      // back into range.
      if (v > 0x10FFFF) v = 0x110000;
    }
    if (digits) {
      // NUL, surrogates and values beyond Unicode stand for no character.
      if (v != 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
        AppendCodePoint(text, static_cast<uint32_t>(v));
      return 0;
    }
  } else {
    for (const NamedEntity& e : kEntities) {
      if (body == e.name) {
        text.push_back(e.unit);
        return 0;
      }
    }
  }
  // Unknown: written as read, from "&" to ";".
  text.push_back(u'&');
  for (char b : body) text.push_back(static_cast<char16_t>(b));
  text.push_back(u';');
  return 0;
}

// ---- Handlers without list logic -------------------------------------------

namespace {
// Turns the 1 and 2 of skipToTagEnd into 0; otherwise the handlers' "if (r) return r" would leave
// before anything is written.
int RestOfTag(int state, int r) { return state == 1 ? 0 : (r < 0 ? r : 0); }
}  // namespace

int OdfTextReader::onTableStart(int state) {
  int r = RestOfTag(state, state == 1 ? 0 : skipToTagEnd());
  if (r) return r;
  if ((r = emit(u'\n'))) return r;
  return emit(u'\n');
}

int OdfTextReader::onRowOrTableEnd(int state) {
  int r = RestOfTag(state, state == 1 ? 0 : skipToTagEnd());
  return r ? r : emit(u'\n');
}

int OdfTextReader::onParagraphEnd(int state) {
  int r = RestOfTag(state, state == 1 ? 0 : skipToTagEnd());
  if (r) return r;
  // Closing an inner paragraph (a text box inside a frame) leaves the outer
  // one open.
  if (paragraphDepth_ > 0) --paragraphDepth_;
  return emit(u'\n');
}

// Inside a list the new line is indented by level: at depth 3 it starts with two tabs and two
// spaces.
int OdfTextReader::onLineBreak(int state) {
  int r = RestOfTag(state, state == 1 ? 0 : skipToTagEnd());
  if (r || (r = emit(u'\n'))) return r;
  if (lists_.depth > 0) {
    for (int i = 0; i < lists_.depth - 1; ++i)
      if ((r = emit(u'\t'))) return r;
    if ((r = emit(u"  "))) return r;
  }
  return 0;
}

int OdfTextReader::onTab(int state) {
  int r = RestOfTag(state, state == 1 ? 0 : skipToTagEnd());
  return r ? r : emit(u'\t');
}

int OdfTextReader::onSpaces(int state) {
  // text:c counts the spaces; without it the element stands for one.
  int count = 1;
  if (state == 0) {
    int r = readAttributes([&](const std::string& name, const std::u16string& value) {
      if (name == "text:c") count = ParseAttributeNumber(value);
    });
    if (r < 0) return r;
  } else if (state == 2) {
    int r = skipToTagEnd();
    if (r < 0) return r;
  }
  // Bounds what one element can write: 5000 gives 1024 spaces, -3 gives none. A value without
  // leading digits parses as 0 and gives none either.
  count = count < 0 ? 0 : (count > 1024 ? 1024 : count);
  for (int i = 0; i < count; ++i)
    if (int r = emit(u' ')) return r;
  return 0;
}

// Reads to the element's own end tag without calling handlers, so paragraphs and lists inside
// write nothing and leave paragraphDepth_ and lists_ as they were.
int OdfTextReader::skipElement(int state) {
  if (state == 2) {
    int r = skipToTagEnd();
    return r < 0 ? r : 0;
  }
  if (state == 0) {
    bool empty = false;
    int r = skipToTagEnd(&empty);
    if (r < 0) return r;
    if (empty) return 0;
  }
  const std::string element = tagName_;
  const std::string endName = "/" + element;
  std::string name;
  // Elements of the same name inside are counted, so the skip ends at the
  // element's own end tag.
  int depth = 1;
  for (;;) {
    int c = readByte();
    if (c < 0) return c;
    if (c != '<') continue;
    int s = readTagName(name);
    if (s < 0) return s;
    bool empty = s == 2;
    if (s == 0 || s == 2 || s == 3) {
      int r = skipToTagEnd(&empty);
      if (r < 0) return r;
      // After state 2 the "/" was read by readTagName, so skipToTagEnd has just set empty to
      // false. Left so, depth would rise for an element that has no end tag, and the skip would
      // run on past its end.
      if (s == 2) empty = true;
    }
    if (s != 3 && name == element && !empty) ++depth;
    if (s != 3 && name == endName && --depth == 0) return 0;
  }
}

}  // namespace conv
