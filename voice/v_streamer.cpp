#include "voice/v_streamer.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <new>

#include "platform/log.h"
#include "voice/v_dict.h"
#include "voice/v_flite_guard.h"
#include "voice/v_stages.h"
#include "voice/v_steps.h"

namespace {

class vst_monotonic_clock : public vst_clock {
 public:
  int64_t now_ms() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  void sleep_ms(int64_t ms) override {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
};

bool vst_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The segment whose output time places a token: the last segment of the
// token's last word.
cst_item* vst_token_last_segment(const cst_item* token) {
  cst_item* word = item_last_daughter(token);
  cst_item* w = word ? item_as(word, "SylStructure") : nullptr;
  cst_item* syl = w ? item_last_daughter(w) : nullptr;
  return syl ? item_last_daughter(syl) : nullptr;
}

struct vst_utterance_deleter {
  void operator()(cst_utterance* utt) const {
    vv_release_utterance(utt);
    delete_utterance(utt);
  }
};

struct vst_placed {
  int file_pos;
  int offset;
};

// Gives sample positions to the tokens whose audio ends in (b, d]. A
// token's position is final once the unit after its last segment has been
// rendered; until then the walk waits at it. The 1.4.2 build places a token
// at the exact sample where its last segment ends in the rendered signal
// ("real_sig_end"), known once the unit that segment begins is rendered.
std::vector<vst_placed> vst_place_tokens(SpeechStream* s, uint64_t b, uint64_t d, int rate) {
  std::vector<vst_placed> placed;
  if (!s->tokens_started) {
    cst_relation* tokens = utt_relation_present(s->utt, "Token") ? utt_relation(s->utt, "Token") : nullptr;
    s->next_token = tokens ? relation_head(tokens) : nullptr;
    s->tokens_started = true;
  }
  const bool signal_ends = s->voice->build && s->voice->build->loading == V_LOAD_VOICE_MODULE;
  const char* end_feature = signal_ends ? VR_SIGNAL_END_SAMPLE : "real_end";
  bool finished = s->units->finished();
  while (cst_item* token = s->next_token) {
    // Found once per token: a token may hold thousands of words, and it is
    // looked at again by every chunk until its audio is out.
    if (s->next_token_segment_of != token) {
      s->next_token_segment = vst_token_last_segment(token);
      s->next_token_segment_of = token;
    }
    cst_item* seg = s->next_token_segment;
    if (!seg || (!item_feat_present(seg, end_feature) && finished)) {
      s->next_token = item_next(token);  // no audio: it never gets a position
      continue;
    }
    if (!item_feat_present(seg, end_feature)) break;
    uint64_t e = s->piece_samples;
    if (signal_ends) {
      e += static_cast<uint64_t>(std::max(item_feat_int(seg, VR_SIGNAL_END_SAMPLE), 0));
    } else {
      cst_item* in_segments = item_as(seg, "Segment");
      cst_item* after = in_segments ? item_next(in_segments) : nullptr;
      if (after && !item_feat_present(after, "real_end") && !finished) break;
      double real_end = item_feat_float(seg, "real_end");
      e += real_end > 0 ? static_cast<uint64_t>(real_end * rate) : 0;
    }
    if (e > d) break;
    if (e > b) {
      const cst_val* fp = item_feat(token, "file_pos");
      placed.push_back({static_cast<int>(s->piece_start) + (fp ? val_int(fp) : 0), static_cast<int>(e - b)});
    }
    s->next_token = item_next(token);
  }
  return placed;
}

void vst_pace(SpeechStream* s, int count, int rate) {
  if (s->speed == -1.0f || rate <= 0) return;
  s->pace_accumulated += static_cast<int>(static_cast<double>(count) / rate / s->speed * 1000);
  int64_t elapsed = s->clock->now_ms() - s->pace_start;
  if (elapsed < s->pace_accumulated) s->clock->sleep_ms(s->pace_accumulated - elapsed);
}

double vst_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void vst_free_piece(SpeechStream* s) {
  if (s->units) {
    s->select_seconds += s->units->select_seconds();
    s->render_seconds += s->units->render_seconds();
  }
  s->units.reset();
  if (s->utt) {
    vv_release_utterance(s->utt);
    delete_utterance(s->utt);
    s->utt = nullptr;
  }
  s->tokens_started = false;
  s->next_token = s->next_token_segment = s->next_token_segment_of = nullptr;
}

void vst_free_stream(SpeechStream* s) {
  if (!s) return;
  vst_free_piece(s);
  delete s;
}

bool vst_sentence_end(const std::string& t, size_t i) {
  return (t[i] == '.' || t[i] == '?' || t[i] == '!') && i + 1 < t.size() && vst_space(t[i + 1]);
}

// Builds the utterance of the next piece of the text (the text stages run on
// it) with its unit streamer. False when its utterance cannot be built; the
// stream's piece is then empty.
bool vst_build_piece(SpeechStream* s) {
  VoiceHandle* voice = s->voice;
  s->piece_start = s->piece_end;
  s->piece_end = vst_piece_end(s->text, s->piece_start);
  std::string piece = s->text.substr(s->piece_start, s->piece_end - s->piece_start);
  // The stream owns the utterance from here on, so that it is freed with the
  // stream even when Flite jumps out of the stages below.
  cst_utterance* utt = s->utt = new_utterance();
  utt_set_input_text(utt, piece.c_str());
  double start = vst_now();
  bool built =
      vv_setup_utterance(voice, utt) == 0 &&
      vv_run_stage_list(utt, s->stages ? s->stages : vv_build_stages(voice->build), s->built_in_stages);
  s->front_seconds += vst_now() - start;
  if (!built) {
    vst_free_piece(s);
    return false;
  }
  for (const char* name : {"Token", "Word", "Syllable", "Segment"}) {
    if (!utt_relation_present(utt, name)) continue;
    for (const cst_item* i = relation_head(utt_relation(utt, name)); i; i = item_next(i)) v_step();
  }
  const v_unit_db* db = static_cast<const v_unit_db*>(vv_feat_userdata(utt->features, "unitdb"));
  vs_optimisation opt = !strcmp(vv_feat_string(utt->features, "optimization", "normal"), "agressive")
                            ? VS_OPT_AGGRESSIVE
                            : VS_OPT_NORMAL;
  int rate = get_param_int(utt->features, "sample_rate", static_cast<int>(voice->sample_rate));
  s->units.reset(new vr_unit_streamer(utt, db, vv_utterance_voxdb(utt), opt, rate, voice->build,
                                      voice->records, voice->rows));
  s->piece_samples = s->sample_offset;
  return true;
}

}  // namespace

size_t vst_piece_end(const std::string& text, size_t from) {
  const size_t n = text.size();
  for (size_t i = from + VST_PIECE_LEAST; i < n && i < from + VST_PIECE_MOST; ++i)
    if (vst_sentence_end(text, i)) return i + 2;  // the white space after the mark stays with it
  for (size_t i = from + VST_PIECE_MOST; i < n; ++i)
    if (vst_space(text[i])) return i + 1;
  return n;
}

vst_clock* vst_system_clock() {
  static vst_monotonic_clock clock;
  return &clock;
}

std::string vst_cap_text(const char* text) {
  size_t length = strlen(text);
  if (length > VST_MAX_TEXT) {
    plat::LogWarning("voice", "Text to synth is too long! Truncating to %d", VST_MAX_TEXT);
    length = VST_MAX_TEXT;
  }
  return std::string(text, length);
}

std::vector<v_text_mark> vst_word_marks(const std::string& text) {
  std::vector<v_text_mark> marks;
  marks.reserve(128);
  size_t i = 0;
  // Leading white space starts no word: a text that begins with a blank
  // still gets a mark for every word.
  while (i < text.size() && vst_space(text[i])) ++i;
  while (i < text.size()) {
    while (i < text.size() && !vst_space(text[i])) ++i;
    int p = static_cast<int>(i + 1);  // just after the white space that ends the word
    marks.push_back({p, p});
    while (i < text.size() && vst_space(text[i])) ++i;
  }
  marks.push_back({-1, -1});
  return marks;
}

std::string vst_devel_encoding(const std::string& text) {
  static const char kFrom[] = "aAeEsScCnNoOzZxXlL";
  static const unsigned char kTo[] = {0xB1, 0xA1, 0xEA, 0xCA, 0xB6, 0xA6, 0xE6, 0xC6, 0xF1,
                                      0xD1, 0xF3, 0xD3, 0xBF, 0xAF, 0xBC, 0xAC, 0xB3, 0xA3};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '/') {
      out += text[i];
      continue;
    }
    if (i + 1 == text.size()) break;  // a closing "/" is dropped
    const char* hit = text[i + 1] ? strchr(kFrom, text[i + 1]) : nullptr;
    if (hit) {
      out += static_cast<char>(kTo[hit - kFrom]);
      ++i;
    } else {
      out += '/';
    }
  }
  return out;
}

