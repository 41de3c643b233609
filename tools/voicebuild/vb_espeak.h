// The default Polish voice, recorded from espeak-ng's Polish voice at build
// time: a corpus of carrier words covering every diphone of the Polish phone
// set, phone boundaries from espeak-ng's phoneme events, pitch marks, and
// diphones cut from the period holding the left phone's midpoint to the
// period holding the right one's.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "vb_voice.h"
#include "vb_voxdb_write.h"

extern "C" {
#include <flite/cst_utterance.h>
}

// One phone of the Polish phone set with its features and the espeak-ng
// mnemonic that asks for it.
struct vb_pl_phone {
  const char* name;
  const char* espeak;
  const char *vc, *cvox, *vcar, *vheight, *vfront, *vrnd, *ctype, *cplace;
};

// The phone set, "pau" included, names sorted byte-wise.
const std::vector<vb_pl_phone>& vb_lang_pl();
const vb_pl_phone* vb_pl_find(const std::string& name);

// The Polish phone an espeak-ng phoneme event stands for: "pau" for its
// pauses, "" for a mark that belongs to the phone before it (palatalisation)
// and for anything unknown.
std::string vb_pl_from_espeak(const std::string& mnemonic);

// A recorded carrier: samples at the voice's rate and its phones with their
// start samples (the first phone starts at 0).
struct vb_recording {
  std::vector<int16_t> samples;
  std::vector<std::string> phones;
  std::vector<size_t> starts;
};

// Windowed-sinc conversion between sample rates.
std::vector<int16_t> vb_resample(const std::vector<int16_t>& in, int from, int to);

// Pitch periods over a recording: autocorrelation periods in voiced phones,
// 10 ms elsewhere. The lengths sum to the sample count.
std::vector<uint16_t> vb_pitch_periods(const vb_recording& r, int rate);

// The utterance of a carrier as the voice's front end builds it (each run of
// phones between pauses one word of a phrase of its own), its segments the
// recorded phones and their ends (seconds). NULL, with `error` set, when the
// front end's segments do not match the recording one for one.
cst_utterance* vb_carrier_utterance(const std::vector<std::string>& phones, const std::vector<double>& ends,
                                    std::string* error);

// Fills the context fields of the halves recorded for the utterance's
// segments (half_of_segment[i] = the half of Segment item i, -1 = none),
// with the engine's own target features.
void vb_half_contexts(cst_utterance* utt, const std::vector<int>& half_of_segment, vb_voice& voice);

struct vb_espeak_report {
  int wanted = 0;    // diphones the corpus asks for
  int recorded = 0;  // of those, recorded at least once
  int candidates = 0;
  std::vector<std::string> missing;  // given alias rows
  double gain = 1.0;                 // applied to the recordings (vb_leave_headroom)
};

// Scales the recordings down, all by one factor, so that their loudest
// sample times the voice's loudest volume stays below full scale (with room
// for the codec): the engine multiplies samples by the volume and would
// clip them at the top of the range. Returns the factor (1 when no scaling
// was needed).
double vb_leave_headroom(std::vector<vb_recording>& recordings, float loudest_volume);

// Records the corpus and builds the voice. `limit` > 0 keeps only the first
// carriers (for tests).
bool vb_build_espeak_pl(int rate, const std::string& voice_name, const std::string& db_name, int limit,
                        vb_voice& voice, std::vector<vb_unit_audio>& audio, vb_espeak_report& report,
                        std::string* error);
