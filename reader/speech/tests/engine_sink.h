// A sink for engine events that tests wait on: it records every event with
// how much audio its engine had played, and made, when the event arrived.
#pragma once

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/testing/timing.h"
#include "platform/wav.h"
#include "reader/speech/engines/voice_engine.h"

// The root mean square of a WAV's 16-bit samples: above 100 it is sound.
inline double WavRms(const plat::WavData& wav) {
  const size_t n = wav.samples.size() / 2;
  if (n == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    int16_t s;
    std::memcpy(&s, &wav.samples[2 * i], 2);
    sum += double(s) * s;
  }
  return std::sqrt(sum / double(n));
}

struct RecordedEvent {
  int type, offset, length, cookie;
  uint64_t played;  // samples played when the event arrived
  uint64_t made;    // what the engine had made by then, as `made` counts it
};

class RecordingSink : public CTTSCallback {
 public:
  // Reads the engine's played samples at each event; set before speaking.
  std::function<uint64_t()> played;
  // Reads how much the engine has made (e.g. characters of text made into
  // audio) at each event; optional.
  std::function<uint64_t()> made;

  void OnSpeechEvent(int type, int offset, int length, int cookie) override {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back({type, offset, length, cookie, played ? played() : 0, made ? made() : 0});
    changed_.notify_all();
  }
  // Waits until `count` done events have arrived; false after the time-out
  // (by default one that only an engine that hangs reaches).
  bool WaitForDone(int count, int timeoutMs = plat::test::kEventDeadlineMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return Count(1) >= count; });
  }
  bool WaitFor(int type, int timeoutMs = plat::test::kEventDeadlineMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return Count(type) > 0; });
  }
  std::vector<RecordedEvent> Events() {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
  }
  // "0:7 2@0:7 1:7": type, offset of words, cookie.
  std::string Trace() {
    std::lock_guard<std::mutex> hold(lock_);
    std::string s;
    for (const RecordedEvent& e : events_) {
      if (!s.empty()) s += ' ';
      s += std::to_string(e.type);
      if (e.type == 2) s += "@" + std::to_string(e.offset) + "/" + std::to_string(e.length);
      s += ":" + std::to_string(e.cookie);
    }
    return s;
  }

 private:
  int Count(int type) const {
    int n = 0;
    for (const RecordedEvent& e : events_) n += e.type == type;
    return n;
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};
