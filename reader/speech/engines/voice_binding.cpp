/*
 * Finds the voice libraries of a folder and drives one of them at a time through its C functions.
 * ListFolder filters and describes the files, ListOwnVoices keeps the result for the process, and
 * an adapter takes its own copy before an index means anything to it. LoadVoice then opens the
 * library, StartStream cuts the text into pieces, and SynthChunk hands out one chunk at a time.
 * The chunk getters and the WAV writers all work on that single current chunk, which the next
 * SynthChunk replaces. Chunk, stream, voice and module are given up in that order, each needing
 * the next one to be released.
 */
#include "reader/speech/engines/voice_binding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/log.h"
#include "platform/module.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"
#include "reader/speech/engines/voice_engine.h"

namespace {

// Reads errno, so it has to be called straight after the fopen that failed, before another library
// call can change the value.
void LogCannotWrite(const std::string& path) {
  plat::LogError(kVoiceLog, "cannot write speech to file %s: %s", path.c_str(), std::strerror(errno));
}

// Each name serves twice: as the key in the settings element and, behind "get:" or "set:", as the
// library's command. Changing one therefore also changes which saved setting is found.
const char16_t* const kAttributeNames[] = {u"read_full_numbers", u"spell_capitals", u"read_dates",
                                           u"spell_mode",        u"use_devel_enc",  u"lts_spec_char",
                                           u"super_spelling"};

bool AtLeast(const std::array<int, 4>& version, const std::array<int, 4>& floor) {
  return !std::lexicographical_compare(version.begin(), version.end(), floor.begin(), floor.end());
}

// The length test comes first because size() - 3 would wrap round for a shorter name and make
// substr throw. Case is ignored, so "A.SO" passes too.
bool EndsWithSo(const std::string& name) {
  if (name.size() < 3) return false;
  return plat::AsciiLower(name.substr(name.size() - 3)) == ".so";
}

// Lowest byte first, as WAV files store numbers, whatever the machine's own order: 0x01020304
// becomes 04 03 02 01.
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// Each byte is widened before its shift; a plain uint8_t would be promoted to a signed int, which
// a top byte of 128 or more shifted by 24 overflows.
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The 44-byte header of a mono 16-bit PCM file.
void MakeHeader(uint8_t* h, uint32_t rate, uint32_t samples) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own eight bytes, hence 36 of the 44 header bytes plus the data:
  // 100 samples give 236 here and 200 in the data size at offset 40.
  PutU32(h + 4, 2 * samples + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutU32(h + 16, 16);
  h[20] = 1, h[21] = 0;  // PCM
  h[22] = 1, h[23] = 0;  // mono
  PutU32(h + 24, rate);
  PutU32(h + 28, 2 * rate);
  h[32] = 2, h[33] = 0;
  h[34] = 16, h[35] = 0;
  std::memcpy(h + 36, "data", 4);
  PutU32(h + 40, 2 * samples);
}

// Cut to the 255 characters a list entry holds.
std::u16string Cut(const char16_t* s) { return std::u16string(s ? s : u"").substr(0, 255); }

// The voice strings of a library: from its version block when the block
// names the voice, else from its v_get_data, which needs the library loaded
// (and its three necessary exports). False when it is no voice library.
bool VoiceStrings(const std::string& path, const plat::VersionInfo& version, std::u16string strings[4]) {
  const char* const keys[4] = {kVoiceNoteEngine, kVoiceNoteName, kVoiceNoteVendor, kVoiceNoteVersion};
  int found = 0;
  for (int i = 0; i < 4; ++i)
    if (const std::u16string* value = version.Find(keys[i])) strings[i] = Cut(value->c_str()), ++found;
  // With fewer than four keys found, the strings already taken from the block are all replaced by
  // the library's own answers below, so the two sources are not mixed in a listed voice.
  if (found == 4) return true;
  std::string error;
  std::unique_ptr<plat::Module> module = plat::Module::Open(path, &error);
  if (!module) return false;
  const auto getData = module->Function<v_get_data_fn>("v_get_data");
  const char16_t *engine = nullptr, *voice = nullptr, *vendor = nullptr, *text = nullptr;
  // v_get_data is called last in this chain, so a module lacking one of the other two exports is
  // turned down without running its code.
  if (!getData || !module->Function<v_streamer_synth_fn>("v_streamer_synth") ||
      !module->Function<v_load_voice_fn>("v_load_voice") || getData(&engine, &voice, &vendor, &text) != 0)
    return false;
  // Copied while the module is still open: the pointers come from the library, and the module
  // object goes when this function returns.
  strings[0] = Cut(engine);
  strings[1] = Cut(voice);
  strings[2] = Cut(vendor);
  strings[3] = Cut(text);
  return true;
}

std::vector<OwnVoiceEntry> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code passed in, a folder that is missing or cannot be opened gives an empty
  // loop, and so an empty list, instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (EndsWithSo(name)) names.push_back(name);
  }
  // A fixed order, so that both adapters number the libraries alike.
  std::sort(names.begin(), names.end());
  std::vector<OwnVoiceEntry> voices;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    // The version block is read from the file: a library that is too old,
    // and a file that is no voice library at all (the voices' data modules
    // beside them), is passed over without being loaded.
    const auto version = plat::GetFileVersion(path);
    if (!version || !AtLeast(version->fixed, kOldestVoiceVersion)) continue;
    std::u16string strings[4];
    if (!VoiceStrings(path, *version, strings)) continue;
    // The values are matched to OwnVoiceEntry by position, with the path between vendor and
    // version; reordering the fields there could silently swap strings here.
    voices.push_back({strings[0], strings[1], strings[2], path, strings[3],
                      OwnVoiceDescription(strings[0], version->fixed, path).substr(0, 255),
                      version->translations.empty() ? 0 : version->translations[0].first});
  }
  return voices;
}

}  // namespace

