// Intelligibility by speech recognition: what a voice says is written down by
// pocketsphinx (its US English acoustic model, language model and
// dictionary, Debian's pocketsphinx-en-us) and compared word by word with
// what was meant. The recogniser is deterministic: the same audio always
// gives the same words.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace asr {

// The rate the recogniser's model was trained at; audio is handed over at it.
inline constexpr int kRate = 16000;

// The words of a text as they are scored: lower case, letters and
// apostrophes, American spelling; everything else separates words.
std::vector<std::string> Words(const std::string& text);

// Word errors (substitutions, deletions and insertions) between what was
// meant and what was heard: the edit distance over words.
int WordErrors(const std::vector<std::string>& meant, const std::vector<std::string>& heard);

// Errors and words summed over sentences; the rate is errors / words.
struct Score {
  int errors = 0, words = 0;
  double rate() const { return words ? static_cast<double>(errors) / words : 0; }
};

// Recognition of a batch of utterances (16-bit mono at kRate) in a process
// of pocketsphinx_batch of its own, working in `folder` (created; its
// previous content of the same names is replaced). Several batches run at
// once.
class Batch {
 public:
  // Starts the recogniser; false with the reason in `error` when the audio
  // cannot be written or the program cannot be started.
  bool Start(const std::string& folder, const std::vector<std::vector<int16_t>>& utterances,
             std::string* error);
  // Waits for it and gives what it heard, one text per utterance (empty
  // when it heard nothing); false with the reason when it failed.
  bool Finish(std::vector<std::string>* heard, std::string* error);

 private:
  std::string folder_;
  size_t count_ = 0;
  std::optional<plat::Process> process_;
};

}  // namespace asr
