// What the two engines that stand in for the system's voices share (espeak-ng
// for SAPI 5, Flite for SAPI 4): both render one text at a time into samples
// with the words' positions, so a worker thread renders each queued text and
// plays it through the wave-out player, and the start, word and done events
// reach the sink when the audio that follows them has been played.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/engines/wave_player.h"

struct RenderedSpeech {
  struct Word {
    int offset = 0;   // in the text given
    int length = -1;  // characters, or -1 when the engine does not tell
    size_t sample = 0;
  };
  int sampleRate = 0;
  std::vector<int16_t> samples;
  std::vector<Word> words;
};

class CStandInVoice : public CUniVoice {
 public:
  ~CStandInVoice() override;

  int SpeakSilence(int ms) override;
  int Speak(const std::u16string* text, int flags, int cookie) override;
  int SilenceToFile(const char16_t* path, int ms) override;
  int SpeakToFile(std::u16string text, const char16_t* path, int reserved, float reserved2) override;
  int Stop() override;
  int WaitUntilDone() override;
  // The stand-ins have no dictionary, general or properties dialog.
  int GetDialogMask() override { return 0; }
  int ShowDialog(void*, int) override { return 0; }
  int SetParam(int type, int value) override;
  int GetParam(int type, int which) override;

  uint64_t PlayedSamples() const;

 protected:
  CStandInVoice(CTTSCallback* sink, std::string audioBackend)
      : sink_(sink), backend_(std::move(audioBackend)) {}
  // Renders a text, or `silenceMs` of silence when `silence` is set, with the
  // current volume and speed; an engine that renders in pieces gives up when
  // `cancel` is set. False when the engine failed.
  virtual bool Render(const std::u16string& text, bool silence, int silenceMs, RenderedSpeech* out,
                      const std::atomic<bool>& cancel) = 0;
  // True once a voice is selected.
  virtual bool HasVoice() const = 0;
  // Must be called by the derived destructor: the worker calls Render.
  void Shutdown();

  std::atomic<int> volume_{100};  // read by the worker
  std::atomic<int> speed_{0};
  std::atomic<bool> stop_{false};

 private:
  struct Entry {
    std::u16string text;
    int cookie;
    bool silence;
    int silenceMs;
  };
  void Enqueue(Entry entry, bool async);
  void Worker();
  void Play(const Entry& entry, const RenderedSpeech& speech);
  bool EnsurePlayer(int rate);

  CTTSCallback* sink_;
  std::string backend_;
  std::mutex textLock_;
  std::deque<Entry> texts_;
  bool workerRunning_ = false;
  std::thread worker_;
  std::mutex workerJoin_;
  PendingEventList events_;
  // Shared, and never reset or closed under the lock: a sink may ask for
  // PlayedSamples from inside the device's callbacks that a reset or close
  // waits for.
  std::shared_ptr<WaveOutPlayer> player_;
  mutable std::mutex playerLock_;
  std::shared_ptr<WaveOutPlayer> Player() const;
};

// Writes 16-bit mono samples as a WAV file; false when it cannot be written.
bool WriteSpeechWav(const std::u16string& path, const RenderedSpeech& speech);
