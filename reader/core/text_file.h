// Plain text files as the reader takes them: the encoding from a byte-order
// mark, else UTF-8 when the bytes are valid UTF-8, else the process's ANSI
// code page.
#pragma once

#include <string>
#include <string_view>

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// Decodes a text file's bytes. `hadBom` (may be null) tells whether a mark
// chose the encoding.
std::u16string DecodeTextFile(std::string_view bytes, bool* hadBom = nullptr);
