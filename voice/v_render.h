/* The unit streamer: selects the units of a phrase when more audio is
 * needed, renders them one at a time (record, pause fitting, pitch,
 * duration, volume) and hands out the joined samples on request. Every
 * rendered unit fixes the output time "real_end" of its segments. */
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/v_build.h"
#include "voice/v_concat.h"
#include "voice/v_flite.h"
#include "voice/v_record_cache.h"
#include "voice/v_select.h"
#include "voice/v_voxdb.h"

/* Fits the pauses at either end of a unit's track to the lengths the
 * segments want; `left_seconds` is the recorded length of the left half's
 * phone. */
void vr_fit_pauses(vc_track& k, const vs_unit& u, float left_seconds, vc_fade fade = VC_FADE_COSINE);

/* The 1.4.2 build's "real_sig_end" as an exact sample count of the
 * utterance's audio (an int feature of the segment beside the seconds):
 * where the segment's audio ends in the rendered signal. */
#define VR_SIGNAL_END_SAMPLE "real_sig_end_sample"

class vr_unit_streamer {
 public:
  /* `audio` may be NULL (no audio database): units then add no samples. */
  /* `build` (NULL: the Lirae builds) gives the selection costs and the
   * rendering: the Torvin 1.4 table cross-fades; the English 1.4.2 build's
   * rendering without pitch change, its joins of recorded neighbours and its
   * "real_sig_end" times. `cache` (NULL: one of its own) holds the decoded
   * records; the streamer renders from it and adds what it decodes. `rows`
   * (NULL: built here) is the voice's index of the database's rows. */
  vr_unit_streamer(cst_utterance* utt, const v_unit_db* db, vx_db* audio, vs_optimisation opt, int rate,
                   const v_build* build = nullptr, vr_record_cache* cache = nullptr,
                   const vs_row_index* rows = nullptr);

  /* The next samples, at most n of them (all the utterance has when
   * n <= 0). Empty at the end of the utterance. The 1.4.2 build renders
   * until more than n samples are ready, so that every segment ending
   * within the samples handed out has its "real_sig_end". */
  std::vector<int16_t> request(long n);
  /* The same in two steps, for a caller that holds the samples in a buffer
   * of its own: prepare(n) renders and gives how many samples take_into(out,
   * n) then moves into `out`. */
  size_t prepare(long n);
  size_t take_into(int16_t* out, long n) { return out_.take_into(out, n); }

  /* True once every phrase has been selected and every unit rendered:
   * every "real_end" is then final. */
  bool finished() const { return started_ && !next_phrase_ && next_unit_ >= units_.size(); }
  int rate() const { return out_.rate(); }
  const std::vector<vs_unit>& units() const { return units_; }
  /* Seconds of work so far in unit selection and in rendering (for the
   * benchmark). */
  double select_seconds() const { return select_seconds_; }
  double render_seconds() const { return render_seconds_; }

 private:
  void render(size_t index, double duration, double volume, double pitch);
  bool finished_selecting() const;

  cst_utterance* utt_;
  vs_selector selector_;
  vx_db* audio_;
  vc_fade fade_ = VC_FADE_COSINE;
  bool english142_ = false;
  cst_item* next_phrase_ = nullptr;
  size_t next_unit_ = 0;
  bool started_ = false;
  uint64_t rendered_ = 0; /* samples made available so far */
  double select_seconds_ = 0, render_seconds_ = 0;
  std::unique_ptr<vr_record_cache> own_cache_;
  vr_record_cache* cache_; /* the voice's, or own_cache_ */
  std::vector<vs_unit> units_;
  vc_output out_;
};
