/*
 * Places several kinds of voices in one numbering and routes speech to the engine behind the
 * selected index. VoiceRegistry counts the kinds, one range after another, and keeps descriptions;
 * VoiceDirectory looks an index up there, builds the matching engine and forwards calls to it. A
 * selection can load the engine at once or leave that to Use(), which the speaking calls go
 * through. The registry's mutex guards the shared counts, cache and descriptor, while engine_ and
 * the waiting voice belong to one directory and are outside it. Methods ending in Locked expect
 * the mutex to be held and, as it is not recursive, never take it.
 */
#include "reader/speech/voices/voice_directory.h"

#include <climits>
#include <cstring>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/crash_handler.h"

namespace {

// Copies at most size - 1 units and always terminates (size > 0).
void CopyField(char16_t* dst, int size, const char16_t* src) {
  if (!dst || size <= 0) return;
  int i = 0;
  for (; i < size - 1 && src[i]; ++i) dst[i] = src[i];
  // Zeroes the whole rest of the buffer, which also supplies the terminator: i is at most size - 1
  // here.
  for (; i < size; ++i) dst[i] = 0;
}

// An engine of one kind, or null when the kind is missing or fails to start.
std::unique_ptr<CUniVoice> Create(const VoiceEngineFactory& factory, CTTSCallback* sink) {
  if (!factory) return nullptr;
  try {
    return factory(sink);
  } catch (...) {
    return nullptr;
  }
}

// Cuts UTF-8 to at most `limit` bytes without splitting a character.
void CutUtf8(std::string& s, size_t limit) {
  if (s.size() <= limit) return;
  // s[n] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut would
  // fall inside a character, so it moves back: with a limit of 1023 and a two-byte character at
  // 1022 and 1023, 1022 bytes remain.
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
}

}  // namespace

VoiceRegistry& VoiceRegistry::Process() {
  static VoiceRegistry registry;
  return registry;
}

// Counts already taken are not taken again, so the engines have to be set before the first count.
void VoiceRegistry::SetEngines(VoiceEngineFactories engines) {
  std::lock_guard<std::mutex> hold(lock_);
  engines_ = std::move(engines);
}

void VoiceRegistry::CountEachKindWhenNeeded() {
  std::lock_guard<std::mutex> hold(lock_);
  countWhenNeeded_ = true;
}

void VoiceRegistry::CountUpToLocked(int index) {
  auto count = [](const VoiceEngineFactory& factory, bool* failed) {
    if (!factory) return 0;
    try {
      // A temporary engine without a sink, destroyed as soon as it has given its count.
      std::unique_ptr<CUniVoice> engine = factory(nullptr);
      const int n = engine ? engine->GetVoiceCount() : 0;
      // A negative count becomes 0, since it would shift the ranges of the kinds that follow.
      return n > 0 ? n : 0;
    } catch (...) {
      if (failed) *failed = true;
      return 0;
    }
  };
  // Each kind is counted once, in the numbering's order, and only when an
  // index can fall in its range.
  if (counted_ < 1) {
    own_ = count(engines_.own, nullptr);
    counted_ = 1;
  }
  // With 3 own voices, index 2 stops before this step and index 3 passes it. If 5 voices are
  // counted here, index 8 goes on to the third kind. A kind not yet counted has a count of 0,
  // which leaves range checks for lower indexes correct.
  if (counted_ < 2 && index >= own_) {
    sapi5_ = count(engines_.sapi5, &sapi5Failed_);
    counted_ = 2;
  }
  if (counted_ < 3 && index >= own_ + sapi5_) {
    sapi4_ = count(engines_.sapi4, nullptr);
    counted_ = 3;
  }
}

void VoiceRegistry::CountLocked() { CountUpToLocked(INT_MAX); }

int VoiceRegistry::OwnCount() {
  std::lock_guard<std::mutex> hold(lock_);
  CountLocked();
  return own_;
}
int VoiceRegistry::Sapi5Count() {
  std::lock_guard<std::mutex> hold(lock_);
  CountLocked();
  return sapi5_;
}
int VoiceRegistry::Sapi4Count() {
  std::lock_guard<std::mutex> hold(lock_);
  CountLocked();
  return sapi4_;
}
int VoiceRegistry::TotalCount() {
  std::lock_guard<std::mutex> hold(lock_);
  CountLocked();
  return own_ + sapi5_ + sapi4_;
}
bool VoiceRegistry::Sapi5Failed() {
  std::lock_guard<std::mutex> hold(lock_);
  CountLocked();
  return sapi5Failed_;
}
std::string VoiceRegistry::CurrentVoiceDescriptor() {
  std::lock_guard<std::mutex> hold(lock_);
  return descriptor_;
}

