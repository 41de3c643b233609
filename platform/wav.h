// PCM audio formats and WAV files: the format every audio path of the suite
// speaks (8- or 16-bit PCM, mono or stereo), a tolerant reader and a writer
// whose header is fixed up when it is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {

// What went wrong in the audio layer, for callers that act on the kind.
enum class AudioErrc {
  BadFormat,          // a rate, channel count or sample size the layer does not play
  BadWave,            // bytes that are not a usable PCM WAV file
  BadBackend,         // an unknown LECTAVO_AUDIO / back end name
  DeviceUnavailable,  // the sound server or device cannot be reached
  Io,                 // reading or writing a file failed
  Closed,             // the device has been closed
  Misuse,             // a call the device cannot honour from where it was made
};

class AudioError : public std::runtime_error {
 public:
  AudioError(AudioErrc code, const std::string& what) : std::runtime_error(what), code_(code) {}
  AudioErrc code() const { return code_; }

 private:
  AudioErrc code_;
};

// A PCM format. Samples of 8 bits are unsigned, of 16 bits signed little-endian;
// stereo frames are interleaved left, right.
struct WaveFormat {
  uint32_t sampleRate = 16000;
  uint16_t channels = 1;
  uint16_t bitsPerSample = 16;

  uint32_t BlockAlign() const { return uint32_t{channels} * (bitsPerSample / 8u); }
  uint32_t BytesPerSecond() const { return BlockAlign() * sampleRate; }
  bool operator==(const WaveFormat&) const = default;
};

// Highest sample rate accepted anywhere; above it a header is taken as garbage.
constexpr uint32_t kMaxSampleRate = 384000;

// Throws AudioError(BadFormat) naming what is wrong unless the format is
// 8/16-bit PCM, mono or stereo, at 1 ... kMaxSampleRate Hz.
void CheckWaveFormat(const WaveFormat& format);

struct WavData {
  WaveFormat format;
  std::vector<uint8_t> samples;  // whole frames only
  // The data chunk claimed more bytes than the file holds (a file cut short,
  // or a writer that never fixed its header): what is there was kept.
  bool truncated = false;
};

// Parses a RIFF/WAVE image. Chunks other than "fmt " and "data" are skipped,
// odd-sized chunks are followed by their pad byte, a RIFF size that disagrees
// with the real length is ignored, and a data chunk longer than the file is
// cut to the whole frames present. Anything unusable throws AudioError(BadWave)
// saying what was found.
WavData ParseWav(std::span<const uint8_t> bytes);

// Reads and parses a WAV file; a file that cannot be read throws
// AudioError(Io), one larger than kMaxWavFileBytes AudioError(BadWave).
WavData ReadWavFile(const std::filesystem::path& path);
constexpr std::uintmax_t kMaxWavFileBytes = 512u << 20;

// The 44-byte canonical header of a PCM WAV file with `dataBytes` of samples;
// the RIFF size and the data size stand at these offsets.
constexpr size_t kWavRiffSizeOffset = 4;
constexpr size_t kWavDataSizeOffset = 40;
std::vector<uint8_t> MakeWavHeader(const WaveFormat& format, uint32_t dataBytes);

// A whole WAV image (header and samples) in memory.
std::vector<uint8_t> MakeWav(const WaveFormat& format, std::span<const uint8_t> samples);

// Writes a WAV file as samples arrive. The header's sizes count what has been
// appended so far, brought up to date after every Append, so a file left by a
// crash or a kill parses whole with the samples written until then; Close adds
// the pad byte of odd data. Errors throw AudioError(Io). An append that cannot
// be written whole (a full disk) leaves the file as it was before it: the
// part of it that reached the disk is cut off again, so that the header counts
// exactly the samples the file holds; the writer is closed then, and a later
// Append or Close throws the same error.
class WavFileWriter {
 public:
  WavFileWriter(const std::filesystem::path& path, const WaveFormat& format);
  ~WavFileWriter();  // closes, swallowing errors; call Close to see them
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  void Append(const void* data, size_t bytes);
  // Fixes the header up and closes the file. A second call does nothing.
  void Close();
  uint64_t DataBytes() const { return dataBytes_; }

 private:
  // Writes both sizes for `dataBytes` in place; `padded` once the pad byte
  // of odd data has been written.
  bool WriteSizes(uint32_t dataBytes, bool padded);
  // Cuts what a failed write left past the samples counted, closes the file
  // and throws `why` (kept for the calls after).
  [[noreturn]] void Fail(const std::string& why);

  std::filesystem::path path_;
  WaveFormat format_;
  int fd_ = -1;
  uint64_t dataBytes_ = 0;
  bool headed_ = false;  // the header is written whole
  std::string failure_;
};

}  // namespace plat
