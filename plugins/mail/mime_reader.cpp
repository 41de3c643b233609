/*
 * Parses the bytes of a mail message into a tree of parts with their headers, kind, character set
 * and decoded text lines. ParseMessage makes the top part and one reader, whose Read calls itself
 * for each nested part. All levels, and the quoted-printable decoder too, take lines from the same
 * source, so a line used by one is gone for the others. A part's header lines are collected first
 * and interpreted at the blank line, because they decide how the body is read. The code Read
 * returns tells the level above whether another part follows.
 */
#include "plugins/mail/mime_reader.h"

#include "plugins/mail/mime_text.h"

namespace postolan {
namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The message's lines, each with its line end, at most kMaxMimeLine bytes.
class LineSource {
 public:
  explicit LineSource(std::string_view bytes) : bytes_(bytes) {}
  bool Next(std::string& line) {
    if (pos_ >= bytes_.size()) return false;
    size_t end = bytes_.find('\n', pos_);
    // The case for a missing LF is needed because adding 1 to npos would wrap to 0. "ab\ncd" gives
    // "ab\n", then "cd", then false.
    end = end == std::string_view::npos ? bytes_.size() : end + 1;
    // The rest of an overlong line is not lost: it comes out as the next line, so a line need not
    // start after a line end.
    if (end - pos_ > kMaxMimeLine) end = pos_ + kMaxMimeLine;
    line.assign(bytes_.substr(pos_, end - pos_));
    pos_ = end;
    return true;
  }

