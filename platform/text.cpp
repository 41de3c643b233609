/*
 * Converts text between UTF-16, UTF-8 and numbered code pages, formats UTF-16 strings in the
 * manner of printf, and holds helpers for markup, runs of marks and locales. The code page
 * conversions first turn CP_ACP into the process-wide default page, then handle UTF-8 and UTF-16
 * directly, use a cached 256-entry table for single-byte pages and open an iconv converter for the
 * rest. Damaged text does not fail a conversion; a false result means that the page itself cannot
 * be used. The tables are built under a mutex and read without it afterwards. Number formatting
 * and parsing switch only the calling thread to the C locale and restore its old one.
 */
#include "platform/text.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/log.h"

namespace plat {

// ---- UTF-8 / UTF-16 -------------------------------------------------------

namespace {

// Besides standing for damaged input, this marks a byte without a character in
// SingleByteMaps::decode, and is therefore kept out of the encode map.
constexpr char16_t kReplacementChar = 0xFFFD;
// Bytes that are not UTF-8 kept in UTF-16 (U+DC80..U+DCFF for 0x80..0xFF).
constexpr char16_t kEscapedByteBase = 0xDC00;

// Takes a code point up to U+10FFFF and splits those above U+FFFF into a surrogate pair. U+1F600
// less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give
// 0xDE00.
void AppendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Writes the shortest form, six bits to each trailing byte: U+00E9 becomes C3 A9 and U+20AC
// becomes E2 82 AC. Surrogates are not checked for here, so EncodeUtf8 has to replace lone ones
// before calling.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Invalid sequences become one replacement character per maximal invalid
// prefix, as the Unicode standard recommends, or, with `escape`, each of their
// bytes (0x80..0xFF: ASCII is always valid) becomes U+DC80..U+DCFF, a lone
// low surrogate that no valid UTF-8 gives.
std::u16string DecodeUtf8(std::string_view in, bool escape) {
  std::u16string out;
  out.reserve(in.size());
  size_t i = 0;
  const size_t n = in.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    // Lead byte: length and the valid range of the second byte (which rules
    // out overlong forms, surrogates and values above U+10FFFF up front).
    int len = 0;
    uint32_t cp = 0;
    // The bounds apply to the second byte only; later bytes need just the 10xxxxxx pattern. ED A0
    // 80 would be the surrogate U+D800, so after ED the upper bound drops to 0x9F and the sequence
    // fails at its second byte.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3, cp = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4, cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    // Counts the bytes accepted so far, lead byte included. With len 0 (a stray trailing byte, or
    // C0, C1, F5 and above) the loop is skipped and got stays 1, so the outer loop still moves on.
    int got = 1;
    while (len && got < len && i + got < n) {
      const auto b = static_cast<unsigned char>(in[i + got]);
      if (got == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
      // For E2 82 AC cp goes from 0x02 to 0x82 to 0x20AC.
      cp = (cp << 6) | (b & 0x3F);
      ++got;
    }
    if (!len || got < len) {
      if (escape) {
        for (int k = 0; k < got; ++k)
          out.push_back(char16_t(kEscapedByteBase + static_cast<unsigned char>(in[i + k])));
      } else {
        out.push_back(kReplacementChar);
      }
      // Skips only the accepted prefix, so the byte that broke the sequence is read again as a
      // possible start: E2 82 41 gives one replacement and then "A".
      i += got;
      continue;
    }
    AppendCodePoint(out, cp);
    i += len;
  }
  return out;
}

// A lone surrogate becomes a replacement character, or, with `escape`, an
// escaped byte (U+DC80..U+DCFF) becomes that byte again.
std::string EncodeUtf8(std::u16string_view in, bool escape) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t c = in[i];
    // Pairs are tested before escaped bytes, because the low half of a real pair can also lie in
    // U+DC80..U+DCFF and must not be written as a single byte.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (escape && c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF) {
      out.push_back(static_cast<char>(c - kEscapedByteBase));
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacementChar;
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace

// Lossy for damaged input: once a sequence has become U+FFFD, U16ToUtf8 cannot bring the old bytes
// back. Use the Lossless pair where the bytes must survive.
std::u16string Utf8ToU16(std::string_view in) { return DecodeUtf8(in, false); }
std::string U16ToUtf8(std::u16string_view in) { return EncodeUtf8(in, false); }
// Whatever the bytes are, U16ToBytesLossless gives them back: 61 E9 becomes U+0061 U+DCE9 and then
// 61 E9 again. The text must go back through that function, since U16ToUtf8 would turn U+DCE9 into
// U+FFFD.
std::u16string BytesToU16Lossless(std::string_view bytes) { return DecodeUtf8(bytes, true); }
std::string U16ToBytesLossless(std::u16string_view text) { return EncodeUtf8(text, true); }

// A byte order mark overrides the fallback and is removed from the text; without one the fallback
// decides, and that is also what detected reports. Both out pointers may be null.
std::u16string DecodeBytes(std::string_view bytes, ByteEncoding fallback, ByteEncoding* detected,
                           bool* hadBom) {
  ByteEncoding enc = fallback;
  bool bom = false;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    enc = ByteEncoding::Utf8, bom = true;
    bytes.remove_prefix(3);
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    enc = ByteEncoding::Utf16LE, bom = true;
    bytes.remove_prefix(2);
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    enc = ByteEncoding::Utf16BE, bom = true;
    bytes.remove_prefix(2);
  }
  if (detected) *detected = enc;
  if (hadBom) *hadBom = bom;
  if (enc == ByteEncoding::Utf8) return Utf8ToU16(bytes);
  std::u16string out;
  out.reserve(bytes.size() / 2 + 1);
  const bool le = enc == ByteEncoding::Utf16LE;
  // Stops before an odd last byte, which is handled after the loop. The units are copied without
  // checking, so lone surrogates pass through.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(le ? (a | (b << 8)) : ((a << 8) | b)));
  }
  if (bytes.size() % 2) out.push_back(kReplacementChar);  // a dangling half unit
  return out;
}

