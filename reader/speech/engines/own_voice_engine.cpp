#include "reader/speech/engines/own_voice_engine.h"

#include <chrono>
#include <vector>

#include "platform/text.h"
#include "platform/thread.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// For every index of the text (and one past its end) the length of the word
// starting there, or 0.
std::vector<int> WordTable(const std::u16string& text) {
  std::vector<int> table(text.size() + 1, 0);
  for (size_t k = 0; k < text.size(); ++k) {
    if (IsBlank(text[k]) || (k > 0 && !IsBlank(text[k - 1]))) continue;
    size_t end = k;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    table[k] = int(end - k);
  }
  return table;
}

constexpr int kPauseSamples = 160;  // before and after every text
constexpr size_t kFeederBatch = 800;
// Audio synthesised ahead of the player, in seconds of the voice's rate.
constexpr double kSampleQueueSeconds = 1.3333333;
constexpr double kChunkSeconds = 0.1;     // asked of the library at a time
constexpr int kSilenceRound = 1024;       // zero samples queued at a time
constexpr int kFileChunkSamples = 20480;  // per chunk of SpeakToFile
constexpr auto kQueueWait = std::chrono::milliseconds(100);

}  // namespace

CEmbedKalemo::CEmbedKalemo(CTTSCallback* sink, std::string voicesFolder, std::string audioBackend)
    : CQueuedVoice(sink, std::move(audioBackend)),
      adapter100_(voicesFolder),
      adapter131_(voicesFolder),
      adapter_(&adapter100_) {
  adapter100_.EnumerateVoices();
  adapter131_.EnumerateVoices();
}

int CEmbedKalemo::GetVoiceCount() { return adapter_->EnumerateVoices(); }

int CEmbedKalemo::GetVoiceInfo(int index, int* type, char16_t* description, int descriptionSize,
                               char16_t* name, int nameSize, char16_t* vendor, int vendorSize, int* language,
                               int* dialogMask) {
  adapter_->EnumerateVoices();
  const char16_t *voice = nullptr, *maker = nullptr;
  if (adapter_->GetVoiceStrings(index, nullptr, &voice, &maker) != 0) return -1;
  // The description tells the builds of one voice apart (OwnVoiceEntry).
  CopyVoiceText(description, descriptionSize, adapter_->Voices()[size_t(index)].description);
  CopyVoiceText(name, nameSize, voice);
  CopyVoiceText(vendor, vendorSize, maker);
  if (language) *language = 0;
  if (type) *type = 0;
  if (dialogMask) *dialogMask = GetDialogMask();
  return 0;
}

int CEmbedKalemo::SelectVoice(int index) {
  Stop();
  AllowFileOutput();
  int result = adapter_->LoadVoice(index);
  if (result == -2) {
    // The library belongs to the other generation of the interface.
    adapter_ =
        adapter_->GetApiVersion() == 100 ? static_cast<CStreamerTTS_base*>(&adapter131_) : &adapter100_;
    result = adapter_->LoadVoice(index);
  }
  if (result <= 0) return -2;
  sampleRate_ = adapter_->GetSampleRate();
  if (sampleRate_ <= 0) {
    adapter_->UnloadVoice();
    return -2;
  }
  // The output opens with the voice; one that cannot be opened now is tried
  // again, and reported, when there is something to say.
  StartPlayer();
  return 0;
}

bool CEmbedKalemo::StartPlayer() {
  // The player runs at the voice's own rate; a voice of another rate than
  // the open player's gets a new one, and the feeder goes with the old.
  const std::shared_ptr<WaveOutPlayer> current = Player();
  if (current && current->SampleRate() == sampleRate_ && feeder_.joinable()) return true;
  StopFeeder();
  const std::shared_ptr<WaveOutPlayer> player = EnsurePlayer(sampleRate_);
  if (!player) return false;
  capacity_ = size_t(sampleRate_ * kSampleQueueSeconds);
  quit_.store(false);
  outputFailed_.store(false);
  feeder_ = plat::StartThread([this, player] { Feeder(player); });
  return true;
}

void CEmbedKalemo::StopFeeder() {
  if (!feeder_.joinable()) return;
  quit_.store(true);
  data_.notify_all();
  feeder_.join();
  ClearSampleQueue();
}

void CEmbedKalemo::ReleaseOutput() {
  // The feeder writes to the player: it goes first.
  StopFeeder();
  ClosePlayer();
}

void CEmbedKalemo::WaitPlayed() {
  {
    std::unique_lock<std::mutex> hold(sampleLock_);
    while (!samples_.empty() && feeder_.joinable()) space_.wait_for(hold, kQueueWait);
  }
  CQueuedVoice::WaitPlayed();
}