// The lock is held during the scan, so a second caller waits for the list instead of loading the
// libraries again. The returned reference stays good because a std::map does not move its entries
// on insertion and none is erased. An empty result is kept as well.
const std::vector<OwnVoiceEntry>& ListOwnVoices(const std::string& voicesFolder) {
  static std::mutex lock;
  static std::map<std::string, std::vector<OwnVoiceEntry>> lists;
  std::lock_guard<std::mutex> hold(lock);
  auto listed = lists.find(voicesFolder);
  if (listed == lists.end()) listed = lists.emplace(voicesFolder, ListFolder(voicesFolder)).first;
  return listed->second;
}

std::u16string OwnVoiceDescription(const std::u16string& engine, const std::array<int, 4>& fileVersion,
                                   const std::string& path) {
  // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path counts as the file
  // name.
  std::string file = path.substr(path.rfind('/') + 1);
  if (EndsWithSo(file)) file.resize(file.size() - 3);
  return engine + plat::Utf8ToU16(" " + std::to_string(fileVersion[0]) + "." +
                                  std::to_string(fileVersion[1]) + " - " + file);
}

CStreamerTTS_base::CStreamerTTS_base(std::string voicesFolder) : folder_(std::move(voicesFolder)) {}

CStreamerTTS_base::~CStreamerTTS_base() { ReleaseModule(); }

// The voice goes before the module because unloading it, and stopping its stream, calls into the
// library. The function pointers are cleared with the module, so none is left pointing into a
// library that was let go.
void CStreamerTTS_base::ReleaseModule() {
  if (module_) UnloadVoice();
  module_.reset();
  getData_ = nullptr;
  loadVoice_ = nullptr;
  unloadVoice_ = nullptr;
  voiceParam_ = nullptr;
  streamerStart_ = nullptr;
  streamerSynth_ = nullptr;
  waveDelete_ = nullptr;
  streamerStop_ = nullptr;
}

bool CStreamerTTS_base::Resolve() {
  getData_ = module_->Function<v_get_data_fn>("v_get_data");
  loadVoice_ = module_->Function<v_load_voice_fn>("v_load_voice");
  unloadVoice_ = module_->Function<v_unload_voice_fn>("v_unload_voice");
  voiceParam_ = module_->Function<v_voice_param_fn>("v_voice_param");
  streamerStart_ = module_->Function<v_streamer_start_fn>("v_streamer_start");
  streamerSynth_ = module_->Function<v_streamer_synth_fn>("v_streamer_synth");
  waveDelete_ = module_->Function<v_wave_delete_fn>("v_wave_delete");
  streamerStop_ = module_->Function<v_streamer_stop_fn>("v_streamer_stop");
  // The other five may be missing: their pointers stay null and each use tests for that. A library
  // without v_streamer_start can thus be loaded, but StartStream answers -1.
  return getData_ && streamerSynth_ && loadVoice_;
}

