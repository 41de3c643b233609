// The binding of the reader's own voice libraries ("voices/*.so" in the
// program folder, each exporting the thirteen v_ functions and carrying a
// version note). Two generations of the library differ in where the sample
// rate of a loaded voice is read, so two adapters exist: CStreamerTTS serves
// versions 1.3.0.1 up to (not including) 1.4.1.1, CStreamerTTS_1_3_1 serves
// 1.4.1.1 and later. Both list the same files in the same order, so a voice
// index names the same library for both.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "voice_lib.h"

namespace plat {
class Module;
}
class XmlConfigElement;

struct OwnVoiceEntry {
  std::u16string engine;  // the engine name the library reports
  std::u16string voice;
  std::u16string vendor;
  std::string path;        // the library's full path
  std::u16string version;  // the build's version string (v_get_data)
  // What the voice is described by: the engine name, the build line (the
  // first two parts of the file version) and the library's name, as in
  // "Kalemo 1.4 - Voice_Sorelle". Two builds of one voice differ in it, so
  // a choice of either is told apart and kept.
  std::u16string description;
  // The language of the library's version block (its first "Translation"),
  // which tells the voice's language before any voice is loaded; 0 = none.
  int languageId = 0;
};

// The description of an own voice (see OwnVoiceEntry::description).
std::u16string OwnVoiceDescription(const std::u16string& engine, const std::array<int, 4>& fileVersion,
                                   const std::string& path);

// The keys of a voice library's version block that name its voice as
// v_get_data does: engine, voice, vendor and the build's version string.
// A library whose block carries all four is listed from the block alone,
// without being loaded; any other is loaded once to ask v_get_data.
inline constexpr const char* kVoiceNoteEngine = "VoiceEngine";
inline constexpr const char* kVoiceNoteName = "VoiceName";
inline constexpr const char* kVoiceNoteVendor = "VoiceVendor";
inline constexpr const char* kVoiceNoteVersion = "VoiceVersion";

// The voice libraries of a folder ("*.so" in name order), listed once in the
// process: every adapter and engine of the folder shares the list, as the
// voices installed while the program runs appear after a restart. A file
// without a version block, or with one older than 1.3.0.1, is passed over
// unloaded.
const std::vector<OwnVoiceEntry>& ListOwnVoices(const std::string& voicesFolder);

class CStreamerTTS_base {
 public:
  // `voicesFolder` is the program folder's "voices" folder.
  explicit CStreamerTTS_base(std::string voicesFolder);
  virtual ~CStreamerTTS_base();
  CStreamerTTS_base(const CStreamerTTS_base&) = delete;
  CStreamerTTS_base& operator=(const CStreamerTTS_base&) = delete;

  // Takes the folder's list (ListOwnVoices); answers its count.
  int EnumerateVoices();
  // 0, or -1 for an index outside the list; the pointers stay valid while
  // the adapter lives.
  int GetVoiceStrings(int index, const char16_t** engine, const char16_t** voice, const char16_t** vendor);
  const std::vector<OwnVoiceEntry>& Voices() const { return voices_; }
  // 1 when the voice is loaded, -1 when it cannot be, -2 when the library
  // belongs to the other adapter's version range.
  int LoadVoice(int index);
  int UnloadVoice();
  // The seven voice attributes of a settings element's "Attributes" child.
  int ReadAttributes(const XmlConfigElement& element);
  int WriteAttributes(const XmlConfigElement& element);
  // Volume 0 .. 100 and speed -10 .. 10 mapped onto the voice's own ranges.
  int SetVolume(int volume);
  int SetRate(int speed);
  // A voice parameter command ("get:volume", "set:dur_stretch"); -1 without a voice.
  int VoiceParam(const char16_t* command, int* value);

