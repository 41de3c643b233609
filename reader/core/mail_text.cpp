/*
 * Turns the raw bytes of a mail file into readable text: sender, subject and body of each message,
 * with LF line ends. MailFileText cuts the bytes at separator lines and hands each piece to
 * MessageText, which splits headers from body with SplitPart, decodes the two headers with
 * DecodeMailHeader and gets the body from PartText. PartText calls itself for nested multipart
 * content. Message pieces and part bodies are views, so the text they were cut from must outlive
 * them.
 */
#include "reader/core/mail_text.h"

#include <cctype>
#include <vector>

#include "platform/text.h"
#include "reader/core/charset_table.h"
#include "reader/core/text_file.h"

namespace {

// A multipart message is followed no deeper than this.
constexpr int kMaxPartDepth = 8;

std::string Lower(std::string_view s) { return plat::AsciiLower(s); }

// The result is a view into the argument's text, not a copy.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The name is lowered before the comparison, so the table's entries must be lower case. 0 stands
// for a name that the table lacks.
int CodePageOf(std::string_view charset) {
  const std::string name = Lower(Trim(charset));
  for (size_t i = 0; i < CharsetCodePageTableSize; ++i)
    if (name == CharsetCodePageTable[i].name) return CharsetCodePageTable[i].codePage;
  return 0;
}

// Bytes in a charset; an unknown charset reads as UTF-8 when the bytes are
// UTF-8, else in the ANSI page.
std::u16string Decode(std::string_view bytes, std::string_view charset) {
  const int page = CodePageOf(charset);
  std::u16string out;
  // A failed conversion takes the same fallback as an unknown charset.
  if (page && plat::NarrowToWide(bytes, page, out)) return out;
  return DecodeTextFile(bytes);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// With `header` set, "_" is a blank and soft line breaks do not apply. "=C4=85" gives the two
// bytes C4 85, while "=ZZ" is kept as written.
std::string QuotedPrintable(std::string_view in, bool header) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '_' && header) {
      out.push_back(' ');
    } else if (c == '=' && i + 2 < in.size() + 0 && HexValue(in[i + 1]) >= 0 && HexValue(in[i + 2]) >= 0) {
      out.push_back(char(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2])));
      i += 2;
    } else if (c == '=' && !header) {
      // A soft line break: "=" and the line's end (blanks before it allowed).
      size_t j = i + 1;
      while (j < in.size() && (in[j] == ' ' || in[j] == '\t')) ++j;
      if (j < in.size() && in[j] == '\r') ++j;
      if (j < in.size() && in[j] == '\n') {
        // Leaves i on the LF; the loop's own step then moves to the next line, so "a=", CR LF, "b"
        // gives "ab".
        i = j;
      } else if (j == in.size()) {
        i = j;
      } else {
        out.push_back(c);
      }
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Collects six bits per letter and writes a byte once eight are there. In "QQ==" each Q is 16, so
// bits is 16 and then 1040 with count 12; count drops to 4, and 1040 >> 4 is 65, the letter "A".
// The four bits left over are not written. Characters outside the alphabet, such as "=" and line
// ends, are skipped.
std::string Base64(std::string_view in) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : in) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;
    // Used bits are not cleared: they shift out at the top of the unsigned value, and the 0xFF
    // mask below hides the rest.
    bits = (bits << 6) | unsigned(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(char((bits >> count) & 0xFF));
    }
  }
  return out;
}

// Header expects a lower-case name and returns the first match, or an empty string. The headers
// are copies, while body is a view of the text given to SplitPart.
struct Part {
  std::vector<std::pair<std::string, std::string>> headers;  // lower-case name, raw value
  std::string_view body;
  std::string Header(const char* name) const {
    for (const auto& h : headers)
      if (h.first == name) return h.second;
    return {};
  }
};

