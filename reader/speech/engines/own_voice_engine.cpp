#include "reader/speech/engines/own_voice_engine.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/message_box.h"
#include "platform/text.h"
#include "reader/speech/thread/speech_env.h"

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

void CopyOut(char16_t* dst, int size, const std::u16string& s) {
  if (!dst || size <= 0) return;
  int i = 0;
  for (; i < size - 1 && i < int(s.size()); ++i) dst[i] = s[i];
  dst[i] = 0;
}

constexpr int kPauseSamples = 160;  // before and after every text
constexpr size_t kFeederBatch = 800;

}  // namespace

CEmbedKalemo::CEmbedKalemo(CTTSCallback* sink, std::string voicesFolder, const SpeechEnvironment* env,
                           std::string audioBackend)
    : sink_(sink),
      env_(env),
      backend_(std::move(audioBackend)),
      adapter100_(voicesFolder),
      adapter131_(voicesFolder),
      adapter_(&adapter100_) {
  adapter100_.EnumerateVoices();
  adapter131_.EnumerateVoices();
}

CEmbedKalemo::~CEmbedKalemo() {
  Stop();
  StopPlayer();
  adapter100_.UnloadVoice();
  adapter131_.UnloadVoice();
}

int CEmbedKalemo::GetVoiceCount() { return adapter_->EnumerateVoices(); }

int CEmbedKalemo::GetVoiceInfo(int index, int* type, char16_t* description, int descriptionSize,
                               char16_t* name, int nameSize, char16_t* vendor, int vendorSize, int* language,
                               int* dialogMask) {
  adapter_->EnumerateVoices();
  const char16_t *engine = nullptr, *voice = nullptr, *maker = nullptr;
  if (adapter_->GetVoiceStrings(index, &engine, &voice, &maker) != 0) return -1;
  CopyOut(description, descriptionSize, engine);
  CopyOut(name, nameSize, voice);
  CopyOut(vendor, vendorSize, maker);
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
  StartPlayer();
  return 0;
}

void CEmbedKalemo::StartPlayer() {
  // The player runs at the voice's own rate; a voice of another rate than
  // the open player's gets a new one.
  if (player_ && player_->SampleRate() == sampleRate_) return;
  StopPlayer();
  capacity_ = size_t(sampleRate_ * 1.3333333);
  std::string error;
  player_ = WaveOutPlayer::Open(sampleRate_, &events_, &error, backend_);
  noDevice_ = !player_;
  if (noDevice_) {
    std::fprintf(stderr, "own voice: no wave output: %s\n", error.c_str());
    return;
  }
  quit_.store(false);
  feeder_ = std::thread([this] { Feeder(); });
}

void CEmbedKalemo::StopPlayer() {
  if (feeder_.joinable()) {
    quit_.store(true);
    data_.notify_all();
    feeder_.join();
  }
  if (player_) {
    player_->Drain();
    player_->Close();
    player_.reset();
  }
  events_.Flush();
}

uint64_t CEmbedKalemo::PlayedSamples() const { return player_ ? player_->PlayedSamples() : 0; }

int CEmbedKalemo::SpeakSilence(int ms) { return Speak(nullptr, kSpeakAsync | 128, ms); }

int CEmbedKalemo::Speak(const std::u16string* text, int flags, int cookie) {
  if (flags & kSpeakPurge) Stop();
  TextEntry entry{(flags & 128) || !text ? std::u16string() : *text, cookie, (flags & 128) != 0};
  {
    std::lock_guard<std::mutex> hold(textLock_);
    texts_.push_back(std::move(entry));
    if (!(flags & kSpeakAsync)) {
      // Synchronous: the caller's thread does the work.
    } else if (!workerRunning_) {
      workerRunning_ = true;
      stop_.store(false);
      std::lock_guard<std::mutex> join(workerJoin_);
      if (worker_.joinable()) worker_.join();  // a finished run, not yet joined
      worker_ = std::thread([this] { Worker(); });
      return 0;
    } else {
      return 0;  // the running worker takes it
    }
  }
  stop_.store(false);
  Worker();
  return 0;
}

void CEmbedKalemo::Worker() {
  for (;;) {
    TextEntry entry;
    {
      std::lock_guard<std::mutex> hold(textLock_);
      // Deciding to finish and clearing the flag happen under the lock, so a
      // text appended meanwhile is either taken here or starts a new worker.
      if (texts_.empty() || stop_.load()) {
        workerRunning_ = false;
        return;
      }
      entry = std::move(texts_.front());
      texts_.pop_front();
    }
    if (noDevice_ || !player_) {
      // Every text waiting is answered with its start and done, so that the
      // speaking thread sees its requests end; the box comes once a run.
      std::deque<TextEntry> rest;
      {
        std::lock_guard<std::mutex> hold(textLock_);
        rest.swap(texts_);
        workerRunning_ = false;
      }
      rest.push_front(std::move(entry));
      ReportNoDevice(rest);
      return;
    }
    SpeakOne(entry);
  }
}

