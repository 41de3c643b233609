// The logger's lines of a scope kept for a test to read: every line goes to
// this capture instead of stderr while it lives (from any thread), and the
// sink that was installed before comes back when it goes.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace plat::test {

class LogCapture {
 public:
  struct Line {
    plat::LogLevel level;
    std::string component, text;
    // "component: text", as the logger writes it.
    std::string Joined() const { return component + ": " + text; }
  };

  LogCapture() {
    old_ = plat::SetLogSink([this](plat::LogLevel level, std::string_view component, std::string_view text) {
      std::lock_guard<std::mutex> hold(lock_);
      lines_.push_back({level, std::string(component), std::string(text)});
    });
  }
  ~LogCapture() { plat::SetLogSink(old_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> Entries() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  // The joined lines that begin with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix = "") {
    std::vector<std::string> out;
    for (const Line& l : Entries())
      if (const std::string joined = l.Joined(); joined.rfind(prefix, 0) == 0) out.push_back(joined);
    return out;
  }
  // Every joined line, each ended with a line feed.
  std::string Text() {
    std::string out;
    for (const Line& l : Entries()) out += l.Joined() + "\n";
    return out;
  }

 private:
  std::mutex lock_;
  std::vector<Line> lines_;
  plat::LogSink old_;
};

}  // namespace plat::test