// The copy is made once and then left alone, which keeps the string pointers given out by
// GetVoiceStrings valid. Before this call the list is empty, so every index is refused.
int CStreamerTTS_base::EnumerateVoices() {
  if (!enumerated_) voices_ = ListOwnVoices(folder_);
  enumerated_ = true;
  return int(voices_.size());
}

int CStreamerTTS_base::GetVoiceStrings(int index, const char16_t** engine, const char16_t** voice,
                                       const char16_t** vendor) {
  if (index < 0 || index >= int(voices_.size())) return -1;
  const OwnVoiceEntry& e = voices_[index];
  if (engine) *engine = e.engine.c_str();
  if (voice) *voice = e.voice.c_str();
  if (vendor) *vendor = e.vendor.c_str();
  return 0;
}

int CStreamerTTS_base::LoadVoice(int index) {
  // The previous voice is released before the index is even checked, so after any failure no voice
  // is loaded, not the old one.
  ReleaseModule();
  if (index < 0 || index >= int(voices_.size())) return -1;
  const std::string& path = voices_[index].path;
  const auto version = plat::GetFileVersion(path);
  if (!version) return -1;
  // Decided from the file's version block before the library is opened, so one meant for the other
  // adapter is not loaded here.
  if (!Serves(version->fixed)) return -2;
  std::string error;
  module_ = plat::Module::Open(path, &error);
  if (!module_ || !Resolve()) {
    ReleaseModule();
    return -1;
  }
  const std::u16string folder = plat::Utf8ToU16(path.substr(0, path.rfind('/')));
  try {
    voice_ = loadVoice_(folder.c_str());
  } catch (const std::exception& e) {
    return FailedLoad(path, e.what());
  } catch (...) {
    return FailedLoad(path, "an unknown exception");
  }
  if (!voice_) {
    ReleaseModule();
    return -1;
  }
  // Fixed settings; a library without one of them refuses it, which is fine.
  const std::pair<const char16_t*, int> fixed[] = {{u"set:pl_encoding", 2},
                                                   {u"set:use_devel_enc", 0},
                                                   {u"set:super_spelling", 0},
                                                   {u"set:spell_capitals", 0}};
  // Each pair is copied, which gives VoiceParam the writable int it asks for although the table is
  // const.
  for (auto [name, value] : fixed) VoiceParam(name, &value);
  return 1;
}

int CStreamerTTS_base::FailedLoad(const std::string& path, const char* what) {
  // The library let an exception out of its C interface: the voice is not
  // loaded and the selection fails as for any voice that cannot be loaded.
  // The library may be left in any state, so it is neither called nor
  // unloaded again.
  plat::LogError(kVoiceLog, "the voice library %s failed while loading its voice: %s", path.c_str(), what);
  voice_ = nullptr;
  // Must precede ReleaseModule, which destroys the module object.
  module_->KeepLoaded();
  ReleaseModule();
  return -1;
}

// The stream was started on this voice, so it is stopped first. With nothing loaded the call
// changes nothing and still answers 0.
int CStreamerTTS_base::UnloadVoice() {
  if (stream_) StopStream();
  if (voice_ && unloadVoice_) unloadVoice_(voice_);
  voice_ = nullptr;
  return 0;
}

// The int carries the setting in for a "set:" command and the answer out for a "get:" one.
int CStreamerTTS_base::VoiceParam(const char16_t* command, int* value) {
  if (!voice_ || !voiceParam_) return -1;
  return voiceParam_(voice_, command, value);
}

// Copies from the settings to the voice; WriteAttributes goes the other way. A refusal by the
// library is ignored in both, so 0 does not mean that every attribute was taken.
int CStreamerTTS_base::ReadAttributes(const XmlConfigElement& element) {
  if (!voice_) return -1;
  XmlConfigElement attributes = element.GetElement(u"Attributes", false);
  if (!attributes.IsValid()) return -1;
  for (const char16_t* name : kAttributeNames) {
    int value = 0;
    attributes.GetInt(name, &value);
    VoiceParam((u"set:" + std::u16string(name)).c_str(), &value);
  }
  return 0;
}

