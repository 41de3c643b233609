// voice_bench: speed and memory of the voice library's six builds, side by
// side with espeak-ng and Flite's kal16 voice, on varied prose of about 4000
// words (platform/tools/bench_prose.h: Polish for Lirae and Torvin and
// espeak-ng's Polish voice, English for Sorelle, espeak-ng's en-us voice and
// kal16), spoken the way the reader speaks: one sentence at a time, each
// sentence a stream of its own read in chunks of a tenth of a second, as
// the reader's own-voice engine does. Each engine is measured in a child
// process of its own so that the peak memory is its own; the peers are given
// the same sentences one at a time.
//
//   voice_bench [--voices DIR] [--words N]
//   voice_bench --asr [--voices DIR] [--work DIR] [--only NAME]... [--shifts N]
//
// Each build is the staged library itself (Voice_Lirae13.so ... in DIR),
// loaded as hosts load it and driven through its exports (pacing off), so
// that the 1.4-line builds run their optimised engine; the synthesis time is
// split into the front end, unit selection and rendering, read from the
// streams the library returns. Beside it, the same prose as one stream on a
// voice loaded anew (what a voice gives when nothing is started again). Run it on one core
// of the caller's choice (taskset -c N); prints a table; not a test.
//
// --asr measures intelligibility instead (asr_bench.h): the English builds,
// Flite's voices (rms, their source; slt, awb, kal16) and espeak-ng's en-us voice speak the same
// sentences, the recogniser writes down what it hears (its files under
// --work, a private temporary folder by default) and the word error rates
// are printed side by side; --only keeps the engines whose names hold NAME;
// each engine's audio is heard N times (4 by default), moved by 2.5 ms more
// each time, and the mean and range of the errors are printed.
#include <espeak-ng/speak_lib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "asr_bench.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/tools/bench_prose.h"
#include "platform/usage.h"
#include "voice/v_render.h"
#include "voice/v_streamer.h"
#include "voice_lib.h"
#include "voice_library.h"

extern "C" {
#include <flite/flite.h>
cst_voice* register_cmu_us_kal16(const char* voxdir);
}

