/* Decoded records of a voice's audio database, kept by the loaded voice for
 * all its streams. A text uses the same diphones again and again, and so do
 * the texts after it: a host that speaks a document one sentence at a time
 * starts a stream for every sentence, and decoding is most of rendering.
 *
 * The cache is bounded by a byte budget (the samples, the period ends and a
 * fixed share for the bookkeeping of each record); when a new record does
 * not fit, the records used longest ago make room for it. Several streams of
 * one voice may be spoken on several threads: every call takes the cache's
 * own lock, and a record handed out is a shared, unchanging copy that stays
 * valid when the cache lets it go. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "voice/v_concat.h"
#include "voice/v_track.h"

/* The budget of a loaded voice: about 17 minutes of 16 kHz audio, more than
 * the records a voice of this library has in common use. */
enum { VR_RECORD_CACHE_BYTES = 32 << 20 };

/* Bookkeeping counted for each record beside its samples and ends: the map
 * node, the age list node, the shared record and its two buffers. */
enum { VR_RECORD_OVERHEAD_BYTES = 160 };

/* One decoded record: its periods' samples one after another and the
 * running sums of the period lengths. */
struct vr_decoded {
  int rate = 0;
  std::vector<int16_t> samples;
  std::vector<uint32_t> ends;

  /* The periods as a track to process. */
  vc_track track() const;
  size_t bytes() const;
};

/* A decoded record from the database's track (NULL: a record without audio,
 * which is kept too, so that it is not read again). */
std::shared_ptr<const vr_decoded> vr_decoded_of(const v_track* track);

/* A record's identity in its database: the offset (format 6) or the index
 * entry (format 4) with the length. */
uint64_t vr_record_key(int32_t offset, int32_t length);

class vr_record_cache {
 public:
  explicit vr_record_cache(size_t budget = VR_RECORD_CACHE_BYTES) : budget_(budget) {}
  vr_record_cache(const vr_record_cache&) = delete;
  vr_record_cache& operator=(const vr_record_cache&) = delete;

  /* The record, or null when it is not held; a record found becomes the one
   * used last. */
  std::shared_ptr<const vr_decoded> find(uint64_t key);
  /* Keeps a decoded record, letting the records used longest ago go until
   * it fits. A record larger than the whole budget is not kept. */
  void keep(uint64_t key, std::shared_ptr<const vr_decoded> record);

  size_t bytes() const;
  size_t size() const;
  size_t budget() const { return budget_; }
  /* Records read from the database and records found, since the voice was
   * loaded (for the benchmark and the tests). */
  uint64_t misses() const;
  uint64_t hits() const;

 private:
  struct slot {
    std::shared_ptr<const vr_decoded> record;
    std::list<uint64_t>::iterator age;
    size_t bytes;
  };

  mutable std::mutex lock_;
  const size_t budget_;
  size_t bytes_ = 0;
  uint64_t hits_ = 0, misses_ = 0;
  std::unordered_map<uint64_t, slot> slots_;
  std::list<uint64_t> ages_; /* front: used last */
};
