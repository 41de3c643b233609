#include "platform/wav.h"

#include <fcntl.h>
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

namespace {

// Writes all of `bytes` at the file's position, over interruptions and
// short writes; false with errno set when the file takes no more.
bool WriteAll(int fd, const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    const ssize_t put = ::write(fd, p, bytes);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    p += put;
    bytes -= size_t(put);
  }
  return true;
}

}  // namespace

WavFileWriter::WavFileWriter(const std::filesystem::path& path, const WaveFormat& format)
    : path_(path), format_(format) {
  CheckWaveFormat(format);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw AudioError(AudioErrc::Io, "cannot create " + path.string() + ": " + ErrnoText());
  // A header of no samples yet: the sizes are brought up to date after every
  // append, so a writer killed at any point leaves a file that parses whole.
  const auto header = MakeWavHeader(format, 0);
  if (!WriteAll(fd_, header.data(), header.size()))
    Fail("cannot write " + path.string() + ": " + ErrnoText());
  headed_ = true;
}

WavFileWriter::~WavFileWriter() {
  try {
    Close();
  } catch (const AudioError&) {
    // The caller chose not to hear about it by not calling Close.
  }
}

bool WavFileWriter::WriteSizes(uint32_t dataBytes, bool padded) {
  // The samples are on the file before the sizes that count them: a file cut
  // between the two holds more than its header says, never less.
  // Until the pad byte of odd data is written, the RIFF size leaves it out.
  const uint32_t riff = 36 + dataBytes + (padded ? (dataBytes & 1u) : 0u);
  for (const auto& [at, value] :
       {std::pair{kWavRiffSizeOffset, riff}, std::pair{kWavDataSizeOffset, dataBytes}}) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    if (pwrite(fd_, bytes, 4, static_cast<off_t>(at)) != 4) return false;
  }
  return true;
}

void WavFileWriter::Fail(const std::string& why) {
  failure_ = why;
  if (fd_ >= 0) {
    // Cutting a file short and writing within it need no room: the header,
    // its sizes those of the samples before the failed write, stays with
    // exactly those samples; a header not written whole, with nothing.
    if (::ftruncate(fd_, headed_ ? off_t(44 + dataBytes_) : off_t(0)) == 0 && headed_)
      WriteSizes(static_cast<uint32_t>(dataBytes_), false);
    ::close(fd_);
    fd_ = -1;
  }
  throw AudioError(AudioErrc::Io, why);
}

void WavFileWriter::Append(const void* data, size_t bytes) {
  if (!failure_.empty()) throw AudioError(AudioErrc::Io, failure_);
  if (fd_ < 0) throw AudioError(AudioErrc::Closed, path_.string() + " is already closed");
  // The data length field is 32 bits: refuse rather than write a header that lies.
  if (dataBytes_ + bytes > UINT32_MAX - 64)
    throw AudioError(AudioErrc::Io, path_.string() + " would exceed the 4 GiB limit of a WAV file");
  if (bytes && !WriteAll(fd_, data, bytes)) Fail("cannot write " + path_.string() + ": " + ErrnoText());
  if (!WriteSizes(static_cast<uint32_t>(dataBytes_ + bytes), false)) {
    // The header still counts the samples before these.
    Fail("cannot write " + path_.string() + ": " + ErrnoText());
  }
  dataBytes_ += bytes;
}

void WavFileWriter::Close() {
  if (!failure_.empty()) throw AudioError(AudioErrc::Io, failure_);
  if (fd_ < 0) return;
  const auto size = static_cast<uint32_t>(dataBytes_);
  // RIFF chunks are padded to even sizes.
  const uint8_t pad = 0;
  bool ok = !(size & 1u) || WriteAll(fd_, &pad, 1);
  ok = ok && WriteSizes(size, true);
  const std::string why = ok ? std::string() : ErrnoText();
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && ok)
    throw AudioError(AudioErrc::Io, "cannot finish " + path_.string() + ": " + ErrnoText());
  if (!ok) throw AudioError(AudioErrc::Io, "cannot finish " + path_.string() + ": " + why);
}

}  // namespace plat