void vst_cp1250_to_iso(std::string& text) {
  for (char& c : text) {
    switch (static_cast<unsigned char>(c)) {
      case 0xB9:
        c = static_cast<char>(0xB1);
        break;
      case 0xA5:
        c = static_cast<char>(0xA1);
        break;
      case 0x9C:
        c = static_cast<char>(0xB6);
        break;
      case 0x8C:
        c = static_cast<char>(0xA6);
        break;
      case 0x9F:
        c = static_cast<char>(0xBC);
        break;
      case 0x8F:
        c = static_cast<char>(0xAC);
        break;
      default:
        break;
    }
  }
}

SpeechStream* vst_start(VoiceHandle* voice, const char* text, float speed, const vv_stage_list* stages,
                        bool built_in_stages) {
  if (!voice || !text) return nullptr;
  std::string prepared = vst_cap_text(text);
  std::vector<v_text_mark> marks = vst_word_marks(prepared);

  char* copy = strdup(prepared.c_str());
  if (!copy) return nullptr;
  std::unique_ptr<char, decltype(&free)> rewritten(vd_apply(&voice->dict, copy, marks.data()), &free);
  if (!rewritten) return nullptr;
  prepared = rewritten.get();

  cst_features* vf = voice->voice->features;
  // The Polish letters' encodings; English text is read as it is.
  bool polish = !voice->build || voice->build->language == V_LANG_POLISH;
  if (polish && get_param_int(vf, "eng_use_devel_enc", 1) != 0) prepared = vst_devel_encoding(prepared);
  if (polish && !strcmp(vv_feat_string(vf, "eng_pl_encoding", "iso8859-2"), "cp1250"))
    vst_cp1250_to_iso(prepared);

  std::unique_ptr<SpeechStream, void (*)(SpeechStream*)> s(new SpeechStream, vst_free_stream);
  s->voice = voice;
  s->text = std::move(prepared);
  s->stages = stages;
  s->built_in_stages = built_in_stages;
  bool built = false;
  auto build = [&] { built = vst_build_piece(s.get()); };
  if (!vv_flite_guarded(build)) {
    plat::LogError("voice", "the text could not be prepared for speech (Flite reported a fault)");
    return nullptr;
  }
  if (!built) return nullptr;
  s->marks = std::move(marks);
  // Speed -1 turns pacing off; anything else below 1 (or not a number)
  // paces at real time.
  s->speed = speed == -1.0f ? -1.0f : (speed >= 1.0f ? speed : 1.0f);
  s->clock = vst_system_clock();
  return s.release();
}

