#include "platform/log.h"

#include "platform/text.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace plat {
namespace {

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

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

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;  // nowhere to log to: nothing else to do
    done += static_cast<size_t>(n);
  }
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
  WriteAll(STDERR_FILENO, line);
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