// A byte order mark settles it at once, which matters for UTF-16, whose zero bytes would otherwise
// count as controls. Bytes from 0x80 up count as text, so legacy code pages pass, and empty input
// is text as well.
bool LooksLikeText(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
    return true;
  size_t controls = 0;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // The control characters let through are 0x09 to 0x0D (tab, line ends, form feed), 0x1A and
    // 0x1B.
    const bool text = b >= 0x20 ? b != 0x7F : (b >= 0x09 && b <= 0x0D) || b == 0x1A || b == 0x1B;
    if (!text) ++controls;
  }
  // Multiplying instead of dividing avoids rounding and a division by zero on empty input;
  // controls may make up at most one byte in kTextControlShare.
  return controls * kTextControlShare <= bytes.size();
}

// The UTF-8 branch replaces lone surrogates with U+FFFD, while the UTF-16 branches write the units
// just as they are.
std::string EncodeBytes(std::u16string_view text, ByteEncoding encoding, bool withBom) {
  if (encoding == ByteEncoding::Utf8) {
    std::string out = withBom ? "\xEF\xBB\xBF" : "";
    out += U16ToUtf8(text);
    return out;
  }
  const bool le = encoding == ByteEncoding::Utf16LE;
  std::string out;
  out.reserve(text.size() * 2 + 2);
  auto put = [&](char16_t c) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out.push_back(le ? lo : hi);
    out.push_back(le ? hi : lo);
  };
  // Going through put gives the mark the byte order of the text: FF FE for little endian, FE FF
  // for big endian.
  if (withBom) put(0xFEFF);
  for (char16_t c : text) put(c);
  return out;
}

// ---- Formatting ------------------------------------------------------------

