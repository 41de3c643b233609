// Notification sounds: one worker per process plays one sound at a time
// through WaveOut; a new sound stops the one in progress.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/log.h"
#include "platform/thread.h"
#include "platform/waveout.h"

namespace plat {

namespace {

class NotificationPlayer {
 public:
  static NotificationPlayer& Instance() {
    static NotificationPlayer player;
    return player;
  }

  std::shared_future<void> Play(WavData wav, const WaveOutOptions& options) {
    Request request{std::move(wav), options, {}};
    // The back end is the one in force now, not when the worker gets to it.
    request.options.backend = ChooseAudioBackend(options.backend);
    std::shared_future<void> done = request.finished.get_future().share();
    std::lock_guard lock(mutex_);
    if (next_) next_->finished.set_value();  // replaced before it started
    next_ = std::move(request);
    ++generation_;
    if (!worker_.joinable()) worker_ = plat::StartThread([this] { Run(); });
    wake_.notify_all();
    return done;
  }

  ~NotificationPlayer() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
      wake_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
  }

 private:
  struct Request {
    WavData wav;
    WaveOutOptions options;
    std::promise<void> finished;
  };

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || next_; });
      if (quit_ && !next_) return;
      Request request = std::move(*next_);
      next_.reset();
      const uint64_t generation = generation_;
      lock.unlock();
      try {
        PlayOne(request.wav, request.options, generation);
        request.finished.set_value();
      } catch (const std::exception& e) {
        LogWarning("audio", "notification sound not played: %s", e.what());
        request.finished.set_exception(std::current_exception());
      }
      lock.lock();
    }
  }

  // Plays one sound until it ends, a newer sound arrives or the process ends.
  // The player's lock is never held while the device is called, because the
  // device's callbacks take it.
  void PlayOne(const WavData& wav, const WaveOutOptions& options, uint64_t generation) {
    size_t blocks = 0;
    size_t reported = 0;
    auto out = WaveOut::Open(
        wav.format,
        [&](const WaveBlockDone&) {
          std::lock_guard lock(mutex_);
          ++reported;
          wake_.notify_all();
        },
        options);
    const size_t blockBytes =
        size_t{wav.format.BlockAlign()} * std::max<uint32_t>(1, wav.format.sampleRate / 8);
    for (size_t at = 0; at < wav.samples.size(); at += blockBytes, ++blocks)
      out->Write(wav.samples.data() + at, std::min(blockBytes, wav.samples.size() - at));
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return quit_ || generation_ != generation || reported == blocks; });
    const bool cut = reported != blocks;
    lock.unlock();
    if (cut) out->Reset();
    out->Close();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Request> next_;
  uint64_t generation_ = 0;
  bool quit_ = false;
  std::thread worker_;
};

}  // namespace

std::shared_future<void> PlaySoundAsync(std::span<const uint8_t> wavBytes, const WaveOutOptions& options) {
  return NotificationPlayer::Instance().Play(ParseWav(wavBytes), options);
}

std::shared_future<void> PlaySoundAsync(const std::filesystem::path& wavFile, const WaveOutOptions& options) {
  return NotificationPlayer::Instance().Play(ReadWavFile(wavFile), options);
}

}  // namespace plat
