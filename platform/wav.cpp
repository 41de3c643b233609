#include "platform/wav.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

namespace plat {

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

[[noreturn]] void Bad(const std::string& what) {
  throw AudioError(AudioErrc::BadWave, "not a usable WAV file: " + what);
}

std::string ErrnoText() { return std::strerror(errno); }

// Reads the "fmt " chunk body into a format, refusing anything but PCM.
WaveFormat ParseFmt(const uint8_t* p, uint32_t size) {
  if (size < 16) Bad("the fmt chunk has " + std::to_string(size) + " bytes, at least 16 are needed");
  const uint16_t tag = Le16(p);
  WaveFormat f;
  f.channels = Le16(p + 2);
  f.sampleRate = Le32(p + 4);
  const uint16_t blockAlign = Le16(p + 12);
  f.bitsPerSample = Le16(p + 14);
  if (tag == kFormatExtensible) {
    // WAVE_FORMAT_EXTENSIBLE carries the real format in the first two bytes
    // of its sub-format identifier.
    if (size < 40) Bad("an extensible fmt chunk of " + std::to_string(size) + " bytes");
    if (Le16(p + 24) != kFormatPcm)
      Bad("the samples are compressed (extensible sub-format " + std::to_string(Le16(p + 24)) + ")");
  } else if (tag != kFormatPcm) {
    Bad("the samples are compressed (format tag " + std::to_string(tag) + "), only PCM is played");
  }
  try {
    CheckWaveFormat(f);
  } catch (const AudioError& e) {
    Bad(e.what());
  }
  if (blockAlign != f.BlockAlign())
    Bad("block align " + std::to_string(blockAlign) + " does not match " + std::to_string(f.channels) +
        " channel(s) of " + std::to_string(f.bitsPerSample) + " bits");
  return f;
}

}  // namespace

void CheckWaveFormat(const WaveFormat& f) {
  if (f.channels != 1 && f.channels != 2)
    throw AudioError(AudioErrc::BadFormat, std::to_string(f.channels) + " channels (1 or 2 are played)");
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
    throw AudioError(AudioErrc::BadFormat,
                     std::to_string(f.bitsPerSample) + "-bit samples (8 or 16 bits are played)");
  if (f.sampleRate == 0 || f.sampleRate > kMaxSampleRate)
    throw AudioError(AudioErrc::BadFormat, "a sample rate of " + std::to_string(f.sampleRate) + " Hz");
}

WavData ParseWav(std::span<const uint8_t> bytes) {
  if (bytes.size() < 12) Bad(std::to_string(bytes.size()) + " bytes are too short for a RIFF header");
  if (std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    Bad("no RIFF/WAVE signature");

  std::optional<WaveFormat> format;
  const uint8_t* data = nullptr;
  uint64_t dataClaimed = 0;
  uint64_t dataPresent = 0;

  // Chunks are walked with 64-bit offsets so that no size field, however
  // large, can wrap around; the RIFF size itself is not trusted.
  const uint64_t end = bytes.size();
  uint64_t pos = 12;
  while (pos + 8 <= end) {
    const uint8_t* head = bytes.data() + pos;
    const uint32_t size = Le32(head + 4);
    const uint64_t body = pos + 8;
    const uint64_t present = std::min<uint64_t>(size, end - body);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      if (present < size)
        Bad("the fmt chunk claims " + std::to_string(size) + " bytes but the file ends first");
      if (format) Bad("two fmt chunks");
      format = ParseFmt(bytes.data() + body, size);
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (!data) {
        data = bytes.data() + body;
        dataClaimed = size;
        dataPresent = present;
      }
    }
    pos = body + uint64_t{size} + (size & 1u);
  }
  if (!format) Bad("no fmt chunk");
  if (!data) Bad("no data chunk");

  WavData out;
  out.format = *format;
  const uint32_t align = format->BlockAlign();
  const uint64_t kept = dataPresent - dataPresent % align;
  out.truncated = dataPresent < dataClaimed;
  out.samples.assign(data, data + kept);
  return out;
}

WavData ReadWavFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) throw AudioError(AudioErrc::Io, "cannot read " + path.string() + ": " + ec.message());
  if (size > kMaxWavFileBytes)
    throw AudioError(AudioErrc::BadWave,
                     path.string() + " is too large for a sound (" + std::to_string(size) + " bytes)");
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(size);
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
    throw AudioError(AudioErrc::Io, "cannot read " + path.string());
  try {
    return ParseWav(bytes);
  } catch (const AudioError& e) {
    throw AudioError(e.code(), path.string() + ": " + e.what());
  }
}

