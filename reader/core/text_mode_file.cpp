#include "reader/core/text_mode_file.h"

#include <cstdio>

#include "platform/files.h"

namespace {

constexpr char kEndOfText = 0x1A;

// The translated text of the whole file.
bool Translate(const std::string& path, std::string& out) {
  out.clear();
  FILE* f = plat::OpenRegularFileStream(path);
  if (!f) return false;
  char block[4096];
  bool pendingCr = false;
  bool ended = false;
  size_t n;
  while (!ended && (n = std::fread(block, 1, sizeof block, f)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      const char c = block[i];
      if (c == kEndOfText) {
        ended = true;
        break;
      }
      if (pendingCr) {
        pendingCr = false;
        if (c == '\n') {
          out.push_back('\n');
          continue;
        }
        out.push_back('\r');
      }
      if (c == '\r')
        pendingCr = true;
      else
        out.push_back(c);
    }
  }
  if (pendingCr) out.push_back('\r');
  std::fclose(f);
  return true;
}

}  // namespace

bool ReadTextModeFile(const std::string& path, std::string& out) { return Translate(path, out); }

bool ReadTextModePieces(const std::string& path, size_t pieceSize,
                        const std::function<void(std::string_view piece)>& onPiece) {
  std::string text;
  if (!Translate(path, text)) return false;
  const size_t most = pieceSize > 1 ? pieceSize - 1 : 1;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && end - at < most) {
      if (text[end++] == '\n') break;
    }
    onPiece(std::string_view(text).substr(at, end - at));
    at = end;
  }
  return true;
}
