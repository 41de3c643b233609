/*
 * Opens a Speex audio database and turns its records into tracks of pitch periods. Opening
 * recognises one of two layouts from the header, and the matching reader finds a record's place,
 * loads its bytes and passes them to one decoder routine. File reads name their own offset, so
 * handles made by sharing can use one descriptor without moving each other's position. Decoder
 * state belongs to a single handle and runs on from record to record, so the order of reads on a
 * handle can affect the samples.
 */
#include "voice/v_voxdb.h"

#include <errno.h>
#include <fcntl.h>
#include <speex/speex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/log.h"

// The Speex state with the bit buffer that feeds it. Nothing here resets the state between
// records; a fresh state comes only with a new decoder.
struct vx_decoder {
  void* state;
  SpeexBits bits;
  int frame_size;
};

namespace {

uint32_t vx_le32(const unsigned char* p) {
  // The top byte is widened to unsigned before the shift, because 0x80 or more shifted by 24 would
  // not fit a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t vx_le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Succeeds only when the full length was read: short reads are continued, an interrupted call is
// retried, and end of file counts as failure.
bool vx_pread_all(int fd, void* buffer, size_t length, uint64_t offset) {
  size_t done = 0;
  while (done < length) {
    ssize_t n =
        pread(fd, static_cast<char*>(buffer) + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The Speex mode of a sample rate: 8000 narrowband, 16000 wideband, 32000
// ultra-wideband. Other rates have no decoder.
const SpeexMode* vx_mode_of(int rate) {
  switch (rate) {
    case 8000:
      return speex_lib_get_mode(SPEEX_MODEID_NB);
    case 16000:
      return speex_lib_get_mode(SPEEX_MODEID_WB);
    case 32000:
      return speex_lib_get_mode(SPEEX_MODEID_UWB);
    default:
      return nullptr;
  }
}

// Returns NULL for a rate without a mode or when allocation fails. The frame size is asked of the
// decoder itself, as the wave buffer is sized from it.
vx_decoder* vx_decoder_new(int rate) {
  const SpeexMode* mode = vx_mode_of(rate);
  if (!mode) return nullptr;
  vx_decoder* d = static_cast<vx_decoder*>(calloc(1, sizeof(vx_decoder)));
  if (!d) return nullptr;
  d->state = speex_decoder_init(mode);
  if (!d->state) {
    free(d);
    return nullptr;
  }
  speex_bits_init(&d->bits);
  speex_decoder_ctl(d->state, SPEEX_GET_FRAME_SIZE, &d->frame_size);
  spx_int32_t sampling = rate;
  speex_decoder_ctl(d->state, SPEEX_SET_SAMPLING_RATE, &sampling);
  int enhance = 1;
  speex_decoder_ctl(d->state, SPEEX_SET_ENH, &enhance);
  return d;
}

void vx_decoder_free(vx_decoder* d) {
  if (!d) return;
  speex_bits_destroy(&d->bits);
  speex_decoder_destroy(d->state);
  free(d);
}

void vx_bad_record(const char* why, int64_t where) {
  plat::LogError("voice", "audio database: bad record at %lld: %s", static_cast<long long>(where), why);
}

}  // namespace

int vx_frame_size(const vx_db* db) {
  if (db->decoder) return db->decoder->frame_size;
  // A shared handle that has decoded nothing yet has no decoder: its mode
  // says the same.
  const SpeexMode* mode = vx_mode_of(db->sample_rate);
  int frame = 0;
  if (mode) speex_mode_query(mode, SPEEX_MODE_FRAME_SIZE, &frame);
  return frame;
}

int vx_open(const char* path, vx_db** out) {
  *out = nullptr;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return VX_ERR_OPEN;
  struct stat st;
  unsigned char header[VX_HEADER4];
  // Both headers have at least 48 bytes, so this first read is enough to tell the formats apart; a
  // shorter file or anything but a regular file is refused.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !vx_pread_all(fd, header, VX_HEADER6, 0)) {
    close(fd);
    return VX_ERR_OPEN;
  }
  vx_db* db = static_cast<vx_db*>(calloc(1, sizeof(vx_db)));
  if (!db) {
    close(fd);
    return VX_ERR_OPEN;
  }
  db->fd = fd;
  db->file_size = static_cast<uint64_t>(st.st_size);
  int result = VX_OK;
  if (memcmp(header, "VXDB", 4) == 0) {
    db->format = 4;
    // Read again from the start, since the index size lies in the four bytes after the first 48.
    if (!vx_pread_all(fd, header, VX_HEADER4, 0))
      result = VX_ERR_OPEN;
    else if (vx_le32(header + 40) != 4)
      result = VX_ERR_FORMAT;
    else {
      db->sample_rate = static_cast<int32_t>(vx_le32(header + 36));
      db->timestamp = vx_le32(header + 44);
      uint32_t index_size = vx_le32(header + 48);
      // An entry takes 8 bytes, so a size of 16 gives 2 entries and records from byte 68. The sum
      // is made in 64 bits so that a huge size cannot wrap below the file size.
      if (index_size % 8 != 0 || VX_HEADER4 + static_cast<uint64_t>(index_size) > db->file_size) {
        result = VX_ERR_HEADER;
      } else {
        db->index_count = static_cast<int>(index_size / 8);
        std::vector<unsigned char> raw(index_size);
        // The spare pair keeps the request above zero bytes, so an empty index is not mistaken for
        // a failed allocation.
        db->index = static_cast<int64_t*>(calloc(db->index_count * 2 + 2, sizeof(int64_t)));
        if (!db->index || !vx_pread_all(fd, raw.data(), index_size, VX_HEADER4)) {
          result = VX_ERR_OPEN;
        } else {
          // Entries pointing outside the record area are kept as "no record":
          // reading them gives no audio, the rest of the voice still speaks.
          uint64_t records_start = VX_HEADER4 + static_cast<uint64_t>(index_size);
          for (int i = 0; i < db->index_count; ++i) {
            // Read as signed: a stored 0xFFFFFFFF becomes -1 and fails the range test below.
            int64_t offset = static_cast<int32_t>(vx_le32(&raw[i * 8]));
            int64_t length = static_cast<int32_t>(vx_le32(&raw[i * 8 + 4]));
            bool valid = offset >= static_cast<int64_t>(records_start) && length >= 4 &&
                         static_cast<uint64_t>(offset + length) <= db->file_size;
            db->index[i * 2] = valid ? offset : -1;
            db->index[i * 2 + 1] = valid ? length : -1;
          }
        }
      }
    }
  } else {
    db->format = 6;
    if (vx_le32(header + 36) != 6)
      result = VX_ERR_FORMAT;
    else {
      // The name must end inside its 32 bytes; an unterminated name would
      // run into the next fields.
      if (!memchr(header + 4, 0, 32)) result = VX_ERR_HEADER;
      // The field is one byte longer than the stored name, and calloc has already zeroed that last
      // byte.
      memcpy(db->name, header + 4, 32);
      db->sample_rate = static_cast<int32_t>(vx_le32(header + 40));
      db->timestamp = vx_le32(header + 44);
    }
  }
  if (result == VX_OK) {
    db->decoder = vx_decoder_new(db->sample_rate);
    if (!db->decoder) {
      plat::LogError("voice", "Invalid format!");
      result = VX_ERR_RATE;
    }
  }
  if (result != VX_OK) {
    // Works on a half-built handle: fields not reached yet are still zero, and the descriptor was
    // stored first, so it is closed here too.
    vx_close(db);
    return result;
  }
  *out = db;
  return VX_OK;
}

void vx_close(vx_db* db) {
  if (!db) return;
  vx_decoder_free(db->decoder);
  // A sharing handle gives up only its own decoder and struct; the descriptor and index stay for
  // the handle that opened them.
  if (!db->shares) {
    if (db->fd >= 0) close(db->fd);
    free(db->index);
  }
  free(db);
}

int vx_share(const vx_db* open, vx_db** out) {
  *out = nullptr;
  vx_db* db = static_cast<vx_db*>(calloc(1, sizeof(vx_db)));
  if (!db) return VX_ERR_OPEN;
  *db = *open;
  // Set after the struct copy, which would overwrite it. Without it, closing this handle would
  // close the file under the others.
  db->shares = 1;
  // The decoder is made when the handle first decodes a record: a handle
  // whose records are all kept decoded by the voice needs none.
  db->decoder = nullptr;
  // Checks the rate without building a decoder, so an unsupported one is reported here and not at
  // the first record.
  if (!vx_mode_of(db->sample_rate)) {
    free(db);
    return VX_ERR_RATE;
  }
  *out = db;
  return VX_OK;
}

// Checks the whole layout before decoding the first frame, so a malformed record leaves the
// decoder state as it was. The caller owns the returned track.
v_track* vx_decode_record(vx_db* db, const unsigned char* bytes, uint32_t length, const char** why) {
  *why = nullptr;
  if (!db->decoder) db->decoder = vx_decoder_new(db->sample_rate);
  vx_decoder* d = db->decoder;
  if (!d) {
    *why = "no decoder";
    return nullptr;
  }
  if (length < 4) {
    *why = "shorter than its counts";
    return nullptr;
  }
  uint32_t n = vx_le16(bytes);
  // The counts take 2 bytes for N, 2 for each period and 2 for S: with N = 3 the frames start at
  // byte 10.
  uint64_t frames_at = 2 * static_cast<uint64_t>(n) + 4;
  if (frames_at > length) {
    *why = "period count beyond the record";
    return nullptr;
  }
  std::vector<uint32_t> lengths(n);
  uint64_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    lengths[i] = vx_le16(bytes + 2 + 2 * i);
    if (lengths[i] == 0) {
      *why = "empty period";
      return nullptr;
    }
    sum += lengths[i];
  }
  uint32_t s = vx_le16(bytes + 2 + 2 * n);
  uint64_t frame = static_cast<uint64_t>(d->frame_size);
  if (sum > VX_MAX_RECORD_SAMPLES) {
    *why = "periods too long";
    return nullptr;
  }
  // The periods are cut from a wave of sum + 4 frames: a lead-in beyond the
  // four spare frames would cut them outside it.
  if (s > 4 * frame) {
    *why = "lead-in longer than four frames";
    return nullptr;
  }
  // Every frame must lie wholly inside the record.
  for (uint64_t pos = frames_at; pos < length;) {
    // One byte holds the length, so a frame has at most 255 bytes. A zero length still moves on by
    // one byte, so the walk ends.
    uint64_t frame_length = bytes[pos];
    if (pos + 1 + frame_length > length) {
      *why = "frame runs past the record";
      return nullptr;
    }
    pos += 1 + frame_length;
  }
  // With 320-sample frames and periods of 160 and 200, the wave has 360 + 1280 = 1640 samples:
  // five frames fit and a sixth is skipped. Samples that no frame fills stay silent.
  size_t wave_size = static_cast<size_t>(sum + 4 * frame);
  std::vector<spx_int16_t> wave(wave_size, 0);
  size_t position = 0;
  std::vector<spx_int16_t> scratch(frame);
  for (uint64_t pos = frames_at; pos < length;) {
    int frame_length = bytes[pos];
    speex_bits_read_from(&d->bits, reinterpret_cast<const char*>(bytes + pos + 1), frame_length);
    pos += 1 + frame_length;
    // Frames that no longer fit are read but not decoded.
    if (position + frame > wave_size) continue;
    int status = speex_decode_int(d->state, &d->bits, scratch.data());
    // At -1, Speex's end of stream, the position stays put and the next frame takes this place.
    if (status == -1) continue;
    memcpy(&wave[position], scratch.data(), frame * sizeof(spx_int16_t));
    position += frame;
  }
  v_track* track = vt_new(db->sample_rate, static_cast<int>(n), lengths.data());
  if (!track) {
    *why = "out of memory";
    return nullptr;
  }
  uint64_t start = s;
  for (uint32_t i = 0; i < n; ++i) {
    // With S = 100 and periods of 160 and 200, the first is cut from sample 100 and the second
    // from 260. The bounds on S and the sum keep the last cut inside the wave.
    memcpy(track->periods[i], &wave[start], lengths[i] * sizeof(int16_t));
    start += lengths[i];
  }
  return track;
}

namespace {

// Takes an absolute file position; `label` is the caller's own offset or entry number, used only
// in the bad-record message.
v_track* vx_read_at(vx_db* db, uint64_t where, int64_t length, bool swapped, int64_t label) {
  if (length < 0 || where + static_cast<uint64_t>(length) > db->file_size) {
    plat::LogError("voice", "voxdb reading error");
    return nullptr;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(length));
  // The size was taken at opening, so a file that has since become shorter fails here.
  if (!vx_pread_all(db->fd, bytes.data(), bytes.size(), where)) {
    plat::LogError("voice", "voxdb reading error");
    return nullptr;
  }
  // Format 6 stores each pair of bytes exchanged; a last odd byte stays.
  if (swapped)
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  const char* why = nullptr;
  v_track* track = vx_decode_record(db, bytes.data(), static_cast<uint32_t>(bytes.size()), &why);
  if (!track) vx_bad_record(why, label);
  return track;
}

}  // namespace

v_track* vx_read_record(vx_db* db, int32_t offset, int32_t length) {
  // -1 means there is no record and returns quietly; other bad values are logged.
  if (!db || offset == -1) return nullptr;
  if (db->format != 6 || offset < 0 || length < 0) {
    vx_bad_record("offset or length out of range", offset);
    return nullptr;
  }
  // Offsets count from the end of the header: offset 100 is read at byte 148.
  return vx_read_at(db, VX_HEADER6 + static_cast<uint64_t>(offset), length, true, offset);
}

v_track* vx_read_entry(vx_db* db, int32_t entry) {
  if (!db || entry == -1) return nullptr;
  // A negative stored offset marks an entry rejected at opening. The range tests come first, so
  // the index is never read outside its entries.
  if (db->format != 4 || entry < 0 || entry >= db->index_count || db->index[entry * 2] < 0) {
    vx_bad_record("no such index entry", entry);
    return nullptr;
  }
  return vx_read_at(db, static_cast<uint64_t>(db->index[entry * 2]), db->index[entry * 2 + 1], false, entry);
}