namespace {

// One C locale for the process, switched to per thread around number
// conversions (newlocale on every number would cost an allocation each).
locale_t CLocale() {
  // Initialized once, thread-safely, and never freed, so a thread may still have it selected at
  // any time.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// Selects the C locale for the calling thread while the object lives, so that numbers have a point
// as decimal sign whatever locale the thread uses. It must be destroyed on the thread that made
// it, and nested ones in reverse order.
class UseCLocale {
 public:
  UseCLocale() : previous_(uselocale(CLocale())) {}
  ~UseCLocale() { uselocale(previous_); }

 private:
  locale_t previous_;
};

// Pads with spaces to width, counted in UTF-16 units, and never cuts. A width of -1, the "not
// given" value in VFormatU16, gives no fill.
void Pad(std::u16string& out, std::u16string_view s, int width, bool left) {
  const int fill = width > static_cast<int>(s.size()) ? width - static_cast<int>(s.size()) : 0;
  if (!left) out.append(fill, u' ');
  out.append(s);
  if (left) out.append(fill, u' ');
}

}  // namespace

// Handles strings and characters itself, because snprintf knows no char16_t, and rebuilds each
// number conversion as a narrow spec for snprintf. A null format gives an empty string. The
// arguments are consumed, so the caller may only va_end the list afterwards.
std::u16string VFormatU16(const char16_t* format, va_list args) {
  std::u16string out;
  if (!format) return out;
  UseCLocale numbersInC;
  for (const char16_t* p = format; *p;) {
    if (*p != u'%') {
      out.push_back(*p++);
      continue;
    }
    const char16_t* start = p++;
    if (*p == u'%') {
      out.push_back(u'%');
      ++p;
      continue;
    }
    // flags
    std::string spec = "%";
    bool left = false;
    // The *p test has to come first, so that the end of the format is never searched for among the
    // flags.
    while (*p && std::char_traits<char16_t>::find(u"-+ #0", 5, *p)) {
      if (*p == u'-') left = true;
      spec.push_back(static_cast<char>(*p++));
    }
    int width = -1, precision = -1;
    if (*p == u'*') {
      width = va_arg(args, int);
      if (width < 0) left = true, width = -width;
      spec += std::to_string(width);
      ++p;
    } else if (*p >= u'0' && *p <= u'9') {
      width = 0;
      while (*p >= u'0' && *p <= u'9') {
        width = width * 10 + (*p - u'0');
        spec.push_back(static_cast<char>(*p++));
      }
    }
    if (*p == u'.') {
      ++p;
      // A point with no digits means precision 0, as in C, which differs from the -1 for no
      // precision at all.
      precision = 0;
      if (*p == u'*') {
        precision = va_arg(args, int);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') precision = precision * 10 + (*p++ - u'0');
      }
      // A negative precision taken from an argument counts as not given, so it is left out of the
      // spec.
      if (precision >= 0) spec += "." + std::to_string(precision);
    }
    std::string length;
    while (*p == u'h' || *p == u'l' || *p == u'z' || *p == u'j' || *p == u't' || *p == u'L')
      length.push_back(static_cast<char>(*p++));
    const char16_t conv = *p;
    if (!conv) {
      // The format ended inside a conversion: the unfinished part is copied as it stands, and no
      // further argument is read.
      out.append(start);
      break;
    }
    ++p;
    switch (conv) {
      case u's':
      case u'S': {
        std::u16string s;
        // Plain %s takes a char16_t string and plain %S a narrow one read as UTF-8; %hs is narrow
        // and %ls and %lS are wide. A caller passing the other kind makes va_arg read the wrong
        // type.
        const bool narrow = (conv == u's' && length == "h") || (conv == u'S' && length != "l");
        if (narrow) {
          const char* a = va_arg(args, const char*);
          s = a ? Utf8ToU16(a) : u"(null)";
        } else {
          const char16_t* a = va_arg(args, const char16_t*);
          s = a ? a : u"(null)";
        }
        // The precision cuts after the whole argument was read, so the argument must be
        // null-terminated even with %.3s. It counts UTF-16 units, not the bytes of a narrow
        // string.
        if (precision >= 0 && static_cast<size_t>(precision) < s.size()) s.resize(precision);
        Pad(out, s, width, left);
        break;
      }
      case u'c':
      case u'C': {
        // A char16_t passed through the ellipsis arrives promoted to int, so it has to be read as
        // one.
        const char16_t c = static_cast<char16_t>(va_arg(args, int));
        Pad(out, std::u16string_view(&c, 1), width, left);
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o':
      case u'p':
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        spec += length;
        spec.push_back(static_cast<char>(conv));
        char buf[512];
        int n = 0;
        if (conv == u'p') {
          n = snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, void*));
        } else if (std::char_traits<char16_t>::find(u"fFeEgGaA", 8, conv)) {
          if (length == "L")
            n = snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, long double));
          else
            n = snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, double));
        } else if (length == "ll" || length == "j") {
          // The type given to va_arg must match what the length letters promise, or this argument
          // and those after it are misread.
          n = snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, long long));
        } else if (length == "l" || length == "z" || length == "t") {
          n = snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, long));
        } else {
          // Also serves h and hh, whose arguments arrive as int; the length letters in the spec
          // make snprintf narrow the value.
          n = snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, int));
        }
        // snprintf returns the length it wanted, not what it stored. For %600d n is 600 while buf
        // holds 511 characters, so the smaller number is taken and the output is cut there.
        if (n > 0) out.append(Utf8ToU16(std::string_view(buf, std::min<size_t>(n, sizeof buf - 1))));
        break;
      }
      default:
        // An unknown conversion is copied literally, so %y prints as "%y". %n ends up here as well
        // and stores nothing through its argument.
        out.append(start, p);
        break;
    }
  }
  return out;
}

std::u16string FormatU16(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string s = VFormatU16(format, args);
  va_end(args);
  return s;
}

// Leaves everything outside A to Z alone, so the result does not depend on a locale.
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }

