/*
 * Moves samples to the wave-out device and hands speech events to their sinks as the audio comes
 * back. The caller queues an event, then passes its number as the mark of the samples that follow;
 * the device returns that mark with each block, and OnDone, called by the device, delivers the
 * events up to it. The writing side and OnDone share inFlight_ and played_ under lock_, and
 * changed_ wakes Write and Drain when a block is back.
 */
#include "reader/speech/engines/wave_player.h"

#include <algorithm>

// The number is drawn and the event appended under one lock, so the list stays sorted by sequence
// and DeliverUpTo may stop at the first larger one.
int64_t PendingEventList::Queue(int type, int offset, int length, int cookie, CTTSCallback* sink) {
  std::lock_guard<std::mutex> hold(lock_);
  ++counter_;
  events_.push_back({type, offset, length, cookie, counter_, sink});
  return counter_;
}

int64_t PendingEventList::Counter() {
  std::lock_guard<std::mutex> hold(lock_);
  return counter_;
}

void PendingEventList::DeliverUpTo(int64_t mark, bool words) {
  // Sinks are called under the lock so that events reach them in order even
  // when a stop flushes the list on another thread meanwhile.
  std::lock_guard<std::mutex> hold(lock_);
  while (!events_.empty() && events_.front().sequence <= mark) {
    const PendingEvent e = events_.front();
    events_.pop_front();
    // A dropped word has already left the list. With 1 start, 2 word and 3 done queued, mark 2
    // without words delivers 1, discards 2 and keeps 3.
    if (e.sink && (words || e.type != 2)) e.sink->OnSpeechEvent(e.type, e.offset, e.length, e.cookie);
  }
}

void PendingEventList::Flush() {
  std::lock_guard<std::mutex> hold(lock_);
  while (!events_.empty()) {
    const PendingEvent e = events_.front();
    events_.pop_front();
    if (e.sink && e.type != 2) e.sink->OnSpeechEvent(e.type, 0, -1, e.cookie);
  }
}

std::unique_ptr<WaveOutPlayer> WaveOutPlayer::Open(int sampleRate, PendingEventList* events,
                                                   std::string* error, const std::string& backend) {
  std::unique_ptr<WaveOutPlayer> player(new WaveOutPlayer(sampleRate, events));
  // An eighth of a second per block.
  player->blockSamples_ = std::max<size_t>(1, size_t(sampleRate) / 8);
  plat::WaveOutOptions options;
  options.backend = backend;
  // The callback holds a bare pointer, so the player must outlive its blocks; the destructor's
  // Close waits for them.
  WaveOutPlayer* self = player.get();
  try {
    player->device_ = plat::WaveOut::Open(
        plat::WaveFormat{uint32_t(sampleRate), 1, 16},
        [self](const plat::WaveBlockDone& done) { self->OnDone(done); }, options);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
  return player;
}

WaveOutPlayer::~WaveOutPlayer() { Close(); }

void WaveOutPlayer::OnDone(const plat::WaveBlockDone& done) {
  // Counted first, so that a sink asking how much has been heard learns it
  // with this block.
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (done.played) played_ += done.bytes / 2;
  }
  // Sinks run without lock_, so they may call PlayedSamples. The block is still counted in flight,
  // so Drain cannot return before its events are delivered.
  if (events_) events_->DeliverUpTo(int64_t(done.user), done.played);
  std::lock_guard<std::mutex> hold(lock_);
  --inFlight_;
  changed_.notify_all();
}

bool WaveOutPlayer::Write(const int16_t* samples, size_t count, int64_t mark) {
  if (!device_) return false;
  // At 22050 Hz a block is 2756 samples, so 6000 go out as 2756, 2756 and 488, all with the same
  // mark.
  while (count > 0) {
    const size_t n = std::min(count, blockSamples_);
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return inFlight_ < 8; });
      // Counted before the device gets the block, as OnDone may run before the device's Write
      // returns.
      ++inFlight_;
    }
    try {
      device_->Write(samples, n * 2, uintptr_t(mark));
    } catch (const std::exception&) {
      // The slot taken above is given back, or Drain would go on waiting for it.
      std::lock_guard<std::mutex> hold(lock_);
      --inFlight_;
      changed_.notify_all();
      return false;
    }
    samples += n;
    count -= n;
  }
  return true;
}

void WaveOutPlayer::Drain() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return inFlight_ == 0; });
}

void WaveOutPlayer::Reset() {
  if (device_) device_->Reset();
  Drain();
}

bool WaveOutPlayer::Close() {
  // A repeated Close succeeds at once, so the destructor may follow an explicit one.
  if (!device_) return true;
  bool ok = true;
  try {
    device_->Close();
  } catch (const std::exception&) {
    ok = false;
  }
  Drain();
  device_.reset();
  return ok;
}

uint64_t WaveOutPlayer::PlayedSamples() const {
  std::lock_guard<std::mutex> hold(lock_);
  return played_;
}
