// voice_bench --asr: the English builds side by side with the voice their
// units were recorded from (Flite's rms), Flite's other voices (slt, awb,
// the diphone voice kal16) and espeak-ng's en-us voice, each speaking the
// benchmark's sentences, written down by the recogniser and scored by word
// error rate. The Flite voices' sentences are scored again through the
// voices' Speex coding (rms's also with one band coded and the other not,
// and without the decoder's enhancer), and rms's and slt's cut into units
// coded one record each: what the coding and cutting alone cost, apart from
// the choice and joining of units.
#include "asr_bench.h"

#include <espeak-ng/speak_lib.h>
#include <speex/speex.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <math.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "asr.h"
#include "asr_sentences.h"
#include "vb_english.h"
#include "vb_espeak.h"
#include "vb_voxdb_write.h"
#include "voice/v_voxdb.h"
#include "voice_library.h"

extern "C" {
#include <flite/flite.h>
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_slt(const char* voxdir);
}

namespace {

// Every sentence of the benchmark, the first sixty and the more after them.
const std::vector<asr::Sentence>& Sentences() {
  static const std::vector<asr::Sentence> all = [] {
    std::vector<asr::Sentence> v(std::begin(asr::kSentences), std::end(asr::kSentences));
    v.insert(v.end(), std::begin(asr::kMoreSentences), std::end(asr::kMoreSentences));
    return v;
  }();
  return all;
}

struct Spoken {
  std::vector<std::vector<int16_t>> utterances;  // at the recogniser's rate
  double seconds = 0;
  std::string failure;
};

void Add(Spoken& out, std::vector<int16_t> samples, int rate) {
  if (rate != asr::kRate) samples = vb_resample(samples, rate, asr::kRate);
  out.seconds += static_cast<double>(samples.size()) / asr::kRate;
  out.utterances.push_back(std::move(samples));
}

Spoken SpeakWithBuild(const std::string& voices, const std::string& library) {
  Spoken out;
  bench::VoiceLibrary lib;
  if (!lib.Open(voices + "/" + library)) {
    out.failure = "cannot load " + library;
    return out;
  }
  VoiceHandle* voice = lib.load(plat::U16(voices).c_str());
  if (!voice) {
    out.failure = "cannot load the voice of " + library;
    return out;
  }
  for (const asr::Sentence& s : Sentences()) {
    int rate = asr::kRate;
    std::vector<int16_t> samples = lib.Speak(voice, s.text, &rate);
    Add(out, std::move(samples), rate);
  }
  lib.unload(voice);
  return out;
}

// What of the voices' Speex coding is heard. Wideband Speex codes 0-4 kHz
// as its narrowband layer and 4-8 kHz as a band of its own: `band` keeps
// the coded audio of one of them with the uncoded audio of the other, so
// that the words each band's coding loses are told apart. `enhance`: the
// decoder's perceptual enhancer, on as the voice library decodes. `shift`
// samples of silence go first, so that the same audio falls on the codec's
// frames differently.
struct Coding {
  enum Band { kWhole, kLowBandOnly, kHighBandOnly } band = kWhole;
  bool enhance = true;
  size_t shift = 0;
};

// The audio below 4 kHz, in step with it (the resampler's filter has no
// delay).
std::vector<int16_t> LowBand(const std::vector<int16_t>& audio, int rate) {
  std::vector<int16_t> low = vb_resample(vb_resample(audio, rate, 8000), 8000, rate);
  low.resize(audio.size(), 0);
  return low;
}

// The samples through the voices' Speex coding and back: coded as one record
// the way the voice builder codes a unit (its mode and quality for the rate,
// the lead-in), decoded as `coding` asks. Empty where the rate has no Speex
// mode.
std::vector<int16_t> ThroughSpeex(const std::vector<int16_t>& audio, int rate, const Coding& coding) {
  const size_t shift = coding.shift;
  std::vector<int16_t> samples(shift, 0);
  samples.insert(samples.end(), audio.begin(), audio.end());
  vb_unit_audio unit;
  unit.samples = samples;
  for (size_t left = samples.size(); left > 0;) {
    uint16_t p = static_cast<uint16_t>(std::min<size_t>(left, 160));
    unit.periods.push_back(p);
    left -= p;
  }
  std::vector<uint8_t> record;
  if (!vb_encode_record(rate, kVbQuality, unit, record, nullptr)) return {};
  // N, the N period lengths, the lead S, then frames of a length byte and
  // their bytes.
  size_t at = 2 + 2 * unit.periods.size();
  const size_t lead = record[at] | (record[at + 1] << 8);
  at += 2;
  void* decoder = speex_decoder_init(speex_lib_get_mode(rate == 8000    ? SPEEX_MODEID_NB
                                                        : rate == 16000 ? SPEEX_MODEID_WB
                                                                        : SPEEX_MODEID_UWB));
  int frame = 0, enhance = coding.enhance ? 1 : 0;
  speex_decoder_ctl(decoder, SPEEX_GET_FRAME_SIZE, &frame);
  speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
  SpeexBits bits;
  speex_bits_init(&bits);
  std::vector<int16_t> decoded, scratch(static_cast<size_t>(frame));
  while (at < record.size()) {
    int n = record[at];
    speex_bits_read_from(&bits, reinterpret_cast<const char*>(&record[at + 1]), n);
    at += 1 + static_cast<size_t>(n);
    if (speex_decode_int(decoder, &bits, scratch.data()) == 0)
      decoded.insert(decoded.end(), scratch.begin(), scratch.end());
  }
  speex_bits_destroy(&bits);
  speex_decoder_destroy(decoder);
  if (decoded.size() < lead + samples.size()) decoded.resize(lead + samples.size(), 0);
  std::vector<int16_t> out(decoded.begin() + static_cast<long>(lead + shift),
                           decoded.begin() + static_cast<long>(lead + samples.size()));
  if (coding.band != Coding::kWhole) {
    const std::vector<int16_t> coded_low = LowBand(out, rate), uncoded_low = LowBand(audio, rate);
    for (size_t i = 0; i < out.size(); ++i) {
      const long mixed = coding.band == Coding::kLowBandOnly ? coded_low[i] + (audio[i] - uncoded_low[i])
                                                             : uncoded_low[i] + (out[i] - coded_low[i]);
      out[i] = static_cast<int16_t>(std::clamp(mixed, -32767L, 32767L));
    }
  }
  return out;
}

// Flite's voice speaking the sentences; with a `coding`: at the voices'
// rate through their Speex coding.
Spoken SpeakWithFlite(cst_voice* (*reg)(const char*), std::optional<Coding> coding = std::nullopt) {
  Spoken out;
  flite_init();
  cst_voice* voice = reg(nullptr);
  if (!voice) {
    out.failure = "Flite lacks the voice";
    return out;
  }
  for (size_t i = 0; i < Sentences().size(); ++i) {
    const asr::Sentence& s = Sentences()[i];
    // slt's voiceless sounds are noise from the C library's random numbers:
    // seeded by the sentence, each engine's figure is the same whichever
    // engines ran before it (--only).
    srand(static_cast<unsigned>(i) + 1);
    cst_wave* w = flite_text_to_wave(s.text, voice);
    if (!w) {
      Add(out, {}, asr::kRate);
      continue;
    }
    std::vector<int16_t> samples(w->samples, w->samples + w->num_samples);
    int rate = w->sample_rate;
    delete_wave(w);
    if (coding) {
      if (rate != asr::kRate) samples = vb_resample(samples, rate, asr::kRate);
      rate = asr::kRate;
      samples = ThroughSpeex(samples, rate, *coding);
      if (samples.empty()) {
        out.failure = "cannot code at the recogniser's rate";
        return out;
      }
    }
    Add(out, std::move(samples), rate);
  }
  return out;
}

// An open database without records: its decoder decodes records as the
// voice library decodes them, its state kept from one record to the next.
struct EmptyDatabase {
  vx_db* db = nullptr;
  EmptyDatabase() {
    char path[] = "/tmp/voice_bench_db_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return;
    close(fd);
    std::vector<vb_record_ref> refs;
    if (vb_write_db6(path, {"bench", asr::kRate, 1}, {}, refs, nullptr)) vx_open(path, &db);
    unlink(path);
  }
  ~EmptyDatabase() {
    if (db) vx_close(db);
  }
};

// Flite's voice speaking the sentences, each cut into diphone units at its
// own segment times and pitch marks as the voice builder cuts its carriers,
// every unit coded as a record of its own (lead-in and all) and decoded in
// the order spoken by one decoder, as the voice library reads them (or,
// `fresh`, each by a decoder of its own, to show what the state one record
// leaves the next costs); the units are laid end to end (the period two
// neighbours share once). What the cutting and coding of units cost before
// any unit is chosen or moved.
Spoken SpeakCutIntoUnits(cst_voice* (*reg)(const char*), bool fresh = false) {
  Spoken out;
  flite_init();
  cst_voice* voice = reg(nullptr);
  EmptyDatabase decoder;
  if (!voice || !decoder.db) {
    out.failure = voice ? "cannot open a database to decode with" : "Flite lacks the voice";
    return out;
  }
  const int rate = asr::kRate;
  for (size_t k = 0; k < Sentences().size(); ++k) {
    srand(static_cast<unsigned>(k) + 1);
    cst_utterance* u = flite_synth_text(Sentences()[k].text, voice);
    cst_wave* w = u ? utt_wave(u) : nullptr;
    std::vector<int16_t> heard;
    if (w && w->num_samples > 0) {
      vb_recording rec;
      rec.samples =
          vb_resample(std::vector<int16_t>(w->samples, w->samples + w->num_samples), w->sample_rate, rate);
      size_t start = 0;
      for (cst_item* seg = relation_head(utt_relation(u, "Segment")); seg; seg = item_next(seg)) {
        rec.phones.push_back(item_feat_string(seg, "name"));
        rec.starts.push_back(start);
        start = std::min(static_cast<size_t>(lrint(item_feat_float(seg, "end") * rate)), rec.samples.size());
      }
      std::vector<uint16_t> periods = vb_pitch_periods(rec, rate, vb_en_voiced);
      std::vector<size_t> ends;
      size_t end = 0;
      for (uint16_t p : periods) ends.push_back(end += p);
      auto period_of = [&](size_t x) {
        return std::min(static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), x) - ends.begin()),
                        periods.size() - 1);
      };
      std::vector<size_t> mids;
      for (size_t i = 0; i < rec.phones.size(); ++i) {
        size_t stop = i + 1 < rec.phones.size() ? rec.starts[i + 1] : rec.samples.size();
        mids.push_back((rec.starts[i] + stop) / 2);
      }
      long last = -1;  // the last period laid down
      for (size_t i = 0; i + 1 < mids.size(); ++i) {
        size_t a = period_of(mids[i]), b = period_of(mids[i + 1]);
        if (b <= a) continue;
        vb_unit_audio unit =
            vb_unit_of(rec.samples, ends[a] - periods[a], ends[b],
                       std::vector<uint16_t>(periods.begin() + a, periods.begin() + b + 1), rate);
        std::vector<uint8_t> record;
        const char* why = nullptr;
        EmptyDatabase own;
        vx_db* db = fresh ? own.db : decoder.db;
        v_track* t = db && vb_encode_record(rate, kVbQuality, unit, record, nullptr)
                         ? vx_decode_record(db, record.data(), static_cast<uint32_t>(record.size()), &why)
                         : nullptr;
        for (int p = 0; t && p < t->count; ++p)
          if (static_cast<long>(a) + p > last)
            heard.insert(heard.end(), t->periods[p], t->periods[p] + vt_period_length(t, p));
        if (t) vt_free(t);
        last = static_cast<long>(b);
      }
    }
    if (u) delete_utterance(u);
    Add(out, std::move(heard), rate);
  }
  return out;
}