namespace {

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

struct Result {
  int ok = 0;
  long samples = 0;
  int rate = 0;
  double synth = 0, front = -1, select = -1, render = -1;
  // The same prose as one stream: seconds, and its audio in samples.
  double one_stream = -1;
  long one_stream_samples = 0;
  // Decoded records the voice read from its database and found kept.
  long records_read = 0, records_kept = 0;
  double first_sentence = -1, first_64k = -1;
  long peak_kb = 0;
  // The joins of the chosen units (JoinsOf): all, those of two neighbours
  // of one recording, and over the others the sum of the two halves'
  // boundary vectors' mean difference a band.
  long joins = 0, recorded_joins = 0;
  double band_steps = 0;
  char note[128] = {};
};

using Library = bench::VoiceLibrary;

// Time from the start of a stream to its first chunk.
double FirstChunk(const Library& lib, VoiceHandle* voice, const std::u16string& text) {
  double t0 = Now();
  SpeechStream* s = lib.start(voice, text.c_str(), -1.0f);
  AudioChunk* c = s ? lib.synth(s, 4096) : nullptr;
  double t = Now() - t0;
  if (c) lib.free_chunk(c);
  if (s) lib.stop(s);
  return c ? t : -1;
}

// Latencies are measured in a process of their own: the 64 KB text's
// utterance must not count towards the peak memory of the 2000 words.
bool g_latency_only = false;

// Tallies the joins of the units the stream's unit streamer holds that were
// not tallied before (`done` of them, for the piece starting at `piece`):
// each pair of neighbouring units with recorded diphones is one join; two
// neighbours of one recording share the half at it, every other join
// compares two halves' boundary vectors (the spectral envelopes at the
// phone's middle, whose step is the voice's own).
void JoinsOf(const SpeechStream* s, size_t& piece, size_t& done, Result& r) {
  if (!s->units) return;
  if (s->piece_start != piece) {
    piece = s->piece_start;
    done = 0;
  }
  const std::vector<vs_unit>& units = s->units->units();
  for (; done + 1 < units.size(); ++done) {
    const v_unit_candidate* a = units[done].diphone;
    const v_unit_candidate* b = units[done + 1].diphone;
    if (!a || !b) continue;
    ++r.joins;
    if (a->right == b->left) {
      ++r.recorded_joins;
      continue;
    }
    int sum = 0;
    for (int k = 0; k < 16; ++k) sum += abs(a->right->boundary[k] - b->left->boundary[k]);
    r.band_steps += sum / 16.0;
  }
}
// The build the child measures: its library's file name and language.
const char* g_library = "Voice_Lirae13.so";
bool g_english = false;
// Words of the prose each engine speaks.
size_t g_words = 4000;

bench::ProseLanguage ProseOf(bool english) {
  return english ? bench::ProseLanguage::kEnglish : bench::ProseLanguage::kPolish;
}
std::vector<std::string> Sentences(bool english) { return bench::ProseSentences(ProseOf(english), g_words); }
std::string Text(bool english, size_t words) { return bench::Prose(ProseOf(english), words); }

// Samples the reader's own-voice engine asks of a stream at a time: a
// tenth of a second.
int ChunkOf(int rate) { return rate > 0 ? rate / 10 : 1600; }

Result Ours(const std::string& voices) {
  Result r;
  Library lib;
  const std::string path = voices + "/" + g_library;
  if (!lib.Open(path)) {
    snprintf(r.note, sizeof r.note, "cannot load %s", g_library);
    return r;
  }
  VoiceHandle* voice = lib.load(plat::U16(voices).c_str());
  if (!voice) {
    snprintf(r.note, sizeof r.note, "cannot load the voice from %s", voices.c_str());
    return r;
  }
  // The text reaches the voice as hosts hand it over: wide, narrowed by the
  // library to its code page.
  int cp1250 = 2;
  if (!g_english) lib.param(voice, u"set:pl_encoding", &cp1250);
  const int chunk = ChunkOf(static_cast<int>(voice->sample_rate));
  if (g_latency_only) {
    const std::vector<std::string> sentences = Sentences(g_english);
    r.first_sentence = FirstChunk(lib, voice, plat::U16(sentences.front()));
    std::u16string big = plat::U16(Text(g_english, 20000));
    big.resize(std::min<size_t>(big.size(), 65535));
    r.first_64k = FirstChunk(lib, voice, big);
    // The joins, away from the timed synthesis.
    SpeechStream* s = lib.start(voice, plat::U16(Text(g_english, g_words)).c_str(), -1.0f);
    size_t piece = 0, done = 0;
    while (AudioChunk* c = s ? lib.synth(s, 4096) : nullptr) {
      lib.free_chunk(c);
      JoinsOf(s, piece, done, r);
    }
    if (s) lib.stop(s);
    lib.unload(voice);
    r.ok = 1;
    return r;
  }
  // Sentence by sentence, a stream each, as the reader speaks. Each
  // stream's text stages, selection and rendering are read from the
  // library's stream (whose layout is this engine's) before it stops.
  r.front = r.select = r.render = 0;
  const std::vector<std::string> sentences = Sentences(g_english);
  std::vector<std::u16string> wide;
  for (const std::string& sentence : sentences) wide.push_back(plat::U16(sentence));
  double t0 = Now();
  for (const std::u16string& text : wide) {
    SpeechStream* s = lib.start(voice, text.c_str(), -1.0f);
    if (!s) continue;
    while (AudioChunk* c = lib.synth(s, chunk)) {
      r.samples += c->sample_count;
      r.rate = c->sample_rate;
      lib.free_chunk(c);
    }
    r.front += s->front_seconds;
    r.select += s->select_seconds + (s->units ? s->units->select_seconds() : 0);
    r.render += s->render_seconds + (s->units ? s->units->render_seconds() : 0);
    lib.stop(s);
  }
  r.synth = Now() - t0;
  r.records_read = static_cast<long>(voice->records->misses());
  r.records_kept = static_cast<long>(voice->records->hits());
  // The same prose as one stream, on the voice loaded anew (no record of
  // the sentences kept).
  lib.unload(voice);
  voice = lib.load(plat::U16(voices).c_str());
  if (voice && !g_english) lib.param(voice, u"set:pl_encoding", &cp1250);
  std::u16string whole;
  for (const std::u16string& text : wide) whole += text;
  t0 = Now();
  if (SpeechStream* s = voice ? lib.start(voice, whole.c_str(), -1.0f) : nullptr) {
    while (AudioChunk* c = lib.synth(s, chunk)) {
      r.one_stream_samples += c->sample_count;
      lib.free_chunk(c);
    }
    lib.stop(s);
  }
  r.one_stream = Now() - t0;
  if (voice) lib.unload(voice);
  r.ok = r.samples > 0;
  if (!r.ok) snprintf(r.note, sizeof r.note, "no audio");
  return r;
}

struct EspeakRun {
  long samples = 0;
  double first = -1, start = 0;
};
EspeakRun* g_espeak = nullptr;

int EspeakSamples(short*, int count, espeak_EVENT*) {
  if (g_espeak && count > 0) {
    if (g_espeak->first < 0) g_espeak->first = Now() - g_espeak->start;
    g_espeak->samples += count;
  }
  return 0;
}

EspeakRun EspeakSpeak(const std::string& text) {
  EspeakRun run;
  g_espeak = &run;
  run.start = Now();
  espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  espeak_Synchronize();
  run.start = Now() - run.start;  // the whole synthesis
  g_espeak = nullptr;
  return run;
}

// espeak-ng's voice for the child: Polish, or US English on the English text.
bool g_espeak_english = false;

Result Espeak() {
  Result r;
  r.rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (r.rate <= 0 || espeak_SetVoiceByName(g_espeak_english ? "en-us" : "pl") != EE_OK) {
    snprintf(r.note, sizeof r.note, "espeak-ng or its voice is missing");
    return r;
  }
  espeak_SetSynthCallback(EspeakSamples);
  const std::vector<std::string> sentences = Sentences(g_espeak_english);
  for (const std::string& sentence : sentences) {
    EspeakRun run = EspeakSpeak(sentence);
    r.samples += run.samples;
    r.synth += run.start;
  }
  std::string whole;
  for (const std::string& sentence : sentences) whole += sentence;
  EspeakRun one = EspeakSpeak(whole);
  r.one_stream = one.start;
  r.one_stream_samples = one.samples;
  r.first_sentence = EspeakSpeak(sentences.front()).first;
  std::string big = Text(g_espeak_english, 20000);
  big.resize(65535);
  r.first_64k = EspeakSpeak(big).first;
  espeak_Terminate();
  r.ok = r.samples > 0;
  return r;
}

Result Flite() {
  Result r;
  flite_init();
  cst_voice* voice = register_cmu_us_kal16(nullptr);
  if (!voice) {
    snprintf(r.note, sizeof r.note, "no kal16 voice");
    return r;
  }
  const std::vector<std::string> sentences = Sentences(true);
  double t0 = Now();
  for (const std::string& sentence : sentences) {
    if (cst_wave* w = flite_text_to_wave(sentence.c_str(), voice)) {
      r.samples += w->num_samples;
      r.rate = w->sample_rate;
      delete_wave(w);
    }
  }
  r.synth = Now() - t0;
  std::string whole;
  for (const std::string& sentence : sentences) whole += sentence;
  t0 = Now();
  if (cst_wave* w = flite_text_to_wave(whole.c_str(), voice)) {
    r.one_stream_samples = w->num_samples;
    delete_wave(w);
  }
  r.one_stream = Now() - t0;
  // Flite renders an utterance whole: its first audio of any text comes
  // after the first sentence is synthesised.
  t0 = Now();
  if (cst_wave* w = flite_text_to_wave(sentences.front().c_str(), voice)) delete_wave(w);
  r.first_sentence = r.first_64k = Now() - t0;
  snprintf(r.note, sizeof r.note, "English text; first chunk = first sentence");
  r.ok = r.samples > 0;
  return r;
}

// Runs one engine in a child process and returns its result with the
// child's peak memory.
Result InChild(Result (*run)(const std::string&), const std::string& voices, Result (*plain)()) {
  int fds[2];
  Result r;
  if (pipe(fds) != 0) return r;
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Result child = run ? run(voices) : plain();
    ssize_t written = write(fds[1], &child, sizeof child);
    _exit(written == static_cast<ssize_t>(sizeof child) ? 0 : 1);
  }
  close(fds[1]);
  ssize_t got = read(fds[0], &r, sizeof r);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (got != static_cast<ssize_t>(sizeof r) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    r = Result();
    snprintf(r.note, sizeof r.note, "the measuring process failed");
    return r;
  }
  r.peak_kb = usage.ru_maxrss;
  return r;
}

