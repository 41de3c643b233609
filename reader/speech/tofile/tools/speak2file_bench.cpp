// lectavo-dev speak2file --bench: speak-to-file against the peer pipeline,
// measured the way the reader speaks. Per language (English with Sorelle,
// Polish with Lirae, the 1.4-line builds) a text of varied prose is made
// (platform/tools/bench_prose.h) and spoken into WAV, MP3 and Ogg files:
//   ours:   lectavo-dev speak2file (this program), a job run as the reader
//           runs it, sentence by sentence through the own-voice engine;
//   peer:   espeak-ng -w, then for MP3 and Ogg lame or oggenc at the same
//           rate (16 kHz) and the same quality our encoders use for the
//           job's quality ("--quality 1": LAME V7, Vorbis 0.2).
// Every pipeline runs as child processes on the cores the caller gives this
// program (taskset -c N), so wall time, CPU time (user + system) and peak
// memory are each pipeline's own. The pipelines alternate, the order turned
// round every run, and the medians of the runs are printed with the ratio of
// the peer's time to ours, the bit rates of both files and the audio length.
// The same job on a text five times shorter shows whether memory grows with
// the length.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/tools/bench_prose.h"
#include "reader/speech/engines/voice_binding.h"
#include "reader/speech/tofile/tools/speak2file_command.h"
#include "reader/speech/tools/measured_run.h"

namespace {

using Measure = BenchMeasure;

// A field of a sound file as ffprobe reads it ("duration", "bit_rate").
double Probe(const std::string& path, const char* field) {
  const std::string command =
      std::string("ffprobe -v error -show_entries format=") + field + " -of csv=p=0 '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return 0;
  char line[64] = "";
  if (!std::fgets(line, sizeof line, pipe)) line[0] = 0;
  pclose(pipe);
  return plat::ParseDoubleC(line);
}

// The file the job printed as "output PATH".
std::string OutputOf(const std::string& log) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("output ", 0) == 0) return line.substr(7);
  return {};
}

struct Language {
  const char* name;
  bench::ProseLanguage prose;
  const char* library;  // the own voice's library
  const char* espeak;   // the peer's voice
};

struct Pipeline {
  Measure measure;
  std::string file;
};

class Bench {
 public:
  explicit Bench(const SpeakToFileBenchOptions& o) : o_(o) {}

  Pipeline Ours(int voice, const std::string& type, const std::string& text, const std::string& dest) {
    std::filesystem::remove_all(dest);
    const std::string log = dest + ".log";
    const Measure m = RunMeasured(
        {plat::ProgramPath(), "speak2file", "--voices", o_.voicesDir, "--plugins", o_.pluginsDir, "--type",
         type, "--quality", "1", "--overwrite", "--dest", dest, "--voice", std::to_string(voice), text},
        log);
    return {m, OutputOf(log)};
  }

  Pipeline Peer(const Language& l, const std::string& type, const std::string& text, const std::string& dir) {
    plat::MakeDirs(dir);
    const std::string wav = dir + "/peer.wav";
    Measure m = RunMeasured({"espeak-ng", "-v", l.espeak, "-w", wav, "-f", text});
    if (type == "wav") return {m, wav};
    const std::string out = dir + "/peer." + type;
    if (type == "mp3")
      m = Then(m, RunMeasured({"lame", "--quiet", "-V", "7", "--resample", "16", wav, out}));
    else
      m = Then(m, RunMeasured({"oggenc", "-Q", "-q", "2", "--resample", "16000", "-o", out, wav}));
    std::remove(wav.c_str());
    return {m, out};
  }

 private:
  const SpeakToFileBenchOptions& o_;
};

int VoiceOf(const SpeakToFileBenchOptions& o, const char* library) {
  const std::vector<OwnVoiceEntry>& voices = ListOwnVoices(o.voicesDir);
  for (size_t i = 0; i < voices.size(); ++i)
    if (plat::BaseName(voices[i].path) == library) return int(i);
  return -1;
}

}  // namespace

