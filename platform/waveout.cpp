/*
 * Turns a back end name into an open output device and leaves playback to a WaveQueue. Open checks
 * the format, settles the name, picks a sink factory and starts the queue, whose device thread
 * runs that factory. After that a WaveOut holds just the format, the name and the queue, and its
 * playback calls go straight to the queue.
 */
#include "platform/waveout.h"

#include <cstdlib>

#include "platform/log.h"
#include "platform/wave_queue.h"

namespace plat {

namespace {

constexpr std::string_view kFilePrefix = "file:";
constexpr std::string_view kPacedFilePrefix = "paced-file:";

// Turns a back end name into the factory the device thread runs.
AudioSinkFactory SinkFactoryFor(const std::string& name, const WaveFormat& format) {
  // The format is captured by value because the factory runs on the device thread, which can
  // outlive an Open that timed out.
  if (name == "pulse") return [format] { return MakePulseSink(format, "Lectavo"); };
  if (name == "null") return [format] { return MakeNullSink(format, true); };
  if (name == "null:fast") return [format] { return MakeNullSink(format, false); };
  for (const auto& [prefix, paced] : {std::pair{kFilePrefix, false}, std::pair{kPacedFilePrefix, true}}) {
    // A bare "file:" names no file and falls through to the throw; "file:/tmp/a.wav" gives the
    // path "/tmp/a.wav".
    if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
    std::filesystem::path path = name.substr(prefix.size());
    // A copy: clang before 16 cannot capture a structured binding.
    return [format, path, paced = paced] { return MakeFileSink(path, format, paced); };
  }
  throw AudioError(
      AudioErrc::BadBackend,
      "unknown audio back end \"" + name + "\" (use pulse, null, null:fast, file:PATH or paced-file:PATH)");
}

}  // namespace

std::string ChooseAudioBackend(std::string_view explicitName) {
  if (!explicitName.empty()) return std::string(explicitName);
  const char* env = std::getenv("LECTAVO_AUDIO");
  if (env && *env) return env;
  return "pulse";
}

std::unique_ptr<WaveOut> WaveOut::Open(const WaveFormat& format, WaveDoneCallback onDone,
                                       const WaveOutOptions& options) {
  CheckWaveFormat(format);
  std::string backend = ChooseAudioBackend(options.backend);
  AudioSinkFactory factory = SinkFactoryFor(backend, format);
  std::shared_ptr<WaveQueue> queue;
  try {
    queue = WaveQueue::Start(format, std::move(onDone), std::move(factory), options.openTimeout);
  } catch (const AudioError& e) {
    // Keeps the code, so callers can still tell the causes apart, and adds the name, which may
    // have come from the environment.
    throw AudioError(e.code(), "audio back end \"" + backend + "\": " + e.what());
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<WaveOut>(new WaveOut(format, std::move(backend), std::move(queue)));
}

WaveOut::WaveOut(const WaveFormat& format, std::string backend, std::shared_ptr<WaveQueue> queue)
    : format_(format), backend_(std::move(backend)), queue_(std::move(queue)) {}

WaveOut::~WaveOut() {
  // Destructors are noexcept by default, so an AudioError leaving this one would end the program.
  try {
    queue_->Close();
  } catch (const AudioError& e) {
    // Close was not called by the owner, so nobody else can hear of this.
    LogError("audio", "closing \"%s\": %s", backend_.c_str(), e.what());
  }
}

uint64_t WaveOut::Write(const void* data, size_t bytes, uintptr_t user) {
  return queue_->Write(data, bytes, user);
}
void WaveOut::Reset() { queue_->Reset(); }
void WaveOut::Pause() { queue_->Pause(); }
void WaveOut::Restart() { queue_->Restart(); }
void WaveOut::Drain() { queue_->Drain(); }
uint64_t WaveOut::Position() const { return queue_->Position(); }
void WaveOut::Close() { queue_->Close(); }

}  // namespace plat