void Row(const char* name, const Result& r) {
  double audio = r.rate ? static_cast<double>(r.samples) / r.rate : 0;
  auto ms = [](double s) {
    char b[32];
    if (s < 0)
      snprintf(b, sizeof b, "%8s", "-");
    else
      snprintf(b, sizeof b, "%8.1f", s * 1000);
    return std::string(b);
  };
  auto share = [&](double s) {
    char b[32];
    if (s < 0 || audio <= 0)
      snprintf(b, sizeof b, "%9s", "-");
    else
      snprintf(b, sizeof b, "%9.5f", s / audio);
    return std::string(b);
  };
  const double one_audio = r.rate ? static_cast<double>(r.one_stream_samples) / r.rate : 0;
  char one[32], kept[32];
  if (r.one_stream > 0 && one_audio > 0)
    snprintf(one, sizeof one, "%8.0fx", one_audio / r.one_stream);
  else
    snprintf(one, sizeof one, "%9s", "-");
  if (r.records_read + r.records_kept > 0)
    snprintf(kept, sizeof kept, "%6.1f%%", 100.0 * r.records_kept / double(r.records_read + r.records_kept));
  else
    snprintf(kept, sizeof kept, "%7s", "-");
  printf("%-22s %8.1f %8.3f %9.5f %8.0fx %s %s %s %s %s %s %s %7.1f  %s\n", name, audio, r.synth,
         audio > 0 ? r.synth / audio : 0.0, r.synth > 0 ? audio / r.synth : 0.0, share(r.front).c_str(),
         share(r.select).c_str(), share(r.render).c_str(), one, kept, ms(r.first_sentence).c_str(),
         ms(r.first_64k).c_str(), r.peak_kb / 1024.0, r.note);
}

}  // namespace

