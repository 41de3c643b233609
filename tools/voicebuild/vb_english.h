// The English voice, recorded from Flite's slt voice at build time.
#pragma once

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

// Records the carrier sentences (the first `limit` when > 0) and builds the
// voice.
bool vb_build_flite_en(int rate, const std::string& voice_name, const std::string& db_name, int limit,
                       vb_voice& voice, std::vector<vb_unit_audio>& audio, vb_english_report& report,
                       std::string* error);
