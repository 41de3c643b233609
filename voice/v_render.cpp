#include "voice/v_render.h"

#include <math.h>
#include <string.h>
#include <time.h>

namespace {

// A segment's length: its end minus the previous segment's end.
double vr_segment_seconds(const cst_item* s) {
  double end = ffeature_float(s, "end");
  const cst_item* p = item_prev(s);
  return p ? end - ffeature_float(p, "end") : end;
}

bool vr_is_pause(const v_half_phone* h) {
  return h && h->phone && h->phone->names[2] && !strcmp(h->phone->names[2], "pau");
}

double vr_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double vr_feature(cst_utterance* utt, const char* name) {
  const cst_val* v = feat_val(utt->features, name);
  if (!v) return 1.0;
  double x = val_float(v);
  return isfinite(x) ? x : 1.0;
}

void vr_set_signal_end(cst_item* segment, uint64_t sample, double rate) {
  item_set_float(segment, "real_sig_end", static_cast<float>(sample / rate));
  item_set_int(segment, VR_SIGNAL_END_SAMPLE, static_cast<int>(sample));
}

}  // namespace

void vr_fit_pauses(vc_track& k, const vs_unit& u, float left_seconds, vc_fade fade) {
  const v_unit_candidate* c = u.diphone;
  int rate = k.rate;
  int b = k.period_at(static_cast<size_t>(left_seconds / 2 * rate));
  if (b < 0) return;
  if (vr_is_pause(c->left)) {
    double w = vr_segment_seconds(u.s1);
    if (item_prev(u.s1)) w /= 2;
    size_t have = k.samples(0, b);
    int before = k.count();
    if (static_cast<double>(have) / rate < w)
      vc_insert_silence(k, 0, static_cast<size_t>((w - static_cast<double>(have) / rate) * rate));
    else if (have > 0)
      vc_change_duration(k, 0, b, floor(rate * w) / static_cast<double>(have), fade);
    // The boundary period moves with the periods added or removed before it.
    b += k.count() - before;
  }
  if (vr_is_pause(c->right)) {
    double w = vr_segment_seconds(u.s2);
    if (item_next(u.s2)) w /= 2;
    int last = k.count() - 1;
    size_t have = k.samples(b + 1, last);
    if (static_cast<double>(have) / rate < w)
      vc_insert_silence(k, k.count(), static_cast<size_t>((w - static_cast<double>(have) / rate) * rate));
    else if (have > 0)
      vc_change_duration(k, b + 1, last, floor(rate * w) / static_cast<double>(have), fade);
  }
}

vr_unit_streamer::vr_unit_streamer(cst_utterance* utt, const v_unit_db* db, vx_db* audio, vs_optimisation opt,
                                   int rate, const v_build* build, vr_record_cache* cache,
                                   const vs_row_index* rows)
    : utt_(utt),
      selector_(db, opt, build ? build->costs : V_COSTS_LIRAE, rows),
      audio_(audio),
      fade_(build && build->costs == V_COSTS_TORVIN14 ? VC_FADE_TABLE : VC_FADE_COSINE),
      english142_(build && build->loading == V_LOAD_VOICE_MODULE),
      own_cache_(cache ? nullptr : new vr_record_cache),
      cache_(cache ? cache : own_cache_.get()),
      out_(rate, fade_) {}

bool vr_unit_streamer::finished_selecting() const { return started_ && !next_phrase_; }

std::vector<int16_t> vr_unit_streamer::request(long n) {
  std::vector<int16_t> out(prepare(n));
  take_into(out.data(), n);
  return out;
}