int CStreamerTTS_base::WriteAttributes(const XmlConfigElement& element) {
  if (!voice_) return -1;
  XmlConfigElement attributes = element.GetElement(u"Attributes", true);
  if (!attributes.IsValid()) return -1;
  for (const char16_t* name : kAttributeNames) {
    int value = 0;
    VoiceParam((u"get:" + std::u16string(name)).c_str(), &value);
    attributes.SetInt(name, value);
  }
  return 0;
}

int CStreamerTTS_base::SetVolume(int volume) {
  if (!voice_) return -1;
  int max = 0, min = 0;
  VoiceParam(u"get:volume:max", &max);
  VoiceParam(u"get:volume:min", &min);
  // Scales the percentage onto the voice's range: with 0 to 200, volume 50 gives 100. The
  // remainder drops anything above the low 16 bits, so 65586 also counts as 50.
  int value = (max - min) * (volume % 65536) / 100 + min;
  return VoiceParam(u"set:volume", &value) < 0 ? -1 : 0;
}

// The library is given a stretch of duration, not a speed: a higher speed needs a smaller value,
// which is why the speed enters the formula negated.
int CStreamerTTS_base::SetRate(int speed) {
  if (!voice_) return -1;
  int d = 0, lo = 0, hi = 0;
  VoiceParam(u"get:dur_stretch:def", &d);
  VoiceParam(u"get:dur_stretch:min", &lo);
  VoiceParam(u"get:dur_stretch:max", &hi);
  // Linear in the speed through the default at 0: the end of the range
  // farther from the default is reached exactly at -10 or 10, the nearer
  // one earlier and then held.
  int top, bottom;
  // Example: default 100 in 50 to 200 lies below the middle, 125, so bottom is -50 * 10 / 100 =
  // -5. Speed 0 gives 50 + 5 * 150 / 15 = 100 and speed -10 gives 200, while speed 5 already gives
  // 50.
  if (d < (hi + lo) / 2) {
    top = 10;
    bottom = hi != d ? (lo - d) * 10 / (hi - d) : -10;
  } else {
    // The mirrored case: default 100 in 20 to 140 makes top 40 * 10 / 80 = 5. Speed 10 gives 20,
    // speed 0 gives 100, and speed -5 already gives 140.
    top = d != lo ? (hi - d) * 10 / (d - lo) : 10;
    bottom = -10;
  }
  int value = top != bottom ? lo + (-speed - bottom) * (hi - lo) / (top - bottom) : d;
  // Holds the speeds past the nearer end. The inner max keeps the upper bound from falling below
  // the lower one, which std::clamp does not allow.
  value = std::clamp(value, lo, std::max(lo, hi));
  if (value == 1) value = 2;
  return VoiceParam(u"set:dur_stretch", &value) < 0 ? -1 : 0;
}

int CStreamerTTS_base::StartStream(const std::u16string& text) {
  if (!voice_ || !streamerStart_) return -1;
  if (stream_) StopStream();
  // The whole text is kept because SynthChunk cuts the later pieces from it.
  streamText_ = text;
  pieceStart_ = 0;
  return StartPiece() ? 0 : -1;
}

bool CStreamerTTS_base::StartPiece() {
  pieceEnd_ = TextPieceEnd(streamText_, pieceStart_, V_STREAMER_MAX_TEXT);
  const std::u16string piece = streamText_.substr(pieceStart_, pieceEnd_ - pieceStart_);
  stream_ = streamerStart_(voice_, piece.c_str(), -1.0f);  // no pacing
  return stream_ != nullptr;
}

// The chunk is freed while its stream is still open, so sample pointers taken from it end here
// too.
int CStreamerTTS_base::StopStream() {
  if (!stream_) return -1;
  if (chunk_) FreeChunk();
  if (streamerStop_) streamerStop_(stream_);
  stream_ = nullptr;
  streamText_.clear();
  return 0;
}

int CStreamerTTS_base::SynthChunk(int samples) {
  if (!stream_) return -1;
  // Pointers from GetChunkSamples are valid only until this point of the next call.
  if (chunk_) FreeChunk();
  chunk_ = streamerSynth_(stream_, samples);
  // A loop, not a single test, because a piece may yield no audio at all, and the one after it
  // must still be tried.
  while (!chunk_ && pieceEnd_ < streamText_.size()) {
    // The piece has been spoken: the next one goes on where it ended.
    if (streamerStop_) streamerStop_(stream_);
    stream_ = nullptr;
    // Moved only once the old piece has no chunk left, since GetChunkMarkText adds pieceStart_ to
    // the marks of the current chunk.
    pieceStart_ = pieceEnd_;
    if (!StartPiece()) return 1;
    chunk_ = streamerSynth_(stream_, samples);
  }
  // A negative count would turn into a huge size_t.
  if (chunk_) CountSpeechSamples(size_t(std::max(chunk_->sample_count, 0)));
  return chunk_ ? 0 : 1;
}

