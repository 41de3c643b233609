#include "platform/wave_queue.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/log.h"
#include "platform/thread.h"

namespace plat {

namespace {

// How often the position follows a device that plays out its buffer.
constexpr auto kLatencyPoll = std::chrono::milliseconds(20);

void Log(const std::string& text) { LogError("audio", "%s", text.c_str()); }

std::string Describe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

std::shared_ptr<WaveQueue> WaveQueue::Start(const WaveFormat& format, WaveDoneCallback onDone,
                                            AudioSinkFactory factory, std::chrono::milliseconds timeout) {
  auto queue = std::make_shared<WaveQueue>(format, std::move(onDone));
  // The thread owns a reference, so a thread that Start gave up on can finish
  // its set-up, find itself abandoned and tidy up on its own.
  queue->thread_ = plat::StartThread([queue, f = std::move(factory)]() mutable { queue->Run(std::move(f)); });
  std::unique_lock lock(queue->mutex_);
  const bool answered =
      queue->progress_.wait_for(lock, timeout, [&] { return queue->started_ || queue->exited_; });
  if (!answered) {
    queue->abandoned_ = true;
    lock.unlock();
    queue->thread_.detach();
    throw AudioError(AudioErrc::DeviceUnavailable,
                     "no answer from the sound device within " + std::to_string(timeout.count()) + " ms");
  }
  if (queue->startError_) {
    const auto error = queue->startError_;
    lock.unlock();
    queue->thread_.join();
    std::rethrow_exception(error);
  }
  return queue;
}

WaveQueue::WaveQueue(const WaveFormat& format, WaveDoneCallback onDone)
    : format_(format),
      onDone_(std::move(onDone)),
      // Chunks of a fiftieth of a second bound how long a reset or a pause
      // waits for the chunk in progress.
      chunkBytes_(size_t{format.BlockAlign()} * std::max<uint32_t>(1, format.sampleRate / 50)) {}

WaveQueue::~WaveQueue() = default;

uint64_t WaveQueue::Write(const void* data, size_t bytes, uintptr_t user) {
  if (bytes % format_.BlockAlign() != 0)
    throw AudioError(AudioErrc::BadFormat, "a block of " + std::to_string(bytes) +
                                               " bytes is not made of whole " +
                                               std::to_string(format_.BlockAlign()) + "-byte frames");
  if (!data && bytes) throw AudioError(AudioErrc::Misuse, "a block without data");
  const auto* p = static_cast<const uint8_t*>(data);
  Block block{0, user, std::vector<uint8_t>(p, p + bytes)};
  std::lock_guard lock(mutex_);
  if (closed_) throw AudioError(AudioErrc::Closed, "the audio device is closed");
  if (deviceError_) std::rethrow_exception(deviceError_);
  block.id = nextId_++;
  pending_.push_back(std::move(block));
  work_.notify_all();
  return pending_.back().id;
}

void WaveQueue::Reset() {
  std::unique_lock lock(mutex_);
  const uint64_t target = nextId_ - 1;
  resetUpTo_ = std::max(resetUpTo_, target);
  ++resetCount_;
  framesPlayed_ = 0;
  latencyFrames_ = 0;
  if (sink_) sink_->Interrupt();
  work_.notify_all();
  // A callback cannot wait for itself: its blocks follow as soon as it returns.
  if (OnDeviceThread()) return;
  progress_.wait(lock, [&] { return delivered_ >= target || exited_; });
}

void WaveQueue::Pause() {
  std::unique_lock lock(mutex_);
  paused_ = true;
  // On return nothing more is fed to the device: the chunk in progress (a
  // fiftieth of a second) is waited for. A callback is not inside Play.
  if (OnDeviceThread()) return;
  progress_.wait(lock, [&] { return !feeding_ || exited_; });
}

void WaveQueue::Restart() {
  std::lock_guard lock(mutex_);
  paused_ = false;
  work_.notify_all();
}

void WaveQueue::Drain() {
  if (OnDeviceThread())
    throw AudioError(AudioErrc::Misuse, "a done callback cannot wait for the device to drain");
  std::unique_lock lock(mutex_);
  const uint64_t target = nextId_ - 1;
  progress_.wait(lock, [&] { return delivered_ >= target || exited_; });
}

uint64_t WaveQueue::Position() const {
  std::lock_guard lock(mutex_);
  return framesPlayed_ > latencyFrames_ ? framesPlayed_ - latencyFrames_ : 0;
}

void WaveQueue::Close() {
  if (OnDeviceThread()) throw AudioError(AudioErrc::Misuse, "a done callback cannot close its own device");
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;  // no more writes, also from callbacks
    quit_ = true;
    work_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  if (deviceError_) std::rethrow_exception(deviceError_);
  if (finishError_) std::rethrow_exception(finishError_);
}

void WaveQueue::Run(AudioSinkFactory factory) {
  std::unique_ptr<AudioSink> sink;
  std::exception_ptr error;
  try {
    sink = factory();
  } catch (...) {
    error = std::current_exception();
  }
  std::unique_lock lock(mutex_);
  threadId_ = std::this_thread::get_id();
  if (error || abandoned_) {
    if (error && abandoned_) Log("late failure of a device nobody waits for: " + Describe(error));
    startError_ = error;
    exited_ = true;
    progress_.notify_all();
    lock.unlock();
    sink.reset();
    return;
  }
  sink_ = sink.get();
  started_ = true;
  progress_.notify_all();

  Serve(*sink, lock);

  sink_ = nullptr;
  const bool healthy = !deviceError_;
  lock.unlock();
  std::exception_ptr finish;
  try {
    // Blocks reported played may still sit in the device's buffer: let them
    // be heard before the device goes.
    if (healthy) sink->Drain();
    sink->Finish();
  } catch (...) {
    finish = std::current_exception();
  }
  sink.reset();
  lock.lock();
  finishError_ = finish;
  exited_ = true;
  progress_.notify_all();
}

void WaveQueue::ReturnPending(uint64_t upTo, std::vector<WaveBlockDone>& ready) {
  while (!pending_.empty() && pending_.front().id <= upTo) {
    const Block& b = pending_.front();
    ready.push_back({b.id, b.user, b.bytes.size(), false});
    pending_.pop_front();
    frontOffset_ = 0;
  }
}

void WaveQueue::Deliver(std::vector<WaveBlockDone>& ready, std::unique_lock<std::mutex>& lock) {
  for (const auto& done : ready) {
    // Callbacks run unlocked: they may write the next block or reset.
    lock.unlock();
    if (onDone_) {
      try {
        onDone_(done);
      } catch (const std::exception& e) {
        Log(std::string("a done callback failed: ") + e.what());
      } catch (...) {
        Log("a done callback failed");
      }
    }
    lock.lock();
    delivered_ = done.id;
    progress_.notify_all();
  }
  ready.clear();
}

void WaveQueue::Serve(AudioSink& sink, std::unique_lock<std::mutex>& lock) {
  constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();
  uint64_t flushedFor = 0;
  std::vector<WaveBlockDone> ready;
  const auto fail = [&](std::exception_ptr e) {
    Log("the device failed: " + Describe(e));
    deviceError_ = e;
  };
  for (;;) {
    if (resetCount_ != flushedFor) {
      flushedFor = resetCount_;
      ReturnPending(resetUpTo_, ready);
      lock.unlock();
      sink.Flush();
      lock.lock();
      continue;
    }
    if (deviceError_ || quit_) ReturnPending(kAll, ready);
    if (!ready.empty()) {
      Deliver(ready, lock);
      continue;
    }
    if (pending_.empty() && quit_) return;
    if (pending_.empty() || paused_) {
      if (latencyFrames_ == 0) {
        work_.wait(lock);
        continue;
      }
      // Nothing to feed, but the device is still playing what it holds:
      // follow its latency so that the position keeps moving until it ends.
      if (work_.wait_for(lock, kLatencyPoll) == std::cv_status::no_timeout) continue;
      const uint64_t resets = resetCount_;
      lock.unlock();
      uint64_t latency = 0;
      try {
        latency = sink.LatencyFrames();
      } catch (...) {
      }
      lock.lock();
      // A starved stream can go on reporting the server's own small delay;
      // once the figure stops falling, what we gave it has been heard.
      if (resets == resetCount_) latencyFrames_ = latency < latencyFrames_ ? latency : 0;
      continue;
    }

    const Block& block = pending_.front();
    const size_t n = std::min(chunkBytes_, block.bytes.size() - frontOffset_);
    const uint8_t* data = block.bytes.data() + frontOffset_;
    feeding_ = true;
    lock.unlock();
    std::exception_ptr failed;
    uint64_t latency = 0;
    try {
      if (n) sink.Play(data, n);
      latency = sink.LatencyFrames();
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    feeding_ = false;
    progress_.notify_all();
    if (failed) {
      fail(failed);
      continue;
    }
    if (block.id <= resetUpTo_) continue;  // reset while it played: returned above
    frontOffset_ += n;
    framesPlayed_ += n / format_.BlockAlign();
    latencyFrames_ = latency;
    if (frontOffset_ < block.bytes.size()) continue;

    ready.push_back({block.id, block.user, block.bytes.size(), true});
    pending_.pop_front();
    frontOffset_ = 0;
  }
}

}  // namespace plat
