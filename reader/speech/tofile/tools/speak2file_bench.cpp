// lectavo-dev speak2file --bench: the speed and memory of speak-to-file
// against the peer pipeline on the same long Polish text. The text is made
// here (a fixed pseudo-random run of sentences over a Polish vocabulary, in
// paragraphs). Every pipeline runs as child processes pinned to one core, so
// wall time, CPU time and peak memory are each pipeline's own:
//   own voice -> MP3 and -> Ogg:   lectavo-dev speak2file (this program)
//   peer -> MP3 and -> Ogg:        espeak-ng -v pl -w, then lame / oggenc
// A second, ten times shorter text shows whether memory grows with length.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "reader/speech/tofile/tools/speak2file_command.h"

namespace {

// Words of everyday Polish prose, with every Polish letter among them.
const char* const kWords[] = {
    "dom",        "kot",        "pies",      "żółw",    "miasto",  "rzeka",    "góra",     "las",
    "droga",      "szkoła",     "książka",   "okno",    "światło", "woda",     "chleb",    "mleko",
    "jabłko",     "ogród",      "kwiat",     "dziecko", "matka",   "ojciec",   "brat",     "siostra",
    "przyjaciel", "nauczyciel", "lekarz",    "sąsiad",  "rower",   "samochód", "pociąg",   "statek",
    "morze",      "jezioro",    "niebo",     "słońce",  "księżyc", "gwiazda",  "wiatr",    "deszcz",
    "śnieg",      "zima",       "wiosna",    "lato",    "jesień",  "rano",     "wieczór",  "noc",
    "idzie",      "czyta",      "pisze",     "mówi",    "słucha",  "patrzy",   "myśli",    "śpiewa",
    "gotuje",     "pracuje",    "odpoczywa", "wraca",   "czeka",   "szuka",    "znajduje", "kupuje",
    "duży",       "mały",       "nowy",      "stary",   "piękny",  "cichy",    "głośny",   "zielony",
    "czerwony",   "ciepły",     "zimny",     "szybko",  "powoli",  "często",   "zawsze",   "dzisiaj",
    "jutro",      "wczoraj",    "bardzo",    "także",   "przez",   "obok",     "między",   "nad",
};
constexpr int kWordCount = int(sizeof kWords / sizeof kWords[0]);
constexpr int kSentencesPerParagraph = 5;

std::string MakeText(int words) {
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(n));
  };
  std::string text;
  int written = 0, sentences = 0;
  while (written < words) {
    const int length = 6 + next(9);
    for (int w = 0; w < length && written < words; ++w, ++written) {
      std::string word = kWords[next(kWordCount)];
      if (w == 0) {
        std::u16string wide = plat::Utf8ToU16(word);
        if (wide[0] >= u'a' && wide[0] <= u'z') wide[0] = char16_t(wide[0] - u'a' + u'A');
        word = plat::U16ToUtf8(wide);
      }
      text += (w == 0 ? "" : " ") + word;
    }
    text += ".";
    text += ++sentences % kSentencesPerParagraph == 0 ? "\n" : " ";
  }
  return text + "\n";
}

struct Measure {
  double wall = 0, cpu = 0;
  long peakKb = 0;
  bool ok = true;
};

// Runs a program pinned to CPU 0 and measures it.
Measure Run(const std::vector<std::string>& args, const std::string& output = {}) {
  Measure m;
  std::fflush(stdout);  // nothing buffered is written twice by the child
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);
    if (!output.empty() && !std::freopen(output.c_str(), "w", stdout)) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return {0, 0, 0, false};
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.peakKb = usage.ru_maxrss;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

// Two steps one after the other: times add up, the peak is the larger.
Measure Then(const Measure& a, const Measure& b) {
  return {a.wall + b.wall, a.cpu + b.cpu, std::max(a.peakKb, b.peakKb), a.ok && b.ok};
}

// Seconds of audio of a sound file, as ffprobe reads it.
double Duration(const std::string& path) {
  const std::string command = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return 0;
  double seconds = 0;
  if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = 0;
  pclose(pipe);
  return seconds;
}

// The files the job printed as "output PATH".
std::vector<std::string> Outputs(const std::string& log) {
  std::vector<std::string> files;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("output ", 0) == 0) files.push_back(line.substr(7));
  return files;
}

void Row(const char* name, double audio, const Measure& m) {
  std::printf("%-26s %10.1f %9.1f %9.1f %9.1fx %9.1f%s\n", name, audio, m.wall, m.cpu,
              m.wall > 0 ? audio / m.wall : 0.0, double(m.peakKb) / 1024.0, m.ok ? "" : "  (failed)");
  std::fflush(stdout);
}

Measure OwnJob(const SpeakToFileBenchOptions& o, const std::string& type, const std::string& text,
               const std::string& dest, double* audio) {
  std::filesystem::remove_all(dest);
  const std::string log = dest + ".log";
  Measure m = Run({plat::ProgramPath(), "speak2file", "--voices", o.voicesDir, "--plugins", o.pluginsDir,
                   "--type", type, "--quality", "1", "--overwrite", "--dest", dest, "--voice", "0", text},
                  log);
  *audio = 0;
  for (const std::string& f : Outputs(log)) *audio += Duration(f);
  return m;
}

}  // namespace

int RunSpeakToFileBench(const SpeakToFileBenchOptions& options) {
  std::string out = options.outDir;
  if (out.empty()) out = plat::JoinPath(plat::PrivateTempDir(), "speak2file-bench");
  plat::MakeDirs(out);
  const std::string text = plat::JoinPath(out, "text.txt");
  const std::string shortText = plat::JoinPath(out, "short.txt");
  std::ofstream(text, std::ios::binary) << MakeText(options.words);
  std::ofstream(shortText, std::ios::binary) << MakeText(options.words / 10);
  std::printf("speak-to-file benchmark: %d words of Polish text (%s), one core\n\n", options.words,
              text.c_str());
  std::printf("%-26s %10s %9s %9s %10s %9s\n", "pipeline", "audio s", "wall s", "CPU s", "speed", "peak MB");

  double audio = 0;
  Measure m = OwnJob(options, "mp3", text, out + "/own-mp3", &audio);
  Row("own voice -> MP3", audio, m);
  m = OwnJob(options, "ogg", text, out + "/own-ogg", &audio);
  Row("own voice -> Ogg", audio, m);

  const std::string wav = plat::JoinPath(out, "peer.wav");
  const Measure speak = Run({"espeak-ng", "-v", "pl", "-w", wav, "-f", text});
  const double peerAudio = Duration(wav);
  const std::string mp3 = plat::JoinPath(out, "peer.mp3"), ogg = plat::JoinPath(out, "peer.ogg");
  Row("espeak-ng -w + lame", peerAudio, Then(speak, Run({"lame", "--quiet", "-V", "7", wav, mp3})));
  Row("espeak-ng -w + oggenc", peerAudio, Then(speak, Run({"oggenc", "-Q", "-q", "2", "-o", ogg, wav})));
  std::remove(wav.c_str());

  std::printf("\nmemory against length: the same job on %d words\n", options.words / 10);
  m = OwnJob(options, "mp3", shortText, out + "/own-mp3-short", &audio);
  Row("own voice -> MP3 (short)", audio, m);
  return 0;
}