 private:
  // Only a view: the message's bytes must outlive the reader.
  std::string_view bytes_;
  size_t pos_ = 0;
};

// The value of a header line after `name`, white space skipped; false when
// the line is not longer than the name.
bool HeaderValue(const std::string& line, std::string_view name, std::string* value) {
  if (line.size() <= name.size() || !StartsWithNoCase(line, name)) return false;
  size_t p = name.size();
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  *value = line.substr(p);
  // The line end stays in the value, so the users of the value must stop before it or compare
  // beginnings only.
  return true;
}

// The parameters of a Content-Type value: the first after the first ";",
// each next one after the next blank outside double quotes (parameters are
// found by blanks, not by semicolons).
std::vector<std::string_view> Parameters(std::string_view value) {
  // The results are views into `value`, which must stay unchanged while they are used.
  std::vector<std::string_view> out;
  size_t p = value.find(';');
  if (p == std::string_view::npos) return out;
  ++p;
  for (;;) {
    while (p < value.size() && (value[p] == ' ' || value[p] == '\t')) ++p;
    if (p >= value.size()) break;
    // Each view runs to the end of the whole value, not of its own parameter. For
    // `multipart/mixed; boundary="a b"; x=1` the list is `boundary="a b"; x=1` and `x=1`.
    out.push_back(value.substr(p));
    bool quoted = false;
    size_t q = p;
    for (; q < value.size(); ++q) {
      if (value[q] == '"') quoted = !quoted;
      if (value[q] == ' ' && !quoted) break;
    }
    if (q >= value.size()) break;
    p = q;
  }
  return out;
}

// Expects a header line already joined with its continuations. A header it does not know changes
// nothing in the part.
void InterpretHeader(MimePart& part, const std::string& line) {
  std::string value;
  if (HeaderValue(line, "Content-Type:", &value)) {
    // Set first, so a type not handled below, such as image/png, stays "other" and Read skips its
    // body lines.
    part.kind = kKindOther;
    part.values[kValueContentType] = value;
    const std::vector<std::string_view> params = Parameters(value);
    if (StartsWithNoCase(value, "multipart/")) {
      for (std::string_view p : params) {
        if (!StartsWithNoCase(p, "boundary=")) continue;
        std::string_view rest = p.substr(9);
        std::string boundary;
        if (!rest.empty() && rest[0] == '"') {
          // Without its closing quote the boundary runs to the line end.
          const size_t close = rest.find('"', 1);
          // Positions count from the opening quote: for `"ab"` the closing one is at 3, and close
          // - 1 gives the 2 characters between.
          boundary = rest.substr(1, close == std::string_view::npos ? rest.size() - 1 : close - 1);
          while (!boundary.empty() && IsLineEnd(boundary.back())) boundary.pop_back();
        } else {
          size_t e = 0;
          while (e < rest.size() && rest[e] != ' ' && !IsLineEnd(rest[e])) ++e;
          boundary = rest.substr(0, e);
        }
        // An empty boundary would match every line that starts with "--", so it is not stored.
        if (!boundary.empty()) part.values[kValueBoundary] = boundary;
        break;
      }
    } else if (StartsWithNoCase(value, "text/")) {
      // The headers may come in either order: an encoding already set by Content-Transfer-Encoding
      // must not be overwritten here.
      if (part.encoding == kEncNone) part.encoding = kEncPlain;
      part.kind = StartsWithNoCase(std::string_view(value).substr(5), "html") ? kKindHtml : kKindText;
      for (std::string_view p : params) {
        if (!StartsWithNoCase(p, "charset")) continue;
        size_t i = 7;
        while (i < p.size() && (p[i] == ' ' || p[i] == '\t')) ++i;
        if (i < p.size()) ++i;  // the "="
        while (i < p.size() && (p[i] == ' ' || p[i] == '\t')) ++i;
        if (i < p.size() && p[i] == '"') ++i;
        // The closing quote and whatever follows may stay, because LookupCharset compares
        // beginnings only. `charset = "utf-8"` passes on `utf-8"`.
        part.charset = LookupCharset(p.substr(std::min(i, p.size())));
        break;
      }
    } else if (StartsWithNoCase(value, "message/rfc822")) {
      part.kind = kKindMessage;
    }
  } else if (HeaderValue(line, "Content-Transfer-Encoding:", &value)) {
    part.values[kValueTransferEncoding] = value;
    if (StartsWithNoCase(value, "quoted-printable"))
      part.encoding = kEncQuotedPrintable;
    else if (StartsWithNoCase(value, "base64"))
      part.encoding = kEncBase64;
    else if (StartsWithNoCase(value, "8bit") || StartsWithNoCase(value, "7bit"))
      part.encoding = kEncPlain;
    else if (StartsWithNoCase(value, "x-uue"))
      part.encoding = kEncUue;
  } else if (HeaderValue(line, "Content-Disposition:", &value)) {
    part.values[kValueDisposition] = value;
  }
}

// One quoted-printable line; a soft line break continues with the next line
// of the input.
std::string DecodeQuotedPrintable(std::string line, LineSource& source) {
  // One result may cover several input lines: "ab=\r\n" followed by "cd\r\n" gives "abcd\r\n".
  // Read then goes on after the last line taken here.
  std::string out;
  for (size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c != '=') {
      out += c;
      ++i;
      continue;
    }
    const std::string_view rest = std::string_view(line).substr(i + 1);
    if (rest.starts_with("\n") || rest.starts_with("\r\n")) {
      // The next line replaces the current one, so `rest` must not be used after this call. At the
      // end of the input, the text decoded so far is the result.
      if (!source.Next(line)) break;
      i = 0;
      continue;
    }
    if (rest.starts_with("=")) {
      out += '=';
      i += 2;
    } else if (!rest.empty() && HexValue(rest[0]) >= 0) {
      const int high = HexValue(rest[0]);
      const int low = rest.size() > 1 ? HexValue(rest[1]) : -1;
      // "=41" gives 4 * 16 + 1 = 65, the letter "A".
      out += static_cast<char>(low >= 0 ? high * 16 + low : high);
      i += rest.size() > 1 ? 3 : 2;
    } else {
      // An "=" that starts no code is kept as text, and only it is passed over, so the next
      // character is looked at afresh.
      out += '=';
      ++i;
    }
  }
  return out;
}