CQueuedVoice::ItemResult CEmbedKalemo::SpeakItem(const SpeechItem& item) {
  if (!StartPlayer()) return ItemResult::kNoOutput;
  const std::u16string& text = item.text;
  const int cookie = item.silence ? 0 : item.cookie;
  // Silence counts the voice's own samples per millisecond.
  int64_t silence = item.silence ? int64_t(item.silenceMs) * sampleRate_ / 1000 : 0;
  const std::vector<int> words = WordTable(text);
  adapter_->SetVolume(volume_);
  adapter_->SetRate(speed_);

  size_t nextWord = 0;
  if (sink_) {
    QueueEvent(kSpeechStarted, 0, -1, cookie);
    size_t first = 0;
    while (first < text.size() && words[first] == 0) ++first;
    // A text of blanks, or a silence, has no word to report.
    if (first < text.size()) QueueEvent(kSpeechWord, int(first), words[first], cookie);
    nextWord = std::min(first + 1, text.size());
    QueueZeros(kPauseSamples);
  }
  const int chunkSize = std::max(1, int(sampleRate_ * kChunkSeconds));
  const bool streaming = !item.silence && adapter_->StartStream(text) == 0;
  bool stopped = false;
  while (!stopped && !outputFailed_.load()) {
    if (item.silence) {
      if (silence <= 0) break;
      const size_t n = size_t(std::min<int64_t>(silence, kSilenceRound));
      QueueZeros(n);
      silence -= int64_t(n);
    } else {
      if (!streaming || adapter_->SynthChunk(chunkSize) != 0) break;
      const int marks = adapter_->GetChunkMarkCount();
      for (int j = 0; j < marks && sink_; ++j) {
        int f = adapter_->GetChunkMarkText(j);
        if (f < 0) continue;
        while (f < int(text.size()) && IsBlank(text[f])) ++f;
        for (; int(nextWord) <= f && nextWord < text.size(); ++nextWord)
          if (words[nextWord] > 0) QueueEvent(kSpeechWord, int(nextWord), words[nextWord], cookie);
        nextWord = std::max(nextWord, std::min(size_t(f) + 1, text.size()));
      }
      const int16_t* samples = nullptr;
      int count = 0;
      adapter_->GetChunkSamples(&samples, &count);
      if (samples && count > 0) QueueSamples(samples, size_t(count));
      adapter_->FreeChunk();
    }
    if (Stopping()) {
      ClearSampleQueue();
      if (auto player = Player()) player->Reset();
      stopped = true;
    }
  }
  if (streaming) adapter_->StopStream();
  if (stopped) {
    if (auto player = Player()) player->Reset();
  }
  QueueEvent(kSpeechDone, 0, -1, cookie);
  if (outputFailed_.load()) return ItemResult::kOutputFailed;
  QueueZeros(kPauseSamples);
  return ItemResult::kSpoken;
}

void CEmbedKalemo::Interrupt() {
  ClearSampleQueue();
  space_.notify_all();
}

void CEmbedKalemo::ClearSampleQueue() {
  std::lock_guard<std::mutex> hold(sampleLock_);
  samples_.clear();
  space_.notify_all();
}

void CEmbedKalemo::QueueSamples(const int16_t* samples, size_t count) {
  std::unique_lock<std::mutex> hold(sampleLock_);
  // Room for the whole chunk below the capacity; a chunk larger than the
  // whole queue waits for an empty queue instead.
  while (samples_.size() + count > capacity_ && !samples_.empty() && !Stopping())
    space_.wait_for(hold, kQueueWait);
  const int64_t mark = events_.Counter();
  for (size_t i = 0; i < count; ++i) samples_.emplace_back(samples[i], mark);
  data_.notify_all();
}

void CEmbedKalemo::QueueZeros(size_t count) {
  const std::vector<int16_t> zeros(count, 0);
  QueueSamples(zeros.data(), count);
}

void CEmbedKalemo::Feeder(std::shared_ptr<WaveOutPlayer> player) {
  std::vector<int16_t> batch;
  while (!quit_.load()) {
    int64_t mark = 0;
    {
      std::unique_lock<std::mutex> hold(sampleLock_);
      if (samples_.empty()) data_.wait_for(hold, kQueueWait);
      if (samples_.empty()) continue;
      batch.clear();
      while (!samples_.empty() && batch.size() < kFeederBatch) {
        batch.push_back(samples_.front().first);
        mark = samples_.front().second;
        samples_.pop_front();
      }
      space_.notify_all();
    }
    // After a failure the samples are still taken, so the worker never waits
    // for room; it sees the flag after its chunk.
    if (!outputFailed_.load() && !player->Write(batch.data(), batch.size(), mark)) outputFailed_.store(true);
  }
}

void CEmbedKalemo::ApplyParamWhileIdle(int type, int value) {
  type == kParamVolume ? adapter_->SetVolume(value) : adapter_->SetRate(value);
}

int CEmbedKalemo::SilenceToFile(const char16_t* path, int ms) {
  if (!path || FileOutputCancelled()) return -1;
  return adapter_->WriteSilenceFile(plat::U16ToUtf8(path), ms) == 0 ? 0 : -1;
}

int CEmbedKalemo::SpeakToFile(std::u16string text, const char16_t* path, int, float) {
  if (!path || adapter_->CheckVoice() != 0) return -1;
  const std::string file = plat::U16ToUtf8(path);
  adapter_->SetVolume(volume_);
  adapter_->SetRate(speed_);
  if (adapter_->StartStream(text) != 0) return -1;
  // A stop from another thread ends the file between two chunks.
  const bool ok =
      adapter_->StreamToWavFile(file, kFileChunkSamples, [this] { return FileOutputCancelled(); }) == 0;
  adapter_->StopStream();
  return ok && !FileOutputCancelled() ? 0 : -1;
}

int CEmbedKalemo::SpeakToMemory(const std::u16string& text, size_t maxSamples, SpokenAudio* audio) {
  if (!audio || adapter_->CheckVoice() != 0) return -1;
  audio->samples.clear();
  audio->rate = adapter_->GetSampleRate();
  audio->made = false;
  adapter_->SetVolume(volume_);
  adapter_->SetRate(speed_);
  if (adapter_->StartStream(text) != 0) return -1;
  int chunks = 0;
  const int result = adapter_->StreamToSamples(
      &audio->samples, maxSamples, kFileChunkSamples, [this] { return FileOutputCancelled(); }, &chunks);
  adapter_->StopStream();
  if (result == 1) {
    // Too long to hold: the caller speaks it into a file.
    audio->samples = {};
    return kSpeakToFileOnly;
  }
  audio->made = chunks > 0;
  return result == 0 && !FileOutputCancelled() ? 0 : -1;
}