int VoiceRegistry::DescribeLocked(int index, int* type, char16_t* description, int descriptionSize,
                                  char16_t* name, int nameSize, char16_t* vendor, int vendorSize,
                                  int* language, int* dialogMask) {
  // Has to come before the range checks, which read the counts it fills in.
  CountUpToLocked(index);
  const VoiceEngineFactory* factory = nullptr;
  int local = index, kind = 0;
  if (index >= 0 && index < own_) {
    factory = &engines_.own;
    kind = kEngineOwn;
  } else if (index >= own_ && index < own_ + sapi5_) {
    factory = &engines_.sapi5;
    // The engine numbers its own voices from 0: with 3 own voices, global index 5 is local voice
    // 2.
    local = index - own_;
    kind = kEngineSapi5;
  } else if (index >= own_ + sapi5_ && index < own_ + sapi5_ + sapi4_) {
    factory = &engines_.sapi4;
    local = index - own_ - sapi5_;
    kind = kEngineSapi4;
  } else {
    return -1;
  }
  // A fresh engine is used, so describing a voice does not disturb the one a directory is speaking
  // with.
  std::unique_ptr<CUniVoice> engine = Create(*factory, nullptr);
  if (!engine) return -1;
  int result = -1;
  try {
    result = engine->GetVoiceInfo(local, type, description, descriptionSize, name, nameSize, vendor,
                                  vendorSize, language, dialogMask);
  } catch (...) {
    return -1;
  }
  // The kind is the directory's to say: it follows from the range.
  if (type) *type = kind;
  return result;
}

// Describes every voice once. The result of each description is not looked at: a voice that fails
// keeps its place, so that a position in the cache equals the voice's index.
void VoiceRegistry::FillCacheLocked() {
  if (cacheFilled_) return;
  CountLocked();
  cache_.assign(own_ + sapi5_ + sapi4_, VoiceInfo());
  for (int i = 0; i < int(cache_.size()); ++i) {
    const auto single = singles_.find(i);
    // A voice already described alone is taken over, which saves starting an engine for it again.
    if (single != singles_.end()) {
      cache_[i] = single->second;
      continue;
    }
    VoiceInfo& v = cache_[i];
    // Each field has 256 units and starts zeroed; passing 255 keeps the last one as a terminator.
    DescribeLocked(i, &v.engineType, v.description, 255, v.name, 255, v.vendor, 255, &v.languageId,
                   &v.dialogMask);
  }
  // No longer needed, because RecordLocked looks in the cache first once it is filled.
  singles_.clear();
  cacheFilled_ = true;
}

bool VoiceRegistry::RecordLocked(int index, VoiceInfo* out) {
  if (cacheFilled_) {
    if (index < 0 || index >= int(cache_.size())) return false;
    *out = cache_[index];
    return true;
  }
  // One voice is described alone, and kept for the cache: selecting a voice
  // and finding its language need no description of every other voice.
  auto single = singles_.find(index);
  if (single == singles_.end()) {
    CountUpToLocked(index);
    // Checked after counting and before describing, so an index outside the ranges never gets an
    // entry in singles_.
    if (index < 0 || index >= own_ + sapi5_ + sapi4_) return false;
    VoiceInfo v;
    DescribeLocked(index, &v.engineType, v.description, 255, v.name, 255, v.vendor, 255, &v.languageId,
                   &v.dialogMask);
    single = singles_.emplace(index, v).first;
  }
  *out = single->second;
  return true;
}

VoiceDirectory::VoiceDirectory(VoiceRegistry& registry) : registry_(registry) {
  std::lock_guard<std::mutex> hold(registry_.lock_);
  // Counting here makes the first directory pay for starting all the engines, unless
  // CountEachKindWhenNeeded was called before.
  if (!registry_.countWhenNeeded_) registry_.CountLocked();
}

VoiceDirectory::~VoiceDirectory() = default;

int VoiceDirectory::GetVoiceCount() { return registry_.TotalCount(); }

