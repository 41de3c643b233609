// Plain text files as the reader takes them: the encoding from a byte-order
// mark, else UTF-8 when the bytes are valid UTF-8, else the process's ANSI
// code page.
#pragma once

#include <string>
#include <string_view>

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// Decodes a text file's bytes. `hadBom` (may be null) tells whether a mark
// chose the encoding. NULs come out as blanks (see BlankNuls).
std::u16string DecodeTextFile(std::string_view bytes, bool* hadBom = nullptr);

// Turns every NUL of a loaded text into a blank. A NUL is no character of a
// text: the reading position, the sentence cutting and the voices take it
// for the end of the text, so one would stop the reading or never let it
// move on (a UTF-16 file without its mark, read as 8-bit text, is full of
// them).
void BlankNuls(std::u16string& text);

// True when the bytes begin as a zip archive does (a local file header, or
// the end record of an empty archive). Office documents (.docx, .xlsx,
// .odt ...) are zip archives: read as text they give compressed bytes.
bool StartsAsZipArchive(std::string_view bytes);
// The same for the first bytes of a file; false when it cannot be read.
bool IsZipArchiveFile(const std::string& path);

// Whether the file's first bytes could be text (plat::LooksLikeText): a byte-
// order mark, or hardly a control character. Only such a file may be offered
// to be opened as text; false when it cannot be read.
bool MayBeTextFile(const std::string& path);
