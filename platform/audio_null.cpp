// The "null" and "file:" back ends: a virtual clock, and a WAV file of what
// would have been heard.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/audio_sink.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

// Consumes samples at the format's rate, or at once when not real time.
class NullSink : public AudioSink {
 public:
  NullSink(const WaveFormat& format, bool realTime) : format_(format), realTime_(realTime) {}

  void Play(const uint8_t*, size_t bytes) override {
    if (!realTime_) return;
    const uint64_t frames = bytes / format_.BlockAlign();
    std::unique_lock lock(mutex_);
    const auto now = Clock::now();
    // A device that was starved (a pause, a slow writer) plays on from now
    // rather than rushing to catch up; small lateness of the thread is made up.
    if (!anchored_ || now > anchor_ + Duration(consumed_) + kSlack) {
      anchor_ = now - Duration(consumed_);
      anchored_ = true;
    }
    const auto deadline = anchor_ + Duration(consumed_ + frames);
    if (wake_.wait_until(lock, deadline, [this] { return interrupted_; })) return;
    consumed_ += frames;
  }

  void Interrupt() override {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    wake_.notify_all();
  }

  void Flush() override {
    std::lock_guard lock(mutex_);
    interrupted_ = false;
    consumed_ = 0;
    anchored_ = false;
  }

 private:
  static constexpr auto kSlack = std::chrono::milliseconds(50);

  Clock::duration Duration(uint64_t frames) const {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(frames * 1'000'000'000ull / format_.sampleRate));
  }

  const WaveFormat format_;
  const bool realTime_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool interrupted_ = false;
  bool anchored_ = false;
  Clock::time_point anchor_;
  uint64_t consumed_ = 0;
};

class FileSink : public AudioSink {
 public:
  FileSink(const std::filesystem::path& path, const WaveFormat& format) : writer_(path, format) {}
  void Play(const uint8_t* data, size_t bytes) override { writer_.Append(data, bytes); }
  void Finish() override { writer_.Close(); }

 private:
  WavFileWriter writer_;
};

}  // namespace

std::unique_ptr<AudioSink> MakeNullSink(const WaveFormat& format, bool realTime) {
  return std::make_unique<NullSink>(format, realTime);
}

std::unique_ptr<AudioSink> MakeFileSink(const std::filesystem::path& path, const WaveFormat& format) {
  return std::make_unique<FileSink>(path, format);
}

}  // namespace plat
