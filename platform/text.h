// Text services: UTF-16 strings, byte encodings, Windows code pages and
// thread-local C locales. The system's "wide" text is UTF-16 (char16_t).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Code page numbers keep their Windows values so that stored settings and
// module interfaces stay meaningful.
constexpr int CP_ACP = 0;
constexpr int CP_UTF16LE = 1200;
constexpr int CP_UTF16BE = 1201;
constexpr int CP_UTF7 = 65000;
constexpr int CP_UTF8 = 65001;

// ---- UTF-8 / UTF-16 -------------------------------------------------------

// Malformed UTF-8 and lone surrogates become U+FFFD; nothing is dropped silently.
std::u16string Utf8ToU16(std::string_view utf8);
std::string U16ToUtf8(std::u16string_view text);
// For bytes that need not be UTF-8, such as file names: every byte of a
// malformed sequence is kept as U+DC80..U+DCFF and becomes that byte again,
// so any byte string comes back as it was.
std::u16string BytesToU16Lossless(std::string_view bytes);
std::string U16ToBytesLossless(std::u16string_view text);

// Convenience for literals and paths: ASCII/UTF-8 in, UTF-16 out.
inline std::u16string U16(std::string_view utf8) { return Utf8ToU16(utf8); }

enum class ByteEncoding { Utf8, Utf16LE, Utf16BE };

// Decodes bytes that may begin with a byte-order mark (EF BB BF, FF FE, FE FF);
// without one, `fallback` is assumed. `detected` receives what was used and
// `hadBom` whether a mark was present.
std::u16string DecodeBytes(std::string_view bytes, ByteEncoding fallback = ByteEncoding::Utf8,
                           ByteEncoding* detected = nullptr, bool* hadBom = nullptr);
// Encodes text as bytes, optionally preceded by the encoding's byte-order mark.
std::string EncodeBytes(std::u16string_view text, ByteEncoding encoding, bool withBom);

// Whether `bytes` (a file's first kTextSampleBytes) could be text: a
// byte-order mark, or no more than one control character in
// kTextControlShare (tab, the line and page breaks, escape and the old
// end-of-file mark 0x1A are text). Random bytes hold about 1 in 10; text
// written by people holds next to none.
constexpr size_t kTextSampleBytes = 4096;
constexpr size_t kTextControlShare = 32;
bool LooksLikeText(std::string_view bytes);

// printf-style formatting of UTF-16 text, in the wide-printf convention:
// %s takes const char16_t*, %hs takes const char* (UTF-8), %c takes a char16_t
// (promoted to int); flags, width and precision apply to strings as well as to
// numbers (%d %i %u %x %X %o %f %e %g %p with h/l/ll/z modifiers). Numbers use
// the C locale. An unknown conversion is copied as it stands.
std::u16string FormatU16(const char16_t* format, ...);
std::u16string VFormatU16(const char16_t* format, va_list args);

// ASCII-only case mapping: the one way to compare or lower-case a name meant
// for a machine (tags, attributes, CSS words, charsets, header names, MIME
// types, file extensions, protocol words, lexicon keys). Only A-Z and a-z
// change, under any locale: the C library's tolower and strcasecmp follow the
// locale, and under a Turkish one 'I' does not lower to 'i'. Text meant for
// people keeps the locale's rules (scripts/check-case holds the tree to this).
char16_t AsciiLower(char16_t c);
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}
inline std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}
bool EqualsNoCaseAscii(std::u16string_view a, std::u16string_view b);
bool EqualsNoCaseAscii(std::string_view a, std::string_view b);

// ---- Markup ------------------------------------------------------------------

// What EscapeMarkup does with tab, line ends and the other control characters.
enum class MarkupBlanks {
  Keep,  // tab, CR and LF stay; the other control characters, which XML cannot carry, are dropped
  Fold,  // every control character becomes a blank, so the value stays on one line
};

// Text made safe to stand between the quotes of a markup attribute or as
// element text: & < > " ' become their entities, and control characters are
// treated as `blanks` says.
std::u16string EscapeMarkup(std::u16string_view text, MarkupBlanks blanks = MarkupBlanks::Keep);

// ---- Code pages ------------------------------------------------------------

// The process "ANSI code page": LECTAVO_ACP when it names a supported code
// page, else 1250. Read once.
int AnsiCodePage();
// Resolves CP_ACP to AnsiCodePage(); other values pass through.
int ResolveCodePage(int codePage);

// True when conversions in and out of the code page are available here.
bool IsCodePageSupported(int codePage);
// True for code pages of one byte per character (served by 256-entry tables).
bool IsSingleByteCodePage(int codePage);
// The iconv name used for the code page, or nullptr when none is available.
const char* IconvNameOfCodePage(int codePage);
// Every code page number this layer knows, in ascending order, including
// those without a converter on this system.
const std::vector<int>& KnownCodePages();

// The 256 characters of a single-byte code page (empty for other pages). A
// byte the code page leaves undefined maps to the character of the same
// value, as the Windows converters do, so every byte survives a round trip.
const std::u16string& SingleByteTable(int codePage);

// Bytes in a code page to UTF-16. Invalid sequences of multi-byte pages become
// U+FFFD. Returns false (and an empty result) only for an unsupported page.
bool NarrowToWide(std::string_view bytes, int codePage, std::u16string& out);
std::u16string NarrowToWide(std::string_view bytes, int codePage);

// UTF-16 to bytes in a code page. A character the page cannot represent is
// written as `replacement` and reported through `usedReplacement`. Returns
// false (and an empty result) only for an unsupported page.
bool WideToNarrow(std::u16string_view text, int codePage, std::string& out,
                  std::string_view replacement = "?", bool* usedReplacement = nullptr);
std::string WideToNarrow(std::u16string_view text, int codePage, std::string_view replacement = "?",
                         bool* usedReplacement = nullptr);

// ---- Runs of marks at word ends ------------------------------------------

// A run of `marks` characters that ends a word (the text ends after it or
// one of `boundaries` follows it) and was shortened by ShortenRunsAtWordEnds.
struct ShortenedRun {
  size_t blanksFrom;  // the first character that became a blank
  size_t runEnd;      // one past the run's last character, as the text had it
};

// Shortens every run of `marks` characters longer than `limit` (at least 1)
// that ends a word: its first limit - 1 characters and its last one stay, in
// that order, and the rest of the run becomes blanks. The text keeps its
// length, so every offset into it stays valid; a run inside a word is left
// as it is. Returns the runs that were shortened, in text order.
std::vector<ShortenedRun> ShortenRunsAtWordEnds(std::string& text, std::string_view boundaries,
                                                std::string_view marks, size_t limit);

// ---- Thread-local locales --------------------------------------------------

// Switches the calling thread to a locale for the object's lifetime without
// touching the process locale. `name` is a locale name ("C", "" for the
// user's default from the environment, "pl_PL.UTF-8" ...); an unknown name
// falls back to "C" and `ok()` reports false.
class ScopedThreadLocale {
 public:
  explicit ScopedThreadLocale(const char* name = "C");
  ~ScopedThreadLocale();
  ScopedThreadLocale(const ScopedThreadLocale&) = delete;
  ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  void* previous_ = nullptr;
  void* locale_ = nullptr;
  bool ok_ = false;
};

// Number formatting and parsing that never depend on any locale.
std::string FormatDoubleC(double value, const char* format = "%f");
// Reads a number like strtod in the C locale; `end` receives the count of
// characters used (0 when there is no number).
double ParseDoubleC(std::string_view text, size_t* used = nullptr);

}  // namespace plat
