// The engine that stands in for the system's SAPI 5 voices: espeak-ng. Its
// voice list comes from the engine; silences are SSML breaks; word events
// carry offset and length. espeak-ng is one engine per process and not
// reentrant, while the speaking thread and a speak-to-file worker may both
// use it: every use holds one process-wide lock, a sentence at a time.
#pragma once

#include <string>
#include <vector>

#include "reader/speech/engines/standin_engine.h"

struct EspeakVoiceEntry {
  std::string name;      // espeak-ng's voice name ("Polish")
  std::string language;  // its first language ("pl", "en-us")
  int languageId = 0;    // Windows language identifier
};

// The Windows language identifier of an espeak-ng language name ("en-us",
// "cmn-latn-pinyin"): the table's language in its default sublanguage, the
// unlisted id for a language the table lacks, US English for none.
int EspeakLanguageId(const std::string& language);

class CSapi5Voice : public CStandInVoice {
 public:
  // Throws std::runtime_error when espeak-ng cannot be initialised.
  explicit CSapi5Voice(CTTSCallback* sink, std::string audioBackend = {});

  int GetVoiceCount() override;
  int GetVoiceInfo(int index, int* type, char16_t* description, int descriptionSize, char16_t* name,
                   int nameSize, char16_t* vendor, int vendorSize, int* language, int* dialogMask) override;
  int SelectVoice(int index) override;

  // The voices espeak-ng offers, listed once per process.
  static const std::vector<EspeakVoiceEntry>& Voices();

 protected:
  bool Render(const std::u16string& text, bool silence, int silenceMs, RenderedSpeech* out,
              const std::atomic<bool>& cancel) override;
  bool HasVoice() const override { return voice_ >= 0; }

 private:
  int voice_ = -1;
  WorkerShutdown shutdown_{*this};  // last: the worker renders with the members above
};