bool EqualsNoCaseAscii(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

// Bytes from 0x80 up are widened to char16_t the same way on both sides and are never folded, so
// they match only the identical byte.
bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// ---- Markup ------------------------------------------------------------------

std::u16string EscapeMarkup(std::u16string_view text, MarkupBlanks blanks) {
  struct Entity {
    char16_t c;
    std::u16string_view text;
  };
  // The loop looks up characters of the input only and does not scan its own output, so the & in
  // an inserted &lt; is not escaped again.
  static constexpr Entity kEntities[] = {
      {u'&', u"&amp;"}, {u'<', u"&lt;"}, {u'>', u"&gt;"}, {u'"', u"&quot;"}, {u'\'', u"&apos;"}};
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    const auto entity =
        std::find_if(std::begin(kEntities), std::end(kEntities), [c](const Entity& e) { return e.c == c; });
    if (entity != std::end(kEntities)) {
      out += entity->text;
    } else if (c >= 0x20) {
      out += c;
    } else if (blanks == MarkupBlanks::Fold) {
      // One space for each control character, tabs and line ends included; runs are not merged, so
      // "a\r\nb" keeps two spaces.
      out += u' ';
    } else if (c == u'\t' || c == u'\n' || c == u'\r') {
      out += c;
    }  // else dropped: XML 1.0 has no way to carry it
  }
  return out;
}

// ---- Code pages ------------------------------------------------------------