void CEmbedKalemo::ReportNoDevice(const std::deque<TextEntry>& entries) {
  if (sink_) {
    for (const TextEntry& e : entries) {
      const int cookie = e.silence ? 0 : e.cookie;
      sink_->OnSpeechEvent(0, 0, -1, cookie);
      sink_->OnSpeechEvent(1, 0, -1, cookie);
    }
  }
  const std::u16string caption = env_ ? env_->LanguageString(440) : std::u16string();
  const std::u16string text = env_ ? env_->LanguageString(441) : std::u16string();
  plat::MessageBox(text.empty() ? u"No sound output device can be opened." : text,
                   caption.empty() ? u"Lectavo" : caption, plat::MB_OK | plat::MB_ICONERROR, 441);
}

void CEmbedKalemo::SpeakOne(const TextEntry& entry) {
  const std::u16string& text = entry.text;
  int cookie = entry.cookie;
  // Silence counts the voice's own samples per millisecond.
  int64_t silence = 0;
  if (entry.silence) {
    silence = int64_t(cookie) * sampleRate_ / 1000;
    cookie = 0;
  }
  const std::vector<int> words = WordTable(text);
  adapter_->SetVolume(volume_);
  adapter_->SetRate(speed_);

  size_t nextWord = 0;
  if (sink_) {
    events_.Queue(0, 0, -1, cookie, sink_);
    size_t first = 0;
    while (first < text.size() && words[first] == 0) ++first;
    // A text of blanks, or a silence, has no word to report.
    if (first < text.size()) events_.Queue(2, int(first), -1, cookie, sink_);
    nextWord = std::min(first + 1, text.size());
    QueueZeros(kPauseSamples);
  }
  const int chunkSize = std::max(1, int(sampleRate_ * 0.1));
  const bool streaming = !entry.silence && adapter_->StartStream(text) == 0;
  bool stopped = false;
  while (!stopped) {
    if (entry.silence) {
      if (silence <= 0) break;
      const size_t n = size_t(std::min<int64_t>(silence, 1024));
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
          if (words[nextWord] > 0) events_.Queue(2, int(nextWord), -1, cookie, sink_);
        nextWord = std::max(nextWord, std::min(size_t(f) + 1, text.size()));
      }
      const int16_t* samples = nullptr;
      int count = 0;
      adapter_->GetChunkSamples(&samples, &count);
      if (samples && count > 0) QueueSamples(samples, size_t(count));
      adapter_->FreeChunk();
    }
    if (stop_.load()) {
      silence = 0;
      ClearSampleQueue();
      if (player_) player_->Reset();
      stopped = true;
    }
  }
  if (streaming) adapter_->StopStream();
  if (stopped && player_) player_->Reset();
  if (sink_) events_.Queue(1, 0, -1, cookie, sink_);
  QueueZeros(kPauseSamples);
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
  while (samples_.size() + count > capacity_ && !samples_.empty() && !stop_.load())
    space_.wait_for(hold, std::chrono::milliseconds(100));
  const int64_t mark = events_.Counter();
  for (size_t i = 0; i < count; ++i) samples_.emplace_back(samples[i], mark);
  data_.notify_all();
}

void CEmbedKalemo::QueueZeros(size_t count) {
  const std::vector<int16_t> zeros(count, 0);
  QueueSamples(zeros.data(), count);
}

void CEmbedKalemo::Feeder() {
  std::vector<int16_t> batch;
  while (!quit_.load()) {
    int64_t mark = 0;
    {
      std::unique_lock<std::mutex> hold(sampleLock_);
      if (samples_.empty()) data_.wait_for(hold, std::chrono::milliseconds(100));
      if (samples_.empty()) continue;
      batch.clear();
      while (!samples_.empty() && batch.size() < kFeederBatch) {
        batch.push_back(samples_.front().first);
        mark = samples_.front().second;
        samples_.pop_front();
      }
      space_.notify_all();
    }
    player_->Write(batch.data(), batch.size(), mark);
  }
}

int CEmbedKalemo::Stop() {
  CancelFileOutput();
  ClearSampleQueue();
  {
    std::lock_guard<std::mutex> hold(textLock_);
    texts_.clear();
  }
  stop_.store(true);
  space_.notify_all();
  WaitUntilDone();
  // What was pending is reported now: the start and done events of the text
  // in progress; its words are dropped.
  events_.Flush();
  return 0;
}

int CEmbedKalemo::WaitUntilDone() {
  std::lock_guard<std::mutex> join(workerJoin_);
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
  return 0;
}

int CEmbedKalemo::SetParam(int type, int value) {
  if (type == kParamVolume && (value < 0 || value > 100)) return -1;
  if (type == kParamSpeed && (value < -10 || value > 10)) return -1;
  if (type != kParamVolume && type != kParamSpeed) return 0;
  (type == kParamVolume ? volume_ : speed_).store(value);
  // The library is not told while a worker speaks through it: the worker
  // gives it both values before every text. Workers are only started by
  // Speak on the caller's thread, so none starts meanwhile.
  std::lock_guard<std::mutex> hold(textLock_);
  if (!workerRunning_) type == kParamVolume ? adapter_->SetVolume(value) : adapter_->SetRate(value);
  return 0;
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
  bool first = true, ok = true;
  // A stop from another thread ends the file between two chunks.
  while (ok && !FileOutputCancelled() && adapter_->SynthChunk(20480) == 0) {
    ok = (first ? adapter_->WriteChunkWavFile(file) : adapter_->AppendChunkWavFile(file)) == 0;
    first = false;
    adapter_->FreeChunk();
  }
  adapter_->StopStream();
  return ok && !FileOutputCancelled() ? 0 : -1;
}
