// Recording the carrier corpus with espeak-ng and cutting it into the
// diphones of the Polish voice.
#include <espeak-ng/speak_lib.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <complex>
#include <map>
#include <set>

#include "vb_espeak.h"
#include "voice/v_select.h"

extern "C" {
#include <flite/cst_item.h>
#include <flite/cst_relation.h>
}

namespace {

// Candidates kept per diphone of the Polish voice.
constexpr size_t kPolishCandidatesPerDiphone = 6;

// The share of full scale the recordings may reach at the voice's loudest
// volume: the rest is room for the speech codec, whose decoded samples
// overshoot the recorded ones by up to a fifth (measured over this corpus).
constexpr double kVbHeadroom = 0.75;

// What espeak-ng's synchronous callback collects for one carrier.
struct vb_capture {
  std::vector<int16_t> samples;
  std::vector<std::pair<std::string, int>> events;  // phoneme, sample
};
vb_capture* g_capture = nullptr;

int vb_on_synth(short* wav, int count, espeak_EVENT* events) {
  if (!g_capture) return 1;
  if (wav && count > 0) g_capture->samples.insert(g_capture->samples.end(), wav, wav + count);
  for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e)
    if (e->type == espeakEVENT_PHONEME) {
      char name[9] = {};
      memcpy(name, e->id.string, 8);
      g_capture->events.emplace_back(name, e->sample);
    }
  return 0;
}

int g_espeak_rate = 0;

bool vb_espeak_open(const vb_espeak_options& options, std::string* error) {
  if (g_espeak_rate > 0) return true;
  g_espeak_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                    espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
  if (g_espeak_rate <= 0) {
    *error = "espeak-ng cannot be initialised (is espeak-ng-data installed?)";
    return false;
  }
  espeak_SetSynthCallback(vb_on_synth);
  std::string name = options.espeak_variant.empty() ? "pl" : "pl+" + options.espeak_variant;
  if (espeak_SetVoiceByName(name.c_str()) != EE_OK) {
    *error = "espeak-ng has no Polish voice " + name;
    return false;
  }
  if (options.espeak_pitch > 0) espeak_SetParameter(espeakPITCH, options.espeak_pitch, 0);
  return true;
}

// Synthesises one carrier given as espeak-ng phoneme mnemonics and returns
// it at `rate` with its Polish phones, pauses at both ends.
// `letter` (UTF-8) records the letter's spoken name instead: all its
// phones become the one letter-unit phone `unit`.
bool vb_record(const std::string& phonemes, int rate, vb_recording& out, const std::string& letter = "",
               const std::string& unit = "") {
  vb_capture capture;
  g_capture = &capture;
  std::string text = letter.empty() ? "[[" + phonemes + "]]" : letter;
  espeak_ERROR result =
      espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                   espeakCHARS_UTF8 | (letter.empty() ? espeakPHONEMES : 0), nullptr, nullptr);
  espeak_Synchronize();
  g_capture = nullptr;
  if (result != EE_OK || capture.samples.empty()) return false;
  out = vb_recording();
  // 20 ms of silence first: a carrier that starts with a vowel has no
  // pause of its own, and every carrier begins with one.
  const size_t lead = rate / 50;
  out.samples.assign(lead, 0);
  std::vector<int16_t> converted = vb_resample(capture.samples, g_espeak_rate, rate);
  out.samples.insert(out.samples.end(), converted.begin(), converted.end());
  double scale = static_cast<double>(rate) / g_espeak_rate;
  out.phones.push_back("pau");
  out.starts.push_back(0);
  for (const auto& [mnemonic, sample] : capture.events) {
    std::string phone = vb_pl_from_espeak(mnemonic);
    size_t at = std::min(lead + static_cast<size_t>(lrint(sample * scale)), out.samples.size());
    if (phone.empty()) continue;                                 // belongs to the phone before it
    if (phone == "pau" && out.phones.back() == "pau") continue;  // one pause, however espeak-ng splits it
    if (at <= out.starts.back()) {                               // the phone before had no length
      out.phones.back() = phone;
      continue;
    }
    out.phones.push_back(phone);
    out.starts.push_back(at);
  }
  if (out.phones.back() != "pau") {
    // A carrier must end in a pause: 20 ms of silence after the last phone.
    out.phones.push_back("pau");
    out.starts.push_back(out.samples.size());
    out.samples.resize(out.samples.size() + rate / 50, 0);
  }
  if (!unit.empty()) {
    // pau, the letter's phones, pau: one unit from the first phone to the
    // last pause.
    if (out.phones.size() < 3) return false;
    out.phones = {"pau", unit, "pau"};
    out.starts = {0, out.starts[1], out.starts.back()};
  }
  return out.phones.size() >= 3;
}

