// The engine that stands in for the system's SAPI 4 voices: Flite's built-in
// voices kal, kal16, slt, rms and awb. Word positions come from the times
// of the words' first segments in Flite's utterance; like the engine it
// stands in for, it does not know the words' lengths (-1).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "reader/speech/engines/standin_engine.h"

class CSapi4Voice : public CStandInVoice {
 public:
  explicit CSapi4Voice(CTTSCallback* sink, std::string audioBackend = {});

  int GetVoiceCount() override;
  int GetVoiceInfo(int index, int* type, char16_t* description, int descriptionSize, char16_t* name,
                   int nameSize, char16_t* vendor, int vendorSize, int* language, int* dialogMask) override;
  int SelectVoice(int index) override;

 protected:
  bool Render(const std::u16string& text, bool silence, int silenceMs, RenderedSpeech* out,
              const std::atomic<bool>& cancel) override;
  bool HasVoice() const override { return voice_ >= 0; }

 private:
  int voice_ = -1;
  WorkerShutdown shutdown_{*this};  // last: the worker renders with the members above
};

// What Flite is given for a text: one byte per UTF-16 unit, so that offsets
// agree; letters with diacritics lose them and other non-ASCII becomes blank.
std::string FliteText(const std::u16string& text);

// The pieces Flite is given one at a time: phrases ending in ",", ";" or ":"
// before a blank, a longer run cut at its last blank before `maxChars`
// (or after it when there is none), a piece without a letter or digit joined
// to its neighbour. The pieces cover the text in order.
struct FlitePhrase {
  size_t offset = 0, length = 0;
  bool operator==(const FlitePhrase&) const = default;
};
std::vector<FlitePhrase> FlitePhrases(std::string_view text, size_t maxChars);