// The decoded bytes up to the first zero byte.
std::string CutAtZero(std::string text) {
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

class MimeReader {
 public:
  explicit MimeReader(std::string_view bytes) : source_(bytes) {}

  // `boundary` is that of the enclosing multipart, null at the top. kReadNextPart and
  // kReadPartsEnded mean the line that ended this part has already been consumed.
  int32_t Read(MimePart& part, const std::string* boundary, int depth) {
    // Nested parts rarely carry MIME-Version themselves, and the check at the end of the input
    // needs it.
    part.mimeVersion = part.parent ? part.parent->mimeVersion : false;
    bool inHeader = true;
    bool blankSeen = false;
    bool lastPieceOpen = false;  // the last body line of base64 or x-uue lacks its LF
    std::string line;
    while (source_.Next(line)) {
      if (!line.empty() && IsLineEnd(line[0]))
        blankSeen = true;
      else if (blankSeen && line.starts_with("From "))
        return kReadNextPart;
      if (inHeader) {
        std::string value;
        if (HeaderValue(line, "MIME-Version:", &value) && value.starts_with("1.0")) {
          part.mimeVersion = true;
        } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
          // A continuation joins the previous header line with one blank; one
          // before any header line has nothing to continue and is dropped.
          if (!part.headerLines.empty()) {
            std::string& previous = part.headerLines.back();
            while (!previous.empty() && IsLineEnd(previous.back())) previous.pop_back();
            size_t first = 0;
            while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
            // The blank matters, since Parameters finds parameters by blanks: "multipart/mixed;"
            // and a next line "boundary=abc" must not run together.
            previous += ' ';
            previous += line.substr(first);
          }
        } else if (line.empty() || IsLineEnd(line[0])) {
          inHeader = false;
          // Not earlier, because a continuation may still add to the last header line.
          for (const std::string& h : part.headerLines) InterpretHeader(part, h);
          part.hasBoundary = part.values.count(kValueBoundary) > 0;
        } else {
          part.headerLines.push_back(line);
        }
        continue;
      }
      if (part.kind == kKindMessage) {
        // Limits the recursion: beyond the limit no child is made and the lines are skipped.
        if (depth + 1 >= kMaxMimeNesting) continue;
        MimePart* child = AddChild(part);
        Read(*child, boundary, depth + 1);
        return kReadPartsEnded;
      }
      // With the boundary "abc", "--abc" announces another part and "--abc--" closes the list.
      if (boundary && line.starts_with("--") && std::string_view(line).substr(2).starts_with(*boundary))
        return std::string_view(line).substr(2 + boundary->size()).starts_with("--") ? kReadPartsEnded
                                                                                     : kReadNextPart;
      if (part.hasBoundary && line.starts_with("--")) {
        if (depth + 1 >= kMaxMimeNesting) continue;
        // A copy in this frame, which outlives the children's Read calls that point to it.
        const std::string own = part.values[kValueBoundary];
        int32_t r;
        // The separator is consumed by now, so each child starts directly with its header lines.
        // After the closing one, this part goes on reading what follows.
        do {
          MimePart* child = AddChild(part);
          r = Read(*child, &own, depth + 1);
          if (r == kReadFailed) {
            part.children.pop_back();
            return kReadFailed;
          }
        } while (r == kReadNextPart);
        continue;
      }
      // Skips, among others, the text around the parts of a multipart.
      if (part.kind == kKindOther) continue;
      AddBody(part, line, &lastPieceOpen);
    }
    if (!part.isChild) return kReadInputEnded;
    // A nested part cut off by the end of the input is accepted only in a message that declared
    // its MIME version. Otherwise the failure passes up through each multipart level.
    return part.mimeVersion ? kReadInputEnded : kReadFailed;
  }

 private:
  static MimePart* AddChild(MimePart& part) {
    auto child = std::make_unique<MimePart>();
    child->isChild = true;
    child->parent = &part;
    // The parent owns the child. Through the unique_ptr, the child's address stays the same when
    // the list grows, so the pointer returned remains good.
    part.children.push_back(std::move(child));
    return part.children.back().get();
  }

  void AddBody(MimePart& part, const std::string& line, bool* lastPieceOpen) {
    std::string decoded;
    switch (part.encoding) {
      case kEncNone:
      case kEncPlain:
        decoded = line;
        break;
      case kEncQuotedPrintable:
        decoded = DecodeQuotedPrintable(line, source_);
        break;
      case kEncBase64:
        decoded = DecodeBase64(line);
        break;
      case kEncUue:
        decoded = DecodeUueLine(line);
        break;
      default:
        return;
    }
    if (part.kind != kKindText && part.kind != kKindHtml) return;
    if (part.encoding != kEncBase64 && part.encoding != kEncUue) {
      part.bodyLines.push_back(CutAtZero(decoded));
      return;
    }
    // Decoded bytes are cut into lines after each LF; a piece without one
    // stays open for the next.
    size_t start = 0;
    // If one line decodes to "ab\ncd" and the next to "ef\n", the body lines are "ab\n" and
    // "cdef\n".
    while (start < decoded.size()) {
      const size_t lf = decoded.find('\n', start);
      const size_t end = lf == std::string::npos ? decoded.size() : lf + 1;
      const std::string piece = CutAtZero(decoded.substr(start, end - start));
      if (*lastPieceOpen && !part.bodyLines.empty())
        part.bodyLines.back() += piece;
      else
        part.bodyLines.push_back(piece);
      *lastPieceOpen = lf == std::string::npos;
      start = end;
    }
  }

  LineSource source_;
};

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Handles each call by itself: no symbols are carried over to the next. "TWFu" gives "Man" and
// "TWE=" gives "Ma".
std::string DecodeBase64(std::string_view text) {
  std::string out;
  int group[4];
  int count = 0;
  bool afterPad = false;
  for (const char c : text) {
    if (c == '=') {
      if (afterPad) break;
      // The first "=" ends the group: two symbols give one byte, three two.
      if (count >= 2) out += static_cast<char>(group[0] << 2 | group[1] >> 4);
      if (count >= 3) out += static_cast<char>((group[1] & 0xF) << 4 | group[2] >> 2);
      count = 0;
      afterPad = true;
      continue;
    }
    const int v = Base64Value(c);
    if (v < 0) {
      // After padding, a further "=" or a foreign character ends the text, while a valid symbol
      // starts a new group: "TWE=TWE=" gives "MaMa". Before padding, foreign characters such as
      // line ends are skipped.
      if (afterPad) break;
      continue;
    }
    afterPad = false;
    group[count++] = v;
    if (count == 4) {
      out += static_cast<char>(group[0] << 2 | group[1] >> 4);
      out += static_cast<char>((group[1] & 0xF) << 4 | group[2] >> 2);
      out += static_cast<char>((group[2] & 0x3) << 6 | group[3]);
      count = 0;
    }
  }
  return out;
}