int VoiceDirectory::DescribeVoice(int index, int* type, char16_t* description, int descriptionSize,
                                  char16_t* name, int nameSize, char16_t* vendor, int vendorSize,
                                  int* language, int* dialogMask) {
  std::lock_guard<std::mutex> hold(registry_.lock_);
  return registry_.DescribeLocked(index, type, description, descriptionSize, name, nameSize, vendor,
                                  vendorSize, language, dialogMask);
}

void VoiceDirectory::FillVoiceCache() {
  std::lock_guard<std::mutex> hold(registry_.lock_);
  registry_.FillCacheLocked();
}

int VoiceDirectory::GetVoiceInfo(int index, int* type, char16_t* description, int descriptionSize,
                                 char16_t* name, int nameSize, char16_t* vendor, int vendorSize,
                                 int* dialogMask) {
  std::lock_guard<std::mutex> hold(registry_.lock_);
  // The first call describes all voices and can be slow; ReadVoiceRecord is the way to get just
  // one.
  registry_.FillCacheLocked();
  if (index < 0 || index >= int(registry_.cache_.size())) return -1;
  const VoiceInfo& v = registry_.cache_[index];
  if (type) *type = v.engineType;
  CopyField(description, descriptionSize, v.description);
  CopyField(name, nameSize, v.name);
  CopyField(vendor, vendorSize, v.vendor);
  if (dialogMask) *dialogMask = v.dialogMask;
  return 0;
}

int VoiceDirectory::GetVoiceRecord(int index, VoiceInfo* out) {
  std::lock_guard<std::mutex> hold(registry_.lock_);
  registry_.FillCacheLocked();
  if (!out || index < 0 || index >= int(registry_.cache_.size())) return -1;
  *out = registry_.cache_[index];
  return 0;
}

bool VoiceDirectory::ReadVoiceRecord(int index, VoiceInfo* out) {
  std::lock_guard<std::mutex> hold(registry_.lock_);
  return out && registry_.RecordLocked(index, out);
}

// Copies the factory out under the lock, so that the caller can create and load the engine after
// the lock is released. The outputs are left untouched when the index is outside the ranges.
bool VoiceDirectory::Place(int index, VoiceEngineFactory* factory, int* local) {
  std::lock_guard<std::mutex> hold(registry_.lock_);
  registry_.CountUpToLocked(index);
  const int own = registry_.own_, sapi5 = registry_.sapi5_, sapi4 = registry_.sapi4_;
  const VoiceEngineFactories& engines = registry_.engines_;
  if (index >= 0 && index < own) {
    *factory = engines.own;
    *local = index;
  } else if (index >= own && index < own + sapi5) {
    *factory = engines.sapi5;
    *local = index - own;
  } else if (index >= own + sapi5 && index < own + sapi5 + sapi4) {
    *factory = engines.sapi4;
    *local = index - own - sapi5;
  } else {
    return false;
  }
  return true;
}

int VoiceDirectory::SelectVoice(int index) {
  // Dropped before the index is checked, so even a failed selection cancels a voice that was
  // waiting.
  waiting_ = -1;
  waitingParams_.clear();
  if (engine_) engine_->Stop();
  VoiceEngineFactory factory;
  int local = index;
  if (!Place(index, &factory, &local)) return -1;  // the engine in use stays, stopped
  // The old engine goes first: any speech it had queued ends with it.
  engine_.reset();
  // The sink is handed over only at creation; a later SetSink does not reach this engine.
  engine_ = Create(factory, sink_);
  if (!engine_) return -1;
  int result = -1;
  try {
    result = engine_->SelectVoice(local);
  } catch (...) {
    result = -1;
  }
  // The new engine stays in engine_ although it refused the voice, and the descriptor is not
  // changed. Use() discards such an engine itself.
  if (result != 0) return result;

  VoiceInfo v;
  // Takes and releases the registry's lock, which is why the lock below is taken only afterwards.
  if (ReadVoiceRecord(index, &v)) {
    std::string text = std::to_string(v.engineType) + ";" + plat::U16ToUtf8(v.description) + ";" +
                       plat::U16ToUtf8(v.name) + ";" + plat::U16ToUtf8(v.vendor) + ";";
    CutUtf8(text, 1023);
    // The crash handler gets the text first, as the move below empties it.
    CrashHandler::SetVoiceDescriptor(text);
    std::lock_guard<std::mutex> hold(registry_.lock_);
    registry_.descriptor_ = std::move(text);
  }
  return result;
}

