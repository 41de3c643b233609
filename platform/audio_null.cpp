// The "null", "file:" and "paced-file:" back ends: a virtual clock, and a
// WAV file of what would have been heard.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/audio_sink.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<uint64_t> g_realTimeWaits{0};

// Takes samples at the format's rate: Wait returns once the frames would
// have been heard, or early (false) once interrupted.
class RealTimeClock {
 public:
  explicit RealTimeClock(const WaveFormat& format) : format_(format) {}

  bool Wait(size_t bytes) {
    g_realTimeWaits.fetch_add(1);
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
    if (wake_.wait_until(lock, deadline, [this] { return interrupted_; })) return false;
    consumed_ += frames;
    return true;
  }

  void Interrupt() {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    wake_.notify_all();
  }

  void Flush() {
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
  std::mutex mutex_;
  std::condition_variable wake_;
  bool interrupted_ = false;
  bool anchored_ = false;
  Clock::time_point anchor_;
  uint64_t consumed_ = 0;
};

// Consumes samples at the format's rate, or at once when not real time.
class NullSink : public AudioSink {
 public:
  NullSink(const WaveFormat& format, bool realTime) {
    if (realTime) clock_.emplace(format);
  }
  void Play(const uint8_t*, size_t bytes) override {
    if (clock_) clock_->Wait(bytes);
  }
  void Interrupt() override {
    if (clock_) clock_->Interrupt();
  }
  void Flush() override {
    if (clock_) clock_->Flush();
  }

 private:
  std::optional<RealTimeClock> clock_;
};

// Writes what would be heard into a WAV file: as fast as it comes, or paced
// at the format's rate, a chunk written once its time has passed (so that a
// reader of the file sees it grow as a listener would hear the sound, and a
// reset leaves out what was cut short).
class FileSink : public AudioSink {
 public:
  FileSink(const std::filesystem::path& path, const WaveFormat& format, bool paced) : writer_(path, format) {
    if (paced) clock_.emplace(format);
  }
  void Play(const uint8_t* data, size_t bytes) override {
    if (clock_ && !clock_->Wait(bytes)) return;
    writer_.Append(data, bytes);
  }
  void Interrupt() override {
    if (clock_) clock_->Interrupt();
  }
  void Flush() override {
    if (clock_) clock_->Flush();
  }
  void Finish() override { writer_.Close(); }

 private:
  WavFileWriter writer_;
  std::optional<RealTimeClock> clock_;
};

}  // namespace

std::unique_ptr<AudioSink> MakeNullSink(const WaveFormat& format, bool realTime) {
  return std::make_unique<NullSink>(format, realTime);
}

std::unique_ptr<AudioSink> MakeFileSink(const std::filesystem::path& path, const WaveFormat& format,
                                        bool paced) {
  return std::make_unique<FileSink>(path, format, paced);
}

uint64_t RealTimeWaits() { return g_realTimeWaits.load(); }

}  // namespace plat