bool vb_is_vowel(const std::string& p) {
  const vb_pl_phone* ph = vb_pl_find(p);
  return ph && !strcmp(ph->vc, "+");
}

std::string vb_espeak_of(const std::string& p) { return vb_pl_find(p)->espeak; }

bool vb_obstruent(const vb_pl_phone* p) {
  return p && (!strcmp(p->ctype, "s") || !strcmp(p->ctype, "f") || !strcmp(p->ctype, "a"));
}

// Two obstruents next to each other agree in voicing in Polish speech (and
// espeak-ng makes them agree): a pair that disagrees is never asked for and
// only gets an alias row.
bool vb_assimilates(const std::string& x, const std::string& y) {
  const vb_pl_phone* a = vb_pl_find(x);
  const vb_pl_phone* b = vb_pl_find(y);
  return vb_obstruent(a) && vb_obstruent(b) && strcmp(a->cvox, b->cvox) != 0;
}

struct vb_carrier {
  std::string left, right;  // the diphone it is for
  std::string phonemes;
  std::string letter = "";  // a letter unit: the letter (UTF-8) whose name is recorded
};

// One carrier word per diphone: the pair between filler syllables ("ta X",
// "Y a"), or at a word edge for the pauses.
std::vector<vb_carrier> vb_corpus() {
  std::vector<vb_carrier> corpus;
  std::vector<std::string> phones;
  for (const vb_pl_phone& p : vb_lang_pl())
    if (strcmp(p.name, "pau") != 0) phones.push_back(p.name);
  auto before = [](const std::string& x) { return vb_is_vowel(x) ? std::string("t|") : std::string("t|a|"); };
  auto after = [](const std::string& y) { return vb_is_vowel(y) ? std::string("|t") : std::string("|a"); };
  for (const std::string& y : phones) corpus.push_back({"pau", y, vb_espeak_of(y) + after(y)});
  for (const std::string& x : phones) corpus.push_back({x, "pau", before(x) + vb_espeak_of(x)});
  for (const std::string& x : phones)
    for (const std::string& y : phones)
      if (!vb_assimilates(x, y))
        corpus.push_back({x, y, before(x) + vb_espeak_of(x) + "|" + vb_espeak_of(y) + after(y)});
  return corpus;
}

// Phones that may stand in for a missing one, nearest first: the same
// manner and place, then the same manner, then the same vowel class.
std::vector<std::string> vb_substitutes(const std::string& name) {
  const vb_pl_phone* p = vb_pl_find(name);
  std::vector<std::string> out;
  if (!p) return out;
  for (int pass = 0; pass < 3; ++pass)
    for (const vb_pl_phone& q : vb_lang_pl()) {
      if (q.name == name || !strcmp(q.name, "pau")) continue;
      bool same_vc = !strcmp(p->vc, q.vc), same_type = !strcmp(p->ctype, q.ctype);
      bool same_place = !strcmp(p->cplace, q.cplace);
      bool take = pass == 0 ? same_vc && same_type && same_place : pass == 1 ? same_vc && same_type : same_vc;
      if (take && std::find(out.begin(), out.end(), q.name) == out.end()) out.push_back(q.name);
    }
  return out;
}

template <class T>
int vb_pool(std::vector<T>& pool, std::map<std::string, int>& index, const T& value, const std::string& key) {
  auto it = index.find(key);
  if (it != index.end()) return it->second;
  pool.push_back(value);
  index.emplace(key, static_cast<int>(pool.size()) - 1);
  return static_cast<int>(pool.size()) - 1;
}

}  // namespace

namespace {

// An in-place radix-2 FFT of n (a power of two) complex values.
void vb_fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

double vb_mel(double hz) { return 2595 * log10(1 + hz / 700); }

}  // namespace

