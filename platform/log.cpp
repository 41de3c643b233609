#include "platform/log.h"

#include <unistd.h>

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
