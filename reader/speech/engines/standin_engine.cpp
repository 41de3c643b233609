#include "reader/speech/engines/standin_engine.h"

#include <cstdio>
#include <fstream>

#include "platform/text.h"
#include "platform/wav.h"

namespace {
constexpr size_t kTailMs = 10;  // a block after the done event carries it out
}

CStandInVoice::~CStandInVoice() { Shutdown(); }

void CStandInVoice::Shutdown() {
  Stop();
  std::shared_ptr<WaveOutPlayer> player;
  {
    std::lock_guard<std::mutex> hold(playerLock_);
    player = std::move(player_);
  }
  if (player) {
    player->Drain();
    player->Close();
  }
  events_.Flush();
}

std::shared_ptr<WaveOutPlayer> CStandInVoice::Player() const {
  std::lock_guard<std::mutex> hold(playerLock_);
  return player_;
}

int CStandInVoice::SpeakSilence(int ms) {
  Enqueue({std::u16string(), 0, true, ms}, true);
  return 0;
}

int CStandInVoice::Speak(const std::u16string* text, int flags, int cookie) {
  if (flags & kSpeakPurge) Stop();
  Enqueue({text ? *text : std::u16string(), cookie, false, 0}, (flags & kSpeakAsync) != 0);
  return 0;
}

void CStandInVoice::Enqueue(Entry entry, bool async) {
  {
    std::lock_guard<std::mutex> hold(textLock_);
    texts_.push_back(std::move(entry));
    if (async) {
      if (workerRunning_) return;  // the running worker takes it
      workerRunning_ = true;
      stop_.store(false);
      std::lock_guard<std::mutex> join(workerJoin_);
      if (worker_.joinable()) worker_.join();
      worker_ = std::thread([this] { Worker(); });
      return;
    }
  }
  // Synchronous: render and play on the caller's thread, then wait for the
  // audio to be heard.
  stop_.store(false);
  Worker();
  if (auto player = Player()) player->Drain();
}

void CStandInVoice::Worker() {
  for (;;) {
    Entry entry;
    {
      std::lock_guard<std::mutex> hold(textLock_);
      if (texts_.empty() || stop_.load()) {
        workerRunning_ = false;
        return;
      }
      entry = std::move(texts_.front());
      texts_.pop_front();
    }
    RenderedSpeech speech;
    const bool rendered = HasVoice() && Render(entry.text, entry.silence, entry.silenceMs, &speech, stop_);
    if (!rendered || !EnsurePlayer(speech.sampleRate)) {
      // Nothing can be heard: the text is still answered by its start and
      // done, as the speaking thread relies on.
      if (sink_) {
        sink_->OnSpeechEvent(0, 0, -1, entry.cookie);
        sink_->OnSpeechEvent(1, 0, -1, entry.cookie);
      }
      continue;
    }
    Play(entry, speech);
  }
}

bool CStandInVoice::EnsurePlayer(int rate) {
  std::shared_ptr<WaveOutPlayer> old;
  {
    std::lock_guard<std::mutex> hold(playerLock_);
    if (player_ && player_->SampleRate() == rate) return true;
    old = std::move(player_);
  }
  if (old) {
    old->Drain();
    old->Close();
    old.reset();
  }
  std::string error;
  std::shared_ptr<WaveOutPlayer> player = WaveOutPlayer::Open(rate, &events_, &error, backend_);
  if (!player) std::fprintf(stderr, "voice: no wave output: %s\n", error.c_str());
  std::lock_guard<std::mutex> hold(playerLock_);
  player_ = player;
  return player != nullptr;
}

void CStandInVoice::Play(const Entry& entry, const RenderedSpeech& speech) {
  const std::shared_ptr<WaveOutPlayer> player = Player();
  if (!player) return;
  if (sink_) events_.Queue(0, 0, -1, entry.cookie, sink_);
  size_t written = 0;
  auto writeUpTo = [&](size_t end) {
    end = std::min(end, speech.samples.size());
    // A piece at a time, so that a stop is not kept waiting by a long text.
    while (written < end && !stop_.load()) {
      const size_t n = std::min<size_t>(end - written, 2048);
      player->Write(speech.samples.data() + written, n, events_.Counter());
      written += n;
    }
  };
  for (const RenderedSpeech::Word& w : speech.words) {
    if (stop_.load()) break;
    writeUpTo(w.sample);
    if (sink_) events_.Queue(2, w.offset, w.length, entry.cookie, sink_);
  }
  if (!stop_.load()) writeUpTo(speech.samples.size());
  if (stop_.load()) player->Reset();
  if (sink_) events_.Queue(1, 0, -1, entry.cookie, sink_);
  const std::vector<int16_t> tail(size_t(speech.sampleRate) * kTailMs / 1000 + 1, 0);
  player->Write(tail.data(), tail.size(), events_.Counter());
}

int CStandInVoice::Stop() {
  CancelFileOutput();
  {
    std::lock_guard<std::mutex> hold(textLock_);
    texts_.clear();
  }
  stop_.store(true);
  if (auto player = Player()) player->Reset();
  WaitUntilDone();
  events_.Flush();
  return 0;
}

int CStandInVoice::WaitUntilDone() {
  std::lock_guard<std::mutex> join(workerJoin_);
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
  return 0;
}

int CStandInVoice::SetParam(int type, int value) {
  if (type == kParamVolume) {
    if (value < 0 || value > 100) return -1;
    volume_ = value;
  } else if (type == kParamSpeed) {
    if (value < -10 || value > 10) return -1;
    speed_ = value;
  }
  return 0;
}

int CStandInVoice::GetParam(int type, int which) {
  if (type != kParamVolume && type != kParamSpeed) return 0;
  if (which == 0) return type == kParamVolume ? 0 : -10;
  if (which == 1) return type == kParamVolume ? 100 : 10;
  return type == kParamVolume ? volume_ : speed_;
}

uint64_t CStandInVoice::PlayedSamples() const {
  const auto player = Player();
  return player ? player->PlayedSamples() : 0;
}

int CStandInVoice::SilenceToFile(const char16_t* path, int ms) {
  RenderedSpeech speech;
  if (!path || !HasVoice() || !Render(std::u16string(), true, ms, &speech, FileCancelFlag())) return -1;
  return !FileOutputCancelled() && WriteSpeechWav(path, speech) ? 0 : -1;
}

int CStandInVoice::SpeakToFile(std::u16string text, const char16_t* path, int, float) {
  RenderedSpeech speech;
  // A stop from another thread ends a file before it is written (espeak-ng
  // also stops rendering at once).
  if (!path || !HasVoice() || !Render(text, false, 0, &speech, FileCancelFlag())) return -1;
  return !FileOutputCancelled() && WriteSpeechWav(path, speech) ? 0 : -1;
}

bool WriteSpeechWav(const std::u16string& path, const RenderedSpeech& speech) {
  const plat::WaveFormat format{uint32_t(speech.sampleRate), 1, 16};
  const auto* bytes = reinterpret_cast<const uint8_t*>(speech.samples.data());
  const std::vector<uint8_t> image = plat::MakeWav(format, {bytes, speech.samples.size() * 2});
  std::ofstream out(plat::U16ToUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  out.close();
  return bool(out);
}