  // A text longer than a library reads at once is spoken piece by piece,
  // each piece ending at a blank where one falls in it; the chunks and their
  // marks come as from one stream, the marks counted in the whole text.
  int StartStream(const std::u16string& text);
  int StopStream();
  // 0 a chunk is ready, 1 the stream has ended, -1 no stream.
  int SynthChunk(int samples);
  int FreeChunk();
  int GetChunkSamples(const int16_t** samples, int* count);
  int GetChunkMarkCount();
  int GetChunkMarkSample(int i);
  int GetChunkMarkText(int i);
  int CheckVoice() { return voice_ ? 0 : -1; }
  virtual int GetSampleRate() = 0;

  // WAV files of the last chunk (44-byte PCM header, mono, 16 bits).
  int WriteChunkWav(FILE* file);
  int AppendChunkWav(FILE* file);
  int AppendChunkWavFile(const std::string& path);
  int WriteChunkWavFile(const std::string& path);
  int WriteSilenceFile(const std::string& path, int ms);
  // Speaks the open stream into a WAV file, `chunkSamples` at a time, until
  // it ends or `stop` says so before a chunk. The file is opened once, at
  // the first chunk (a text without audio makes none), and its sizes are
  // written when the last chunk is in. 0 when every chunk was written.
  int StreamToWavFile(const std::string& path, int chunkSamples, const std::function<bool()>& stop);
  // The same audio into memory: the samples are appended to `samples` and
  // `chunks` counts the chunks (0: a text without audio). 0 when the stream
  // ended; 1 when its audio would pass `maxSamples` (what came is kept);
  // -1 when `stop` ended it.
  int StreamToSamples(std::vector<int16_t>* samples, size_t maxSamples, int chunkSamples,
                      const std::function<bool()>& stop, int* chunks);

  virtual int GetApiVersion() = 0;

 protected:
  // Whether this adapter serves a library of the given version.
  virtual bool Serves(const std::array<int, 4>& version) const = 0;
  VoiceHandle* voice_ = nullptr;

 private:
  void ReleaseModule();
  // The exports a loaded voice is spoken through; true when the library has
  // the ones it cannot do without.
  bool Resolve();
  int FailedLoad(const std::string& path, const char* what);

  std::string folder_;
  bool enumerated_ = false;
  std::vector<OwnVoiceEntry> voices_;
  std::unique_ptr<plat::Module> module_;
  v_get_data_fn getData_ = nullptr;
  v_load_voice_fn loadVoice_ = nullptr;
  v_unload_voice_fn unloadVoice_ = nullptr;
  v_voice_param_fn voiceParam_ = nullptr;
  v_streamer_start_fn streamerStart_ = nullptr;
  v_streamer_synth_fn streamerSynth_ = nullptr;
  v_wave_delete_fn waveDelete_ = nullptr;
  v_streamer_stop_fn streamerStop_ = nullptr;
  // Starts the library's stream over the piece of streamText_ from pieceStart_.
  bool StartPiece();

  SpeechStream* stream_ = nullptr;
  AudioChunk* chunk_ = nullptr;
  std::u16string streamText_;
  size_t pieceStart_ = 0;
  size_t pieceEnd_ = 0;
};

// Libraries from 1.3.0.1 up to 1.4.1.1: the rate is word 5 of the voice data
// descriptor the handle's first word points to.
class CStreamerTTS : public CStreamerTTS_base {
 public:
  using CStreamerTTS_base::CStreamerTTS_base;
  int GetSampleRate() override;
  int GetApiVersion() override { return 100; }

 protected:
  bool Serves(const std::array<int, 4>& version) const override;
};

// Libraries from 1.4.1.1 on: the rate is the handle's second word.
class CStreamerTTS_1_3_1 : public CStreamerTTS_base {
 public:
  using CStreamerTTS_base::CStreamerTTS_base;
  int GetSampleRate() override;
  int GetApiVersion() override { return 131; }

 protected:
  bool Serves(const std::array<int, 4>& version) const override;
};

// The oldest version listed at all, and the first of the 1.3.1 interface.
constexpr std::array<int, 4> kOldestVoiceVersion{1, 3, 0, 1};
constexpr std::array<int, 4> kVoiceInterface131{1, 4, 1, 1};
