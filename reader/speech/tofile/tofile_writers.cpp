#include "reader/speech/tofile/tofile_writers.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/module.h"
#include "platform/text.h"
#include "platform/wav.h"
#include "reader/core/language.h"
#include "reader/core/prompter.h"
#include "reader/speech/tofile/tofile_naming.h"
#include "reader/speech/tofile/tofile_strings.h"

namespace {

constexpr size_t kWavHeadBytes = 36;  // through the byte rate and block align
constexpr size_t kCopyBlock = 4048;
constexpr int kMp3RetryDeleteMs = 50;

std::string Native(const std::u16string& path) { return plat::ToNativePath(path); }

uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The header fields are read and written on the file itself, beside the
// stream: after a flush nothing of the stream waits to be written, and the
// stream never reads, so it holds no stale copy of them.
bool WriteLe32At(std::FILE* f, long offset, uint32_t value) {
  const unsigned char b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
  return std::fflush(f) == 0 && pwrite(fileno(f), b, 4, offset) == 4;
}

// The fmt chunk size F and data size D of an open WAV file.
bool ReadSizes(std::FILE* f, uint32_t* fmtSize, uint32_t* dataSize) {
  unsigned char head[kWavHeadBytes];
  if (std::fflush(f) != 0 || pread(fileno(f), head, sizeof head, 0) != ssize_t(sizeof head)) return false;
  *fmtSize = Le32(head + 16);
  unsigned char d[4];
  if (pread(fileno(f), d, 4, off_t(*fmtSize) + 24) != 4) return false;
  *dataSize = Le32(d);
  return true;
}

// "Lectavo warning "name"": the caption of the replace questions.
bool AskReplace(const std::u16string& nameOf, const std::u16string& target, const ReplaceAsker& ask) {
  std::u16string base;
  SplitPath(nameOf, nullptr, &base, nullptr);
  CPrompt prompt = CPrompt::String(tofile::kStrReplaceFile, plat::MB_YESNO | plat::MB_ICONWARNING, target);
  prompt.captionId = 0;
  prompt.caption = LoadLanguageString(tofile::kStrWarningCaption) + u" \"" + base + u"\"";
  return (ask ? ask(prompt) : Prompter().Show(prompt)) == plat::IDYES;
}

bool Exists(const std::u16string& path) {
  struct stat st {};
  return stat(Native(path).c_str(), &st) == 0;
}

// Renames without replacing: 0, or the errno of the failure (EEXIST when the
// target exists). Between file systems the file is copied and then deleted.
int MoveNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // A file system without the no-replace rename: a hard link never replaces.
    if (link(from.c_str(), to.c_str()) == 0) return unlink(from.c_str()) == 0 ? 0 : errno;
    error = errno;
  }
  if (error != EXDEV && error != EPERM) return error;
  std::error_code ec;
  if (std::filesystem::exists(to, ec)) return EEXIST;
  if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec))
    return ec.value() ? ec.value() : EIO;
  return std::filesystem::remove(from, ec) ? 0 : EIO;
}

int MoveReplacing(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EXDEV) return errno;
  std::error_code ec;
  if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec))
    return EIO;
  return std::filesystem::remove(from, ec) ? 0 : EIO;
}

}  // namespace

// ---- WAV ------------------------------------------------------------------------

WavProcessor::~WavProcessor() { CloseOutput(); }

