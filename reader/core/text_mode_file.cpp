/*
 * Reads a file into one translated string, which callers get whole or as line pieces. Both public
 * functions go through Translate and so share its file checks and line-end rules. Pieces are
 * handed out only once the reading is over, so a failed open calls nothing back.
 */
#include "reader/core/text_mode_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr char kEndOfText = 0x1A;

// The translated text of the file's first `maxBytes` bytes; `cut` tells
// whether there were more. Only a regular file is read, never through a
// link: a report folder's entries are not followed elsewhere.
bool Translate(const std::string& path, std::string& out, size_t maxBytes, bool* cut) {
  out.clear();
  if (cut) *cut = false;
  // The file type is known only after opening, so O_NONBLOCK keeps a FIFO without a writer from
  // blocking here.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return false;
  }
  char block[4096];
  bool pendingCr = false;
  bool ended = false;
  size_t taken = 0;
  while (!ended) {
    const size_t want = maxBytes - taken < sizeof block ? maxBytes - taken : sizeof block;
    if (want == 0) {
      char probe;
      if (cut && read(fd, &probe, 1) == 1) *cut = true;
      break;
    }
    const ssize_t n = read(fd, block, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    taken += size_t(n);
    for (ssize_t i = 0; i < n; ++i) {
      const char c = block[i];
      if (c == kEndOfText) {
        ended = true;
        break;
      }
      // A CR waits for the byte after it, even across blocks: CR CR LF gives CR LF.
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
  close(fd);
  return true;
}

}  // namespace

bool ReadTextModeFile(const std::string& path, std::string& out) {
  return Translate(path, out, SIZE_MAX, nullptr);
}

bool ReadTextModePieces(const std::string& path, size_t pieceSize,
                        const std::function<void(std::string_view piece)>& onPiece, size_t maxBytes,
                        bool* cut) {
  std::string text;
  if (!Translate(path, text, maxBytes, cut)) return false;
  // Sizes 0 and 1 still give one byte, so the loop advances; size 4 splits "abcd\n" into "abc" and
  // "d\n".
  const size_t most = pieceSize > 1 ? pieceSize - 1 : 1;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && end - at < most) {
      if (text[end++] == '\n') break;
    }
    // The view points into the local text, so it is valid only during the call.
    onPiece(std::string_view(text).substr(at, end - at));
    at = end;
  }
  return true;
}