size_t vr_unit_streamer::prepare(long n) {
  if (!started_) {
    cst_relation* phrases = utt_relation_present(utt_, "Phrase") ? utt_relation(utt_, "Phrase") : nullptr;
    next_phrase_ = phrases ? relation_head(phrases) : nullptr;
    started_ = true;
  }
  while ((out_.available() == 0 && next_unit_ >= units_.size()) || n <= 0) {
    if (!next_phrase_) break;
    double start = vr_now();
    selector_.select_phrase(next_phrase_, units_);
    select_seconds_ += vr_now() - start;
    next_phrase_ = item_next(next_phrase_);
  }
  double duration = vr_feature(utt_, "duration_stretch");
  double volume = vr_feature(utt_, "volume");
  double pitch = vr_feature(utt_, "pitch_stretch");
  double start = vr_now();
  // The 1.4.2 build renders until more than n samples are available: a unit
  // rendered later then ends its segments after the samples handed out now,
  // so a word's mark always comes with the chunk that reaches its end.
  const size_t enough = n <= 0 ? 0 : static_cast<size_t>(n) + (english142_ ? 1 : 0);
  while ((n <= 0 || out_.available() < enough) && next_unit_ < units_.size()) {
    render(next_unit_, duration, volume, pitch);
    ++next_unit_;
  }
  render_seconds_ += vr_now() - start;
  return out_.ready(n);
}

void vr_unit_streamer::render(size_t index, double duration, double volume, double pitch) {
  const vs_unit& u = units_[index];
  uint64_t before = rendered_;
  size_t added = 0;
  const v_unit_candidate* c = u.diphone;
  if (c && audio_ && c->offset != -1) {
    const uint64_t key = vr_record_key(c->offset, c->length);
    std::shared_ptr<const vr_decoded> record = cache_->find(key);
    if (!record) {
      v_track* raw = audio_->format == 4 ? vx_read_entry(audio_, c->offset)
                                         : vx_read_record(audio_, c->offset, c->length);
      record = vr_decoded_of(raw);
      // A record that cannot be read is not kept: the next text tries again.
      if (raw) cache_->keep(key, record);
      vt_free(raw);
    }
    vc_track k = record->track();
    // A record without periods has no last period to keep pending: it
    // adds nothing.
    if (k.count() > 0 && k.rate > 0 && english142_) {
      vr_fit_pauses(k, u, c->left->duration, fade_);
      if (duration != 1.0) vc_change_duration(k, 0, k.count() - 1, duration, fade_);
      if (volume != 1.0) vc_volume(k, volume);
      // Two units that were neighbours in the recordings share the half at
      // their join: the second goes on where the first's recording goes on.
      const vs_unit* next = index + 1 < units_.size() ? &units_[index + 1] : nullptr;
      bool neighbour = next && next->row >= 0 && next->diphone && next->diphone->left == c->right;
      added = neighbour ? out_.append_before_neighbour(k) : out_.append(k);
    } else if (k.count() > 0 && k.rate > 0) {
      vr_fit_pauses(k, u, c->left->duration, fade_);
      double f = vc_change_pitch(k, 0, k.count() - 1, pitch);
      vc_change_duration(k, 0, k.count() - 1, duration / f, fade_);
      vc_volume(k, volume);
      added = out_.append(k);
    }
  }
  rendered_ += added;
  if (english142_) {
    // The 1.4.2 build's output times: s1 where its left half's share of the
    // unit ends, s2 at the unit's end when it is the utterance's last. The
    // seconds are a float; the sample itself is kept beside them, exact,
    // for the word marks.
    double rate = out_.rate() > 0 ? out_.rate() : 1;
    double l = c ? c->left->duration : 0, r = c ? c->right->duration : 0;
    uint64_t s1_end =
        before + static_cast<uint64_t>(l + r > 0 ? trunc(added * l / (l + r)) : trunc(added * 0.5));
    vr_set_signal_end(u.s1, s1_end, rate);
    if (index + 1 == units_.size() && finished_selecting()) vr_set_signal_end(u.s2, before + added, rate);
  }
  // Output times from the exact sample count, so that long texts do not
  // drift: s1 ends mid-diphone, s2 at the diphone's end.
  double rate = out_.rate() > 0 ? out_.rate() : 1;
  item_set_float(u.s1, "real_end", static_cast<float>((before + added / 2.0) / rate));
  item_set_float(u.s2, "real_end", static_cast<float>((before + added) / rate));
}
