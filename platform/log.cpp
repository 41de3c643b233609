#include "platform/log.h"

#include "platform/text.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace plat {
namespace {

LogSink& Sink() {
  static LogSink sink;
  return sink;
}

// The channels of LECTAVO_LOG, split at commas and blanks.
const std::vector<std::string>& Channels() {
  static const std::vector<std::string> channels = [] {
    std::vector<std::string> out;
    const char* value = std::getenv("LECTAVO_LOG");
    std::string word;
    for (const char* p = value ? value : "";; ++p) {
      if (*p == ',' || *p == ' ' || *p == '\0') {
        if (!word.empty()) out.push_back(word);
        word.clear();
        if (*p == '\0') break;
      } else {
        word += *p;
      }
    }
    return out;
  }();
  return channels;
}

// Where stderr's lines go without ever waiting for a reader. A regular file
// (or a block device) takes a write at once, so it is written as it is. A
// pipe, a FIFO or a terminal is written through a description of our own,
// opened again from /proc with O_NONBLOCK: the one behind stderr is shared
// with other processes (a shell, the program we were piped into) and its
// mode stays as they set it. A socket is sent to with MSG_DONTWAIT. Where no
// description of our own can be had, a line is written only when poll says
// there is room.
class StderrOutput {
 public:
  // Writes what it can of `bytes` now; the number of bytes written.
  size_t WriteNow(std::string_view bytes) {
    struct stat now {};
    if (::fstat(STDERR_FILENO, &now) != 0) {
      Forget();
      return 0;
    }
    if (!known_ || now.st_dev != dev_ || now.st_ino != ino_) Follow(now);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = WriteSome(bytes.substr(done));
      if (n <= 0) break;  // no room now, or nowhere to log to
      done += static_cast<size_t>(n);
    }
    return done;
  }

  // Lets the description of our own go (it is opened again if a line comes).
  void Close() { Forget(); }

 private:
  enum class Way { kDirect, kOwn, kSocket, kPoll };

