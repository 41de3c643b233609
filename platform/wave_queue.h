// The device-agnostic half of wave output: the queue of written blocks, the
// device thread that feeds them to a back end (AudioSink) in chunks, reset,
// pause, position and the in-order delivery of done callbacks. Every back
// end runs through this one class.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_sink.h"
#include "platform/waveout.h"

namespace plat {

class WaveQueue {
 public:
  // Starts the device thread, which creates the sink with `factory` (so a
  // back end that blocks in its set-up blocks only that thread) and waits up
  // to `timeout` for it. The factory's AudioError is rethrown; no answer in
  // time throws AudioError(DeviceUnavailable) and leaves the thread to finish
  // and clean up by itself.
  static std::shared_ptr<WaveQueue> Start(const WaveFormat& format, WaveDoneCallback onDone,
                                          AudioSinkFactory factory, std::chrono::milliseconds timeout);

  WaveQueue(const WaveFormat& format, WaveDoneCallback onDone);
  ~WaveQueue();
  WaveQueue(const WaveQueue&) = delete;
  WaveQueue& operator=(const WaveQueue&) = delete;

  // The operations of WaveOut, with its contract.
  uint64_t Write(const void* data, size_t bytes, uintptr_t user);
  void Reset();
  void Pause();
  void Restart();
  void Drain();
  uint64_t Position() const;
  void Close();

 private:
  struct Block {
    uint64_t id;
    uintptr_t user;
    std::vector<uint8_t> bytes;
  };

  void Run(AudioSinkFactory factory);
  void Serve(AudioSink& sink, std::unique_lock<std::mutex>& lock);
  void Deliver(std::vector<WaveBlockDone>& ready, std::unique_lock<std::mutex>& lock);
  void ReturnPending(uint64_t upTo, std::vector<WaveBlockDone>& ready);
  bool OnDeviceThread() const { return std::this_thread::get_id() == threadId_; }

  const WaveFormat format_;
  const WaveDoneCallback onDone_;
  const size_t chunkBytes_;

  mutable std::mutex mutex_;
  std::condition_variable work_;      // wakes the device thread
  std::condition_variable progress_;  // wakes callers: start-up, deliveries, exit

  // Written and not yet reported, in order; only the device thread removes
  // entries, so the front block's bytes stay put while it plays them unlocked.
  std::deque<Block> pending_;
  size_t frontOffset_ = 0;  // bytes of the front block already played
  uint64_t nextId_ = 1;
  uint64_t resetUpTo_ = 0;   // blocks with ids up to this are returned unplayed
  uint64_t resetCount_ = 0;  // resets requested, so the sink is flushed for each
  uint64_t delivered_ = 0;   // id of the last block whose callback has returned
  uint64_t framesPlayed_ = 0;
  uint64_t latencyFrames_ = 0;
  bool paused_ = false;
  bool feeding_ = false;  // the device thread is inside the sink's Play
  bool closed_ = false;   // no more writes
  bool quit_ = false;     // the device thread ends once everything is reported
  bool started_ = false;
  bool exited_ = false;
  bool abandoned_ = false;  // Open gave up waiting for the sink
  std::exception_ptr startError_;
  std::exception_ptr deviceError_;  // the sink failed while playing
  std::exception_ptr finishError_;  // the sink could not complete its output
  AudioSink* sink_ = nullptr;       // the device thread's sink, for Interrupt
  std::thread thread_;
  std::thread::id threadId_;
};

}  // namespace plat
