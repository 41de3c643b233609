// Writers of the voice audio database: Speex encoding of units with their
// pitch marks, and files in format 6 (pair-swapped records) and format 4
// ("VXDB" with a record index).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// One unit's audio: its samples, cut into pitch periods whose lengths sum to
// the sample count, and the recording's audio just before and just after it
// (empty for a unit recorded on its own).
struct vb_unit_audio {
  std::vector<int16_t> samples;
  std::vector<uint16_t> periods;
  std::vector<int16_t> before;
  std::vector<int16_t> after;
};

// Speex quality of the voices' records: the codec's best in each mode. The
// English voice's sentences, recognised by a speech recogniser, lose a
// tenth of their words more at quality 8 than uncoded. At 10, the source
// voice's (Flite's rms) benchmark sentences (voice_bench --asr) coded whole
// come through with as many words wrong as uncoded (28 of 571).
constexpr int kVbQuality = 10;
// Whole frames of lead-in coded before each unit, taken from the audio
// before it (VB_LEAD_FRAMES x frame + codec delay stays within the four
// spare frames the reader decodes).
enum { VB_LEAD_FRAMES = 2 };

// Samples by which the Speex decoder's output trails the encoder's input, per
// rate (8000, 16000, 32000); -1 for a rate without a Speex mode.
int vb_codec_delay(int rate);
int vb_frame_size(int rate);

// Samples of lead-in before a unit of `length` samples that starts at sample
// `from` of its recording: whole frames and the part of a frame by which
// `from` passes the recording's frame grid (frames counted from its first
// sample). Every unit of a recording is then coded on the same frames as the
// recording coded whole, so two units cut from one recording at the same
// sample decode to audio that meets at the cut much as it was coded in one
// piece; on frames of their own, each codes the samples around the cut its
// own way and the two waves disagree there. VB_LEAD_FRAMES whole frames where
// the reader's spare frames hold them with the unit, one frame fewer
// otherwise.
size_t vb_lead_in_length(size_t from, size_t length, int rate);

// The unit of a recording from sample `from` to `to`, cut into `periods`,
// with as much of the recording before and after it as its record codes:
// `before` is the lead-in (vb_lead_in_length, silence where the recording
// starts too early).
vb_unit_audio vb_unit_of(const std::vector<int16_t>& recording, size_t from, size_t to,
                         std::vector<uint16_t> periods, int rate);

// Encodes one unit as plain (unswapped) record bytes: N, the period lengths,
// S, then the frames. The lead-in goes first: all of `unit.before` (its end
// where it is longer than the reader's spare frames allow), or
// VB_LEAD_FRAMES frames of silence for a unit without one. The decoder's state runs on
// from whatever record was read before; coding the unit's own past brings
// encoder and decoder to the same state before the unit starts, where a
// silent lead-in leaves the codec to start up on the unit's first periods.
// The frames end where the unit's last sample is decoded; the rest of the
// last frame codes `unit.after` (silence where it is shorter), so that the
// unit's end is coded as it was spoken and not as a cut to silence, which
// the codec smears over the unit's last period (the one it is joined by).
// S counts the lead-in and the codec delay.
bool vb_encode_record(int rate, int quality, const vb_unit_audio& unit, std::vector<uint8_t>& record,
                      std::string* error);

// Where a record went: format 6 gives the offset after the header and the
// length; format 4 gives the index entry number as `offset`.
struct vb_record_ref {
  int32_t offset;
  int32_t length;
};

struct vb_db_header {
  std::string name;  // at most 31 bytes
  int sample_rate;
  uint32_t timestamp;
};

bool vb_write_db6(const std::string& path, const vb_db_header& header,
                  const std::vector<std::vector<uint8_t>>& records, std::vector<vb_record_ref>& refs,
                  std::string* error);
bool vb_write_db4(const std::string& path, const vb_db_header& header,
                  const std::vector<std::vector<uint8_t>>& records, std::vector<vb_record_ref>& refs,
                  std::string* error);
