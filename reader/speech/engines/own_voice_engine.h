// The engine over the reader's own voice libraries. Texts with their cookies
// wait in a queue; a worker thread turns each into audio through the voice
// library adapter chunk by chunk, working out from the chunks' marks which
// word is being read. The audio goes through a bounded sample queue to a
// feeder thread and on to the wave-out player, which delivers the speech
// events when the audio that follows them has been played.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "reader/speech/engines/voice_binding.h"
#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/engines/wave_player.h"

struct SpeechEnvironment;

class CEmbedKalemo : public CUniVoice {
 public:
  // `voicesFolder`: the program's "voices" folder. `env` gives the language
  // strings of the error box (may be null). `audioBackend`: empty for the
  // process's choice (LECTAVO_AUDIO).
  CEmbedKalemo(CTTSCallback* sink, std::string voicesFolder, const SpeechEnvironment* env = nullptr,
               std::string audioBackend = {});
  ~CEmbedKalemo() override;

  int GetVoiceCount() override;
  int GetVoiceInfo(int index, int* type, char16_t* description, int descriptionSize, char16_t* name,
                   int nameSize, char16_t* vendor, int vendorSize, int* language, int* dialogMask) override;
  int SelectVoice(int index) override;
  int SpeakSilence(int ms) override;
  int Speak(const std::u16string* text, int flags, int cookie) override;
  int SilenceToFile(const char16_t* path, int ms) override;
  int SpeakToFile(std::u16string text, const char16_t* path, int reserved, float reserved2) override;
  int Stop() override;
  int WaitUntilDone() override;
  int GetDialogMask() override { return 0; }
  int ShowDialog(void*, int) override { return 0; }
  int SetParam(int type, int value) override;
  int GetParam(int, int) override { return 0; }

  int SampleRate() const { return sampleRate_; }
  CStreamerTTS_base* Adapter() const { return adapter_; }
  // Samples the player has reported played; 0 before the player opens.
  uint64_t PlayedSamples() const;

 private:
  struct TextEntry {
    std::u16string text;
    int cookie;
    bool silence;
  };
  void Worker();
  void SpeakOne(const TextEntry& entry);
  void QueueSamples(const int16_t* samples, size_t count);
  void QueueZeros(size_t count);
  void Feeder();
  void StartPlayer();
  void StopPlayer();
  void ReportNoDevice(const std::deque<TextEntry>& entries);
  void ClearSampleQueue();

  CTTSCallback* sink_;
  const SpeechEnvironment* env_;
  std::string backend_;
  CStreamerTTS adapter100_;
  CStreamerTTS_1_3_1 adapter131_;
  CStreamerTTS_base* adapter_;
  std::atomic<int> speed_{0};
  std::atomic<int> volume_{100};
  int sampleRate_ = 0;

  std::mutex textLock_;
  std::deque<TextEntry> texts_;
  std::atomic<bool> stop_{false};
  bool workerRunning_ = false;
  std::thread worker_;
  std::mutex workerJoin_;

  bool noDevice_ = false;
  PendingEventList events_;
  std::mutex sampleLock_;
  std::condition_variable space_, data_;
  std::deque<std::pair<int16_t, int64_t>> samples_;
  size_t capacity_ = 0;
  std::atomic<bool> quit_{false};
  std::thread feeder_;
  std::unique_ptr<WaveOutPlayer> player_;
};
