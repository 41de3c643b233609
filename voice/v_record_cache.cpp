/*
 * Turns database tracks into flat shared records and keeps them in a map, with a list of keys
 * ordered by last use. A stream asks find first; after a miss, a record built by vr_decoded_of can
 * be handed to keep, which evicts from the list's back. The map, the list and the byte count
 * change together under one lock.
 */
#include "voice/v_record_cache.h"

vc_track vr_decoded::track() const {
  vc_track t;
  t.rate = rate;
  t.periods.resize(ends.size());
  uint32_t start = 0;
  for (size_t i = 0; i < ends.size(); ++i) {
    // Each end is exclusive and starts the next period: ends of 80 and 170 give periods of 80 and
    // 90 samples.
    t.periods[i].assign(samples.begin() + start, samples.begin() + ends[i]);
    start = ends[i];
  }
  return t;
}

size_t vr_decoded::bytes() const {
  return samples.size() * sizeof(int16_t) + ends.size() * sizeof(uint32_t) + VR_RECORD_OVERHEAD_BYTES;
}

std::shared_ptr<const vr_decoded> vr_decoded_of(const v_track* track) {
  auto d = std::make_shared<vr_decoded>();
  // An empty record rather than null, because keep ignores null.
  if (!track) return d;
  d->rate = track->sample_rate;
  d->ends.assign(track->ends, track->ends + track->count);
  d->samples.reserve(track->count > 0 ? track->ends[track->count - 1] : 0);
  for (int i = 0; i < track->count; ++i) {
    const int16_t* p = track->periods[i];
    d->samples.insert(d->samples.end(), p, p + vt_period_length(track, i));
  }
  return d;
}

uint64_t vr_record_key(int32_t offset, int32_t length) {
  // Going through uint32_t stops a negative length from sign-extending over the offset in the
  // upper half.
  return static_cast<uint64_t>(static_cast<uint32_t>(offset)) << 32 | static_cast<uint32_t>(length);
}

std::shared_ptr<const vr_decoded> vr_record_cache::find(uint64_t key) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = slots_.find(key);
  if (it == slots_.end()) {
    ++misses_;
    return nullptr;
  }
  ++hits_;
  // Splicing moves the node itself, so the iterator stored in the slot stays valid.
  ages_.splice(ages_.begin(), ages_, it->second.age);
  return it->second.record;
}

void vr_record_cache::keep(uint64_t key, std::shared_ptr<const vr_decoded> record) {
  if (!record) return;
  const size_t size = record->bytes();
  // This also ensures that the eviction loop below can make enough room.
  if (size > budget_) return;
  std::lock_guard<std::mutex> hold(lock_);
  // Another stream of the voice may have kept it meanwhile.
  if (slots_.count(key)) return;
  while (bytes_ + size > budget_ && !ages_.empty()) {
    auto oldest = slots_.find(ages_.back());
    bytes_ -= oldest->second.bytes;
    slots_.erase(oldest);
    ages_.pop_back();
  }
  ages_.push_front(key);
  // The key must already be at the front, since the slot stores that position for find to move.
  slots_.emplace(key, slot{std::move(record), ages_.begin(), size});
  bytes_ += size;
}

size_t vr_record_cache::bytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return bytes_;
}

size_t vr_record_cache::size() const {
  std::lock_guard<std::mutex> hold(lock_);
  return slots_.size();
}

uint64_t vr_record_cache::misses() const {
  std::lock_guard<std::mutex> hold(lock_);
  return misses_;
}

uint64_t vr_record_cache::hits() const {
  std::lock_guard<std::mutex> hold(lock_);
  return hits_;
}