int VoiceDirectory::SelectVoiceOnFirstUse(int index) {
  if (engine_) engine_->Stop();
  VoiceEngineFactory factory;
  int local = index;
  if (!Place(index, &factory, &local)) return -1;
  // Without this the previous voice's engine would stay loaded while the new one waits.
  engine_.reset();
  waiting_ = index;
  waitingParams_.clear();
  return 0;
}

// Entry point for calls that need a loaded voice. With none waiting it returns the current engine,
// possibly null; otherwise it loads the waiting one, and this first call takes the loading time.
CUniVoice* VoiceDirectory::Use() {
  if (waiting_ < 0) return engine_.get();
  const int index = waiting_;
  // Index and parameters are taken out first, because SelectVoice resets waiting_ and clears
  // waitingParams_.
  const std::vector<std::pair<int, int>> params = std::move(waitingParams_);
  if (SelectVoice(index) != 0) {
    plat::LogError(kVoiceLog, "voice %d cannot be loaded", index);
    // With waiting_ already reset and no engine left, later calls fail at once instead of trying
    // to load again.
    engine_.reset();
    return nullptr;
  }
  plat::LogDebug(kVoiceLog, "voice %d loaded on first use", index);
  // Replayed in the order they were set, so the latest value for a parameter is applied last.
  for (const auto& [type, value] : params) engine_->SetParam(type, value);
  return engine_.get();
}

int VoiceDirectory::SpeakSilence(int ms) {
  if (!Use()) return -1;
  engine_->SpeakSilence(ms);
  return 0;
}

// A result of 0 means the text was handed to the engine; the engine's own result is not passed on.
int VoiceDirectory::Speak(const std::u16string& text, int flags, int cookie) {
  if (!Use()) return -1;
  if (flags & kSpeakPurge) engine_->Stop();
  engine_->Speak(&text, flags, cookie);
  return 0;
}

// File output answers the engine's own result: a file that was not written
// must not pass for one that was.
int VoiceDirectory::SilenceToFile(const char16_t* path, int ms) {
  if (!Use()) return -1;
  return engine_->SilenceToFile(path, ms) == 0 ? 0 : -1;
}

int VoiceDirectory::SpeakToFile(const std::u16string& text, const char16_t* path, int reserved,
                                float reserved2) {
  if (!Use()) return -1;
  return engine_->SpeakToFile(text, path, reserved, reserved2) == 0 ? 0 : -1;
}

int VoiceDirectory::SpeakToMemory(const std::u16string& text, size_t maxSamples, SpokenAudio* audio) {
  if (!Use()) return -1;
  const int result = engine_->SpeakToMemory(text, maxSamples, audio);
  // kSpeakToFileOnly is passed through so that the caller can tell it from a failure; other
  // nonzero results become -1.
  return result == 0 || result == kSpeakToFileOnly ? result : -1;
}

// A voice that waits to be loaded has nothing to stop or to wait for.
int VoiceDirectory::Stop() {
  if (VoiceWaiting()) return 0;
  if (!engine_) return -1;
  engine_->Stop();
  return 0;
}

int VoiceDirectory::WaitUntilDone() {
  if (VoiceWaiting()) return 0;
  if (!engine_) return -1;
  engine_->WaitUntilDone();
  return 0;
}

int VoiceDirectory::GetDialogMask() { return Use() ? engine_->GetDialogMask() : -1; }
int VoiceDirectory::ShowDialog(void* parent, int which) {
  return Use() ? engine_->ShowDialog(parent, which) : -1;
}
int VoiceDirectory::GetParamMask() { return Use() ? engine_->GetParamMask() : -1; }

// Does not go through Use(), so setting a parameter never loads a waiting voice.
int VoiceDirectory::SetParam(int type, int value) {
  if (VoiceWaiting()) {
    // Kept for the voice, within the ranges every engine takes.
    if (type == kParamVolume && (value < kVolumeMin || value > kVolumeMax)) return -1;
    if (type == kParamSpeed && (value < kSpeedMin || value > kSpeedMax)) return -1;
    if (type == kParamVolume || type == kParamSpeed) waitingParams_.emplace_back(type, value);
    return 0;
  }
  return engine_ ? engine_->SetParam(type, value) : -1;
}

int VoiceDirectory::GetParam(int type, int which) { return Use() ? engine_->GetParam(type, which) : -1; }
