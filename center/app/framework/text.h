// Text helpers of the framework: conversions between UTF-16 and narrow
// encodings, trimming, case mapping, replacement and the size text of the
// updates window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace center {

enum TextEncoding {
  kAnsi = 0,   // the process's ANSI code page
  kUtf8 = 1,   //
  kUtf16 = 2,  // bytes taken as UTF-16 code units as they are
};

// UTF-16 to the ANSI code page (a character it cannot hold becomes "_") or to
// UTF-8. The text ends at its first zero character. Throws std::runtime_error
// "Conversion failed." when the conversion is not possible.
std::string ToNarrow(std::u16string_view text, TextEncoding encoding);

// Bytes to UTF-16. UTF-16 bytes are copied as code units (size / 2 of them);
// ANSI and UTF-8 bytes are decoded up to the first zero byte, and an invalid
// sequence throws std::runtime_error "Invalid characters detected.".
std::u16string ToWide(const void* bytes, size_t size, TextEncoding encoding);
std::u16string ToWide(std::string_view bytes, TextEncoding encoding);

// The trim set is space, carriage return and line feed; tab is not in it.
std::u16string Trim(std::u16string_view text);
std::u16string TrimLeft(std::u16string_view text);

// Case mapping character by character (Unicode simple mapping), in place.
void ToLower(std::u16string& text);
void ToUpper(std::u16string& text);
std::u16string ToLowerCopy(std::u16string_view text);

// Every occurrence of `needle` replaced, scanning left to right and going on
// after each inserted replacement. An empty needle replaces nothing.
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view needle,
                          std::u16string_view replacement);

// "0 B", "2 KB", "5.0 MB", "20 MB", "3.0 GB": the sizes of the updates window.
std::u16string FormatByteSize(int64_t bytes);

}  // namespace center
