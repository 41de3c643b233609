// The engine over the reader's own voice libraries. The queued-text worker
// turns each text into audio through the voice library adapter chunk by
// chunk, working out from the chunks' marks which word is being read. The
// audio goes through a bounded sample queue to a feeder thread and on to the
// wave-out player, which delivers the speech events when the audio that
// follows them has been played.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "reader/speech/engines/queued_voice.h"
#include "reader/speech/engines/voice_binding.h"

class CEmbedKalemo : public CQueuedVoice {
 public:
  // `voicesFolder`: the program's "voices" folder. `audioBackend`: empty for
  // the process's choice (LECTAVO_AUDIO).
  CEmbedKalemo(CTTSCallback* sink, std::string voicesFolder, std::string audioBackend = {});

  int GetVoiceCount() override;
  int GetVoiceInfo(int index, int* type, char16_t* description, int descriptionSize, char16_t* name,
                   int nameSize, char16_t* vendor, int vendorSize, int* language, int* dialogMask) override;
  int SelectVoice(int index) override;
  int SilenceToFile(const char16_t* path, int ms) override;
  int SpeakToFile(std::u16string text, const char16_t* path, int reserved, float reserved2) override;
  int SpeakToMemory(const std::u16string& text, size_t maxSamples, SpokenAudio* audio) override;

  int SampleRate() const { return sampleRate_; }
  CStreamerTTS_base* Adapter() const { return adapter_; }

 private:
  ItemResult SpeakItem(const SpeechItem& item) override;
  void Interrupt() override;
  void ApplyParamWhileIdle(int type, int value) override;
  void WaitPlayed() override;
  void ReleaseOutput() override;

  // Opens the player at the voice's rate and starts the feeder; false when
  // the output cannot be opened.
  bool StartPlayer();
  void StopFeeder();
  void Feeder(std::shared_ptr<WaveOutPlayer> player);
  void QueueSamples(const int16_t* samples, size_t count);
  void QueueZeros(size_t count);
  void ClearSampleQueue();

  CStreamerTTS adapter100_;
  CStreamerTTS_1_3_1 adapter131_;
  CStreamerTTS_base* adapter_;
  int sampleRate_ = 0;

  std::mutex sampleLock_;
  std::condition_variable space_, data_;
  std::deque<std::pair<int16_t, int64_t>> samples_;  // sample, event mark
  size_t capacity_ = 0;
  std::atomic<bool> quit_{false};
  std::atomic<bool> outputFailed_{false};  // the feeder's writes fail
  std::thread feeder_;
  WorkerShutdown shutdown_{*this};  // last: the worker speaks through the members above
};