std::vector<int16_t>* g_espeak_samples = nullptr;

int CollectEspeak(short* wav, int count, espeak_EVENT*) {
  if (g_espeak_samples && wav && count > 0)
    g_espeak_samples->insert(g_espeak_samples->end(), wav, wav + count);
  return 0;
}

Spoken SpeakWithEspeak() {
  Spoken out;
  int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0 || espeak_SetVoiceByName("en-us") != EE_OK) {
    out.failure = "espeak-ng or its en-us voice is missing";
    return out;
  }
  espeak_SetSynthCallback(CollectEspeak);
  for (const asr::Sentence& s : Sentences()) {
    std::vector<int16_t> samples;
    g_espeak_samples = &samples;
    std::string text = s.text;
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_Synchronize();
    g_espeak_samples = nullptr;
    Add(out, std::move(samples), rate);
  }
  espeak_Terminate();
  return out;
}

// The recogniser's frames are 10 ms apart: the same audio heard a few
// milliseconds later falls on them differently and may be written down a
// word or two differently. Each engine's audio is heard once per shift and
// the figures are given as their mean and range, so that a change of a
// voice is weighed against what the recogniser's chance alone does.
constexpr int kShiftStep = asr::kRate / 400;  // 2.5 ms
// Recognisers running at once (each a process of its own).
constexpr size_t kParallel = 8;

