/*
 * Turns units of audio into Speex records and packs records into a database file of either format.
 * vb_unit_of cuts a unit together with the audio around it, vb_encode_record codes it with that
 * lead-in and tail, and vb_write_db6 or vb_write_db4 lays the records behind a header and reports
 * where each went. Lead-in, codec delay and frame size are bound together by the reader's four
 * spare frames, so a change to one has to be checked against vb_longest_lead_in.
 */
#include "vb_voxdb_write.h"

#include <speex/speex.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace {

// The Speex ids are 0, 1 and 2 for the three rates, and vb_frame_size uses them as a shift count.
int vb_mode_id(int rate) {
  switch (rate) {
    case 8000:
      return SPEEX_MODEID_NB;
    case 16000:
      return SPEEX_MODEID_WB;
    case 32000:
      return SPEEX_MODEID_UWB;
    default:
      return -1;
  }
}

// Both helpers store the low byte first; this one appends, while vb_put32 overwrites four bytes
// that must already exist.
void vb_put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void vb_put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

bool vb_write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  // Written under a temporary name and renamed at the end, so that a failed write does not leave a
  // partial file at `path`.
  std::string temp = path + ".part";
  FILE* f = fopen(temp.c_str(), "wb");
  bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed write.
  if (f && fclose(f) != 0) ok = false;
  if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    remove(temp.c_str());
    if (error) *error = "cannot write " + path;
  }
  return ok;
}

bool vb_check_header(const vb_db_header& header, std::string* error) {
  // The name field is 32 bytes of zeros in both headers; 31 leaves a terminating zero.
  if (header.name.size() > 31) {
    if (error) *error = "database name longer than 31 bytes";
    return false;
  }
  if (vb_mode_id(header.sample_rate) < 0) {
    if (error) *error = "no Speex mode for the sample rate";
    return false;
  }
  return true;
}

}  // namespace

// Measured from the codec (and pinned by the round-trip tests): the decoder's
// output lags the encoder's input by this many samples. Each wider mode
// doubles the one below it through its band split and adds its 63-sample
// filter delay: 80, 2 x 80 + 63, 2 x 223 + 62.
int vb_codec_delay(int rate) {
  switch (rate) {
    case 8000:
      return 80;
    case 16000:
      return 223;
    case 32000:
      return 508;
    default:
      return -1;
  }
}

int vb_frame_size(int rate) {
  int mode = vb_mode_id(rate);
  if (mode < 0) return -1;
  // 160, 320 or 640 samples, 20 ms at each rate.
  return 160 << mode;
}

namespace {

// The longest lead-in with which a unit of `length` samples still decodes
// wholly within the reader's wave of length + 4 frames: the frames cover
// lead-in, codec delay and unit, rounded up to a whole frame.
size_t vb_longest_lead_in(size_t length, int rate) {
  const size_t frame = static_cast<size_t>(vb_frame_size(rate));
  // At 16000 a unit of 1000 samples allows 1280 - 223 - 40 = 1017: lead-in, delay and unit then
  // fill 2240 samples, exactly 7 frames, which is the unit's 3 whole frames plus 4. The result
  // stays positive at all three rates, as the delay and the remainder are each below one frame.
  return 4 * frame - static_cast<size_t>(vb_codec_delay(rate)) - length % frame;
}

}  // namespace

size_t vb_lead_in_length(size_t from, size_t length, int rate) {
  if (vb_frame_size(rate) <= 0) return 0;
  const size_t frame = static_cast<size_t>(vb_frame_size(rate));
  const size_t phase = from % frame;
  const size_t longest = vb_longest_lead_in(length, rate);
  // At 16000, from = 1260 and length = 319 give phase 300 and a limit of 738. Two frames would
  // need 940, so one is taken: 620, and coding starts at sample 640, on the frame grid.
  for (size_t frames = VB_LEAD_FRAMES; frames > 0; --frames)
    if (frames * frame + phase <= longest) return frames * frame + phase;
  return phase;
}

