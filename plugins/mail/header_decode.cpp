/*
 * Turns raw mail header bytes into UTF-16 text and splits a decoded sender line into a name and an
 * address. DecodeHeaderWords walks the bytes, gathers output in `pending`, and passes it to
 * ConvertFromCodePage after each encoded word and once more at the end. SplitAddress works on text
 * that is already decoded: it cuts it into at most two tokens, marks them as address or name, and
 * assigns the roles from those marks.
 */
#include "plugins/mail/header_decode.h"

#include <vector>

#include "platform/text.h"
#include "plugins/mail/mime_reader.h"
#include "plugins/mail/mime_text.h"

namespace postolan {
namespace {

// Limits of the pieces of an encoded word.
constexpr size_t kMaxCharsetBytes = 128;
constexpr size_t kMaxEncodingBytes = 32;
// Counts the closing "?=" too, so the text of a word can have at most 254 bytes.
constexpr size_t kMaxWordTailBytes = 256;
constexpr size_t kMaxLookAheadTextBytes = 128;
// An angle address keeps at most this many characters.
constexpr size_t kMaxAngleAddress = 255;
constexpr int kLatin1CodePage = 28591;

struct EncodedWord {
  std::string_view charset, encoding, text;
  size_t end = 0;  // the position after its "?="
};

// Reads the piece of at most `limit` bytes up to the next "?" from `p`.
bool Piece(std::string_view s, size_t& p, size_t limit, std::string_view* out) {
  const size_t q = s.find('?', p);
  // An empty piece is refused like a missing or overlong one, and `p` then stays where it was.
  if (q == std::string_view::npos || q == p || q - p > limit) return false;
  *out = s.substr(p, q - p);
  p = q + 1;
  return true;
}

// An encoded word at `at` ("=?" charset "?" encoding "?" the bytes up to the
// next blank, which must hold "?="); the look-ahead form limits the text to
// 128 bytes without "?", directly followed by "?=".
bool ReadWord(std::string_view s, size_t at, bool lookAhead, EncodedWord* word) {
  if (s.substr(at, 2) != "=?") return false;
  size_t p = at + 2;
  if (!Piece(s, p, kMaxCharsetBytes, &word->charset)) return false;
  if (!Piece(s, p, kMaxEncodingBytes, &word->encoding)) return false;
  if (lookAhead) {
    const size_t q = s.find('?', p);
    if (q == std::string_view::npos || q - p > kMaxLookAheadTextBytes || s.substr(q, 2) != "?=") return false;
    word->text = s.substr(p, q - p);
    word->end = q + 2;
    return true;
  }
  size_t blank = s.find(' ', p);
  if (blank == std::string_view::npos) blank = s.size();
  // Cutting at the blank keeps the "?=" of a later word from closing this one. A single "?" inside
  // the text is accepted.
  const std::string_view tail = s.substr(p, std::min(blank - p, kMaxWordTailBytes));
  const size_t close = tail.find("?=");
  if (close == std::string_view::npos) return false;
  word->text = tail.substr(0, close);
  word->end = p + close + 2;
  return true;
}

// Undoes the Q encoding: "_" is a blank and "=E9" is the byte 14 * 16 + 9 = 233. A "=" with fewer
// than two bytes after it is copied as it is.
std::string DecodeQ(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      out += ' ';
    } else if (c == '=' && i + 2 < text.size()) {
      // The two bytes after "=" are always consumed; when they are not hex
      // digits they are kept as they stand.
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0)
        out += static_cast<char>(high * 16 + low);
      else
        out.append(text.substr(i, 3));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

std::u16string ConvertFromCodePage(std::string_view bytes, int codePage) {
  const size_t zero = bytes.find('\0');
  if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  std::u16string out;
  if (!plat::NarrowToWide(bytes, codePage, out)) plat::NarrowToWide(bytes, kLatin1CodePage, out);
  return out;
}

std::u16string DecodeHeaderWords(std::string_view text, int defaultCodePage) {
  std::string pending;
  std::u16string result;
  size_t i = 0;
  while (i < text.size()) {
    EncodedWord word;
    // A failed read moves on by one byte, so a broken "=?" comes out as plain text.
    if (!ReadWord(text, i, false, &word)) {
      pending += text[i++];
      continue;
    }
    if (word.encoding == "q" || word.encoding == "Q")
      pending += DecodeQ(word.text);
    else if (word.encoding == "b" || word.encoding == "B")
      pending += DecodeBase64(word.text);
    else
      pending += "<unknown>";
    const CharsetCodePage* row = LookupCharset(word.charset);
    result += ConvertFromCodePage(pending, row ? row->codePage : defaultCodePage);
    pending.clear();
    // White space between two encoded words is dropped; before plain text it
    // stays.
    size_t next = word.end;
    while (next < text.size() &&
           (text[next] == ' ' || text[next] == '\t' || text[next] == '\r' || text[next] == '\n'))
      ++next;
    EncodedWord ahead;
    // "=?utf-8?Q?a?= =?utf-8?Q?b?=" goes on at the second word and gives "ab"; "=?utf-8?Q?a?= b"
    // goes on at the blank and gives "a b".
    i = next < text.size() && ReadWord(text, next, true, &ahead) ? next : word.end;
  }
  result += ConvertFromCodePage(pending, defaultCodePage);
  return result;
}

SplitAddressResult SplitAddress(std::u16string_view text) {
  struct Token {
    std::u16string text;
    int kind = 0;  // bit 0: an address, bit 1: a name
  };
  // Only bits 0 and 1 are tested, so kAddressLike (4 + 1) passes as an address like kAngle, and
  // kNameBeforeAngle (4 + 2) as a name like kComment.
  constexpr int kPlain = 0, kAngle = 1, kComment = 2, kAddressLike = 5, kNameBeforeAngle = 6;
  size_t p = 0;
  const size_t n = text.size();
  while (p < n && IsWhite(text[p])) ++p;
  if (p >= n) return {};

  std::vector<Token> tokens;
  Token current;
  int previousKind = kPlain;
  bool quoted = false;
  // Ends the current token; true when two are done.
  auto finish = [&] {
    while (p < n && (text[p] == u' ' || text[p] == u'\t')) ++p;
    tokens.push_back(current);
    if (tokens.size() == 2) return true;
    previousKind = current.kind;
    current = Token();
    return false;
  };
  for (;;) {
    if (p < n && text[p] == u'"') {
      quoted = !quoted;
      ++p;
    }
    const char16_t c = p < n ? text[p] : u'\0';
    if (c == u'\0' || c == u'\r' || c == u'\n') break;
    if (c == u' ' || c == u'\t') {
      if (finish()) break;
      continue;
    }
    if (c == u'(') {
      ++p;
      while (p < n && (text[p] != u')' || quoted)) {
        if (text[p] == u'"') {
          quoted = !quoted;
        } else if (quoted && text[p] == u'\\' && p + 1 < n) {
          current.text += text[++p];
        } else {
          current.text += text[p];
        }
        ++p;
      }
      if (p < n) ++p;  // the ")"
      current.kind = kComment;
      continue;
    }
    if (c == u'<') {
      ++p;
      size_t taken = 0;
      while (p < n && text[p] != u'>') {
        // Characters past the limit are still skipped up to the ">", so they can't become a token
        // of their own.
        if (taken++ < kMaxAngleAddress) current.text += text[p];
        ++p;
      }
      if (p < n) ++p;  // the ">"
      current.kind = kAngle;
      // An address-like word before an angle address was the display name: in "x@y <u@v>" the
      // first token changes from 5 to 6 and "u@v" becomes the address.
      if ((previousKind & 1) && !tokens.empty()) tokens[0].kind = kNameBeforeAngle;
      if (finish()) break;
      continue;
    }
    // A word.
    bool pendingBlank = false;
    bool endedAtAngle = false;
    while (p < n) {
      const char16_t w = text[p];
      if (w == u'<' && !quoted) {
        endedAtAngle = true;
        break;
      }
      if (w == u'\r' || w == u'\n') break;
      if (w == u'"') {
        quoted = !quoted;
        ++p;
        continue;
      }
      if (w == u' ' || w == u'\t') {
        // An address ends at a blank, but a name may have several words. Its blanks are only
        // remembered, so a run shrinks to one and trailing ones vanish.
        if (!quoted && (current.kind & 1)) break;
        pendingBlank = true;
        ++p;
        continue;
      }
      if (pendingBlank) {
        current.text += u' ';
        pendingBlank = false;
      }
      if (quoted && w == u'\\' && p + 1 < n) {
        current.text += text[++p];
        ++p;
        continue;
      }
      // An "@" marks an address only when text stands before it and the previous token isn't an
      // address already. A second "@" takes the mark back.
      if (w == u'@' && !current.text.empty() && !(previousKind & 1)) {
        if (current.text.find(u'@') != std::u16string::npos) {
          current.kind &= ~1;
        } else {
          bool ascii = true;
          for (char16_t x : current.text) ascii = ascii && x < 0x80;
          if (ascii) current.kind = kAddressLike;
        }
      }
      current.text += w;
      ++p;
    }
    // White space before "<" separates the word from the angle address.
    if (endedAtAngle && pendingBlank && finish()) break;
  }
  // When finish() has returned true, `current` still holds the second token; the size test keeps
  // it from being added again.
  if (!current.text.empty() || current.kind != kPlain) {
    if (tokens.size() < 2) tokens.push_back(current);
  }
  SplitAddressResult r;
  if (tokens.empty()) return r;
  if (tokens.size() == 1) {
    // A lone comment gives a name and no address; another lone token serves as both.
    if ((tokens[0].kind & 3) == kComment) {
      r.name = tokens[0].text;
    } else {
      r.name = tokens[0].text;
      r.address = tokens[0].text;
    }
    return r;
  }
  const Token& a = tokens[0];
  const Token& b = tokens[1];
  // "Name <x@y>" has the kinds 0 and 1, so the second token is the address; "x@y (Name)" has 5 and
  // 2, so the first is.
  if ((a.kind & 2) || (b.kind & 1)) {
    r.name = a.text;
    r.address = b.text;
  } else {
    r.name = b.text;
    r.address = a.text;
  }
  return r;
}

}  // namespace postolan