struct Engine {
  const char* name;
  const char* folder;  // under the work folder
  Spoken spoken;
  std::vector<asr::Batch> batches;  // one per shift
  std::vector<asr::Score> scores;   // one per shift
  std::string failure;
};

std::vector<std::vector<int16_t>> Delayed(const std::vector<std::vector<int16_t>>& utterances, size_t by) {
  std::vector<std::vector<int16_t>> out;
  for (const std::vector<int16_t>& u : utterances) {
    std::vector<int16_t> d(by, 0);
    d.insert(d.end(), u.begin(), u.end());
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace

int RunAsrBenchmark(const std::string& voices, const std::string& work, const std::vector<std::string>& only,
                    int shifts) {
  struct Source {
    const char* name;
    const char* folder;
    Spoken (*speak)(const std::string& voices);
  };
  static const Source kSources[] = {
      {"Voice_Sorelle13 (en)", "sorelle13",
       [](const std::string& v) { return SpeakWithBuild(v, "Voice_Sorelle13.so"); }},
      {"Voice_Sorelle (en)", "sorelle",
       [](const std::string& v) { return SpeakWithBuild(v, "Voice_Sorelle.so"); }},
      {"flite rms (their source)", "rms",
       [](const std::string&) { return SpeakWithFlite(register_cmu_us_rms); }},
      {"rms, Speex-coded", "rms_speex",
       [](const std::string&) { return SpeakWithFlite(register_cmu_us_rms, Coding{}); }},
      // The same audio on frames moved by a quarter, a half and three
      // quarters of a frame: how far the coding alone moves the figure.
      {"rms, Speex, +5 ms", "rms_speex5",
       [](const std::string&) {
         return SpeakWithFlite(register_cmu_us_rms, Coding{.shift = asr::kRate / 200});
       }},
      {"rms, Speex, +10 ms", "rms_speex10",
       [](const std::string&) {
         return SpeakWithFlite(register_cmu_us_rms, Coding{.shift = asr::kRate / 100});
       }},
      {"rms, Speex, +15 ms", "rms_speex15",
       [](const std::string&) {
         return SpeakWithFlite(register_cmu_us_rms, Coding{.shift = asr::kRate * 3 / 200});
       }},
      // Where the coding loses words: the coded audio of one band with the
      // uncoded audio of the other, and the decoder without its enhancer.
      {"rms, Speex 0-4 kHz only", "rms_speex_low",
       [](const std::string&) {
         return SpeakWithFlite(register_cmu_us_rms, Coding{.band = Coding::kLowBandOnly});
       }},
      {"rms, Speex 4-8 kHz only", "rms_speex_high",
       [](const std::string&) {
         return SpeakWithFlite(register_cmu_us_rms, Coding{.band = Coding::kHighBandOnly});
       }},
      {"rms, Speex, no enhancer", "rms_speex_noenh",
       [](const std::string&) { return SpeakWithFlite(register_cmu_us_rms, Coding{.enhance = false}); }},
      {"rms, cut into units", "rms_units",
       [](const std::string&) { return SpeakCutIntoUnits(register_cmu_us_rms); }},
      {"rms, units, own decoders", "rms_units_own",
       [](const std::string&) { return SpeakCutIntoUnits(register_cmu_us_rms, true); }},
      {"flite slt", "slt", [](const std::string&) { return SpeakWithFlite(register_cmu_us_slt); }},
      {"slt, Speex-coded", "slt_speex",
       [](const std::string&) { return SpeakWithFlite(register_cmu_us_slt, Coding{}); }},
      {"slt, cut into units", "slt_units",
       [](const std::string&) { return SpeakCutIntoUnits(register_cmu_us_slt); }},
      {"flite awb", "awb", [](const std::string&) { return SpeakWithFlite(register_cmu_us_awb); }},
      {"awb, Speex-coded", "awb_speex",
       [](const std::string&) { return SpeakWithFlite(register_cmu_us_awb, Coding{}); }},
      {"flite kal16", "kal16", [](const std::string&) { return SpeakWithFlite(register_cmu_us_kal16); }},
      {"espeak-ng en-us", "espeak", [](const std::string&) { return SpeakWithEspeak(); }},
  };
  std::vector<Engine> engines;
  for (const Source& source : kSources) {
    bool wanted = only.empty();
    for (const std::string& o : only)
      wanted = wanted || std::string(source.name).find(o) != std::string::npos;
    if (!wanted) continue;
    engines.emplace_back();
    engines.back().name = source.name;
    engines.back().folder = source.folder;
    engines.back().spoken = source.speak(voices);
  }
  if (engines.empty()) {
    fprintf(stderr, "voice_bench: no engine's name holds what --only asks for\n");
    return 2;
  }

  // Every (engine, shift) is one recogniser; a few run at once.
  struct Job {
    Engine* e;
    int shift;
  };
  std::vector<Job> jobs;
  for (Engine& e : engines) {
    e.failure = e.spoken.failure;
    e.batches.resize(static_cast<size_t>(shifts));
    e.scores.resize(static_cast<size_t>(shifts));
    if (e.failure.empty())
      for (int k = 0; k < shifts; ++k) jobs.push_back({&e, k});
  }
  const std::vector<asr::Sentence>& sentences = Sentences();
  auto finish = [&](const Job& j) {
    Engine& e = *j.e;
    std::vector<std::string> heard;
    std::string failure;
    if (!e.batches[j.shift].Finish(&heard, &failure)) {
      if (e.failure.empty()) e.failure = failure;
      return;
    }
    // What each sentence was heard as, for a closer look.
    const std::string folder = work + "/" + e.folder + "/" + std::to_string(j.shift);
    FILE* f = fopen((folder + "/scored.txt").c_str(), "w");
    asr::Score& score = e.scores[j.shift];
    for (size_t i = 0; i < heard.size() && i < sentences.size(); ++i) {
      const asr::Sentence& s = sentences[i];
      std::vector<std::string> meant = asr::Words(*s.heard ? s.heard : s.text);
      int errors = asr::WordErrors(meant, asr::Words(heard[i]));
      score.errors += errors;
      score.words += static_cast<int>(meant.size());
      if (f) fprintf(f, "%d/%zu\t%s\t%s\n", errors, meant.size(), s.text, heard[i].c_str());
    }
    if (f) fclose(f);
  };
  for (size_t next = 0, done = 0; done < jobs.size();) {
    for (; next < jobs.size() && next - done < kParallel; ++next) {
      Engine& e = *jobs[next].e;
      const int k = jobs[next].shift;
      std::string failure;
      const std::string folder = work + "/" + e.folder + "/" + std::to_string(k);
      if (!e.batches[k].Start(folder, Delayed(e.spoken.utterances, static_cast<size_t>(k * kShiftStep)),
                              &failure) &&
          e.failure.empty())
        e.failure = failure;
    }
    finish(jobs[done++]);
  }
  bool all = true;
  int words = 0;
  for (const asr::Sentence& s : sentences)
    words += static_cast<int>(asr::Words(*s.heard ? s.heard : s.text).size());
  printf(
      "Intelligibility: %zu sentences, %d words, recognised by pocketsphinx (en-us) with the audio moved by "
      "0 ... "
      "%.1f ms (%d shifts); details in %s\n",
      sentences.size(), words, (shifts - 1) * kShiftStep * 1000.0 / asr::kRate, shifts, work.c_str());
  printf("%-26s %8s %8s %8s %10s  %s\n", "engine", "audio s", "errors", "WER", "range", "each shift");
  for (const Engine& e : engines) {
    all = all && e.failure.empty();
    if (!e.failure.empty()) {
      printf("%-26s %s\n", e.name, e.failure.c_str());
      continue;
    }
    int low = e.scores[0].errors, high = low, sum = 0;
    std::string each;
    for (const asr::Score& sc : e.scores) {
      low = std::min(low, sc.errors);
      high = std::max(high, sc.errors);
      sum += sc.errors;
      each += (each.empty() ? "" : " ") + std::to_string(sc.errors);
    }
    const double mean = static_cast<double>(sum) / shifts;
    char range[32];
    snprintf(range, sizeof range, "%d-%d", low, high);
    printf("%-26s %8.1f %8.1f %8.3f %10s  %s\n", e.name, e.spoken.seconds, mean, mean / words, range,
           each.c_str());
  }
  return all ? 0 : 1;
}