int RunSpeakToFileBench(const SpeakToFileBenchOptions& options) {
  std::string out = options.outDir;
  if (out.empty()) out = plat::JoinPath(plat::PrivateTempDir(), "speak2file-bench");
  plat::MakeDirs(out);
  const Language languages[] = {
      {"en", bench::ProseLanguage::kEnglish, "Voice_Sorelle.so", "en-us"},
      {"pl", bench::ProseLanguage::kPolish, "Voice_Lirae.so", "pl"},
  };
  const int runs = std::max(1, options.runs);
  Bench bench(options);
  std::printf(
      "speak-to-file benchmark: %d words of varied prose a language, %d runs a pipeline, ours and the "
      "peer alternating, on the cores given (taskset -c N)\n",
      options.words, runs);
  std::printf(
      "ours: lectavo-dev speak2file --quality 1; peer: espeak-ng -w, then lame -V 7 --resample 16 or "
      "oggenc -q 2 --resample 16000\n");
  std::printf("times are medians; ratio = peer / ours (above 1: ours is faster)\n\n");
  std::printf("%-4s %-4s %8s | %8s %8s %6s | %8s %8s %6s | %7s %7s | %6s %6s\n", "lang", "type", "audio s",
              "wall us", "peer", "ratio", "CPU us", "peer", "ratio", "MB us", "peer", "kb/s", "peer");
  bool all = true;
  for (const Language& l : languages) {
    if (!options.language.empty() && options.language != l.name) continue;
    const int voice = VoiceOf(options, l.library);
    if (voice < 0) {
      std::printf("%-4s no %s in %s\n", l.name, l.library, options.voicesDir.c_str());
      all = false;
      continue;
    }
    const std::string text = plat::JoinPath(out, std::string(l.name) + ".txt");
    std::ofstream(text, std::ios::binary) << bench::Prose(l.prose, size_t(options.words));
    for (const std::string type : {"wav", "mp3", "ogg"}) {
      if (!options.types.empty() && options.types.find(type) == std::string::npos) continue;
      std::vector<double> wall[2], cpu[2];
      long peak[2] = {0, 0};
      Pipeline last[2];
      bool ok = true;
      for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
          const int who = (run + turn) % 2;  // 0 ours, 1 the peer; the order turns round every run
          const std::string dir = out + "/" + l.name + "-" + type + (who ? "-peer" : "-ours");
          last[who] = who ? bench.Peer(l, type, text, dir) : bench.Ours(voice, type, text, dir);
          wall[who].push_back(last[who].measure.wall);
          cpu[who].push_back(last[who].measure.cpu);
          peak[who] = std::max(peak[who], last[who].measure.peakKb);
          ok = ok && last[who].measure.ok && !last[who].file.empty();
        }
      }
      const double audio = Probe(last[0].file, "duration");
      const double w0 = Median(wall[0]), w1 = Median(wall[1]), c0 = Median(cpu[0]), c1 = Median(cpu[1]);
      std::printf("%-4s %-4s %8.1f | %8.2f %8.2f %6.2f | %8.2f %8.2f %6.2f | %7.1f %7.1f | %6.1f %6.1f%s\n",
                  l.name, type.c_str(), audio, w0, w1, w0 > 0 ? w1 / w0 : 0.0, c0, c1, c0 > 0 ? c1 / c0 : 0.0,
                  double(peak[0]) / 1024, double(peak[1]) / 1024, Probe(last[0].file, "bit_rate") / 1000,
                  Probe(last[1].file, "bit_rate") / 1000, ok ? "" : "  (failed)");
      std::fflush(stdout);
      all = all && ok;
    }
    // Memory against length: the same job on a text five times shorter.
    const std::string shortText = plat::JoinPath(out, std::string(l.name) + "-short.txt");
    std::ofstream(shortText, std::ios::binary) << bench::Prose(l.prose, size_t(options.words / 5));
    const Pipeline small = bench.Ours(voice, "mp3", shortText, out + "/" + l.name + "-short");
    std::printf("%-4s mp3 of %d words: peak %.1f MB\n", l.name, options.words / 5,
                double(small.measure.peakKb) / 1024);
  }
  return all ? 0 : 1;
}