AudioChunk* vst_synth(SpeechStream* s, int max_samples) {
  if (!s || s->failed) return nullptr;
  if (!s->pace_started) {
    s->pace_start = s->clock->now_ms();
    s->pace_accumulated = 0;
    s->pace_started = true;
  }
  // The samples go from the rendered output straight into the chunk's
  // buffer.
  size_t count = 0;
  std::vector<vst_placed> placed;
  int rate = 0;
  auto produce = [&] {
    // Parameter changes reach a running stream at its next chunk.
    cst_features* vf = s->voice->voice->features;
    for (;;) {
      feat_set_float(s->utt->features, "duration_stretch", get_param_float(vf, "duration_stretch", 1.0f));
      feat_set_float(s->utt->features, "volume", get_param_float(vf, "volume", 1.0f));
      count = s->units->prepare(max_samples);
      if (count > 0 || s->piece_end >= s->text.size()) break;
      // This piece has given all its audio: the next one is made now. A
      // piece whose utterance cannot be built is passed over.
      vst_free_piece(s);
      while (s->piece_end < s->text.size() && !vst_build_piece(s)) vst_free_piece(s);
      if (!s->utt) return;
    }
    if (count == 0) return;
    rate = s->units->rate();
    placed = vst_place_tokens(s, s->sample_offset, s->sample_offset + count, rate);
  };
  if (!vv_flite_guarded(produce)) {
    // The utterance may be half changed: the stream ends here.
    plat::LogError("voice", "speech stopped (Flite reported a fault)");
    s->failed = true;
    return nullptr;
  }
  if (count == 0) return nullptr;
  int16_t* samples = static_cast<int16_t*>(malloc(count * sizeof(int16_t)));
  if (samples) {
    s->units->take_into(samples, max_samples);
  } else {
    // Handed out all the same, and lost.
    std::vector<int16_t> lost(count);
    s->units->take_into(lost.data(), max_samples);
  }
  s->sample_offset += count;

  std::vector<int32_t> text_offsets, sample_offsets;
  for (const vst_placed& t : placed) {
    while (s->next_mark < s->marks.size()) {
      const v_text_mark& m = s->marks[s->next_mark];
      if (m.current == -1 || m.current > t.file_pos) break;
      text_offsets.push_back(m.source);
      sample_offsets.push_back(t.offset);
      ++s->next_mark;
    }
  }

  AudioChunk* chunk = static_cast<AudioChunk*>(calloc(1, sizeof(AudioChunk)));
  int32_t* texts = nullptr;
  int32_t* offsets = nullptr;
  if (!text_offsets.empty()) {
    texts = static_cast<int32_t*>(malloc(text_offsets.size() * sizeof(int32_t)));
    offsets = static_cast<int32_t*>(malloc(sample_offsets.size() * sizeof(int32_t)));
  }
  if (!chunk || !samples || (!text_offsets.empty() && (!texts || !offsets))) {
    free(chunk);
    free(samples);
    free(texts);
    free(offsets);
    return nullptr;
  }
  if (texts) {
    memcpy(texts, text_offsets.data(), text_offsets.size() * sizeof(int32_t));
    memcpy(offsets, sample_offsets.data(), sample_offsets.size() * sizeof(int32_t));
  }
  chunk->samples = samples;
  chunk->sample_rate = rate;
  chunk->sample_count = static_cast<int32_t>(count);
  chunk->mark_count = static_cast<int32_t>(text_offsets.size());
  chunk->text_offsets = texts;
  chunk->sample_offsets = offsets;
  chunk->wave = nullptr;
  vst_pace(s, chunk->sample_count, rate);
  return chunk;
}

void vst_stop(SpeechStream* s) { vst_free_stream(s); }

void vst_chunk_free(AudioChunk* chunk) {
  if (!chunk) return;
  free(chunk->samples);
  if (chunk->mark_count > 0) {
    free(chunk->text_offsets);
    free(chunk->sample_offsets);
  }
  free(chunk);
}