int CStreamerTTS_base::FreeChunk() {
  if (!chunk_) return -1;
  if (waveDelete_) waveDelete_(chunk_);
  chunk_ = nullptr;
  return 0;
}

int CStreamerTTS_base::GetChunkSamples(const int16_t** samples, int* count) {
  if (!chunk_) return -1;
  if (samples) *samples = chunk_->samples;
  if (count) *count = chunk_->sample_count;
  return 0;
}

int CStreamerTTS_base::GetChunkMarkCount() { return chunk_ ? chunk_->mark_count : -1; }

int CStreamerTTS_base::GetChunkMarkSample(int i) {
  if (!chunk_ || !chunk_->sample_offsets || i < 0 || i >= chunk_->mark_count) return -1;
  return chunk_->sample_offsets[i];
}

int CStreamerTTS_base::GetChunkMarkText(int i) {
  if (!chunk_ || !chunk_->text_offsets || i < 0 || i >= chunk_->mark_count) return -1;
  const int offset = chunk_->text_offsets[i];
  // The library counts from the start of the piece: mark 12 in a piece starting at 3000 is 3012 in
  // the whole text. Negative offsets pass through unshifted.
  return offset < 0 ? offset : offset + int(pieceStart_);
}

// The header's sizes cover this one chunk; AppendChunkWav and StreamToWavFile correct them when
// more samples follow.
int CStreamerTTS_base::WriteChunkWav(FILE* file) {
  if (!chunk_ || !file) return -1;
  uint8_t header[44];
  MakeHeader(header, uint32_t(GetSampleRate()), uint32_t(chunk_->sample_count));
  if (std::fwrite(header, 1, 44, file) != 44) return -1;
  const size_t n = size_t(chunk_->sample_count);
  return std::fwrite(chunk_->samples, 2, n, file) == n ? 0 : -1;
}

int CStreamerTTS_base::AppendChunkWav(FILE* file) {
  if (!chunk_ || !file) return -1;
  // The file must start with the 44-byte header this adapter writes.
  uint8_t h[44];
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(h, 1, 44, file) != 44) return -1;
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 ||
      std::memcmp(h + 12, "fmt ", 4) != 0 || GetU32(h + 16) != 16 || std::memcmp(h + 36, "data", 4) != 0)
    return -1;
  const uint32_t bytes = uint32_t(chunk_->sample_count) * 2;
  // C also requires a seek between reading from a stream and writing to it.
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  if (std::fwrite(chunk_->samples, 1, bytes, file) != bytes) return -1;
  // Example: a file of 100 samples holds 236 and 200; 50 more samples add 100 bytes to each,
  // giving 336 and 300. The sizes are changed only after the samples were written.
  PutU32(h + 4, GetU32(h + 4) + bytes);
  PutU32(h + 40, GetU32(h + 40) + bytes);
  if (std::fseek(file, 4, SEEK_SET) != 0 || std::fwrite(h + 4, 1, 4, file) != 4) return -1;
  if (std::fseek(file, 40, SEEK_SET) != 0 || std::fwrite(h + 40, 1, 4, file) != 4) return -1;
  return 0;
}

int CStreamerTTS_base::AppendChunkWavFile(const std::string& path) {
  // This mode needs an existing file and allows both the reading and the writing that
  // AppendChunkWav does.
  FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) {
    LogCannotWrite(path);
    return -1;
  }
  int result = AppendChunkWav(f);
  // Closing flushes what is still buffered, so a full disk may show only here.
  if (std::fclose(f) != 0) result = -1;
  return result;
}

int CStreamerTTS_base::WriteChunkWavFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    LogCannotWrite(path);
    return -1;
  }
  int result = WriteChunkWav(f);
  if (std::fclose(f) != 0) result = -1;
  return result;
}

