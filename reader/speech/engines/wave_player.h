// Playing synthesised speech with its events: speech events wait in a list,
// each with the sequence number it was queued under; every block written to
// the wave-out device carries the sequence number current when its samples
// were queued, and when the device reports the block done the events up to
// that number are delivered. So a word event reaches its sink when the audio
// that follows it has been heard.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/waveout.h"
#include "reader/speech/engines/voice_engine.h"

struct PendingEvent {
  int type = 0;  // 0 start, 1 done, 2 word
  int offset = 0;
  int length = -1;
  int cookie = 0;
  int64_t sequence = 0;
  CTTSCallback* sink = nullptr;
};

class PendingEventList {
 public:
  // Appends an event and answers its sequence number (counting from 1).
  int64_t Queue(int type, int offset, int length, int cookie, CTTSCallback* sink);
  // The sequence number of the last queued event.
  int64_t Counter();
  // Delivers, in order, every event whose sequence is not greater than
  // `mark`. Word events are dropped instead when `words` is false (audio
  // that was cut off and never heard).
  void DeliverUpTo(int64_t mark, bool words);
  // Removes every event, delivering start and done events and dropping words.
  void Flush();

 private:
  std::mutex lock_;
  std::deque<PendingEvent> events_;
  int64_t counter_ = 0;
};

// A wave-out player of 16-bit mono blocks of an eighth of a second, at most
// eight in flight, which delivers the pending events as blocks come back.
class WaveOutPlayer {
 public:
  // Null when the device cannot be opened (the reason in `error`).
  static std::unique_ptr<WaveOutPlayer> Open(int sampleRate, PendingEventList* events, std::string* error,
                                             const std::string& backend = {});
  ~WaveOutPlayer();

  // Cuts the samples into blocks, waiting while eight are in flight. False
  // when the device failed.
  bool Write(const int16_t* samples, size_t count, int64_t mark);
  // Waits until every block written has come back.
  void Drain();
  // Drops what has not been played and waits for the blocks to come back.
  void Reset();
  bool Close();

  int SampleRate() const { return rate_; }
  // Samples of blocks reported played so far.
  uint64_t PlayedSamples() const;

 private:
  WaveOutPlayer(int rate, PendingEventList* events) : rate_(rate), events_(events) {}
  void OnDone(const plat::WaveBlockDone& done);

  int rate_;
  PendingEventList* events_;
  std::unique_ptr<plat::WaveOut> device_;
  size_t blockSamples_ = 0;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  int inFlight_ = 0;
  uint64_t played_ = 0;
};
