/* The voice audio database: Speex-coded units with their pitch marks.
 *
 * Format 6: a 48-byte header {unread, name[32], format 6, rate, timestamp}
 * and records stored with each pair of bytes exchanged. Format 4: "VXDB", a
 * 52-byte header {.., rate at 36, format 4 at 40, timestamp at 44, index size
 * at 48}, an index of {absolute offset, length} entries and plain records.
 * A record is {N, N period lengths, S, Speex frames as (length byte, bytes)},
 * 16-bit little-endian once unswapped. Every field is checked against the
 * record and the file before it is used: a bad record gives no audio. */
#pragma once

#include <stdint.h>

#include "voice/v_track.h"

enum {
  VX_OK = 1,
  VX_ERR_OPEN = -1,   /* cannot open or read the header */
  VX_ERR_FORMAT = -2, /* the format word is not the expected one */
  VX_ERR_RATE = -3,   /* no Speex mode for the sample rate */
  VX_ERR_HEADER = -4, /* unterminated name, bad index */
};

enum { VX_HEADER6 = 48, VX_HEADER4 = 52 };

/* Upper bound of the samples of one record (about 17 minutes at 16 kHz):
 * period sums beyond it are corrupt, not speech. */
enum { VX_MAX_RECORD_SAMPLES = 1 << 24 };

typedef struct vx_decoder vx_decoder;

typedef struct vx_db {
  int fd;
  int format; /* 6 or 4 */
  char name[33];
  int sample_rate;
  uint32_t timestamp;
  uint64_t file_size;
  int index_count; /* format 4 */
  int64_t* index;  /* format 4: {offset, length} pairs */
  vx_decoder* decoder;
  int shares; /* the file and index belong to another handle (vx_share) */
} vx_db;

/* Opens a database of either format. Returns VX_OK with *out set, or one of
 * the VX_ERR_ codes with *out NULL. */
int vx_open(const char* path, vx_db** out);
void vx_close(vx_db* db);

/* A handle on the database `open` has open, with a decoder of its own in
 * its first state, as vx_open gives it, made when the handle first decodes
 * a record (`decoder` is NULL until then): the file, header and index are
 * read once and shared. It must be closed before `open`. Returns VX_OK
 * with *out set, or an error code with *out NULL. */
int vx_share(const vx_db* open, vx_db** out);

/* Format 6: the record at `offset` after the header, of `length` bytes.
 * Returns the track, or NULL (offset -1 = no record, or a bad record, which
 * is reported on the error stream). */
v_track* vx_read_record(vx_db* db, int32_t offset, int32_t length);
/* Format 4: the record of index entry `entry`. */
v_track* vx_read_entry(vx_db* db, int32_t entry);

/* Decodes plain (unswapped) record bytes; exposed for the inspector and
 * tests. `why` receives the reason of a refusal. */
v_track* vx_decode_record(vx_db* db, const unsigned char* bytes, uint32_t length, const char** why);

/* Samples in one Speex frame of the database's mode. */
int vx_frame_size(const vx_db* db);