void vb_band_levels(const std::vector<int16_t>& s, long centre, size_t window, int rate, double db[16]) {
  size_t fft = 1;
  while (fft < window) fft <<= 1;
  std::vector<std::complex<double>> a(fft, 0.0);
  for (size_t j = 0; j < window; ++j) {
    long at = centre - static_cast<long>(window / 2) + static_cast<long>(j);
    double x = at >= 0 && at < static_cast<long>(s.size()) ? s[static_cast<size_t>(at)] : 0;
    a[j] = x * (0.5 - 0.5 * cos(2 * M_PI * static_cast<double>(j) / static_cast<double>(window)));
  }
  vb_fft(a);
  double bands[16] = {};
  const double top = vb_mel(rate / 2.0);
  for (size_t k = 1; k < fft / 2; ++k) {
    double hz = static_cast<double>(k) * rate / static_cast<double>(fft);
    int band = std::min(15, static_cast<int>(vb_mel(hz) / top * 16));
    bands[band] += std::norm(a[k]);
  }
  for (int k = 0; k < 16; ++k) db[k] = 10 * log10(bands[k] + 1);
}

void vb_add_spectral_distance(const std::vector<int16_t>& original, const std::vector<int16_t>& coded,
                              int rate, vb_spectral_distance& d) {
  const size_t window = static_cast<size_t>(rate) / 50, hop = static_cast<size_t>(rate) / 100;
  const size_t length = std::min(original.size(), coded.size());
  // Frames quieter than a level of 30 in 32768 (about -60 dB) are
  // silence, where any coding noise makes a large difference of levels.
  const double quiet = 30;
  for (size_t at = window / 2; at + window / 2 <= length; at += hop) {
    double energy = 0;
    for (size_t j = at - window / 2; j < at + window / 2; ++j)
      energy += static_cast<double>(original[j]) * original[j];
    if (sqrt(energy / static_cast<double>(window)) < quiet) continue;
    double a[16], b[16];
    vb_band_levels(original, static_cast<long>(at), window, rate, a);
    vb_band_levels(coded, static_cast<long>(at), window, rate, b);
    double sum = 0;
    for (int k = 0; k < 16; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
    d.sum_db += sqrt(sum / 16);
    ++d.frames;
  }
}

// Measures of the speech at a phone's middle that joins are compared by:
// the middle period's energy (A), zero crossings (B), pitch and pitch / 10
// (C), and the spectral envelope of the 25 ms around it.
void vb_join_values(const std::vector<int16_t>& s, size_t start, size_t length, int rate, bool voiced,
                    vb_half& h, double db_step) {
  if (length == 0 || start + length > s.size()) return;
  double energy = 0;
  int crossings = 0;
  for (size_t j = 0; j < length; ++j) {
    energy += static_cast<double>(s[start + j]) * s[start + j];
    if (j > 0 && (s[start + j - 1] < 0) != (s[start + j] < 0)) ++crossings;
  }
  double rms = sqrt(energy / static_cast<double>(length));
  h.join_a = static_cast<int>(lrint(20 * log10(rms + 1)));
  h.join_b = static_cast<int>(lrint(crossings * (rate / 100.0) / static_cast<double>(length)));
  h.pitch = voiced ? static_cast<int>(lrint(static_cast<double>(rate) / static_cast<double>(length))) : 0;
  h.join_c = h.pitch / 10;
  // The boundary vector: the log energies of 16 mel-spaced bands up to half
  // the rate, `db_step` dB a step around 128, less their mean (the level is
  // in A).
  // The join cost weighs the first bands most: there lie the formants that
  // tell one vowel or sonorant from another, and a join that does not
  // continue them is heard as a different sound.
  double db[16], mean = 0;
  vb_band_levels(s, static_cast<long>(start + length / 2), static_cast<size_t>(rate) / 40, rate, db);
  for (int k = 0; k < 16; ++k) mean += db[k] / 16;
  for (int k = 0; k < 16; ++k)
    h.boundary[k] = static_cast<uint8_t>(std::clamp(lrint(128 + (db[k] - mean) / db_step), 0L, 255L));
}

namespace {

bool vb_pl_voiced(const std::string& phone) {
  const vb_pl_phone* ph = vb_pl_find(phone);
  return ph && strcmp(ph->name, "pau") != 0 && !strcmp(ph->cvox, "+");
}

}  // namespace

double vb_leave_headroom(std::vector<vb_recording>& recordings, float loudest_volume) {
  int peak = 0;
  for (const vb_recording& r : recordings)
    for (int16_t s : r.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  const double allowed = kVbHeadroom * 32767.0 / std::max(loudest_volume, 1.0f);
  if (peak <= allowed) return 1.0;
  const double gain = allowed / peak;
  for (vb_recording& r : recordings)
    for (int16_t& s : r.samples) s = static_cast<int16_t>(lrint(s * gain));
  return gain;
}

void vb_half_contexts(cst_utterance* utt, const std::vector<int>& half_of_segment, vb_voice& voice) {
  std::map<std::string, int> syl_index, word_index, phrase_index;
  size_t i = 0;
  for (cst_item* s = relation_head(utt_relation(utt, "Segment")); s; s = item_next(s), ++i) {
    if (i >= half_of_segment.size() || half_of_segment[i] < 0) continue;
    vb_half& h = voice.halves[half_of_segment[i]];
    vs_target x = vs_target_of(s);
    h.pos_in_syl = x.pos_in_syl;
    h.pos_from_syl_end = x.pos_from_syl_end;
    vb_syl syl;
    syl.prev_stress = x.prev_stress, syl.stress = x.stress, syl.pos_in_word = x.pos_in_word;
    syl.pos_from_word_end = x.pos_from_word_end, syl.pos_in_phrase = x.syl_in;
    syl.pos_from_phrase_end = x.syl_out, syl.ssyl_from = x.ssyl_from, syl.ssyl_to = x.ssyl_to;
    syl.next_stress = x.next_stress, syl.vowel = x.syl_vowel;
    vb_word word;
    word.prev_syls = x.prev_word_syls, word.syls = x.word_syls, word.pos_in_phrase = x.pos_in_phrase;
    word.pos_from_phrase_end = x.pos_from_phrase_end, word.next_syls = x.next_word_syls;
    vb_phrase phrase;
    phrase.words = x.phrase_words, phrase.pos_in_utt = x.pos_in_utt,
    phrase.pos_from_utt_end = x.pos_from_utt_end;
    phrase.end_tone = x.end_tone;
    auto key = [](std::initializer_list<int> v, const std::string& s) {
      std::string k = s;
      for (int n : v) k += "," + std::to_string(n);
      return k;
    };
    // Pools are shared with earlier carriers: the index maps are rebuilt
    // from the pools the first time.
    if (syl_index.empty())
      for (size_t k = 0; k < voice.syls.size(); ++k) {
        const vb_syl& v = voice.syls[k];
        syl_index.emplace(key({v.prev_stress, v.stress, v.pos_in_word, v.pos_from_word_end, v.pos_in_phrase,
                               v.pos_from_phrase_end, v.ssyl_from, v.ssyl_to, v.next_stress},
                              v.vowel),
                          static_cast<int>(k));
      }
    h.syl =
        vb_pool(voice.syls, syl_index, syl,
                key({syl.prev_stress, syl.stress, syl.pos_in_word, syl.pos_from_word_end, syl.pos_in_phrase,
                     syl.pos_from_phrase_end, syl.ssyl_from, syl.ssyl_to, syl.next_stress},
                    syl.vowel));
    if (word_index.empty())
      for (size_t k = 0; k < voice.words.size(); ++k) {
        const vb_word& v = voice.words[k];
        word_index.emplace(
            key({v.prev_syls, v.syls, v.pos_in_phrase, v.pos_from_phrase_end, v.next_syls}, ""),
            static_cast<int>(k));
      }
    h.word = vb_pool(
        voice.words, word_index, word,
        key({word.prev_syls, word.syls, word.pos_in_phrase, word.pos_from_phrase_end, word.next_syls}, ""));
    if (phrase_index.empty())
      for (size_t k = 0; k < voice.phrases.size(); ++k) {
        const vb_phrase& v = voice.phrases[k];
        phrase_index.emplace(key({v.words, v.pos_in_utt, v.pos_from_utt_end}, v.end_tone),
                             static_cast<int>(k));
      }
    h.phrase = vb_pool(voice.phrases, phrase_index, phrase,
                       key({phrase.words, phrase.pos_in_utt, phrase.pos_from_utt_end}, phrase.end_tone));
  }
}

bool vb_build_espeak_pl(int rate, const std::string& voice_name, const std::string& db_name, int limit,
                        const vb_espeak_options& options, vb_voice& voice, std::vector<vb_unit_audio>& audio,
                        vb_espeak_report& report, std::string* error) {
  if (!vb_espeak_open(options, error)) return false;
  vb_set_front_end_variant(options.front_end);
  voice = vb_new_voice(voice_name, "pl", db_name, rate, 0x4C504554u);
  voice.torvin = options.front_end == PL_TORVIN;
  audio.clear();
  report = vb_espeak_report();
  std::map<std::string, std::vector<vb_candidate>> rows;
  std::set<std::string> wanted;
  std::vector<vb_carrier> corpus = vb_corpus();
  if (limit > 0 && static_cast<size_t>(limit) < corpus.size()) corpus.resize(limit);
  // The letter units: each letter's spoken name, one phone between pauses.
  if (options.letter_units)
    for (const vb_letter_unit& u : vb_letter_units()) corpus.push_back({"pau", u.phone, "", u.letter});
  std::vector<vb_recording> recordings(corpus.size());
  for (size_t k = 0; k < corpus.size(); ++k)
    if (!vb_record(corpus[k].phonemes, rate, recordings[k], corpus[k].letter,
                   corpus[k].letter.empty() ? "" : corpus[k].right)) {
      *error = "espeak-ng gave no audio for [[" + corpus[k].phonemes + "]]";
      espeak_Terminate();
      g_espeak_rate = 0;
      return false;
    }
  report.gain = vb_leave_headroom(recordings, voice.ranges[4]);
  size_t halves_before = voice.halves.size();
  for (size_t k = 0; k < corpus.size(); ++k) {
    const vb_carrier& carrier = corpus[k];
    wanted.insert(carrier.left + "-" + carrier.right);
    auto contexts = [&](const std::vector<std::string>& phones, const std::vector<double>& ends,
                        std::string* why) { return vb_carrier_utterance(phones, ends, why); };
    if (!vb_cut_recording(recordings[k], rate, vb_pl_voiced, contexts, kPolishCandidatesPerDiphone, voice,
                          audio, rows, error)) {
      *error += " [[" + carrier.phonemes + "]]";
      espeak_Terminate();
      g_espeak_rate = 0;
      return false;
    }
  }

  // The Torvin costs compare the join pitch as a ratio: it is the pitch
  // itself, not a tenth of it.
  if (options.pitch_as_join_pitch)
    for (size_t i = halves_before; i < voice.halves.size(); ++i)
      voice.halves[i].join_c = voice.halves[i].pitch;
  std::vector<std::string> names;
  for (const vb_pl_phone& p : vb_lang_pl()) names.push_back(p.name);
  std::map<std::string, std::vector<vb_candidate>> aliases =
      vb_alias_rows(rows, wanted, names, vb_substitutes, report.recorded, report.missing);
  report.wanted = static_cast<int>(wanted.size());
  // The recording is done: espeak-ng's memory goes back before the voice is
  // written.
  espeak_Terminate();
  g_espeak_rate = 0;
  report.candidates = vb_store_rows(rows, aliases, voice);
  return true;
}

bool vb_cut_recording(vb_recording& rec, int rate, bool (*voiced_phone)(const std::string&),
                      const vb_context_builder& contexts, size_t max_candidates, vb_voice& voice,
                      std::vector<vb_unit_audio>& audio,
                      std::map<std::string, std::vector<vb_candidate>>& rows, std::string* error,
                      const std::set<size_t>* only) {
  std::vector<uint16_t> periods = vb_pitch_periods(rec, rate, voiced_phone);
  std::vector<size_t> period_ends;
  size_t end = 0;
  for (uint16_t p : periods) period_ends.push_back(end += p);
  auto period_of = [&](size_t x) {
    return static_cast<size_t>(std::upper_bound(period_ends.begin(), period_ends.end(), x) -
                               period_ends.begin());
  };
  size_t n = rec.phones.size();
  std::vector<double> ends(n);
  std::vector<size_t> mids(n);
  std::vector<int> halves(n);
  for (size_t i = 0; i < n; ++i) {
    size_t stop = i + 1 < n ? rec.starts[i + 1] : rec.samples.size();
    ends[i] = static_cast<double>(stop) / rate;
    mids[i] = std::min((rec.starts[i] + stop) / 2, rec.samples.empty() ? 0 : rec.samples.size() - 1);
    vb_half h;
    h.duration = static_cast<float>(static_cast<double>(stop - rec.starts[i]) / rate);
    for (int k = 0; k < 5; ++k) {
      long j = static_cast<long>(i) + k - 2;
      h.names[k] = j < 0 || j >= static_cast<long>(n) ? "pau" : rec.phones[j];
    }
    size_t p = std::min(period_of(mids[i]), periods.size() - 1);
    bool voiced = voiced_phone(rec.phones[i]) && periods[p] != rate / 100;
    vb_join_values(rec.samples, period_ends[p] - periods[p], periods[p], rate, voiced, h,
                   voice.boundary_db_step);
    voice.halves.push_back(h);
    halves[i] = static_cast<int>(voice.halves.size()) - 1;
  }
  cst_utterance* utt = contexts(rec.phones, ends, error);
  if (!utt) return false;
  vb_half_contexts(utt, halves, voice);
  delete_utterance(utt);
  for (size_t i = 0; i + 1 < n; ++i) {
    if (rec.phones[i] == "pau" && rec.phones[i + 1] == "pau") continue;
    std::string name = rec.phones[i] + "-" + rec.phones[i + 1];
    std::vector<vb_candidate>& row = rows[name];
    if (row.size() >= max_candidates || (only && !only->count(i))) continue;
    size_t a = std::min(period_of(mids[i]), periods.size() - 1);
    size_t b = std::min(period_of(mids[i + 1]), periods.size() - 1);
    if (b <= a) continue;  // the two midpoints share a period: nothing to join
    audio.push_back(vb_unit_of(rec.samples, period_ends[a] - periods[a], period_ends[b],
                               std::vector<uint16_t>(periods.begin() + a, periods.begin() + b + 1), rate));
    vb_candidate c;
    c.left = halves[i];
    c.right = halves[i + 1];
    c.audio = static_cast<int>(audio.size()) - 1;
    row.push_back(c);
  }
  return true;
}

std::map<std::string, std::vector<vb_candidate>> vb_alias_rows(
    std::map<std::string, std::vector<vb_candidate>>& rows, const std::set<std::string>& wanted,
    const std::vector<std::string>& names, std::vector<std::string> (*substitutes)(const std::string&),
    int& recorded, std::vector<std::string>& missing) {
  for (const std::string& w : wanted)
    if (rows.count(w) && !rows[w].empty()) ++recorded;
  std::map<std::string, std::vector<vb_candidate>> aliases;
  // Each phone followed by its substitutes, nearest first; asked once a phone.
  std::map<std::string, std::vector<std::string>> substituted;
  auto nearest = [&](const std::string& phone) -> const std::vector<std::string>& {
    auto it = substituted.find(phone);
    if (it != substituted.end()) return it->second;
    std::vector<std::string> list = {phone};
    for (const std::string& s : substitutes(phone)) list.push_back(s);
    return substituted.emplace(phone, std::move(list)).first->second;
  };
  for (const std::string& x : names)
    for (const std::string& y : names) {
      if (x == "pau" && y == "pau") continue;
      std::string name = x + "-" + y;
      if (rows.count(name) && !rows[name].empty()) continue;
      if (wanted.count(name)) missing.push_back(name);
      const std::vector<std::string>& xs = nearest(x);
      const std::vector<std::string>& ys = nearest(y);
      const std::vector<vb_candidate>* found = nullptr;
      for (size_t d = 1; d < xs.size() + ys.size() && !found; ++d)
        for (size_t i = 0; i <= d && !found; ++i) {
          size_t j = d - i;
          if (i >= xs.size() || j >= ys.size()) continue;
          auto it = rows.find(xs[i] + "-" + ys[j]);
          if (it != rows.end() && !it->second.empty()) found = &it->second;
        }
      if (found) aliases[name] = *found;
    }
  return aliases;
}

int vb_store_rows(std::map<std::string, std::vector<vb_candidate>>& rows,
                  const std::map<std::string, std::vector<vb_candidate>>& aliases, vb_voice& voice) {
  int candidates_total = 0;
  for (auto& [name, candidates] : aliases) rows[name] = candidates;
  for (auto& [name, candidates] : rows) {
    if (candidates.empty()) continue;
    candidates_total += static_cast<int>(candidates.size());
    voice.diphones.push_back({name, candidates});
  }
  // Every recorded phone got a half; only those of kept candidates are
  // written.
  std::vector<int> renumbered(voice.halves.size(), -1);
  std::vector<vb_half> kept;
  for (vb_diphone& d : voice.diphones)
    for (vb_candidate& c : d.candidates)
      for (int* h : {&c.left, &c.right}) {
        if (renumbered[*h] < 0) {
          renumbered[*h] = static_cast<int>(kept.size());
          kept.push_back(voice.halves[*h]);
        }
        *h = renumbered[*h];
      }
  voice.halves = std::move(kept);
  return candidates_total;
}
