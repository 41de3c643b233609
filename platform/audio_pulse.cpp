// The "pulse" back end: a playback stream on the PulseAudio (or PipeWire)
// server through the simple, blocking API, driven by the device thread.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdlib>
#include <mutex>

#include "platform/audio_sink.h"
#include "platform/module.h"

namespace plat {

namespace {

// The client's entries, from its library, loaded when the first stream is
// opened and kept for the rest of the process. The client links some thirty
// libraries (X11, D-Bus, the sound file formats ...): linked into the
// platform, all of them were loaded and relocated at every start of every
// program, one that never plays a sound included.
struct PulseLibrary {
  decltype(&pa_simple_new) simpleNew = nullptr;
  decltype(&pa_simple_free) simpleFree = nullptr;
  decltype(&pa_simple_write) simpleWrite = nullptr;
  decltype(&pa_simple_flush) simpleFlush = nullptr;
  decltype(&pa_simple_drain) simpleDrain = nullptr;
  decltype(&pa_simple_get_latency) simpleGetLatency = nullptr;
  decltype(&pa_strerror) strerror = nullptr;  // of the library the client links
};

// The client's entries; throws when it cannot be loaded.
const PulseLibrary& Pulse() {
  static std::once_flag once;
  static PulseLibrary library;
  static std::string failure;
  std::call_once(once, [] {
    KeptLibrary client(LECTAVO_PULSE_SIMPLE_LIBRARY);
    PulseLibrary l;
    client.Find(l.simpleNew, "pa_simple_new");
    client.Find(l.simpleFree, "pa_simple_free");
    client.Find(l.simpleWrite, "pa_simple_write");
    client.Find(l.simpleFlush, "pa_simple_flush");
    client.Find(l.simpleDrain, "pa_simple_drain");
    client.Find(l.simpleGetLatency, "pa_simple_get_latency");
    client.Find(l.strerror, "pa_strerror", true);
    // A stream's device thread may still be inside it at exit: it is never
    // unloaded.
    if (!client.Complete()) {
      failure = client.Error();
      return;
    }
    library = l;
  });
  if (!library.simpleNew)
    throw AudioError(AudioErrc::DeviceUnavailable, "cannot load the sound server's client: " + failure);
  return library;
}

std::string ServerName() {
  const char* server = std::getenv("PULSE_SERVER");
  return server && *server ? std::string("\"") + server + "\"" : std::string("the default server");
}

class PulseSink : public AudioSink {
 public:
  PulseSink(const WaveFormat& format, const std::string& streamName) : pulse_(Pulse()), format_(format) {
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
    stream_ = pulse_.simpleNew(nullptr, "Lectavo", PA_STREAM_PLAYBACK, nullptr, streamName.c_str(), &spec,
                               nullptr, &attr, &error);
    if (!stream_)
      throw AudioError(AudioErrc::DeviceUnavailable,
                       "cannot reach the sound server (" + server + "): " + pulse_.strerror(error));
  }

  ~PulseSink() override { pulse_.simpleFree(stream_); }

  void Play(const uint8_t* data, size_t bytes) override {
    int error = 0;
    if (pulse_.simpleWrite(stream_, data, bytes, &error) < 0)
      throw AudioError(AudioErrc::DeviceUnavailable,
                       std::string("the sound server stopped playing: ") + pulse_.strerror(error));
  }

  void Flush() override {
    int error = 0;
    pulse_.simpleFlush(stream_, &error);  // a failure shows at the next write
  }

  void Drain() override {
    int error = 0;
    if (pulse_.simpleDrain(stream_, &error) < 0)
      throw AudioError(AudioErrc::DeviceUnavailable,
                       std::string("the sound server stopped playing: ") + pulse_.strerror(error));
  }

  uint64_t LatencyFrames() override {
    int error = 0;
    const pa_usec_t usec = pulse_.simpleGetLatency(stream_, &error);
    if (usec == static_cast<pa_usec_t>(-1)) return 0;
    return usec * format_.sampleRate / 1'000'000u;
  }

 private:
  const PulseLibrary& pulse_;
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