namespace {

struct CodePageRow {
  int codePage;
  const char* iconvName;  // nullptr: no converter on this system
  // True sends conversions through the cached tables, false through a converter opened for the
  // call. It is set for some pages without a converter too, so iconvName must be checked as well.
  bool singleByte;
};

// Windows code page numbers and the glibc iconv converter that serves each.
// Pages without a glibc converter are kept so that callers can tell "known,
// not available here" from "unknown".
constexpr CodePageRow kCodePages[] = {
    {37, "IBM037", true},          {437, "IBM437", true},
    {500, "IBM500", true},         {708, "ISO-8859-6", true},
    {720, nullptr, true},          {737, "CP737", true},
    {775, "IBM775", true},         {850, "IBM850", true},
    {852, "IBM852", true},         {855, "IBM855", true},
    {857, "IBM857", true},         {858, "IBM858", true},
    {860, "IBM860", true},         {861, "IBM861", true},
    {862, "IBM862", true},         {863, "IBM863", true},
    {864, "IBM864", true},         {865, "IBM865", true},
    {866, "IBM866", true},         {869, "IBM869", true},
    {870, "IBM870", true},         {874, "CP874", true},
    {875, "IBM875", true},         {932, "CP932", false},
    {936, "CP936", false},         {949, "CP949", false},
    {950, "BIG5-HKSCS", false},    {1026, "IBM1026", true},
    {1047, "IBM1047", true},       {1140, "IBM1140", true},
    {1141, "IBM1141", true},       {1142, "IBM1142", true},
    {1143, "IBM1143", true},       {1144, "IBM1144", true},
    {1145, "IBM1145", true},       {1146, "IBM1146", true},
    {1147, "IBM1147", true},       {1148, "IBM1148", true},
    {1149, "IBM1149", true},       {1200, "UTF-16LE", false},
    {1201, "UTF-16BE", false},     {1250, "CP1250", true},
    {1251, "CP1251", true},        {1252, "CP1252", true},
    {1253, "CP1253", true},        {1254, "CP1254", true},
    {1255, "CP1255", true},        {1256, "CP1256", true},
    {1257, "CP1257", true},        {1258, "CP1258", true},
    {1361, "JOHAB", false},        {10000, "MACINTOSH", true},
    {10001, nullptr, false},       {10002, nullptr, false},
    {10003, nullptr, false},       {10004, nullptr, true},
    {10005, nullptr, true},        {10006, nullptr, true},
    {10007, "MAC-CYRILLIC", true}, {10008, nullptr, false},
    {10010, nullptr, true},        {10017, "MACUKRAINIAN", true},
    {10021, nullptr, true},        {10029, "MAC-CENTRALEUROPE", true},
    {10079, "MAC-IS", true},       {10081, nullptr, true},
    {10082, nullptr, true},        {20000, nullptr, false},
    {20001, nullptr, false},       {20002, nullptr, false},
    {20003, nullptr, false},       {20004, nullptr, false},
    {20005, nullptr, false},       {20105, nullptr, true},
    {20106, "ISO646-DE", true},    {20107, "ISO646-SE", true},
    {20108, "ISO646-NO", true},    {20127, "ANSI_X3.4-1968", true},
    {20261, "T.61-8BIT", false},   {20269, "ISO_6937", false},
    {20273, "IBM273", true},       {20277, "IBM277", true},
    {20278, "IBM278", true},       {20280, "IBM280", true},
    {20284, "IBM284", true},       {20285, "IBM285", true},
    {20290, "IBM290", true},       {20297, "IBM297", true},
    {20420, "IBM420", true},       {20423, "IBM423", true},
    {20424, "IBM424", true},       {20833, nullptr, true},
    {20838, nullptr, true},        {20866, "KOI8-R", true},
    {20871, "IBM871", true},       {20880, "IBM880", true},
    {20905, "IBM905", true},       {20924, nullptr, true},
    {20936, "EUC-CN", false},      {20949, "EUC-KR", false},
    {21025, "IBM1025", true},      {21027, nullptr, true},
    {21866, "KOI8-U", true},       {28591, "ISO-8859-1", true},
    {28592, "ISO-8859-2", true},   {28593, "ISO-8859-3", true},
    {28594, "ISO-8859-4", true},   {28595, "ISO-8859-5", true},
    {28596, "ISO-8859-6", true},   {28597, "ISO-8859-7", true},
    {28598, "ISO-8859-8", true},   {28599, "ISO-8859-9", true},
    {28603, "ISO-8859-13", true},  {28605, "ISO-8859-15", true},
    {29001, nullptr, true},        {38598, "ISO-8859-8", true},
    {50220, "ISO-2022-JP", false}, {50221, "ISO-2022-JP", false},
    {50225, "ISO-2022-KR", false}, {50227, "ISO-2022-CN", false},
    {50930, "IBM930", false},      {50931, nullptr, false},
    {50933, "IBM933", false},      {50935, "IBM935", false},
    {50937, "IBM937", false},      {50939, "IBM939", false},
    {51932, "EUC-JP", false},      {51936, "EUC-CN", false},
    {51949, "EUC-KR", false},      {52936, nullptr, false},
    {54936, "GB18030", false},     {57002, nullptr, true},
    {57003, nullptr, true},        {57004, nullptr, true},
    {57005, nullptr, true},        {57006, nullptr, true},
    {57007, nullptr, true},        {57008, nullptr, true},
    {57009, nullptr, true},        {57010, nullptr, true},
    {57011, nullptr, true},        {65000, "UTF-7", false},
    {65001, "UTF-8", false},
};

// The binary search needs kCodePages in ascending order; a row added out of place may not be
// found, or may hide others. CP_ACP is not resolved here, so callers pass it through
// ResolveCodePage first.
const CodePageRow* FindRow(int cp) {
  auto it = std::lower_bound(std::begin(kCodePages), std::end(kCodePages), cp,
                             [](const CodePageRow& r, int v) { return r.codePage < v; });
  return (it != std::end(kCodePages) && it->codePage == cp) ? it : nullptr;
}

// iconv descriptors are not thread-safe: each conversion opens its own.
struct Iconv {
  // Owned by this object, which must not be copied, because both copies would close it. iconv_open
  // reports failure as -1 rather than null, so ok() has to be checked before use.
  iconv_t cd;
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd);
  }
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

struct SingleByteMaps {
  std::u16string decode;  // 256 entries
  // Characters no byte stands for are absent, and WideToNarrow takes absence as unmappable.
  std::unordered_map<char16_t, unsigned char> encode;
};

