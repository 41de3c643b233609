// The queued-text worker every engine of the reader is built on (the own
// voices, espeak-ng and Flite). Texts and silences wait in a queue with their
// cookies; one worker thread at a time takes them in order and hands each to
// the engine's SpeakItem, which queues its speech events with its audio, so
// that they reach the sink when the audio that follows them has been played.
// A stop empties the queue, interrupts the item in progress, waits for the
// worker and reports what was still pending.
//
// When the audio output cannot be opened, or fails while playing, the sink
// hears kSpeechFailed once per run of the worker, then the start and done of
// the item and of every item still queued, so that nothing waits for speech
// that will never come. The next run tries the output again.
//
// Shutdown is tied to the engine's lifetime: the last member of every engine
// class is a WorkerShutdown, whose destructor stops the worker before any
// member SpeakItem uses is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/engines/wave_player.h"

struct SpeechItem {
  std::u16string text;
  int cookie = 0;
  bool silence = false;  // `silenceMs` of silence instead of a text
  int silenceMs = 0;
};

class CQueuedVoice : public CUniVoice {
 public:
  ~CQueuedVoice() override;
  CQueuedVoice(const CQueuedVoice&) = delete;
  CQueuedVoice& operator=(const CQueuedVoice&) = delete;

  int SpeakSilence(int ms) override;
  // Without kSpeakAsync the items run on the caller's thread, which returns
  // once they have been played.
  int Speak(const std::u16string* text, int flags, int cookie) override;
  // Drops every queued item, cuts the one in progress short and waits for
  // the worker; the pending start and done events are delivered, words not.
  int Stop() override;
  int WaitUntilDone() override;
  int GetDialogMask() override { return 0; }
  int ShowDialog(void*, int) override { return 0; }
  // Volume kVolumeMin .. kVolumeMax, speed kSpeedMin .. kSpeedMax; outside: -1.
  int SetParam(int type, int value) override;
  int GetParam(int type, int which) override;

  // Samples the current player has reported played; 0 without one.
  uint64_t PlayedSamples() const;

  // The last member of each engine class (see the top of this file).
  class WorkerShutdown {
   public:
    explicit WorkerShutdown(CQueuedVoice& voice) : voice_(voice) {}
    ~WorkerShutdown() { voice_.Shutdown(); }
    WorkerShutdown(const WorkerShutdown&) = delete;
    WorkerShutdown& operator=(const WorkerShutdown&) = delete;

   private:
    CQueuedVoice& voice_;
  };

 protected:
  CQueuedVoice(CTTSCallback* sink, std::string audioBackend);

  enum class ItemResult {
    kSpoken,        // its events are queued with its audio
    kNoOutput,      // nothing of it was reported: the output cannot be opened
    kOutputFailed,  // the output failed while it played: its events, done included, are
                    // queued, but the player may never deliver them
  };
  // Speaks one item on the worker thread (or the caller's, when synchronous).
  virtual ItemResult SpeakItem(const SpeechItem& item) = 0;
  // Called by Stop once the stop flag is set, before the worker is waited
  // for: ends whatever SpeakItem may be waiting on.
  virtual void Interrupt() {}
  // A volume or speed was stored while no worker runs (called under the
  // queue's lock, so none starts meanwhile); a running worker reads the
  // stored values before every item.
  virtual void ApplyParamWhileIdle(int /*type*/, int /*value*/) {}
  // Waits until what was spoken has been heard (a synchronous Speak).
  virtual void WaitPlayed();
  // Lets go of the audio output: after a failure (the next run opens it
  // again) and when the engine goes. Called with no item in progress.
  virtual void ReleaseOutput();

  bool Stopping() const { return stop_.load(); }
  // Set by Stop: what an engine that renders in pieces gives up on.
  const std::atomic<bool>& StopFlag() const { return stop_; }
  void QueueEvent(SpeechEventType type, int offset, int length, int cookie);
  // The start and done of an item that is not heard, reported at once.
  void AnswerUnheard(const SpeechItem& item);

  // The player at `rate`: the open one when it has that rate, else a new one
  // (the old one is drained and closed first). Null when the output cannot
  // be opened; the reason is logged.
  std::shared_ptr<WaveOutPlayer> EnsurePlayer(int rate);
  std::shared_ptr<WaveOutPlayer> Player() const;
  // Drains and closes the player, if any.
  void ClosePlayer();

  CTTSCallback* const sink_;
  std::atomic<int> volume_{kVolumeMax};  // read by the worker
  std::atomic<int> speed_{0};
  PendingEventList events_;

 private:
  void Shutdown();
  void RunQueue();

  const std::string backend_;
  std::mutex queueLock_;
  std::deque<SpeechItem> queue_;
  bool workerRunning_ = false;
  std::atomic<bool> stop_{false};
  std::thread worker_;
  std::mutex workerJoin_;
  bool shutDown_ = false;
  // Shared, and never reset or closed under the lock: a sink may ask for
  // PlayedSamples from inside the device's callbacks that a reset or close
  // waits for.
  std::shared_ptr<WaveOutPlayer> player_;
  mutable std::mutex playerLock_;
  std::atomic<bool> outputFailing_{false};  // the last attempt to open failed
  std::atomic<bool> failedOutput_{false};   // the output being let go of has failed
};