vb_unit_audio vb_unit_of(const std::vector<int16_t>& recording, size_t from, size_t to,
                         std::vector<uint16_t> periods, int rate) {
  vb_unit_audio unit;
  // `to` is clamped before `from`, so that from <= to <= size holds for the unsigned subtractions
  // below. The periods are not adjusted; if they no longer add up to the shortened unit,
  // vb_encode_record refuses it.
  to = std::min(to, recording.size());
  from = std::min(from, to);
  const size_t frame = static_cast<size_t>(std::max(vb_frame_size(rate), 0));
  // The lead-in before the unit (silence before the recording's start);
  // after it at most the codec delay and the rounding up to a whole frame,
  // less than two frames.
  const size_t lead_in = vb_lead_in_length(from, to - from, rate);
  const size_t past = std::min(from, lead_in);
  const size_t next = std::min(recording.size() - to, 2 * frame);
  // Zeros go in front of the real past: with from = 100 and a lead-in of 740, 640 zeros precede
  // the 100 recorded samples.
  unit.before.assign(lead_in - past, 0);
  unit.before.insert(unit.before.end(), recording.begin() + static_cast<long>(from - past),
                     recording.begin() + static_cast<long>(from));
  unit.samples.assign(recording.begin() + static_cast<long>(from), recording.begin() + static_cast<long>(to));
  unit.after.assign(recording.begin() + static_cast<long>(to),
                    recording.begin() + static_cast<long>(to + next));
  unit.periods = std::move(periods);
  return unit;
}

bool vb_encode_record(int rate, int quality, const vb_unit_audio& unit, std::vector<uint8_t>& record,
                      std::string* error) {
  int mode = vb_mode_id(rate);
  if (mode < 0) {
    if (error) *error = "no Speex mode for the sample rate";
    return false;
  }
  uint64_t sum = 0;
  for (uint16_t p : unit.periods) {
    if (p == 0) {
      if (error) *error = "empty period";
      return false;
    }
    sum += p;
  }
  // The period count is stored in 16 bits, hence the second limit.
  if (sum != unit.samples.size() || unit.periods.size() > 0xFFFF) {
    if (error) *error = "period lengths do not cover the samples";
    return false;
  }
  void* encoder = speex_encoder_init(speex_lib_get_mode(mode));
  int frame = 0;
  speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frame);
  speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
  spx_int32_t sampling = rate;
  speex_encoder_ctl(encoder, SPEEX_SET_SAMPLING_RATE, &sampling);
  const size_t lead_in = unit.before.empty() ? static_cast<size_t>(VB_LEAD_FRAMES) * frame
                                             : std::min(unit.before.size(), vb_longest_lead_in(sum, rate));
  // At 16000 a unit without `before` gets 640 + 223 = 863. The sum stays within four frames, at
  // most 2560, so it fits the 16-bit field it is stored in.
  const uint64_t lead = lead_in + vb_codec_delay(rate);
  // Enough frames that the decoded output covers the lead-in and the unit.
  const uint64_t frames = (lead + sum + frame - 1) / frame;
  std::vector<int16_t> input(frames * frame, 0);
  // Takes the end of `before`, the samples that touch the unit. Whatever the copy does not fill
  // stays silent.
  const size_t past = std::min(lead_in, unit.before.size());
  std::copy(unit.before.end() - static_cast<long>(past), unit.before.end(), input.begin() + (lead_in - past));
  std::copy(unit.samples.begin(), unit.samples.end(), input.begin() + lead_in);
  // Cannot wrap below zero: the frames were counted to hold the codec delay as well, so at least
  // that much room is left.
  const size_t room = input.size() - lead_in - unit.samples.size();
  std::copy(unit.after.begin(), unit.after.begin() + static_cast<long>(std::min(room, unit.after.size())),
            input.begin() + static_cast<long>(lead_in + unit.samples.size()));

  record.clear();
  vb_put16(record, static_cast<uint32_t>(unit.periods.size()));
  for (uint16_t p : unit.periods) vb_put16(record, p);
  vb_put16(record, static_cast<uint32_t>(lead));
  SpeexBits bits;
  speex_bits_init(&bits);
  bool ok = true;
  // One encoder runs through all the frames and carries its state from the lead-in into the unit;
  // only the bit buffer is reset.
  for (uint64_t f = 0; f < frames && ok; ++f) {
    speex_bits_reset(&bits);
    speex_encode_int(encoder, &input[f * frame], &bits);
    char bytes[256];
    int n = speex_bits_nbytes(&bits);
    // Each frame is preceded by its length in a single byte. Leaving by break still frees the
    // codec objects below, but `record` is then incomplete.
    if (n > 255) {
      ok = false;
      if (error) *error = "a coded frame is longer than 255 bytes";
      break;
    }
    n = speex_bits_write(&bits, bytes, sizeof bytes);
    record.push_back(static_cast<uint8_t>(n));
    record.insert(record.end(), bytes, bytes + n);
  }
  speex_bits_destroy(&bits);
  speex_encoder_destroy(encoder);
  return ok;
}