// Tables are built once per code page from iconv and then shared read-only.
const SingleByteMaps* SingleByteFor(int cp) {
  // Guards the cache, not the finished tables. The cache holds them by unique_ptr and drops none
  // while the program runs, so a returned pointer stays good after the lock is released.
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<SingleByteMaps>> cache;
  const CodePageRow* row = FindRow(cp);
  if (!row || !row->singleByte || !row->iconvName) return nullptr;
  std::lock_guard lock(mutex);
  // Creates an empty slot on first use. If the converter then fails to open, the slot stays null
  // and the next call tries again.
  auto& slot = cache[cp];
  if (slot) return slot.get();
  Iconv cd("UTF-16LE", row->iconvName);
  if (!cd.ok()) return nullptr;
  auto maps = std::make_unique<SingleByteMaps>();
  maps->decode.resize(256);
  std::array<bool, 256> defined{};
  for (int b = 0; b < 256; ++b) {
    // Puts the converter back in its initial state, so that one byte's result cannot depend on the
    // byte before it.
    iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(b);
    char outBuf[8];
    char* ip = &in;
    char* op = outBuf;
    size_t il = 1, ol = sizeof outBuf;
    const size_t r = iconv(cd.cd, &ip, &il, &op, &ol);
    // A byte counts as defined only if it was consumed and gave exactly one UTF-16 unit. In 1252,
    // 0x80 gives the bytes AC 20, which are put together as U+20AC.
    if (r != static_cast<size_t>(-1) && il == 0 && sizeof outBuf - ol == 2) {
      maps->decode[b] = static_cast<char16_t>(static_cast<unsigned char>(outBuf[0]) |
                                              (static_cast<unsigned char>(outBuf[1]) << 8));
      defined[b] = true;
    }
  }
  // An undefined byte keeps its own value as a character (0x81 in 1252 reads
  // as U+0081, as on Windows) unless a defined byte already stands for that
  // character; then it reads as U+FFFD.
  for (int b = 0; b < 256; ++b) {
    if (defined[b]) continue;
    const char16_t same = static_cast<char16_t>(b);
    bool taken = false;
    for (int o = 0; o < 256 && !taken; ++o) taken = defined[o] && maps->decode[o] == same;
    maps->decode[b] = taken ? kReplacementChar : same;
  }
  // emplace keeps the first entry, so when two bytes decode to the same character the lower one is
  // used for encoding.
  for (int b = 0; b < 256; ++b)
    if (maps->decode[b] != kReplacementChar)
      maps->encode.emplace(maps->decode[b], static_cast<unsigned char>(b));
  slot = std::move(maps);
  return slot.get();
}

// The whole value must be a number of a usable page: "1252" is taken, while "1252x" logs the
// warning and gives 1250. UTF-16 pages are refused too.
int ReadAnsiCodePage() {
  if (const char* env = std::getenv("LECTAVO_ACP")) {
    char* end = nullptr;
    const long v = std::strtol(env, &end, 10);
    // IsCodePageSupported resolves CP_ACP through AnsiCodePage, whose static is still being
    // initialized at this point, so CP_ACP must not get that far. The test for v > 0 keeps out 0,
    // its value on Windows.
    if (end != env && *end == '\0' && v > 0 && v != CP_UTF16LE && v != CP_UTF16BE &&
        IsCodePageSupported(static_cast<int>(v)))
      return static_cast<int>(v);
    LogWarning("LECTAVO_ACP", "%s is not a usable code page; using 1250", env);
  }
  return 1250;
}

}  // namespace

int AnsiCodePage() {
  // Read once; changing LECTAVO_ACP later in the process has no effect.
  static const int cp = ReadAnsiCodePage();
  return cp;
}

int ResolveCodePage(int codePage) { return codePage == CP_ACP ? AnsiCodePage() : codePage; }

// A name in the table does not prove that the converter is installed, so one is opened to find
// out, on each call.
bool IsCodePageSupported(int codePage) {
  const CodePageRow* row = FindRow(ResolveCodePage(codePage));
  if (!row || !row->iconvName) return false;
  Iconv cd("UTF-16LE", row->iconvName);
  return cd.ok();
}

// Says nothing about availability: page 720 is single-byte here but has no converter, so its
// SingleByteTable is empty. Unknown pages give false.
bool IsSingleByteCodePage(int codePage) {
  const CodePageRow* row = FindRow(ResolveCodePage(codePage));
  return row && row->singleByte;
}

// Null means either an unknown page or a known one without a converter.
const char* IconvNameOfCodePage(int codePage) {
  const CodePageRow* row = FindRow(ResolveCodePage(codePage));
  return row ? row->iconvName : nullptr;
}

// Ascending, and includes pages that cannot be converted here; ask IsCodePageSupported about
// those.
const std::vector<int>& KnownCodePages() {
  static const std::vector<int> list = [] {
    std::vector<int> v;
    for (const auto& r : kCodePages) v.push_back(r.codePage);
    return v;
  }();
  return list;
}

// The result has either 256 entries or none, the latter for unknown, multi-byte and unavailable
// pages, so check for empty before indexing. The reference stays valid while the program runs.
const std::u16string& SingleByteTable(int codePage) {
  static const std::u16string empty;
  const SingleByteMaps* maps = SingleByteFor(ResolveCodePage(codePage));
  return maps ? maps->decode : empty;
}

