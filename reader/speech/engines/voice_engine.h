// The voice engine interface every kind of engine implements (own voices,
// and the system voices that stand in for SAPI 5 and SAPI 4), and the sink
// through which engines report speech events from their own threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The log component of the voice engines, their bindings and the voice list.
inline constexpr char kVoiceLog[] = "voice";

// Copies `s` into the caller's buffer of `size` characters, cut to fit and
// always ended by a zero (nothing when there is no room at all).
inline void CopyVoiceText(char16_t* dst, int size, const std::u16string& s) {
  if (!dst || size <= 0) return;
  int i = 0;
  for (; i < size - 1 && i < int(s.size()); ++i) dst[i] = s[i];
  dst[i] = 0;
}

// Where the piece of `text` that starts at `from` ends when an engine takes
// at most `most` characters at a time: the whole rest when it fits, else
// after the last blank that fits, else (a run without blanks) at `most`,
// never between the two halves of a surrogate pair.
inline size_t TextPieceEnd(const std::u16string& text, size_t from, size_t most) {
  if (text.size() - from <= most) return text.size();
  for (size_t end = from + most; end > from; --end) {
    const char16_t c = text[end - 1];
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') return end;
  }
  const size_t end = from + most;
  return text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF ? end - 1 : end;
}

// What an engine reports about a text (or silence) it was given, with the
// cookie it was given with. Every text or silence is answered by exactly one
// kSpeechDone, in the order they were handed over.
enum SpeechEventType : int {
  kSpeechStarted = 0,  // its audio has started
  kSpeechDone = 1,     // it has been played out, or dropped by a stop
  kSpeechWord = 2,     // a word: offset in the text given, length or -1 when unknown
  kSpeechFailed = 3,   // it cannot be heard: offset is a SpeechFailure
};

// Why speech cannot be heard (the offset of a kSpeechFailed event).
enum SpeechFailure : int {
  kSpeechNoAudioOutput = 1,  // the audio output cannot be opened, or failed while playing
};

class CTTSCallback {
 public:
  virtual ~CTTSCallback() = default;
  // `type` is a SpeechEventType; called on the engines' own threads.
  virtual void OnSpeechEvent(int type, int offset, int length, int cookie) = 0;
};

// Flags of Speak.
constexpr int kSpeakAsync = 1;
constexpr int kSpeakPurge = 2;
// The text is ignored and `cookie` milliseconds of silence are spoken, with
// events under cookie 0 (what SpeakSilence hands on).
constexpr int kSpeakSilence = 128;
// Dialogs of GetDialogMask / ShowDialog.
constexpr int kDialogDictionary = 1, kDialogGeneral = 2, kDialogProperties = 4;
// Parameters of SetParam / GetParam and the ranges every engine takes.
constexpr int kParamVolume = 1, kParamSpeed = 2;
constexpr int kVolumeMin = 0, kVolumeMax = 100;
constexpr int kSpeedMin = -10, kSpeedMax = 10;
// The `which` of GetParam.
constexpr int kParamMinimum = 0, kParamMaximum = 1, kParamCurrent = 2;

// The audio of one text spoken into memory: 16-bit mono samples at `rate`.
struct SpokenAudio {
  std::vector<int16_t> samples;
  int rate = 0;
  // False for a text that gave no audio at all, for which SpeakToFile makes
  // no file.
  bool made = false;
};

// SpeakToMemory's answer when the caller is to use SpeakToFile instead.
constexpr int kSpeakToFileOnly = -2;

// The samples the reader's engines have rendered in this process so far, for
// speech and for files: their work, which a stop cuts short. Each engine adds
// what it renders as it renders it.
uint64_t SpeechSamplesRendered();
void CountSpeechSamples(size_t samples);

// Results are -1 for failure unless said otherwise; strings are UTF-16 and
// sizes count characters.
class CUniVoice {
 public:
  virtual ~CUniVoice() = default;
  virtual int GetVoiceCount() = 0;
  virtual int GetVoiceInfo(int index, int* type, char16_t* description, int descriptionSize, char16_t* name,
                           int nameSize, char16_t* vendor, int vendorSize, int* language,
                           int* dialogMask) = 0;
  // 0 when the voice is now current; -2 when it cannot be loaded.
  virtual int SelectVoice(int index) = 0;
  virtual int Reserved() { return 0; }
  virtual int SpeakSilence(int ms) = 0;
  virtual int Speak(const std::u16string* text, int flags, int cookie) = 0;
  virtual int SilenceToFile(const char16_t* path, int ms) = 0;
  virtual int SpeakToFile(std::u16string text, const char16_t* path, int reserved, float reserved2) = 0;
  // The audio SpeakToFile writes, into memory: no file is made, written and
  // read again. 0 when spoken, -1 when it failed as SpeakToFile would;
  // kSpeakToFileOnly when this engine speaks into files only, or when the
  // text's audio would pass `maxSamples` (a sentence without an end): the
  // caller then speaks it with SpeakToFile.
  virtual int SpeakToMemory(const std::u16string& text, size_t maxSamples, SpokenAudio* audio) {
    (void)text, (void)maxSamples, (void)audio;
    return kSpeakToFileOnly;
  }
  virtual int Stop() = 0;
  virtual int WaitUntilDone() = 0;
  virtual int GetDialogMask() = 0;
  virtual int ShowDialog(void* parent, int which) = 0;
  virtual int GetParamMask() { return kParamVolume | kParamSpeed; }
  // Volume 0 .. 100, speed -10 .. 10; out of range -1; other types 0.
  virtual int SetParam(int type, int value) = 0;
  // which: 0 minimum, 1 maximum, 2 current.
  virtual int GetParam(int type, int which) = 0;

  // Ends file output from any thread: a SpeakToFile or SilenceToFile running
  // on another thread returns -1 at its next piece of audio (its file left
  // incomplete), and so does every later one until the next SelectVoice.
  // Every engine's Stop calls it, so stopping a speak-to-file job's voice is
  // safe while the job's worker is inside SpeakToFile.
  void CancelFileOutput() { fileCancel_.store(true); }

 protected:
  bool FileOutputCancelled() const { return fileCancel_.load(); }
  const std::atomic<bool>& FileCancelFlag() const { return fileCancel_; }
  // SelectVoice (after its own Stop) lets file output run again.
  void AllowFileOutput() { fileCancel_.store(false); }

 private:
  std::atomic<bool> fileCancel_{false};
};

// Creates an engine of one kind reporting to `sink`; may return null or
// throw when the kind is not available on this system.
using VoiceEngineFactory = std::function<std::unique_ptr<CUniVoice>(CTTSCallback* sink)>;

// The three kinds of engine in the order of the one voice numbering.
struct VoiceEngineFactories {
  VoiceEngineFactory own;
  VoiceEngineFactory sapi5;
  VoiceEngineFactory sapi4;
};
