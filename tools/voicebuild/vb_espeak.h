// The default Polish voice, recorded from espeak-ng's Polish voice at build
// time: a corpus of carrier words covering every diphone of the Polish phone
// set, phone boundaries from espeak-ng's phoneme events, pitch marks, and
// diphones cut from the period holding the left phone's midpoint to the
// period holding the right one's.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vb_voice.h"
#include "vb_voxdb_write.h"
#include "voice/polish/pl_variant.h"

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

// Pitch periods over a recording: in the phones `voiced_phone` names, one
// period per cycle from one cycle's main peak to the next (the cycle length
// by autocorrelation); 10 ms elsewhere and where the voice is not periodic.
// The lengths sum to the sample count.
std::vector<uint16_t> vb_pitch_periods(const vb_recording& r, int rate,
                                       bool (*voiced_phone)(const std::string&));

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

// The levels (dB) of 16 mel-spaced bands up to half the rate in a Hann
// window of `window` samples centred on sample `centre` of `s` (zeros beyond
// its ends).
void vb_band_levels(const std::vector<int16_t>& s, long centre, size_t window, int rate, double db[16]);

// How far one signal's spectrum strays from another's: summed over 20 ms
// frames 10 ms apart, the root mean square of the differences of their band
// levels (vb_band_levels), over the frames where the first is not silent.
struct vb_spectral_distance {
  double sum_db = 0;
  long frames = 0;
  double mean() const { return frames ? sum_db / static_cast<double>(frames) : 0; }
};
void vb_add_spectral_distance(const std::vector<int16_t>& original, const std::vector<int16_t>& coded,
                              int rate, vb_spectral_distance& d);

// Measures of the period at a phone's middle that joins are compared by:
// energy (A), zero crossings (B), pitch and pitch / 10 (C), and the
// spectral envelope around it, `db_step` decibels a step of the boundary
// vector.
void vb_join_values(const std::vector<int16_t>& s, size_t start, size_t length, int rate, bool voiced,
                    vb_half& h, double db_step = 1.0);

// Builds the utterance whose segments are a recording's phones with their
// ends (seconds), through the voice's own front end; NULL with `error` set
// when it cannot.
using vb_context_builder = std::function<cst_utterance*(const std::vector<std::string>& phones,
                                                        const std::vector<double>& ends, std::string* error)>;

// Cuts a recording into half-phone records (contexts from `contexts`) and
// diphone candidates, from the period holding the left phone's midpoint to
// the period holding the right one's; at most `max_candidates` per row, and
// with `only` just the diphones starting at the phones it lists.
bool vb_cut_recording(vb_recording& rec, int rate, bool (*voiced_phone)(const std::string&),
                      const vb_context_builder& contexts, size_t max_candidates, vb_voice& voice,
                      std::vector<vb_unit_audio>& audio,
                      std::map<std::string, std::vector<vb_candidate>>& rows, std::string* error,
                      const std::set<size_t>* only = nullptr);

// Alias rows for every pair of `names` without recordings: the candidates
// of the nearest recorded pair of substitutes. Counts the wanted pairs
// recorded and lists the wanted ones missing.
std::map<std::string, std::vector<vb_candidate>> vb_alias_rows(
    std::map<std::string, std::vector<vb_candidate>>& rows, const std::set<std::string>& wanted,
    const std::vector<std::string>& names, std::vector<std::string> (*substitutes)(const std::string&),
    int& recorded, std::vector<std::string>& missing);

// Stores the rows (aliases included) as the voice's diphones and drops the
// halves no candidate uses; returns the number of candidates.
int vb_store_rows(std::map<std::string, std::vector<vb_candidate>>& rows,
                  const std::map<std::string, std::vector<vb_candidate>>& aliases, vb_voice& voice);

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

// What differs between the Polish voices recorded with espeak-ng.
struct vb_espeak_options {
  std::string espeak_variant;  // espeak-ng's voice variant ("m3"), empty = its default
  int espeak_pitch = 0;        // espeak-ng's base pitch 0-100, 0 = its default
  bool letter_units = false;   // record the letter units "S" + letter
  bool pitch_as_join_pitch = false;
  pl_variant front_end = PL_LIRAE;
};

// A letter unit: the letter (UTF-8) and the phone the front end gives it.
struct vb_letter_unit {
  std::string letter, phone;
};
// The letter units of the Torvin front end whose word is one phone.
std::vector<vb_letter_unit> vb_letter_units();

// The variant of the front end the carriers' contexts are built with.
void vb_set_front_end_variant(pl_variant variant);

// Records the corpus and builds the voice. `limit` > 0 keeps only the first
// carriers (for tests).
bool vb_build_espeak_pl(int rate, const std::string& voice_name, const std::string& db_name, int limit,
                        const vb_espeak_options& options, vb_voice& voice, std::vector<vb_unit_audio>& audio,
                        vb_espeak_report& report, std::string* error);
