/*
 * Decodes text files and judges from a file's first bytes whether it is a zip archive or could be
 * text. Decoding tries a mark and UTF-8 first and falls back to the ANSI page, then blanks the
 * NULs. The two file checks share one helper that reads just the head, so a large file costs no
 * more than a small one.
 */
#include "reader/core/text_file.h"

#include <cstdio>
#include <optional>

#include "platform/files.h"
#include "platform/text.h"

bool IsValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // C0 and C1 are left out because they could start only overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      // Each further byte adds six bits: C5 82 gives 5, then 5 * 64 + 2 = 322, the letter ł.
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond the last plane.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::u16string DecodeTextFile(std::string_view bytes, bool* hadBom) {
  bool bom = false;
  plat::ByteEncoding detected = plat::ByteEncoding::Utf8;
  std::u16string text = plat::DecodeBytes(bytes, plat::ByteEncoding::Utf8, &detected, &bom);
  if (hadBom) *hadBom = bom;
  // A mark settles the encoding, so the bytes are checked only without one.
  if (!bom && !IsValidUtf8(bytes)) text = plat::NarrowToWide(bytes, plat::AnsiCodePage());
  BlankNuls(text);
  return text;
}

void BlankNuls(std::u16string& text) {
  for (char16_t& c : text)
    if (c == u'\0') c = u' ';
}

bool StartsAsZipArchive(std::string_view bytes) {
  // Shorter input gives a shorter piece, which simply doesn't match.
  return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
         bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4);
}

namespace {

// The file's first `count` bytes (fewer when it is shorter); nothing when it
// cannot be opened as a regular file.
std::optional<std::string> FirstBytes(const std::string& path, size_t count) {
  FILE* f = plat::OpenRegularFileStream(path);
  if (!f) return std::nullopt;
  std::string head(count, '\0');
  // Cuts the buffer to what was read; otherwise a short file would seem to end in NULs.
  head.resize(std::fread(head.data(), 1, count, f));
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return head;
}

}  // namespace

bool IsZipArchiveFile(const std::string& path) {
  const std::optional<std::string> head = FirstBytes(path, 4);
  return head && StartsAsZipArchive(*head);
}

bool MayBeTextFile(const std::string& path) {
  const std::optional<std::string> head = FirstBytes(path, plat::kTextSampleBytes);
  return head && plat::LooksLikeText(*head);
}
