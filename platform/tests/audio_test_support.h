// Helpers of the audio tests: a recorder of done callbacks that can be
// waited on, and blocks of samples that tell themselves apart. Scratch
// folders, the environment and the private sound server are the shared test
// helpers' (platform/testing).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/testing/timing.h"
#include "platform/waveout.h"

namespace audio_test {

struct Done {
  plat::WaveBlockDone block;
  std::thread::id thread;
};

class Recorder {
 public:
  // The callback to give WaveOut::Open; `then` runs after recording, on the device thread.
  plat::WaveDoneCallback Callback(std::function<void(const plat::WaveBlockDone&)> then = {}) {
    return [this, then](const plat::WaveBlockDone& d) {
      {
        std::lock_guard lock(mutex_);
        done_.push_back({d, std::this_thread::get_id()});
        changed_.notify_all();
      }
      if (then) then(d);
    };
  }

  // Waits until n blocks have been reported; false only when they never are.
  bool WaitFor(size_t n, std::chrono::milliseconds limit = plat::test::kEventDeadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done_.size() >= n; });
  }

  std::vector<Done> Snapshot() {
    std::lock_guard lock(mutex_);
    return done_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Done> done_;
};

// `n` frames of 16-bit mono whose samples tell the block and the frame apart.
inline std::vector<uint8_t> Block16(size_t frames, int block) {
  std::vector<uint8_t> b(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const uint16_t v = static_cast<uint16_t>(block * 1000 + i);
    b[2 * i] = v & 0xFF;
    b[2 * i + 1] = v >> 8;
  }
  return b;
}

}  // namespace audio_test
