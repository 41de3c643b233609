// What the two engines that stand in for the system's voices share (espeak-ng
// for SAPI 5, Flite for SAPI 4): both render one text at a time into samples
// with the words' positions. The queued-text worker renders each item and
// plays it through the wave-out player, and the start, word and done events
// reach the sink when the audio that follows them has been played.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/speech/engines/queued_voice.h"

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

class CStandInVoice : public CQueuedVoice {
 public:
  int SilenceToFile(const char16_t* path, int ms) override;
  int SpeakToFile(std::u16string text, const char16_t* path, int reserved, float reserved2) override;

 protected:
  CStandInVoice(CTTSCallback* sink, std::string audioBackend) : CQueuedVoice(sink, std::move(audioBackend)) {}
  // Renders a text, or `silenceMs` of silence when `silence` is set, with the
  // current volume and speed; an engine that renders in pieces gives up when
  // `cancel` is set. False when the engine failed.
  virtual bool Render(const std::u16string& text, bool silence, int silenceMs, RenderedSpeech* out,
                      const std::atomic<bool>& cancel) = 0;
  // True once a voice is selected.
  virtual bool HasVoice() const = 0;

 private:
  ItemResult SpeakItem(const SpeechItem& item) override;
};

// Writes 16-bit mono samples as a WAV file; false when it cannot be written.
bool WriteSpeechWav(const std::u16string& path, const RenderedSpeech& speech);
