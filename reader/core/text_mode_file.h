// Reading files the way a text-mode stream of the reader's first system reads
// them: CR LF comes back as LF, and a byte 0x1A ends the text. The problem
// report is signed over its text read this way, and the report sender shows
// and uploads reports read this way, so both sides see the same text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Only regular files are read, and never through a symbolic link.

// The whole text of a file; false when it cannot be opened.
bool ReadTextModeFile(const std::string& path, std::string& out);

// The text in pieces as a line reader with a buffer of `pieceSize` bytes
// returns them: up to and including a line feed, at most pieceSize - 1
// bytes. Only the file's first `maxBytes` bytes are read; `cut`, when
// given, tells whether the file holds more. False when the file cannot be
// opened.
bool ReadTextModePieces(const std::string& path, size_t pieceSize,
                        const std::function<void(std::string_view piece)>& onPiece,
                        size_t maxBytes = SIZE_MAX, bool* cut = nullptr);