bool WavProcessor::CloseOutput() {
  if (!out_) return true;
  const bool ok = std::fflush(out_) == 0 && !std::ferror(out_);
  // The file written must still be the one of the output's name: its folder
  // removed or the file moved away while it was written, the writes went
  // into a file nobody finds.
  struct stat held {
  }, named{};
  const bool there = fstat(fileno(out_), &held) == 0 && held.st_nlink > 0 &&
                     stat(Native(path_).c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                     named.st_ino == held.st_ino;
  if (!there)
    plat::LogWarning("speak2file", "%s: the output was taken away while written", Native(path_).c_str());
  const bool closed = std::fclose(out_) == 0;
  out_ = nullptr;
  return ok && there && closed;
}

bool WavProcessor::Open(const std::u16string& path, int, int* overwrite) {
  CloseOutput();
  path_ = path;
  overwrite_ = overwrite;
  return true;
}

namespace {

// Copies up to `bytes` bytes of `in` from `from` to `out` at `to` (fewer
// when `in` ends first); `copied` counts what was copied. The kernel copies
// from file to file where it can; else the bytes go through a buffer, a
// block at a time.
bool CopyWavData(std::FILE* in, long from, uint32_t bytes, std::FILE* out, long to, uint32_t* copied) {
  *copied = 0;
  if (std::fflush(out) != 0) return false;
  off_t inAt = from, outAt = to;
  while (*copied < bytes) {
    const ssize_t n = copy_file_range(fileno(in), &inAt, fileno(out), &outAt, bytes - *copied, 0);
    if (n == 0) return true;  // the WAV ends before its header says
    if (n < 0) break;         // no copy in the kernel here: through a buffer
    *copied += uint32_t(n);
  }
  if (*copied == bytes) return true;
  if (std::fseek(out, long(outAt), SEEK_SET) != 0 || std::fseek(in, long(inAt), SEEK_SET) != 0) return false;
  std::vector<char> block(kCopyBlock);
  while (*copied < bytes) {
    const size_t n = std::fread(block.data(), 1, std::min<size_t>(bytes - *copied, block.size()), in);
    if (n == 0) break;
    if (std::fwrite(block.data(), 1, n, out) != n) return false;
    *copied += uint32_t(n);
  }
  return true;
}

}  // namespace

bool WavProcessor::AppendWav(const std::u16string& wavPath, bool remove) {
  if (!out_) {
    const bool placed = remove ? MoveFileAsking(wavPath, path_, overwrite_, ask_)
                               : CopyFileAsking(wavPath, path_, overwrite_, ask_);
    if (!placed) return false;
    out_ = std::fopen(Native(path_).c_str(), "r+b");
    sized_ = false;
    return out_ != nullptr;
  }
  std::FILE* in = std::fopen(Native(wavPath).c_str(), "rb");
  if (!in) return false;
  // The piece is read by its file, not through a buffer of the stream.
  std::setvbuf(in, nullptr, _IONBF, 0);
  // The output's sizes are read once; after that they are what this writer
  // wrote into them.
  uint32_t inFmt = 0, inData = 0;
  bool ok = (sized_ || ReadSizes(out_, &fmt_, &data_)) && ReadSizes(in, &inFmt, &inData);
  sized_ = false;
  if (ok) {
    uint32_t copied = 0;
    ok = CopyWavData(in, long(inFmt) + 28, inData, out_, long(fmt_) + long(data_) + 28, &copied);
    ok = Appended(copied) && ok;
  }
  std::fclose(in);
  if (ok && remove) std::remove(Native(wavPath).c_str());
  return ok;
}

bool WavProcessor::Appended(uint32_t bytes) {
  // The sizes count what was really appended.
  const uint32_t newData = data_ + bytes;
  const bool ok = WriteLe32At(out_, 4, newData + 36) && WriteLe32At(out_, long(fmt_) + 24, newData) &&
                  std::fflush(out_) == 0;
  data_ = newData;
  sized_ = ok;
  return ok;
}

bool WavProcessor::AppendSamples(const SpokenAudio& audio) {
  const size_t bytes = audio.samples.size() * sizeof(int16_t);
  if (audio.rate <= 0 || bytes > UINT32_MAX / 2) return false;
  const auto* data = reinterpret_cast<const char*>(audio.samples.data());
  if (!out_) {
    // The first piece makes the output: the header of its own WAV file and
    // its samples, as the moved file would hold them.
    if (!CreateOutput()) return false;
    const std::vector<uint8_t> header = plat::MakeWavHeader({uint32_t(audio.rate), 1, 16}, uint32_t(bytes));
    fmt_ = 16;
    data_ = uint32_t(bytes);
    sized_ = std::fwrite(header.data(), 1, header.size(), out_) == header.size() &&
             std::fwrite(data, 1, bytes, out_) == bytes && std::fflush(out_) == 0;
    return sized_;
  }
  if (!sized_ && !ReadSizes(out_, &fmt_, &data_)) return false;
  sized_ = false;
  size_t written = 0;
  const off_t at = off_t(fmt_) + off_t(data_) + 28;
  while (written < bytes) {
    const ssize_t n = pwrite(fileno(out_), data + written, bytes - written, at + off_t(written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += size_t(n);
  }
  return Appended(uint32_t(written)) && written == bytes;
}

bool WavProcessor::Close(const std::u16string&, const std::u16string&, const std::u16string&, int) {
  return CloseOutput();
}

// ---- Encoder modules ------------------------------------------------------------

EncoderProcessor::EncoderProcessor(const std::string& pluginsDir, const char* moduleName) {
  std::string error;
  module_ = plat::Module::Open(plat::JoinPath(pluginsDir, moduleName), &error);
  if (!module_) {
    plat::LogWarning("speak2file", "encoder module %s: %s", moduleName, error.c_str());
    return;
  }
  open_ = module_->Function<EncoderOpenStreamFn>(ENCODER_OPEN_STREAM_EXPORT);
  encode_ = module_->Function<EncoderEncodeWavFn>(ENCODER_ENCODE_WAV_EXPORT);
  close_ = module_->Function<EncoderCloseStreamFn>(ENCODER_CLOSE_STREAM_EXPORT);
  encodeSamples_ = module_->Function<EncoderEncodeSamplesFn>(ENCODER_ENCODE_SAMPLES_EXPORT);
  if (!HasModule()) plat::LogWarning("speak2file", "encoder module %s lacks an entry", moduleName);
}

EncoderProcessor::~EncoderProcessor() { CloseStream(); }

bool EncoderProcessor::CloseStream() {
  if (!stream_ || !close_) return true;
  close_(stream_);
  stream_ = 0;
  // The module removes an output that it could not write whole.
  return Exists(path_);
}

bool EncoderProcessor::Open(const std::u16string& path, int quality, int* overwrite) {
  if (!HasModule()) return false;
  CloseStream();
  if (overwrite && *overwrite == 0 && Exists(path)) {
    if (!AskReplace(path, path, ask_)) return false;
    *overwrite = 1;
  }
  stream_ = open_(path.c_str(), quality);
  path_ = path;
  return stream_ != 0;
}

bool EncoderProcessor::AppendWav(const std::u16string& wavPath, bool remove) {
  if (!stream_) return false;
  const int result = encode_(wavPath.c_str(), stream_);
  bool deleted = true;
  if (remove) {
    deleted = std::remove(Native(wavPath).c_str()) == 0;
    if (!deleted && retryDeleteMs_ > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(retryDeleteMs_));
      deleted = std::remove(Native(wavPath).c_str()) == 0;
    }
  }
  return result == 0 && deleted;
}

bool EncoderProcessor::AppendSamples(const SpokenAudio& audio) {
  if (!stream_ || !encodeSamples_ || audio.samples.size() > size_t(INT32_MAX)) return false;
  return encodeSamples_(audio.samples.data(), int(audio.samples.size()), audio.rate, stream_) == 0;
}

OggProcessor::OggProcessor(const std::string& pluginsDir) : EncoderProcessor(pluginsDir, kOggEncoderModule) {}

bool OggProcessor::Close(const std::u16string&, const std::u16string&, const std::u16string&, int) {
  return CloseStream();
}

Mp3Processor::Mp3Processor(const std::string& pluginsDir) : EncoderProcessor(pluginsDir, kMp3EncoderModule) {
  retryDeleteMs_ = kMp3RetryDeleteMs;
}

bool Mp3Processor::Close(const std::u16string& baseName, const std::u16string& voiceName,
                         const std::u16string& firstSentence, int partNumber) {
  if (!CloseStream()) return false;
  std::string picture;
  if (const LanguagePack* pack = CurrentLanguagePack()) {
    const std::string png = pack->AssetPath("png", tofile::kPngCoverPicture, ".png");
    if (!png.empty()) plat::ReadWholeFile(png, picture, size_t(1) << 20);
  }
  const std::u16string artist = voiceName.empty() ? u"Lectavo" : u"Lectavo - " + voiceName;
  if (WriteMp3Tag(OutputPath(), artist, TitleFromSentence(firstSentence), baseName, partNumber, picture))
    return true;
  // An untagged or cut-off file is not left to pass for a finished one.
  unlink(Native(OutputPath()).c_str());
  return false;
}

std::u16string TitleFromSentence(const std::u16string& sentence) {
  constexpr int kMaxTitle = 60;
  int n = int(sentence.size()) - 1;  // the closing blank is not used
  std::u16string work = sentence;
  bool cut = false;
  if (n > kMaxTitle) {
    work.resize(kMaxTitle);
    n = kMaxTitle;
    cut = true;
  }
  auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  // From the end back: the last non-blank before the last run of blanks
  // ends the title, so trailing blanks go and a word cut off goes too.
  bool spaceSeen = false, ended = false;
  for (int p = n; p >= 1; --p) {
    const bool atEnd = p >= int(work.size());
    if (!atEnd && isSpace(work[p])) {
      spaceSeen = true;
      work[p] = u' ';
    } else if (spaceSeen && !ended) {
      n = p + 1;
      ended = true;
    }
  }
  if (n <= 0) return {};
  std::u16string title = work.substr(0, size_t(n));
  if (cut) title += u"...";
  return title;
}

// ---- Measuring, copying and moving ---------------------------------------------

bool ReadWavInfo(const std::u16string& path, float* seconds, int* bytes) {
  if (seconds) *seconds = 0;
  if (bytes) *bytes = 0;
  std::FILE* f = std::fopen(Native(path).c_str(), "rb");
  if (!f) return false;
  // One read of the header, without a buffer made for it.
  std::setvbuf(f, nullptr, _IONBF, 0);
  unsigned char head[kWavHeadBytes] = {};
  const size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (got < 32) return false;
  const uint32_t riff = Le32(head + 4), rate = Le32(head + 28);
  if (rate == 0 || riff == 0) return false;
  if (bytes) *bytes = int(riff + 8);
  if (seconds) *seconds = float(riff) / float(rate);
  return true;
}

// A placed output is the user's file: it gets the mode a new file gets
// (0666 less the umask), not the private mode of the temporary piece it came
// from. A file system without modes (one that refuses chmod) keeps its own.
static bool GiveUserMode(const std::u16string& target) {
  if (chmod(Native(target).c_str(), plat::NewFileMode()) != 0)
    plat::LogWarning("speak2file", "cannot set the mode of %s: %s", Native(target).c_str(), strerror(errno));
  return true;
}

bool WavProcessor::CreateOutput() {
  if (!overwrite_) return false;
  const std::string target = Native(path_);
  int fd = open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    if (*overwrite_ != 1 && !AskReplace(path_, path_, ask_)) return false;
    *overwrite_ = 1;
    // The old file is replaced, not written through: a link named so is
    // replaced as a move into its place replaces it.
    if (unlink(target.c_str()) != 0) return false;
    fd = open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) return false;
  out_ = fdopen(fd, "r+b");
  if (!out_) {
    close(fd);
    return false;
  }
  return GiveUserMode(path_);
}

bool SpokenAudioInfo(const SpokenAudio& audio, float* seconds, int* bytes) {
  // What ReadWavInfo reads in the header of the file of these samples.
  const uint32_t riff = uint32_t(audio.samples.size() * sizeof(int16_t) + 36);
  if (seconds) *seconds = audio.rate > 0 ? float(riff) / float(2 * audio.rate) : 0;
  if (bytes) *bytes = audio.rate > 0 ? int(riff + 8) : 0;
  return audio.rate > 0;
}

bool CopyFileAsking(const std::u16string& source, const std::u16string& target, int* overwrite,
                    const ReplaceAsker& ask) {
  if (source.empty() || target.empty() || !overwrite) return false;
  std::error_code ec;
  if (std::filesystem::copy_file(Native(source), Native(target), std::filesystem::copy_options::none, ec))
    return GiveUserMode(target);
  if (*overwrite != 1 && !AskReplace(source, target, ask)) return false;
  *overwrite = 1;
  return std::filesystem::copy_file(Native(source), Native(target),
                                    std::filesystem::copy_options::overwrite_existing, ec) &&
         GiveUserMode(target);
}

bool MoveFileAsking(const std::u16string& source, const std::u16string& target, int* overwrite,
                    const ReplaceAsker& ask) {
  if (source.empty() || target.empty() || !overwrite) return false;
  const int error = MoveNoReplace(Native(source), Native(target));
  if (error == 0) return GiveUserMode(target);
  if (error != EEXIST) return false;
  if (*overwrite != 1 && !AskReplace(target, target, ask)) return false;
  *overwrite = 1;
  return MoveReplacing(Native(source), Native(target)) == 0 && GiveUserMode(target);
}
