// The English voice, recorded from Flite's rms voice at build time.
#pragma once

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "vb_espeak.h"

struct vb_english_report {
  int sentences = 0;  // carrier sentences spoken
  int skipped = 0;    // left out: the front ends' segments differ
  int wanted = 0;     // diphones the kept sentences hold
  int recorded = 0;
  int candidates = 0;
  std::vector<std::string> missing;
  double gain = 1.0;
};

// Whether an English phone is voiced (a vowel or a voiced consonant): its
// pitch marks follow the cycles of the voice.
bool vb_en_voiced(const std::string& phone);

// `count` everyday sentences made up from a small grammar of common words,
// names, places, numbers and times; the same for the same seed.
std::vector<std::string> vb_en_sentences(size_t count, uint32_t seed);

// Which diphones of the recordings become candidates, at most `limit` a row:
// one instance of each neighbourhood of the diphone (the phone before it
// and the phone after it), the commonest neighbourhoods first, then second
// instances in the same order, and so on; ties go to the earlier recording.
// Returns, per recording, the positions of the phones whose diphones are
// kept.
std::vector<std::set<size_t>> vb_choose_instances(const std::vector<vb_recording>& recordings, size_t limit);

// Records the carrier sentences (the first `limit` when > 0) and builds the
// voice.
bool vb_build_flite_en(int rate, const std::string& voice_name, const std::string& db_name, int limit,
                       vb_voice& voice, std::vector<vb_unit_audio>& audio, vb_english_report& report,
                       std::string* error);
