// The "pulse" back end: a playback stream on the PulseAudio (or PipeWire)
// server through the simple, blocking API, driven by the device thread.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdlib>

#include "platform/audio_sink.h"

namespace plat {

namespace {

std::string ServerName() {
  const char* server = std::getenv("PULSE_SERVER");
  return server && *server ? std::string("\"") + server + "\"" : std::string("the default server");
}

class PulseSink : public AudioSink {
 public:
  PulseSink(const WaveFormat& format, const std::string& streamName) : format_(format) {
    pa_sample_spec spec{};
    spec.format = format.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.rate = format.sampleRate;
    spec.channels = static_cast<uint8_t>(format.channels);
    // A short target buffer keeps the server close behind the device thread,
    // so that a block reported done has about been heard and a reset is
    // heard quickly; the server's default would buffer about two seconds.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = format.BytesPerSecond() / 10;
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    const std::string server = ServerName();  // as it was when connecting
    stream_ = pa_simple_new(nullptr, "Lectavo", PA_STREAM_PLAYBACK, nullptr, streamName.c_str(), &spec,
                            nullptr, &attr, &error);
    if (!stream_)
      throw AudioError(AudioErrc::DeviceUnavailable,
                       "cannot reach the sound server (" + server + "): " + pa_strerror(error));
  }

  ~PulseSink() override { pa_simple_free(stream_); }

  void Play(const uint8_t* data, size_t bytes) override {
    int error = 0;
    if (pa_simple_write(stream_, data, bytes, &error) < 0)
      throw AudioError(AudioErrc::DeviceUnavailable,
                       std::string("the sound server stopped playing: ") + pa_strerror(error));
  }

  void Flush() override {
    int error = 0;
    pa_simple_flush(stream_, &error);  // a failure shows at the next write
  }

  void Drain() override {
    int error = 0;
    if (pa_simple_drain(stream_, &error) < 0)
      throw AudioError(AudioErrc::DeviceUnavailable,
                       std::string("the sound server stopped playing: ") + pa_strerror(error));
  }

  uint64_t LatencyFrames() override {
    int error = 0;
    const pa_usec_t usec = pa_simple_get_latency(stream_, &error);
    if (usec == static_cast<pa_usec_t>(-1)) return 0;
    return usec * format_.sampleRate / 1'000'000u;
  }

 private:
  const WaveFormat format_;
  pa_simple* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioSink> MakePulseSink(const WaveFormat& format, const std::string& streamName) {
  return std::make_unique<PulseSink>(format, streamName);
}

}  // namespace plat

#if defined(__SANITIZE_THREAD__)
// libpulse hands objects between its threads through its own lock-free
// queues, built from atomics in code ThreadSanitizer does not instrument, so
// every stream would be reported as racing inside the library. Our side of
// the library is one device thread per stream.
extern "C" const char* __tsan_default_suppressions() { return "race:libpulse\n"; }
#endif
