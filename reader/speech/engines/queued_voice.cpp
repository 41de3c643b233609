#include "reader/speech/engines/queued_voice.h"

#include "platform/log.h"
#include "platform/thread.h"

namespace {
std::atomic<uint64_t> g_samplesRendered{0};
}  // namespace

uint64_t SpeechSamplesRendered() { return g_samplesRendered.load(); }
void CountSpeechSamples(size_t samples) { g_samplesRendered.fetch_add(samples); }

CQueuedVoice::CQueuedVoice(CTTSCallback* sink, std::string audioBackend)
    : sink_(sink), backend_(std::move(audioBackend)) {}

CQueuedVoice::~CQueuedVoice() {
  if (shutDown_) return;
  // An engine class without its WorkerShutdown: its own members are gone
  // already, so this is a last resort for the worker and the player.
  plat::LogError(kVoiceLog, "an engine was destroyed without stopping its worker first");
  Shutdown();
}

void CQueuedVoice::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  Stop();
  ReleaseOutput();
  events_.Flush();
}

int CQueuedVoice::SpeakSilence(int ms) { return Speak(nullptr, kSpeakAsync | kSpeakSilence, ms); }

int CQueuedVoice::Speak(const std::u16string* text, int flags, int cookie) {
  if (flags & kSpeakPurge) Stop();
  SpeechItem item;
  if (flags & kSpeakSilence) {
    item.silence = true;
    item.silenceMs = cookie;
  } else {
    item.text = text ? *text : std::u16string();
    item.cookie = cookie;
  }
  const bool async = (flags & kSpeakAsync) != 0;
  bool runHere = false;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    queue_.push_back(std::move(item));
    if (!workerRunning_) {
      workerRunning_ = true;
      stop_.store(false);
      if (async) {
        std::lock_guard<std::mutex> join(workerJoin_);
        if (worker_.joinable()) worker_.join();  // a finished run, not yet joined
        worker_ = plat::StartThread([this] { RunQueue(); });
        return 0;
      }
      runHere = true;
    } else if (async) {
      return 0;  // the running worker takes it
    }
  }
  // Synchronous: the caller's thread runs the queue (or waits for the worker
  // that takes it), then waits until the audio has been heard.
  if (runHere)
    RunQueue();
  else
    WaitUntilDone();
  WaitPlayed();
  return 0;
}

void CQueuedVoice::WaitPlayed() {
  if (auto player = Player()) player->Drain();
}

void CQueuedVoice::ReleaseOutput() { ClosePlayer(); }

void CQueuedVoice::RunQueue() {
  bool failed = false;  // the output failed in this run: nothing more is tried
  for (;;) {
    SpeechItem item;
    {
      std::lock_guard<std::mutex> hold(queueLock_);
      // Deciding to finish and clearing the flag happen under the lock, so an
      // item appended meanwhile is either taken here or starts a new worker.
      if (queue_.empty() || stop_.load()) {
        workerRunning_ = false;
        return;
      }
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    if (failed) {
      AnswerUnheard(item);
      continue;
    }
    const ItemResult result = SpeakItem(item);
    if (result == ItemResult::kSpoken) continue;
    failed = true;
    // Told before the item ends, so that whoever waits for its end knows why.
    if (sink_) sink_->OnSpeechEvent(kSpeechFailed, kSpeechNoAudioOutput, -1, item.silence ? 0 : item.cookie);
    if (result == ItemResult::kNoOutput) {
      AnswerUnheard(item);
    } else {
      // Blocks that never came back will not deliver their events.
      events_.Flush();
    }
    failedOutput_.store(true);  // its failure is told; closing it says nothing new
    ReleaseOutput();
    failedOutput_.store(false);
  }
}

int CQueuedVoice::Stop() {
  // A speak-to-file on another thread ends too.
  CancelFileOutput();
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    queue_.clear();
  }
  stop_.store(true);
  Interrupt();
  if (auto player = Player()) player->Reset();
  WaitUntilDone();
  // What was pending is reported now: the start and done events of the item
  // in progress; its words are dropped.
  events_.Flush();
  return 0;
}

int CQueuedVoice::WaitUntilDone() {
  std::lock_guard<std::mutex> join(workerJoin_);
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
  return 0;
}

int CQueuedVoice::SetParam(int type, int value) {
  if (type == kParamVolume && (value < kVolumeMin || value > kVolumeMax)) return -1;
  if (type == kParamSpeed && (value < kSpeedMin || value > kSpeedMax)) return -1;
  if (type != kParamVolume && type != kParamSpeed) return 0;
  (type == kParamVolume ? volume_ : speed_).store(value);
  std::lock_guard<std::mutex> hold(queueLock_);
  if (!workerRunning_) ApplyParamWhileIdle(type, value);
  return 0;
}

int CQueuedVoice::GetParam(int type, int which) {
  if (type != kParamVolume && type != kParamSpeed) return 0;
  const bool volume = type == kParamVolume;
  switch (which) {
    case kParamMinimum:
      return volume ? kVolumeMin : kSpeedMin;
    case kParamMaximum:
      return volume ? kVolumeMax : kSpeedMax;
    case kParamCurrent:
      return volume ? volume_.load() : speed_.load();
  }
  return 0;
}

void CQueuedVoice::QueueEvent(SpeechEventType type, int offset, int length, int cookie) {
  if (sink_) events_.Queue(type, offset, length, cookie, sink_);
}

void CQueuedVoice::AnswerUnheard(const SpeechItem& item) {
  if (!sink_) return;
  const int cookie = item.silence ? 0 : item.cookie;
  sink_->OnSpeechEvent(kSpeechStarted, 0, -1, cookie);
  sink_->OnSpeechEvent(kSpeechDone, 0, -1, cookie);
}

std::shared_ptr<WaveOutPlayer> CQueuedVoice::EnsurePlayer(int rate) {
  std::shared_ptr<WaveOutPlayer> old;
  {
    std::lock_guard<std::mutex> hold(playerLock_);
    if (player_ && player_->SampleRate() == rate) return player_;
    old = std::move(player_);
  }
  if (old) {
    old->Drain();
    old->Close();
    old.reset();
  }
  std::string error;
  std::shared_ptr<WaveOutPlayer> player = WaveOutPlayer::Open(rate, &events_, &error, backend_);
  // Logged when the output starts failing, not again for every text after.
  if (!player && !outputFailing_.exchange(true))
    plat::LogError(kVoiceLog, "no sound output: %s", error.c_str());
  if (player) outputFailing_.store(false);
  std::lock_guard<std::mutex> hold(playerLock_);
  player_ = player;
  return player;
}

std::shared_ptr<WaveOutPlayer> CQueuedVoice::Player() const {
  std::lock_guard<std::mutex> hold(playerLock_);
  return player_;
}

void CQueuedVoice::ClosePlayer() {
  std::shared_ptr<WaveOutPlayer> player;
  {
    std::lock_guard<std::mutex> hold(playerLock_);
    player = std::move(player_);
  }
  if (!player) return;
  player->Drain();
  if (!player->Close() && !failedOutput_.load())
    plat::LogError(kVoiceLog, "the sound output could not be finished");
}

uint64_t CQueuedVoice::PlayedSamples() const {
  const auto player = Player();
  return player ? player->PlayedSamples() : 0;
}