int CStreamerTTS_base::StreamToWavFile(const std::string& path, int chunkSamples,
                                       const std::function<bool()>& stop) {
  std::FILE* f = nullptr;
  uint32_t samples = 0;
  bool ok = true;
  // The stop is asked before each chunk is made. A stop is no error: the file keeps the chunks so
  // far and still gets its final sizes.
  while (ok && !stop() && SynthChunk(chunkSamples) == 0) {
    if (!f) {
      f = std::fopen(path.c_str(), "wb");
      if (!f) {
        LogCannotWrite(path);
        ok = false;
        break;
      }
      // Chunks are large: each goes to the file in one write, not cut at a
      // buffer's end.
      std::setvbuf(f, nullptr, _IONBF, 0);
      ok = WriteChunkWav(f) == 0;
    } else {
      const size_t n = size_t(chunk_->sample_count);
      ok = std::fwrite(chunk_->samples, 2, n, f) == n;
    }
    // Counted before FreeChunk, which clears chunk_.
    samples += uint32_t(chunk_->sample_count);
    FreeChunk();
  }
  if (!f) return ok ? 0 : -1;
  // The sizes of the whole file, where the first chunk's header has its own.
  uint8_t size[4];
  // Example: chunks of 1000 and 500 samples leave 2036 and 2000 from the first header, corrected
  // here to 3036 and 3000.
  PutU32(size, 2 * samples + 36);
  ok = ok && std::fseek(f, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, f) == 4;
  PutU32(size, 2 * samples);
  ok = ok && std::fseek(f, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, f) == 4;
  if (std::fclose(f) != 0) ok = false;
  return ok ? 0 : -1;
}

int CStreamerTTS_base::StreamToSamples(std::vector<int16_t>* samples, size_t maxSamples, int chunkSamples,
                                       const std::function<bool()>& stop, int* chunks) {
  *chunks = 0;
  for (;;) {
    if (stop()) return -1;
    if (SynthChunk(chunkSamples) != 0) return 0;
    ++*chunks;
    const size_t n = size_t(std::max(0, chunk_->sample_count));
    // A chunk is taken whole or not at all, and samples already in the vector count towards the
    // limit: with 900 held and a limit of 1000, a chunk of 200 is dropped, though still counted in
    // chunks.
    const bool fits = samples->size() + n <= maxSamples;
    if (fits) samples->insert(samples->end(), chunk_->samples, chunk_->samples + n);
    FreeChunk();
    if (!fits) return 1;
  }
}

int CStreamerTTS_base::WriteSilenceFile(const std::string& path, int ms) {
  // The rate of the voice's audio, learnt from one short chunk.
  if (StartStream(u"X") != 0) return -1;
  // The result can be ignored: without a chunk the rate comes from GetSampleRate.
  SynthChunk(16);
  const int rate = chunk_ ? chunk_->sample_rate : GetSampleRate();
  FreeChunk();
  StopStream();
  // The product is made in 64 bits, as 100000 ms at 22050 Hz already passes the range of an int.
  // 500 ms at 16000 Hz give 8000 samples.
  const uint32_t n = uint32_t(int64_t(ms) * rate / 1000);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    LogCannotWrite(path);
    return -1;
  }
  uint8_t header[44];
  MakeHeader(header, uint32_t(rate), n);
  bool ok = std::fwrite(header, 1, 44, f) == 44;
  const std::vector<int16_t> zeros(n, 0);
  ok = ok && std::fwrite(zeros.data(), 2, n, f) == n;
  // fclose stands first so that the file is closed even when a write has failed.
  ok = std::fclose(f) == 0 && ok;
  return ok ? 0 : -1;
}

int CStreamerTTS::GetSampleRate() {
  if (!voice_) return 0;
  // This layout holds only for the versions Serves accepts; LoadVoice checks them before a handle
  // exists.
  const auto* head = reinterpret_cast<const VoiceHandleHead*>(voice_);
  const auto* words = static_cast<const intptr_t*>(head->descriptor);
  return words ? int(words[5]) : 0;
}

bool CStreamerTTS::Serves(const std::array<int, 4>& version) const {
  return AtLeast(version, kOldestVoiceVersion) && !AtLeast(version, kVoiceInterface131);
}

int CStreamerTTS_1_3_1::GetSampleRate() {
  if (!voice_) return 0;
  return int(reinterpret_cast<const VoiceHandleHead*>(voice_)->sample_rate);
}

bool CStreamerTTS_1_3_1::Serves(const std::array<int, 4>& version) const {
  return AtLeast(version, kVoiceInterface131);
}
