// The writers of speak-to-file output. A job produces its audio as small PCM
// WAV files, one per sentence, pause or announcement, or (an own voice's
// sentences) as samples in memory; a writer collects them into one output
// file: WAV by joining the sample data, Ogg Vorbis and MP3
// through the encoder modules loaded at run time, MP3 files then tagged with
// ID3. Also the small WAV header reader that measures each piece, and the
// copy and move that ask before they replace a file.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "encoder_module.h"
#include "reader/core/prompter.h"
#include "reader/speech/engines/voice_engine.h"

namespace plat {
class Module;
}

// Output format codes of the writers.
enum FileFormatCode { kFormatMp3 = 1, kFormatOgg = 2, kFormatWav = 3 };

// How a writer asks before replacing a file: returns the button chosen
// (plat::IDYES replaces). A job hands its own (Task::Ask), so that a worker's
// question is shown by the thread of the job's list; unset, the prompter is
// asked on the calling thread.
using ReplaceAsker = std::function<int(const CPrompt&)>;

class FileProcessor {
 public:
  virtual ~FileProcessor() = default;
  void SetAsker(ReplaceAsker ask) { ask_ = std::move(ask); }
  // `overwrite` is the job's flag: 1 replaces existing files without asking;
  // a writer sets it to 1 once the user agrees to one replacement.
  virtual bool Open(const std::u16string& path, int quality, int* overwrite) = 0;
  virtual bool AppendWav(const std::u16string& wavPath, bool remove) = 0;
  // True when the writer takes audio from memory (AppendSamples): a job then
  // speaks its sentences into memory instead of into WAV files.
  virtual bool TakesSamples() const { return false; }
  // Appends audio spoken into memory as AppendWav appends the WAV file of
  // the same samples.
  virtual bool AppendSamples(const SpokenAudio& audio) {
    (void)audio;
    return false;
  }
  virtual bool Close(const std::u16string& baseName, const std::u16string& voiceName,
                     const std::u16string& firstSentence, int partNumber) = 0;
  virtual std::u16string GetExtension() const = 0;
  virtual int GetFormatCode() const = 0;

 protected:
  ReplaceAsker ask_;
};

// Joins the WAV files: the first becomes the output (moved or copied), the
// sample data of the others is appended and the RIFF and data sizes updated.
// All files are taken to share the first one's format.
class WavProcessor : public FileProcessor {
 public:
  WavProcessor() = default;
  ~WavProcessor() override;
  bool Open(const std::u16string& path, int quality, int* overwrite) override;
  bool AppendWav(const std::u16string& wavPath, bool remove) override;
  bool TakesSamples() const override { return true; }
  bool AppendSamples(const SpokenAudio& audio) override;
  bool Close(const std::u16string&, const std::u16string&, const std::u16string&, int) override;
  std::u16string GetExtension() const override { return u".wav"; }
  int GetFormatCode() const override { return kFormatWav; }

 private:
  // False when a write still buffered or the close itself failed.
  bool CloseOutput();
  // Makes the output file, asking before it replaces one.
  bool CreateOutput();
  // Writes the sizes after `bytes` more were appended.
  bool Appended(uint32_t bytes);
  std::u16string path_;
  std::FILE* out_ = nullptr;
  int* overwrite_ = nullptr;
  // The output's fmt chunk and data sizes, when known (after an append
  // that wrote them whole).
  uint32_t fmt_ = 0, data_ = 0;
  bool sized_ = false;
};

// A writer that hands every WAV file to an encoder module's stream.
class EncoderProcessor : public FileProcessor {
 public:
  ~EncoderProcessor() override;
  bool Open(const std::u16string& path, int quality, int* overwrite) override;
  bool AppendWav(const std::u16string& wavPath, bool remove) override;
  // A module that encodes from memory takes samples.
  bool TakesSamples() const override { return encodeSamples_ != nullptr; }
  bool AppendSamples(const SpokenAudio& audio) override;
  // True when the module and its three entries were found.
  bool HasModule() const { return open_ && encode_ && close_; }

 protected:
  // Loads `pluginsDir`/`moduleName`.
  EncoderProcessor(const std::string& pluginsDir, const char* moduleName);
  // Ends the stream; false when the output was not written whole.
  bool CloseStream();
  const std::u16string& OutputPath() const { return path_; }
  // Milliseconds to wait before trying to delete a WAV a second time.
  int retryDeleteMs_ = 0;

 private:
  std::unique_ptr<plat::Module> module_;
  EncoderOpenStreamFn open_ = nullptr;
  EncoderEncodeWavFn encode_ = nullptr;
  EncoderCloseStreamFn close_ = nullptr;
  EncoderEncodeSamplesFn encodeSamples_ = nullptr;  // optional
  int stream_ = 0;
  std::u16string path_;
};

class OggProcessor : public EncoderProcessor {
 public:
  explicit OggProcessor(const std::string& pluginsDir);
  bool Close(const std::u16string&, const std::u16string&, const std::u16string&, int) override;
  std::u16string GetExtension() const override { return u".ogg"; }
  int GetFormatCode() const override { return kFormatOgg; }
};

// MP3 through the encoder module, then an ID3 tag: artist "Lectavo - voice",
// the title made from the first sentence, album = base name, track = part
// number, the picture of the language pack and the genre "Speech".
class Mp3Processor : public EncoderProcessor {
 public:
  explicit Mp3Processor(const std::string& pluginsDir);
  bool Close(const std::u16string& baseName, const std::u16string& voiceName,
             const std::u16string& firstSentence, int partNumber) override;
  std::u16string GetExtension() const override { return u".mp3"; }
  int GetFormatCode() const override { return kFormatMp3; }
};

// The names of the encoder modules in the plug-ins folder.
inline constexpr char kOggEncoderModule[] = "oggencoder.so";
inline constexpr char kMp3EncoderModule[] = "mp3encoder.so";

// The MP3 title made from a job's first sentence: at most 60 characters
// (then followed by "..."), trailing white space dropped, and a last word
// dropped unless white space follows it.
std::u16string TitleFromSentence(const std::u16string& sentence);

// Writes the ID3v2 tag (UTF-16 text frames, so every letter survives) of a
// finished MP3 file. `picture` holds PNG bytes or is empty.
bool WriteMp3Tag(const std::u16string& path, const std::u16string& artist, const std::u16string& title,
                 const std::u16string& album, int track, const std::string& picture);

// Seconds and bytes of a WAV file from its header: bytes = RIFF size + 8,
// seconds = RIFF size / byte rate. False when it cannot be read or either
// number is 0.
bool ReadWavInfo(const std::u16string& path, float* seconds, int* bytes);
// The same of the WAV file the audio spoken into memory would make.
bool SpokenAudioInfo(const SpokenAudio& audio, float* seconds, int* bytes);

// Copy and move that do not replace an existing target unless `overwrite`
// is 1 or the user says Yes (then `overwrite` becomes 1). A move between
// file systems copies and deletes, as moving a file does.
bool CopyFileAsking(const std::u16string& source, const std::u16string& target, int* overwrite,
                    const ReplaceAsker& ask = {});
bool MoveFileAsking(const std::u16string& source, const std::u16string& target, int* overwrite,
                    const ReplaceAsker& ask = {});