std::string DecodeUueLine(std::string_view line) {
  std::string_view body = line;
  while (!body.empty() && IsLineEnd(body.back())) body.remove_suffix(1);
  if (body.empty() || body == "end") return {};
  const auto symbol = [](char c) { return c >= 32 && c <= 96; };
  // The first character holds the number of bytes: "#" is 35 - 32 = 3, so "#0V%T" gives "Cat". The
  // mask turns "`", 96, into 0, a line without data.
  int left = (static_cast<unsigned char>(body[0]) - 32) & 63;
  std::string out;
  for (size_t i = 1; left > 0 && i + 4 <= body.size(); i += 4) {
    int v[4];
    for (int k = 0; k < 4; ++k) {
      // A character outside the alphabet ends the line; what was decoded stays.
      if (!symbol(body[i + k])) return out;
      v[k] = (body[i + k] - 32) & 63;
    }
    const char bytes[3] = {static_cast<char>(v[0] << 2 | v[1] >> 4),
                           static_cast<char>((v[1] & 0xF) << 4 | v[2] >> 2),
                           static_cast<char>((v[2] & 0x3) << 6 | v[3])};
    // The last group is always four symbols long, and the count tells how many of its bytes are
    // real. A count of 4 takes 3 and then 1.
    const int take = left >= 3 ? 3 : left;
    out.append(bytes, take);
    left -= take;
  }
  return out;
}

const CharsetCodePage* LookupCharset(std::string_view text) {
  for (size_t i = 0; i < CharsetCodePageTableSize; ++i) {
    const CharsetCodePage& row = CharsetCodePageTable[i];
    // The row's name need only begin the text, and the first match wins. Where one name begins
    // another, as iso-8859-1 does iso-8859-15, the longer must stand first to be found.
    if (StartsWithNoCase(text, row.name)) return &row;
  }
  return nullptr;
}

std::unique_ptr<MimePart> ParseMessage(std::string_view bytes, int32_t* result) {
  auto top = std::make_unique<MimePart>();
  MimeReader reader(bytes);
  const int32_t r = reader.Read(*top, nullptr, 0);
  // Stored before the failure check, so the caller gets the code even when no tree is returned.
  if (result) *result = r;
  if (r == kReadFailed) return nullptr;
  return top;
}

}  // namespace postolan