bool vb_write_db6(const std::string& path, const vb_db_header& header,
                  const std::vector<std::vector<uint8_t>>& records, std::vector<vb_record_ref>& refs,
                  std::string* error) {
  if (!vb_check_header(header, error)) return false;
  std::vector<uint8_t> bytes(48, 0);
  memcpy(&bytes[0], "LVD6", 4);
  memcpy(&bytes[4], header.name.data(), header.name.size());
  vb_put32(&bytes[36], 6);
  vb_put32(&bytes[40], static_cast<uint32_t>(header.sample_rate));
  vb_put32(&bytes[44], header.timestamp);
  refs.clear();
  for (const auto& record : records) {
    // Offsets and lengths are signed 32-bit values, counted from the end of the 48-byte header.
    if (bytes.size() - 48 + record.size() > 0x7FFFFFFF) {
      if (error) *error = "database larger than 2 GiB";
      return false;
    }
    refs.push_back({static_cast<int32_t>(bytes.size() - 48), static_cast<int32_t>(record.size())});
    // Stored with each pair of bytes exchanged; a last odd byte stays.
    size_t at = bytes.size();
    bytes.insert(bytes.end(), record.begin(), record.end());
    // Pairs are counted from the record's own start, which may be an odd position in the file
    // after a record of odd length. Five bytes 1 2 3 4 5 become 2 1 4 3 5.
    for (size_t i = at; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  }
  return vb_write_file(path, bytes, error);
}

bool vb_write_db4(const std::string& path, const vb_db_header& header,
                  const std::vector<std::vector<uint8_t>>& records, std::vector<vb_record_ref>& refs,
                  std::string* error) {
  if (!vb_check_header(header, error)) return false;
  const size_t index_size = records.size() * 8;
  // The index is reserved in full before any record is appended, so the positions put into it are
  // final. With two records it takes 16 bytes and the first record starts at 68.
  std::vector<uint8_t> bytes(52 + index_size, 0);
  memcpy(&bytes[0], "VXDB", 4);
  memcpy(&bytes[4], header.name.data(), header.name.size());
  // Rate and format number stand in the opposite order to format 6.
  vb_put32(&bytes[36], static_cast<uint32_t>(header.sample_rate));
  vb_put32(&bytes[40], 4);
  vb_put32(&bytes[44], header.timestamp);
  vb_put32(&bytes[48], static_cast<uint32_t>(index_size));
  refs.clear();
  for (size_t i = 0; i < records.size(); ++i) {
    if (bytes.size() + records[i].size() > 0x7FFFFFFF) {
      if (error) *error = "database larger than 2 GiB";
      return false;
    }
    // Positions here count from the start of the file, header included, and must be taken before
    // the record is appended.
    vb_put32(&bytes[52 + i * 8], static_cast<uint32_t>(bytes.size()));
    vb_put32(&bytes[52 + i * 8 + 4], static_cast<uint32_t>(records[i].size()));
    // The caller gets the entry number, not the position, and the bytes are stored unswapped.
    refs.push_back({static_cast<int32_t>(i), static_cast<int32_t>(records[i].size())});
    bytes.insert(bytes.end(), records[i].begin(), records[i].end());
  }
  return vb_write_file(path, bytes, error);
}
