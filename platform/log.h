// The one logger of every program of the suite. A line goes to stderr as
// "<component>: <text>" in a single write, so lines of several threads never
// interleave. Logging never waits for whoever reads stderr: a line that a
// pipe or terminal has no room for at once is dropped and counted, and
// "log: N log lines were dropped ..." is written before the next line that
// fits (or when the process ends). The mode of the stderr that other
// processes share is left as it is. Errors, warnings and informative lines are always written;
// debug lines only for the channels named in LECTAVO_LOG ("words,jobs", or
// "all"), so a run can trace, say, the word events without the rest.
//
// Code that must tell the user something does not log instead: it returns an
// outcome that the program's prompter shows (reader/core/prompter.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace plat {

enum class LogLevel { kDebug, kInfo, kWarning, kError };

void LogError(const char* component, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogWarning(const char* component, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogInfo(const char* component, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Written only when LECTAVO_LOG names `channel` (or "all"); the channel is the
// line's component.
void LogDebug(const char* channel, const char* format, ...) __attribute__((format(printf, 2, 3)));

// True when LECTAVO_LOG names the channel (read once per process).
bool LogChannelOn(std::string_view channel);

// Writes one finished line; the formatting functions above end here. An empty
// component writes the text alone.
void LogLine(LogLevel level, std::string_view component, std::string_view text);

// Where lines go instead of stderr (tests capture them); an empty sink
// restores stderr. Returns the sink that was installed before.
using LogSink = std::function<void(LogLevel level, std::string_view component, std::string_view text)>;
LogSink SetLogSink(LogSink sink);

// A text from outside (a message, a name) as a log line may hold it: at most
// `maxBytes` bytes of it in UTF-8, cut at a character boundary and followed
// by "... (N bytes in all)" (of UTF-16 text: "N characters"), with the
// backslash, the double quote and every control character written as an
// escape (\\ \" \n \r \t \xHH, \uHHHH for U+0080..U+009F), so one text is
// one short line and never steers the terminal that shows it.
inline constexpr size_t kLogExcerptBytes = 200;
std::string LogExcerpt(std::string_view utf8, size_t maxBytes = kLogExcerptBytes);
std::string LogExcerpt(std::u16string_view text, size_t maxBytes = kLogExcerptBytes);

}  // namespace plat
