// The device side of wave output: what a back end does with the samples the
// queue hands it. Internal to the platform layer; callers use WaveOut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/wav.h"

namespace plat {

// Every call but Interrupt comes from the device thread that created the sink.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Consumes whole frames, about a fiftieth of a second at a time; may block
  // for about their duration. Returns early once Interrupt has been called.
  // A device that fails throws AudioError.
  virtual void Play(const uint8_t* data, size_t bytes) = 0;
  // Makes a Play in progress (and any before the next Flush) return at once,
  // so that a reset is not held up by pacing. Safe from any thread.
  virtual void Interrupt() {}
  // After a reset: drops what is still buffered, clears the interrupt and
  // starts the clock again.
  virtual void Flush() {}
  // Waits until everything given to Play has been heard.
  virtual void Drain() {}
  // Frames given to Play that have not been heard yet.
  virtual uint64_t LatencyFrames() { return 0; }
  // Completes the output (a file's header). Throws AudioError(Io).
  virtual void Finish() {}
};

using AudioSinkFactory = std::function<std::unique_ptr<AudioSink>()>;

std::unique_ptr<AudioSink> MakeNullSink(const WaveFormat& format, bool realTime);
// The waits of the null and file back ends' real-time clocks in this process so
// far: a back end that is not real time makes none.
uint64_t RealTimeWaits();
// `paced`: written at the format's rate, as a device would play it.
std::unique_ptr<AudioSink> MakeFileSink(const std::filesystem::path& path, const WaveFormat& format,
                                        bool paced);
// Connects to the sound server (PULSE_SERVER or the default one); throws
// AudioError(DeviceUnavailable) with the server's reason when it cannot.
std::unique_ptr<AudioSink> MakePulseSink(const WaveFormat& format, const std::string& streamName);

}  // namespace plat