  ssize_t WriteSome(std::string_view bytes) {
    ssize_t n = -1;
    do {
      switch (way_) {
        case Way::kDirect:
          n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
          break;
        case Way::kOwn:
          n = ::write(own_, bytes.data(), bytes.size());
          break;
        case Way::kSocket:
          n = ::send(STDERR_FILENO, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
          break;
        case Way::kPoll: {
          pollfd room{STDERR_FILENO, POLLOUT, 0};
          if (::poll(&room, 1, 0) != 1 || !(room.revents & POLLOUT)) return 0;
          // Only what surely fits: a pipe has room for a page when poll says so.
          n = ::write(STDERR_FILENO, bytes.data(), std::min<size_t>(bytes.size(), PIPE_BUF));
          break;
        }
      }
    } while (n < 0 && errno == EINTR);
    return n;
  }

  // stderr now names another file than before (a test or the program itself
  // pointed it elsewhere): the way to write it is chosen again.
  void Follow(const struct stat& now) {
    Forget();
    known_ = true;
    dev_ = now.st_dev;
    ino_ = now.st_ino;
    if (S_ISREG(now.st_mode) || S_ISBLK(now.st_mode)) {
      way_ = Way::kDirect;
    } else if (S_ISSOCK(now.st_mode)) {
      way_ = Way::kSocket;
    } else {
      way_ = Way::kPoll;
      const int fd = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      struct stat opened {};
      if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == dev_ && opened.st_ino == ino_) {
        own_ = fd;
        way_ = Way::kOwn;
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  void Forget() {
    if (own_ >= 0) ::close(own_);
    own_ = -1;
    known_ = false;
  }

  bool known_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  Way way_ = Way::kDirect;
  int own_ = -1;
};

// The lines of the whole process pass here, one at a time (under the lock).
// A line that cannot be written at once is counted instead; the count is
// written before the next line that can be, or at the process's end.
struct Stderr {
  StderrOutput output;
  unsigned long long dropped = 0;
  // A line was cut by a full output: the next text starts on a line of its own.
  bool cut = false;

  void Write(std::string_view line) {
    std::string out;
    if (cut) out.push_back('\n');
    const size_t noticeStart = out.size();
    if (dropped > 0) out += DroppedNotice();
    const size_t noticeEnd = out.size();
    out.append(line);
    const size_t written = output.WriteNow(out);
    if (written == out.size()) {
      cut = false;
      dropped = 0;
      return;
    }
    // Ended in the middle of the notice or of the line, or right after the
    // end of the line cut before.
    if (written > 0) cut = written > noticeStart;
    // A notice written whole is the count of the lines before this one.
    if (written >= noticeEnd && noticeEnd > noticeStart) dropped = 0;
    ++dropped;
  }

  void WritePendingNotice() {
    if (dropped == 0) return;
    std::string out = cut ? "\n" : "";
    out += DroppedNotice();
    if (output.WriteNow(out) == out.size()) {
      dropped = 0;
      cut = false;
    }
  }

  std::string DroppedNotice() const {
    return "log: " + std::to_string(dropped) + (dropped == 1 ? " log line was" : " log lines were") +
           " dropped: standard error took no more\n";
  }
};

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

// Never destroyed: threads may log while the process ends. It is made in
// static storage, not on the heap: a module that has this code of its own
// (a plug-in, a voice, a converter) leaves nothing behind when it is
// unloaded, and its exit handler, which runs then, lets its description go.
Stderr& StderrLines() {
  alignas(Stderr) static unsigned char storage[sizeof(Stderr)];
  static Stderr* lines = [] {
    auto* made = new (storage) Stderr;
    std::atexit([] {
      std::lock_guard<std::mutex> hold(SinkLock());
      StderrLines().WritePendingNotice();
      StderrLines().output.Close();
    });
    return made;
  }();
  return *lines;
}

void Format(LogLevel level, const char* component, const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    LogLine(level, component, std::string_view(small, static_cast<size_t>(n)));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize(static_cast<size_t>(n));
  LogLine(level, component, big);
}

}  // namespace

bool LogChannelOn(std::string_view channel) {
  for (const std::string& c : Channels())
    if (c == "all" || c == channel) return true;
  return false;
}

void LogLine(LogLevel level, std::string_view component, std::string_view text) {
  std::lock_guard<std::mutex> hold(SinkLock());
  if (Sink()) {
    Sink()(level, component, text);
    return;
  }
  std::string line;
  line.reserve(component.size() + text.size() + 3);
  // A line without a component is written as it is: the message-box answers,
  // whose form scripts and tests read.
  if (!component.empty()) line.append(component).append(": ");
  line.append(text).push_back('\n');
  StderrLines().Write(line);
}

LogSink SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> hold(SinkLock());
  LogSink old = std::move(Sink());
  Sink() = std::move(sink);
  return old;
}

namespace {

// The escaped head of `utf8`; `cut` when some of it is left out.
std::string EscapedHead(std::string_view utf8, size_t maxBytes, bool* cut) {
  size_t end = std::min(utf8.size(), maxBytes);
  // Back to the start of a character: continuation bytes are 10xxxxxx.
  if (end < utf8.size())
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  std::string out;
  out.reserve(end + 32);
  for (size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else if (c == 0xC2 && i + 1 < end && (static_cast<unsigned char>(utf8[i + 1]) & 0xE0) == 0x80) {
          // U+0080..U+009F: the C1 controls, which some terminals obey too.
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned char>(utf8[++i]));
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  *cut = end < utf8.size();
  return out;
}

}  // namespace

std::string LogExcerpt(std::string_view utf8, size_t maxBytes) {
  bool cut = false;
  std::string out = EscapedHead(utf8, maxBytes, &cut);
  if (cut) out += "... (" + std::to_string(utf8.size()) + " bytes in all)";
  return out;
}

std::string LogExcerpt(std::u16string_view text, size_t maxBytes) {
  // Each UTF-16 unit takes a byte or more: a head one longer than the bound is enough.
  bool cut = false;
  std::string out = EscapedHead(U16ToUtf8(text.substr(0, maxBytes + 1)), maxBytes, &cut);
  if (cut || maxBytes + 1 < text.size()) out += "... (" + std::to_string(text.size()) + " characters in all)";
  return out;
}

#define PLAT_LOG_BODY(level)              \
  va_list args;                           \
  va_start(args, format);                 \
  Format(level, component, format, args); \
  va_end(args)

void LogError(const char* component, const char* format, ...) { PLAT_LOG_BODY(LogLevel::kError); }
void LogWarning(const char* component, const char* format, ...) { PLAT_LOG_BODY(LogLevel::kWarning); }
void LogInfo(const char* component, const char* format, ...) { PLAT_LOG_BODY(LogLevel::kInfo); }

void LogDebug(const char* channel, const char* format, ...) {
  if (!LogChannelOn(channel)) return;
  const char* component = channel;
  PLAT_LOG_BODY(LogLevel::kDebug);
}

#undef PLAT_LOG_BODY

}  // namespace plat
