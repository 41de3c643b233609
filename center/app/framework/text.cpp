/*
 * Converts text between UTF-16 and narrow bytes, and trims, case-maps, replaces and formats it.
 * Conversions are strict: input that cannot be converted raises an exception instead of giving
 * partial text, though ANSI output may hold substitutes. Case mapping and number formatting use a
 * locale of their own, so results do not depend on the process locale. The only shared state is
 * the case locale, made on first use and then kept.
 */
#include "center/app/framework/text.h"

#include <locale.h>
#include <wctype.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "center/app/framework/exceptions.h"
#include "platform/text.h"

namespace center {

namespace {

std::u16string_view UpToZero(std::u16string_view text) {
  const size_t zero = text.find(u'\0');
  return zero == std::u16string_view::npos ? text : text.substr(0, zero);
}

// A locale with the full Unicode character classes, made once and never
// installed: the process locale stays as it is.
locale_t CaseLocale() {
  // A function-local static is initialised once even when several threads arrive together. If the
  // system lacks `C.UTF-8`, the plain `C` locale stands in, and then only ASCII letters change
  // case.
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

bool InTrimSet(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n'; }

}  // namespace

std::string ToNarrow(std::u16string_view text, TextEncoding encoding) {
  text = UpToZero(text);
  // Leaves early so that an empty result further down can only mean failure.
  if (text.empty()) return {};
  std::string out;
  bool converted = false;
  if (encoding == kUtf8) {
    out = plat::U16ToUtf8(text);
    converted = true;
  } else if (encoding == kAnsi) {
    converted = plat::WideToNarrow(text, plat::CP_ACP, out, "_");
  }
  // An encoding other than the two above, `kUtf16` included, leaves `converted` false and ends
  // here too.
  if (!converted || out.empty()) throw std::runtime_error(kConversionFailed);
  return out;
}

std::u16string ToWide(const void* bytes, size_t size, TextEncoding encoding) {
  if (size == 0) return {};
  const char* data = static_cast<const char*>(bytes);
  if (encoding == kUtf16) {
    // An odd last byte is dropped: 5 bytes give 2 units. Zero units are kept here, unlike in the
    // narrow encodings.
    std::u16string out(size / 2, u'\0');
    // Copied bytewise because the input need not be aligned for `char16_t`; units are taken in the
    // machine's byte order.
    std::memcpy(out.data(), data, out.size() * 2);
    return out;
  }
  std::string_view narrow(data, size);
  if (const size_t zero = narrow.find('\0'); zero != std::string_view::npos) narrow = narrow.substr(0, zero);
  if (narrow.empty()) return {};
  const int codePage = encoding == kUtf8 ? plat::CP_UTF8 : plat::CP_ACP;
  std::u16string out;
  if (encoding != kUtf8 && encoding != kAnsi) throw std::runtime_error(kInvalidCharacters);
  if (!plat::NarrowToWide(narrow, codePage, out)) throw std::runtime_error(kInvalidCharacters);
  // The decoders stand in U+FFFD for what they cannot read; a sequence that
  // does not come back as it was is such a one.
  std::string back;
  // For example, a lone byte E9 read as UTF-8 becomes U+FFFD, which encodes back as EF BF BD and
  // differs. A genuine U+FFFD in the input returns as the same three bytes and is accepted.
  if (!plat::WideToNarrow(out, codePage, back, "\x01") || back != narrow)
    throw std::runtime_error(kInvalidCharacters);
  return out;
}

std::u16string ToWide(std::string_view bytes, TextEncoding encoding) {
  return ToWide(bytes.data(), bytes.size(), encoding);
}

std::u16string Trim(std::u16string_view text) {
  // `begin` and `end` bound a half-open range, so text made up of trimmed characters alone ends
  // with both equal and gives an empty string.
  size_t begin = 0, end = text.size();
  while (begin < end && InTrimSet(text[begin])) ++begin;
  while (end > begin && InTrimSet(text[end - 1])) --end;
  return std::u16string(text.substr(begin, end - begin));
}

std::u16string TrimLeft(std::u16string_view text) {
  size_t begin = 0;
  while (begin < text.size() && InTrimSet(text[begin])) ++begin;
  return std::u16string(text.substr(begin));
}

void ToLower(std::u16string& text) {
  for (char16_t& c : text) {
    // Surrogates are left alone: the mapping is character by character.
    if (c < 0xD800 || c > 0xDFFF) c = static_cast<char16_t>(towlower_l(c, CaseLocale()));
  }
}

void ToUpper(std::u16string& text) {
  for (char16_t& c : text) {
    // One unit in, one unit out: the length never changes, so a letter whose capital form needs
    // two characters is not expanded.
    if (c < 0xD800 || c > 0xDFFF) c = static_cast<char16_t>(towupper_l(c, CaseLocale()));
  }
}

std::u16string ToLowerCopy(std::u16string_view text) {
  std::u16string copy(text);
  ToLower(copy);
  return copy;
}

std::u16string ReplaceAll(std::u16string_view text, std::u16string_view needle,
                          std::u16string_view replacement) {
  // An empty needle would be found at `from` again and again without advancing, and the loop would
  // not end.
  if (needle.empty()) return std::u16string(text);
  std::u16string out;
  size_t from = 0;
  // The search resumes behind the match in the source, so replacements are not scanned: `aaa` with
  // `aa` replaced by `b` gives `ba`.
  for (size_t at; (at = text.find(needle, from)) != std::u16string_view::npos; from = at + needle.size()) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
  }
  out.append(text.substr(from));
  return out;
}

std::u16string FormatByteSize(int64_t bytes) {
  // The decimal point is the C locale's, whatever the process locale is.
  plat::ScopedThreadLocale c("C");
  char buffer[64];
  constexpr int64_t kMega = 1048576, kGiga = 1073741824;
  if (bytes == 0) {
    std::snprintf(buffer, sizeof buffer, "0 B");
  } else if (bytes < kMega) {
    // Rounded up, so that a small file never shows as 0 KB: 1 byte gives 1 KB, 1025 bytes give 2
    // KB.
    std::snprintf(buffer, sizeof buffer, "%lld KB", static_cast<long long>((bytes + 1023) / 1024));
  } else if (bytes < 10 * kMega) {
    // One decimal below 10 MB, none from there on: 5242880 bytes give `5.0 MB`, 20971520 give `20
    // MB`.
    std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(static_cast<float>(bytes) / kMega));
  } else if (bytes < kGiga) {
    std::snprintf(buffer, sizeof buffer, "%.0f MB", static_cast<double>(static_cast<float>(bytes) / kMega));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f GB", static_cast<double>(static_cast<float>(bytes) / kGiga));
  }
  return plat::U16(buffer);
}

}  // namespace center