// Returns false, with out empty, only when the page is unknown or its converter cannot be opened;
// malformed bytes never fail the call.
bool NarrowToWide(std::string_view bytes, int codePage, std::u16string& out) {
  out.clear();
  const int cp = ResolveCodePage(codePage);
  if (cp == CP_UTF8) {
    out = Utf8ToU16(bytes);
    return true;
  }
  if (cp == CP_UTF16LE || cp == CP_UTF16BE) {
    out = DecodeBytes(bytes, cp == CP_UTF16LE ? ByteEncoding::Utf16LE : ByteEncoding::Utf16BE);
    return true;
  }
  if (const SingleByteMaps* maps = SingleByteFor(cp)) {
    out.reserve(bytes.size());
    for (char c : bytes) out.push_back(maps->decode[static_cast<unsigned char>(c)]);
    return true;
  }
  const CodePageRow* row = FindRow(cp);
  if (!row || !row->iconvName) return false;
  Iconv cd("UTF-16LE", row->iconvName);
  if (!cd.ok()) return false;
  std::string buf(bytes.size() * 4 + 16, '\0');
  char* ip = const_cast<char*>(bytes.data());
  size_t il = bytes.size();
  // Takes over what one iconv call produced, low byte first, so that buf can be reused from its
  // start by the next call.
  auto flushOut = [&](char* op) {
    const size_t produced = op - buf.data();
    for (size_t i = 0; i + 1 < produced; i += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buf[i]) |
                                          (static_cast<unsigned char>(buf[i + 1]) << 8)));
  };
  while (true) {
    char* op = buf.data();
    size_t ol = buf.size();
    // iconv moves ip and il past what it converted even when it fails, so the good part is kept
    // and ip then points at the offending byte. Empty input passes nulls, which only resets the
    // converter.
    const size_t r = iconv(cd.cd, il ? &ip : nullptr, il ? &il : nullptr, &op, &ol);
    flushOut(op);
    if (r != static_cast<size_t>(-1)) {
      if (il == 0) break;
      continue;
    }
    // The output buffer was merely full; its contents were already taken, so go on from ip with
    // the buffer empty.
    if (errno == E2BIG) continue;
    // EILSEQ or an incomplete sequence at the end: one replacement, skip a byte.
    out.push_back(kReplacementChar);
    if (il == 0) break;
    // A lone lead byte 0x81 at the end of page 932 text gives one U+FFFD, il drops from 1 to 0 and
    // the loop ends. If bytes remain, the converter starts on them from its initial state.
    ++ip, --il;
    iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
    if (il == 0) break;
  }
  return true;
}

// Drops the success flag: an unusable page looks the same as empty input here.
std::u16string NarrowToWide(std::string_view bytes, int codePage) {
  std::u16string out;
  NarrowToWide(bytes, codePage, out);
  return out;
}

// Returns false only for an unusable page. Unmappable characters are replaced and reported through
// usedReplacement, which may be null. The replacement is appended as raw bytes, so it must already
// be in the target encoding; the UTF-8 and UTF-16 pages never use it and leave the flag false.
bool WideToNarrow(std::u16string_view text, int codePage, std::string& out, std::string_view replacement,
                  bool* usedReplacement) {
  out.clear();
  if (usedReplacement) *usedReplacement = false;
  const int cp = ResolveCodePage(codePage);
  if (cp == CP_UTF8) {
    out = U16ToUtf8(text);
    return true;
  }
  if (cp == CP_UTF16LE || cp == CP_UTF16BE) {
    out = EncodeBytes(text, cp == CP_UTF16LE ? ByteEncoding::Utf16LE : ByteEncoding::Utf16BE, false);
    return true;
  }
  if (const SingleByteMaps* maps = SingleByteFor(cp)) {
    out.reserve(text.size());
    for (char16_t c : text) {
      // Looks up single units, so a surrogate pair gives two replacements here, whereas the iconv
      // path below gives one.
      auto it = maps->encode.find(c);
      if (it != maps->encode.end()) {
        out.push_back(static_cast<char>(it->second));
      } else {
        out.append(replacement);
        if (usedReplacement) *usedReplacement = true;
      }
    }
    return true;
  }
  const CodePageRow* row = FindRow(cp);
  if (!row || !row->iconvName) return false;
  // One descriptor serves the whole text, because encodings such as ISO-2022-JP carry their shift
  // state from one character to the next.
  Iconv cd(row->iconvName, "UTF-16LE");
  if (!cd.ok()) return false;
  // Convert one character (or surrogate pair) at a time so that an
  // unmappable one is replaced without losing its neighbours' shift state.
  const std::string units = EncodeBytes(text, ByteEncoding::Utf16LE, false);
  std::string buf(64, '\0');
  for (size_t i = 0; i < units.size();) {
    size_t len = 2;
    const char16_t u = text[i / 2];
    // i counts bytes in units, two to each UTF-16 unit, hence text[i / 2]. A high surrogate with a
    // unit after it is passed as four bytes, so that iconv sees the pair together.
    if (u >= 0xD800 && u <= 0xDBFF && i + 2 < units.size()) len = 4;
    char* ip = const_cast<char*>(units.data() + i);
    size_t il = len;
    char* op = buf.data();
    size_t ol = buf.size();
    const size_t r = iconv(cd.cd, &ip, &il, &op, &ol);
    if (r == static_cast<size_t>(-1) || r > 0) {
      // r > 0 counts irreversible (approximate) conversions: treat them as unmappable.
      out.append(replacement);
      if (usedReplacement) *usedReplacement = true;
    } else {
      out.append(buf.data(), op - buf.data());
    }
    i += len;
  }
  char* op = buf.data();
  size_t ol = buf.size();
  iconv(cd.cd, nullptr, nullptr, &op, &ol);  // close any shift sequence
  out.append(buf.data(), op - buf.data());
  return true;
}