constexpr char kUsage[] =
    "usage: voice_bench [--voices DIR] [--words N] [--asr [--work DIR] [--only NAME]... [--shifts N]]\n";

int main(int argc, char** argv) {
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  std::string voices = LECTAVO_VOICES_DIR;
  std::string work;
  std::vector<std::string> only;
  bool intelligibility = false;
  int shifts = 4;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--voices") && i + 1 < argc) {
      voices = argv[++i];
    } else if (!strcmp(argv[i], "--words") && i + 1 < argc && atoi(argv[i + 1]) > 0) {
      g_words = static_cast<size_t>(atoi(argv[++i]));
    } else if (!strcmp(argv[i], "--asr")) {
      intelligibility = true;
    } else if (!strcmp(argv[i], "--work") && i + 1 < argc) {
      work = argv[++i];
    } else if (!strcmp(argv[i], "--only") && i + 1 < argc) {
      only.push_back(argv[++i]);
    } else if (!strcmp(argv[i], "--shifts") && i + 1 < argc && atoi(argv[i + 1]) > 0) {
      shifts = atoi(argv[++i]);
    } else {
      fputs(kUsage, stderr);
      return 2;
    }
  }
  if (intelligibility) {
    if (work.empty()) {
      std::string error;
      work = plat::PrivateTempDir(&error);
      if (work.empty()) {
        fprintf(stderr, "voice_bench: %s\n", error.c_str());
        return 1;
      }
      work += "/voice_bench_asr";
    }
    return RunAsrBenchmark(voices, work, only, shifts);
  }
  printf(
      "%zu words of varied prose, sentence by sentence (a stream each, chunks of 0.1 s); \"1 stream\": the "
      "same prose as one text on the voice loaded anew; \"kept\": records found decoded\n\n",
      g_words);
  printf("%-22s %8s %8s %9s %9s %9s %9s %9s %9s %7s %8s %8s %7s\n", "engine", "audio s", "synth s", "RTF",
         "speed", "RTF front", "RTF sel", "RTF rend", "1 stream", "kept", "1st sent", "1st 64K", "peak MB");
  printf("%-22s %8s %8s %9s %9s %9s %9s %9s %9s %7s %8s %8s %7s\n", "", "", "", "", "", "", "", "", "", "",
         "ms", "ms", "");
  struct Measured {
    const char* name;
    const char* library;
    bool english;
  } builds[] = {
      {"Voice_Lirae13 (pl)", "Voice_Lirae13.so", false},    {"Voice_Lirae (pl)", "Voice_Lirae.so", false},
      {"Voice_Torvin13 (pl)", "Voice_Torvin13.so", false},  {"Voice_Torvin (pl)", "Voice_Torvin.so", false},
      {"Voice_Sorelle13 (en)", "Voice_Sorelle13.so", true}, {"Voice_Sorelle (en)", "Voice_Sorelle.so", true}};
  bool all = true;
  std::vector<std::pair<const char*, Result>> joins;
  for (const Measured& m : builds) {
    g_library = m.library;
    g_english = m.english;
    g_latency_only = false;
    Result ours = InChild(Ours, voices, nullptr);
    g_latency_only = true;
    Result latency = InChild(Ours, voices, nullptr);
    ours.first_sentence = latency.first_sentence;
    ours.first_64k = latency.first_64k;
    Row(m.name, ours);
    joins.emplace_back(m.name, latency);
    all = all && ours.ok;
  }
  g_espeak_english = false;
  Row("espeak-ng -v pl", InChild(nullptr, voices, Espeak));
  g_espeak_english = true;
  Row("espeak-ng -v en-us", InChild(nullptr, voices, Espeak));
  Result flite = InChild(nullptr, voices, Flite);
  Row("flite kal16 (en)", flite);
  printf(
      "\nJoins of the chosen units on the same text (boundary vectors: English 2 dB a step, Polish 1 dB):\n");
  printf("%-22s %8s %10s %18s\n", "build", "joins", "recorded", "others' steps/band");
  for (const auto& [name, r] : joins) {
    const long others = r.joins - r.recorded_joins;
    printf("%-22s %8ld %9.1f%% %18.2f\n", name, r.joins, r.joins ? 100.0 * r.recorded_joins / r.joins : 0.0,
           others ? r.band_steps / others : 0.0);
  }
  // A benchmark reports; it fails when a build could not be measured.
  return all ? 0 : 1;
}
