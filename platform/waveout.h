// Wave output: a device that plays blocks of PCM samples in the order they
// are written and reports each block done exactly once, in order, on the
// device's own thread, as the wave-out devices the suite was designed for do.
// As with those, "done" means the device has taken the block: a sound server
// may still be playing its last tenth of a second.
//
// Back ends, chosen by name (an explicit argument, else LECTAVO_AUDIO, else
// "pulse"):
//   "pulse"       the PulseAudio (or PipeWire) server, through the simple API
//   "null"        a virtual clock that consumes samples in real time
//   "null:fast"   the same clock, as fast as possible
//   "file:PATH"   a WAV file of what would have been heard, as fast as possible
//   "paced-file:PATH"  the same file written in real time, as "null" plays
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/wav.h"

namespace plat {

class WaveQueue;

// What a done callback learns about one block.
struct WaveBlockDone {
  uint64_t id = 0;      // as returned by Write; ids count up from 1
  uintptr_t user = 0;   // the caller's value given to Write
  size_t bytes = 0;     // the block's length
  bool played = false;  // false when a reset returned it before it was heard in full
};

using WaveDoneCallback = std::function<void(const WaveBlockDone&)>;

struct WaveOutOptions {
  // Back end name; empty means LECTAVO_AUDIO, and "pulse" when that is unset.
  std::string backend;
  // How long Open waits for the device (the sound server's answer) before it
  // gives up with AudioErrc::DeviceUnavailable.
  std::chrono::milliseconds openTimeout{5000};
};

class WaveOut {
 public:
  // Opens a device for the format. `onDone` runs on the device thread, once
  // per written block, in write order; it may call Write, Reset, Pause,
  // Restart and Position, but not Close or Drain (they throw Misuse).
  // Throws AudioError: BadFormat, BadBackend, DeviceUnavailable (no sound
  // server, or no answer in time), Io (a file that cannot be created).
  static std::unique_ptr<WaveOut> Open(const WaveFormat& format, WaveDoneCallback onDone,
                                       const WaveOutOptions& options = {});
  ~WaveOut();  // closes
  WaveOut(const WaveOut&) = delete;
  WaveOut& operator=(const WaveOut&) = delete;

  const WaveFormat& Format() const { return format_; }
  // The back end in use, as named at open ("pulse", "null:fast", "file:/tmp/a.wav").
  const std::string& Backend() const { return backend_; }

  // Queues a copy of the bytes (whole frames) and returns the block's id; never
  // waits for the device. Throws AudioError: BadFormat for a partial frame,
  // Closed after Close, DeviceUnavailable once the device has failed.
  uint64_t Write(const void* data, size_t bytes, uintptr_t user = 0);
  uint64_t Write(std::span<const uint8_t> bytes, uintptr_t user = 0) {
    return Write(bytes.data(), bytes.size(), user);
  }

  // Stops playback and reports every block written so far done (not played),
  // in order. From any other thread it returns once those callbacks have run;
  // from inside a callback they run right after that callback returns. The
  // position starts again from 0. A paused device stays paused.
  void Reset();

  // Holds playback: on return nothing more is fed to the device (a sound
  // server still plays the little it holds). Restart resumes it.
  void Pause();
  void Restart();

  // Waits until every block written so far has been reported done; on a
  // paused device that takes a Restart or a Reset from another thread. Must
  // not be called from a done callback (throws AudioError Misuse).
  void Drain();

  // Samples (frames) played since open or the last reset.
  uint64_t Position() const;

  // Reports the blocks not yet played done (not played), lets what was
  // already reported played be heard to its end, stops the device thread and
  // releases the device; the file back end fixes its header up here. A
  // second call does nothing. Throws AudioError: Misuse from a done callback,
  // Io when the back end could not finish (a file not completed).
  void Close();

 private:
  WaveOut(const WaveFormat& format, std::string backend, std::shared_ptr<WaveQueue> queue);

  WaveFormat format_;
  std::string backend_;
  std::shared_ptr<WaveQueue> queue_;
};

// The back end name in force: `explicitName` when not empty, else
// LECTAVO_AUDIO when set and not empty, else "pulse".
std::string ChooseAudioBackend(std::string_view explicitName = {});

// Plays a notification sound through the wave-out layer and returns at once.
// A new sound stops the one still playing, as notification sounds do. The
// WAV is read and checked before returning: a bad one throws AudioError
// (BadWave, Io) and plays nothing. Device failures happen on the worker: they
// are written to standard error and delivered through the returned future,
// which becomes ready when the sound has ended (played or stopped); nobody
// has to wait for it.
std::shared_future<void> PlaySoundAsync(const std::filesystem::path& wavFile,
                                        const WaveOutOptions& options = {});
std::shared_future<void> PlaySoundAsync(std::span<const uint8_t> wavBytes,
                                        const WaveOutOptions& options = {});

}  // namespace plat