std::string WideToNarrow(std::u16string_view text, int codePage, std::string_view replacement,
                         bool* usedReplacement) {
  std::string out;
  WideToNarrow(text, codePage, out, replacement, usedReplacement);
  return out;
}

// ---- Runs of marks at word ends ------------------------------------------

std::vector<ShortenedRun> ShortenRunsAtWordEnds(std::string& text, std::string_view boundaries,
                                                std::string_view marks, size_t limit) {
  // Works in place and keeps the length of text, returning the blanked ranges in ascending order.
  // Runs inside a word, or no longer than limit, are left alone.
  std::vector<ShortenedRun> shortened;
  // With 0 the index begin + limit - 1 below would fall on the character before the run.
  if (limit == 0) limit = 1;
  // A zero byte is never a mark, even if marks contains one.
  const auto isMark = [&](char c) { return c != '\0' && marks.find(c) != std::string_view::npos; };
  size_t i = 0;
  while (i < text.size()) {
    if (!isMark(text[i])) {
      ++i;
      continue;
    }
    // With limit 2, "wow!!!?" has its run from 3 to 7: the "?" moves to index 4, indexes 5 and 6
    // become spaces, and {5, 7} is recorded.
    const size_t begin = i;
    while (i < text.size() && isMark(text[i])) ++i;
    const bool endsWord = i == text.size() || boundaries.find(text[i]) != std::string_view::npos;
    if (!endsWord || i - begin <= limit) continue;
    // The run's last mark (what the run ends with: "?" or "!") moves up to
    // stand after the kept ones.
    text[begin + limit - 1] = text[i - 1];
    // Blanking instead of erasing keeps offsets into the text valid for the caller.
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(begin + limit),
              text.begin() + static_cast<std::ptrdiff_t>(i), ' ');
    // A half-open range: the first blanked index and the one after the last.
    shortened.push_back({begin + limit, i});
  }
  return shortened;
}

// ---- Thread-local locales --------------------------------------------------

ScopedThreadLocale::ScopedThreadLocale(const char* name) {
  // A null name asks for the C locale. If the named one is missing, ok_ turns false and the C
  // locale is used instead, so the thread does not stay in its old one.
  locale_t loc = newlocale(LC_ALL_MASK, name ? name : "C", static_cast<locale_t>(0));
  ok_ = loc != static_cast<locale_t>(0);
  if (!ok_) loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  locale_ = loc;
  // Affects only the calling thread, so the object has to be destroyed on that same thread.
  previous_ = uselocale(loc);
}

ScopedThreadLocale::~ScopedThreadLocale() {
  // Switches back before freeing, because a locale must not be freed while a thread still uses it.
  uselocale(static_cast<locale_t>(previous_));
  if (locale_) freelocale(static_cast<locale_t>(locale_));
}

// The format must hold exactly one conversion, for a double. The result is cut at 63 characters,
// which "%f" exceeds for 1e100, and a formatting error gives an empty string.
std::string FormatDoubleC(double value, const char* format) {
  UseCLocale c;
  char buf[64];
  const int n = snprintf(buf, sizeof buf, format, value);
  return std::string(buf, n > 0 ? std::min<size_t>(n, sizeof buf - 1) : 0);
}

// Parses a number at the start, after any blanks: "1.5 kg" gives 1.5 with used 3. When there is no
// number the result is 0 and used is 0, which tells it from a real zero.
double ParseDoubleC(std::string_view text, size_t* used) {
  UseCLocale c;
  // strtod needs a terminating zero, which a string_view does not promise.
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (used) *used = static_cast<size_t>(end - s.c_str());
  return v;
}

}  // namespace plat