// Header lines run to the first empty line, and what follows is the body. Without an empty line
// the body stays empty; a text that starts with one has no headers.
Part SplitPart(std::string_view text) {
  Part part;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Limited to the size so that the substr calls stay in range when the last line has no LF.
    at = std::min(end + 1, text.size());
    if (line.empty()) {
      part.body = text.substr(at);
      return part;
    }
    // A line that starts with a blank continues the header before it, so Parameter also finds a
    // boundary given on a folded line.
    if ((line[0] == ' ' || line[0] == '\t') && !part.headers.empty()) {
      part.headers.back().second += " " + std::string(Trim(line));
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    part.headers.emplace_back(Lower(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
  }
  return part;
}

// A parameter of a header value ("charset", "boundary"), without quotes.
std::string Parameter(const std::string& value, const char* name) {
  // The search runs on a lower-case copy, but the value is cut from the original because
  // boundaries are case-sensitive. Both have the same length, so one offset fits both.
  const std::string lower = Lower(value);
  const std::string key = std::string(name) + "=";
  size_t at = 0;
  while ((at = lower.find(key, at)) != std::string::npos) {
    // The key must begin a parameter: "charset=" inside "x-charset=" is passed over.
    if (at == 0 || lower[at - 1] == ';' || lower[at - 1] == ' ' || lower[at - 1] == '\t') break;
    at += key.size();
  }
  if (at == std::string::npos) return {};
  std::string v = value.substr(at + key.size());
  // A quoted value may contain ";", which ends an unquoted one. If the closing quote is missing,
  // the rest of the value is taken.
  if (!v.empty() && v[0] == '"') {
    const size_t close = v.find('"', 1);
    return v.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return std::string(Trim(v.substr(0, v.find(';'))));
}

// Drops the tags and keeps the text between them; entities pass through unchanged.
std::u16string StripTags(const std::u16string& html) {
  std::u16string out;
  bool inTag = false;
  for (char16_t c : html) {
    if (c == u'<')
      inTag = true;
    else if (c == u'>')
      inTag = false;
    else if (!inTag)
      out.push_back(c);
  }
  return out;
}

// The body text of a part: the first plain-text part of a multipart one
// (else its first HTML part without tags).
bool PartText(const Part& part, int depth, std::u16string* text) {
  const std::string type = part.Header("content-type");
  const std::string media = Lower(Trim(type.substr(0, type.find(';'))));
  if (media.rfind("multipart/", 0) == 0) {
    const std::string boundary = Parameter(type, "boundary");
    // The message itself has depth 0, so multipart levels 0 to 7 are followed and one at 8 is
    // refused, which bounds the recursion.
    if (boundary.empty() || depth >= kMaxPartDepth) return false;
    const std::string marker = "--" + boundary;
    std::vector<std::string_view> pieces;
    size_t at = part.body.find(marker);
    while (at != std::string_view::npos) {
      size_t start = part.body.find('\n', at);
      // "--" after the boundary marks the end of the last piece. Text before the first marker
      // belongs to no piece.
      if (start == std::string_view::npos || part.body.substr(at + marker.size(), 2) == "--") break;
      ++start;
      const size_t next = part.body.find(marker, start);
      pieces.push_back(
          part.body.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
      at = next;
    }
    std::u16string html;
    for (std::string_view piece : pieces) {
      const Part child = SplitPart(piece);
      const std::string childType = Lower(child.Header("content-type"));
      // A part without a content type counts as plain text. The first of these parts to succeed
      // ends the search, so plain text wins even when it follows an HTML part, which is only set
      // aside in `html`.
      if (childType.empty() || childType.rfind("text/plain", 0) == 0 ||
          childType.rfind("multipart/", 0) == 0) {
        if (PartText(child, depth + 1, text)) return true;
      } else if (childType.rfind("text/html", 0) == 0 && html.empty()) {
        PartText(child, depth + 1, &html);
      }
    }
    if (html.empty()) return false;
    *text = html;
    return true;
  }
  // The transfer encoding is undone first, because the charset describes the bytes that result. An
  // encoding other than the two tested here leaves the bytes as they are.
  const std::string encoding = Lower(Trim(part.Header("content-transfer-encoding")));
  std::string bytes(part.body);
  if (encoding == "quoted-printable")
    bytes = QuotedPrintable(bytes, false);
  else if (encoding == "base64")
    bytes = Base64(bytes);
  std::u16string decoded = Decode(bytes, Parameter(type, "charset"));
  if (media == "text/html") decoded = StripTags(decoded);
  *text = decoded;
  return true;
}

// CR LF and a lone CR each become one LF.
std::u16string Normalized(std::u16string text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      out.push_back(u'\n');
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  BlankNuls(out);
  return out;
}

std::u16string MessageText(std::string_view message) {
  const Part part = SplitPart(message);
  std::u16string out;
  for (const char* name : {"from", "subject"}) {
    const std::string value = part.Header(name);
    if (value.empty()) continue;
    out += name[0] == 'f' ? u"From: " : u"Subject: ";
    out += DecodeMailHeader(value) + u"\n";
  }
  std::u16string body;
  if (PartText(part, 0, &body)) {
    // The body is trimmed at its end only, so an indent on its first line stays.
    std::u16string_view trimmed = body;
    while (!trimmed.empty() && (trimmed.back() == u' ' || trimmed.back() == u'\r' || trimmed.back() == u'\n'))
      trimmed.remove_suffix(1);
    // The header lines already end in LF, so one more leaves an empty line before the body.
    if (!trimmed.empty() && !out.empty()) out += u"\n";
    out += trimmed;
  }
  while (!out.empty() && out.back() == u'\n') out.pop_back();
  return Normalized(out);
}

// Whether the line at `at` is a separator line "From -".
bool SeparatorAt(std::string_view bytes, size_t at) {
  // `at` may equal the size, as after a final LF: compare then sees an empty string and the answer
  // is false. A larger value would make it throw.
  if (bytes.compare(at, 6, "From -") != 0) return false;
  const size_t end = at + 6;
  return end == bytes.size() || bytes[end] == '\n' ||
         (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n');
}

}  // namespace

// Decodes words of the form "=?charset?kind?data?=" and the plain text around them. In
// "=?utf-8?Q?=C4=85?=" start is 0, q1 is 7, q2 is 9 and end is 16, so the charset is "utf-8" and
// the data "=C4=85".
std::u16string DecodeMailHeader(std::string_view value) {
  std::u16string out;
  size_t at = 0;
  bool lastWasWord = false;
  std::string pendingBlank;
  while (at < value.size()) {
    const size_t start = value.find("=?", at);
    size_t q1 = start == std::string_view::npos ? start : value.find('?', start + 2);
    size_t q2 = q1 == std::string_view::npos ? q1 : value.find('?', q1 + 1);
    // Searching from q2 + 1 matters when the data begins with "=": the "?" at q2 and that "="
    // would otherwise pass for the end.
    size_t end = q2 == std::string_view::npos ? q2 : value.find("?=", q2 + 1);
    // The kind must be a single letter. If the next word is incomplete or malformed, the whole
    // rest of the value is read as plain text.
    if (end == std::string_view::npos || q2 != q1 + 2) {
      out += DecodeTextFile(std::string(pendingBlank) + std::string(value.substr(at)));
      return out;
    }
    std::string_view between = value.substr(at, start - at);
    // Blanks between two encoded words are not part of the text.
    if (!(lastWasWord && Trim(between).empty())) out += DecodeTextFile(between);
    const std::string_view charset = value.substr(start + 2, q1 - start - 2);
    const char kind = plat::AsciiUpper(value[q1 + 1]);
    const std::string_view data = value.substr(q2 + 1, end - q2 - 1);
    const std::string bytes = kind == 'B' ? Base64(data) : QuotedPrintable(data, true);
    // A language suffix ("utf-8*pl") is not part of the charset's name.
    out += Decode(bytes, charset.substr(0, charset.find('*')));
    lastWasWord = true;
    at = end + 2;
  }
  return out;
}

std::u16string MailFileText(std::string_view bytes) {
  std::vector<std::string_view> messages;
  size_t start = 0;
  // Separators count only when the file begins with one; otherwise all of it is a single message.
  bool separated = SeparatorAt(bytes, 0);
  if (separated) start = bytes.find('\n') + 1;
  for (size_t at = start; separated && at < bytes.size();) {
    const size_t nl = bytes.find('\n', at);
    if (nl == std::string_view::npos) break;
    // The separator line goes into neither message: the one before ends at nl, and the next starts
    // after the separator's own LF.
    if (SeparatorAt(bytes, nl + 1)) {
      messages.push_back(bytes.substr(start, nl + 1 - start));
      const size_t after = bytes.find('\n', nl + 1);
      start = after == std::string_view::npos ? bytes.size() : after + 1;
      at = start;
    } else {
      at = nl + 1;
    }
  }
  // The last message has no separator after it. If the file ends right after a separator, this
  // piece is empty and is dropped below.
  messages.push_back(bytes.substr(std::min(start, bytes.size())));
  std::u16string out;
  for (std::string_view m : messages) {
    const std::u16string text = MessageText(m);
    // Skipped before the blank line is added, so an empty message leaves no gap.
    if (text.empty()) continue;
    if (!out.empty()) out += u"\n\n";
    out += text;
  }
  return out;
}