std::vector<uint8_t> MakeWavHeader(const WaveFormat& f, uint32_t dataBytes) {
  std::vector<uint8_t> h;
  h.reserve(44);
  const uint32_t pad = dataBytes & 1u;
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  Put32(h, 36 + dataBytes + pad);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(h, 16);
  Put16(h, kFormatPcm);
  Put16(h, f.channels);
  Put32(h, f.sampleRate);
  Put32(h, f.BytesPerSecond());
  Put16(h, static_cast<uint16_t>(f.BlockAlign()));
  Put16(h, f.bitsPerSample);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  Put32(h, dataBytes);
  return h;
}

std::vector<uint8_t> MakeWav(const WaveFormat& format, std::span<const uint8_t> samples) {
  if (samples.size() > UINT32_MAX - 64)
    throw AudioError(AudioErrc::BadWave, "too many samples for a WAV file");
  std::vector<uint8_t> out = MakeWavHeader(format, static_cast<uint32_t>(samples.size()));
  out.insert(out.end(), samples.begin(), samples.end());
  if (samples.size() & 1u) out.push_back(0);
  return out;
}

WavFileWriter::WavFileWriter(const std::filesystem::path& path, const WaveFormat& format)
    : path_(path), format_(format) {
  CheckWaveFormat(format);
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) throw AudioError(AudioErrc::Io, "cannot create " + path.string() + ": " + ErrnoText());
  // A header of no samples yet: the sizes are brought up to date after every
  // append, so a writer killed at any point leaves a file that parses whole.
  const auto header = MakeWavHeader(format, 0);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() || std::fflush(file_) != 0) {
    const std::string why = ErrnoText();
    std::fclose(file_);
    file_ = nullptr;
    throw AudioError(AudioErrc::Io, "cannot write " + path.string() + ": " + why);
  }
}

WavFileWriter::~WavFileWriter() {
  try {
    Close();
  } catch (const AudioError&) {
    // The caller chose not to hear about it by not calling Close.
  }
}

bool WavFileWriter::WriteSizes(std::FILE* f, uint32_t dataBytes, bool padded) {
  // The samples are on disk before the sizes that count them: a file cut
  // between the two holds more than its header says, never less.
  if (std::fflush(f) != 0) return false;
  // Until the pad byte of odd data is written, the RIFF size leaves it out.
  const uint32_t riff = 36 + dataBytes + (padded ? (dataBytes & 1u) : 0u);
  const int fd = fileno(f);
  for (const auto& [at, value] :
       {std::pair{kWavRiffSizeOffset, riff}, std::pair{kWavDataSizeOffset, dataBytes}}) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    if (pwrite(fd, bytes, 4, static_cast<off_t>(at)) != 4) return false;
  }
  return true;
}

void WavFileWriter::Append(const void* data, size_t bytes) {
  if (!file_) throw AudioError(AudioErrc::Closed, path_.string() + " is already closed");
  // The data length field is 32 bits: refuse rather than write a header that lies.
  if (dataBytes_ + bytes > UINT32_MAX - 64)
    throw AudioError(AudioErrc::Io, path_.string() + " would exceed the 4 GiB limit of a WAV file");
  if (bytes && std::fwrite(data, 1, bytes, file_) != bytes)
    throw AudioError(AudioErrc::Io, "cannot write " + path_.string() + ": " + ErrnoText());
  dataBytes_ += bytes;
  if (!WriteSizes(file_, static_cast<uint32_t>(dataBytes_), false))
    throw AudioError(AudioErrc::Io, "cannot write " + path_.string() + ": " + ErrnoText());
}

void WavFileWriter::Close() {
  if (!file_) return;
  std::FILE* f = file_;
  file_ = nullptr;
  const auto size = static_cast<uint32_t>(dataBytes_);
  bool ok = true;
  if (size & 1u) ok = std::fputc(0, f) != EOF;  // RIFF chunks are padded to even sizes
  ok = ok && WriteSizes(f, size, true);
  const std::string why = ok ? std::string() : ErrnoText();
  if (std::fclose(f) != 0 && ok)
    throw AudioError(AudioErrc::Io, "cannot finish " + path_.string() + ": " + ErrnoText());
  if (!ok) throw AudioError(AudioErrc::Io, "cannot finish " + path_.string() + ": " + why);
}

}  // namespace plat
