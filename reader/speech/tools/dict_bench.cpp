// lectavo-dev dict --bench: a user dictionary of many words (200,000 by
// default) is made, and every road on which the reader loads it runs as a
// child process of this program, once with it and once with an empty
// dictionary, alternating:
//   load:   lectavo-dev dict --user FILE TEXT, the file read as the reader
//           reads it and the dictionaries built;
//   edit:   the same, then one new word added as the reader's word command
//           adds it (the list read from the document, the word put in,
//           the list written back, the dictionaries rebuilt, the file
//           saved); the child prints the edit's own processor time;
//   job:    lectavo-dev speak2file, a short text spoken by the own Polish
//           voice, whose job loads the user's dictionary of its language.
// The medians of processor time (user + system) and peak memory are
// printed, and what the large dictionary adds over the empty one.
#include "reader/speech/tools/dict_bench.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "reader/speech/engines/voice_binding.h"
#include "reader/speech/tools/measured_run.h"

namespace {

// Words of one to three syllables from Polish and English spellings.
class BenchWords {
 public:
  explicit BenchWords(unsigned seed) : random_(seed) {}
  int Pick(int n) { return int(random_() % unsigned(n)); }
  std::string Word() {
    static const char* const onsets[] = {"",   "b",  "c",  "d",  "f",  "g",  "h",  "k",  "l",
                                         "m",  "n",  "p",  "r",  "s",  "t",  "w",  "z",  "sz",
                                         "cz", "rz", "ch", "st", "pr", "tr", "kr", "gr", "pl",
                                         "sł", "ł",  "ż",  "ś",  "dź", "th", "sh", "str"};
    static const char* const nuclei[] = {"a", "e", "i",  "o",  "u",  "y",  "ą",
                                         "ę", "ó", "ie", "ea", "ou", "ee", "io"};
    static const char* const codas[] = {"", "", "", "n", "m", "r", "s", "t", "k", "ng", "ł", "ść"};
    std::string word;
    for (int n = 1 + Pick(3); n > 0; --n) {
      word += onsets[Pick(int(std::size(onsets)))];
      word += nuclei[Pick(int(std::size(nuclei)))];
      word += codas[Pick(int(std::size(codas)))];
    }
    return word;
  }

 private:
  std::mt19937 random_;
};

// The word with its first letter in capitals (ASCII letters; a Polish one
// stays as it is).
std::string Capitalised(std::string word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = char(word[0] - 'a' + 'A');
  return word;
}

std::string Upper(std::string word) {
  for (char& c : word)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return word;
}

// The first three bytes or fewer, never half a letter, and a full stop.
std::string Abbreviated(std::string word) {
  size_t n = std::min<size_t>(3, word.size());
  while (n > 1 && n < word.size() && (word[n] & 0xC0) == 0x80) --n;
  return word.substr(0, n) + ".";
}

std::string Escaped(const std::string& text) {
  return plat::U16ToUtf8(plat::EscapeMarkup(plat::Utf8ToU16(text)));
}

// The figures of one road, of the empty [0] and the large [1] dictionary.
struct Road {
  const char* name = "";
  std::vector<double> cpu[2], peakMb[2], editCpu[2];
};

// The "edit: S" line the child printed.
double EditSeconds(const std::string& log) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("edit: ", 0) == 0) return plat::ParseDoubleC(line.substr(6));
  return -1;
}

}  // namespace

bool WriteBenchDictionary(const std::string& path, int words) {
  BenchWords maker(7);
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<dictionary mode=\"radozo\">\n    <words>\n";
  for (int i = 0; i < words; ++i) {
    const int shape = maker.Pick(100);
    std::string key = maker.Word();
    if (shape < 20)
      key = Capitalised(key);
    else if (shape < 28)
      key += " " + maker.Word();
    else if (shape < 31)
      key = Abbreviated(key);
    else if (shape < 32)
      key = Upper(key);
    std::string to = maker.Word();
    if (maker.Pick(8) == 0) to += " " + maker.Word();
    text += "        <word from=\"" + Escaped(key) + "\" to=\"" + Escaped(to) + "\" />\n";
  }
  text += "    </words>\n    <customRules />\n</dictionary>\n";
  return plat::WriteFileAtomic(path, text);
}

int RunDictBench(const DictBenchOptions& options) {
  std::string out = options.outDir;
  if (out.empty()) out = plat::JoinPath(plat::PrivateTempDir(), "dict-bench");
  const std::string homes[2] = {plat::JoinPath(out, "empty"), plat::JoinPath(out, "large")};
  std::string files[2];
  for (int which = 0; which < 2; ++which) {
    plat::MakeDirs(plat::JoinPath(homes[which], "Lectavo"));
    files[which] = plat::JoinPath(homes[which], "Lectavo/LectavoDictionary_pl.xml");
    if (!WriteBenchDictionary(files[which], which ? options.words : 0)) {
      std::fprintf(stderr, "lectavo-dev dict --bench: cannot write %s\n", files[which].c_str());
      return 1;
    }
  }
  const std::string text = plat::JoinPath(out, "text.txt");
  std::ofstream(text, std::ios::binary) << "Ala ma kota. Kot ma Alę.\n";
  int voice = -1;
  const std::vector<OwnVoiceEntry>& voices = ListOwnVoices(options.voicesDir);
  for (size_t i = 0; i < voices.size(); ++i)
    if (plat::BaseName(voices[i].path) == "Voice_Lirae.so") voice = int(i);

  const int runs = std::max(1, options.runs);
  std::printf(
      "user dictionary benchmark: %d words (%.1f MB) against an empty dictionary, %d runs of each, "
      "alternating\n",
      options.words, double(std::filesystem::file_size(files[1])) / 1e6, runs);
  std::printf(
      "CPU is user + system; figures are medians; the edit's CPU is the edit's own (the child's "
      "load before it left out)\n\n");
  Road roads[3];
  roads[0].name = "load (dict --user)";
  roads[1].name = "edit one word";
  roads[2].name = "speak-to-file job";
  const std::string self = plat::ProgramPath();
  const std::string logs[3] = {plat::JoinPath(out, "load.log"), plat::JoinPath(out, "edit.log"),
                               plat::JoinPath(out, "job.log")};
  // The edited dictionary is a copy: every run adds the same new word.
  const std::string edited = plat::JoinPath(out, "edited_pl.xml");
  bool ok = voice >= 0;
  if (voice < 0) std::printf("no Voice_Lirae.so in %s: the job is not measured\n", options.voicesDir.c_str());
  for (int run = 0; run < runs; ++run) {
    for (int turn = 0; turn < 2; ++turn) {
      const int which = (run + turn) % 2;  // the order turns round every run
      std::filesystem::copy_file(files[which], edited, std::filesystem::copy_options::overwrite_existing);
      // The job finds the user's dictionary where the reader does.
      setenv("XDG_CONFIG_HOME", homes[which].c_str(), 1);
      const std::vector<std::string> commands[3] = {
          {self, "dict", "--user", files[which], "Ala ma kota."},
          {self, "dict", "--user", edited, "--lang", "pl", "--edit", "Zażółć", "gęślą jaźń", "Ala ma kota."},
          {self, "speak2file", "--voices", options.voicesDir, "--voice", std::to_string(voice), "--type",
           "wav", "--overwrite", "--dest", plat::JoinPath(out, "job"), text}};
      for (int r = 0; r < (voice < 0 ? 2 : 3); ++r) {
        const BenchMeasure m = RunMeasured(commands[r], logs[r]);
        roads[r].cpu[which].push_back(m.cpu);
        roads[r].peakMb[which].push_back(double(m.peakKb) / 1024);
        if (r == 1) roads[r].editCpu[which].push_back(EditSeconds(logs[r]));
        ok = ok && m.ok;
      }
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  std::printf("%-20s | %8s %8s | %8s %8s | %8s %8s\n", "road", "CPU s", "peak MB", "CPU s", "peak MB",
              "CPU s", "peak MB");
  std::printf("%-20s | %-17s | %-17s | %-17s\n", "", "empty dictionary", "large dictionary",
              "added by the words");
  for (int r = 0; r < 3; ++r) {
    const Road& road = roads[r];
    if (road.cpu[0].empty()) continue;
    double cpu[2], peak[2];
    for (int which = 0; which < 2; ++which) {
      cpu[which] = Median(road.cpu[which]);
      peak[which] = Median(road.peakMb[which]);
    }
    std::printf("%-20s | %8.3f %8.1f | %8.3f %8.1f | %8.3f %8.1f\n", road.name, cpu[0], peak[0], cpu[1],
                peak[1], cpu[1] - cpu[0], peak[1] - peak[0]);
    if (r == 1)
      std::printf("%-20s | %8.3f %8s | %8.3f %8s | %8.3f\n", "  the edit alone", Median(road.editCpu[0]), "",
                  Median(road.editCpu[1]), "", Median(road.editCpu[1]) - Median(road.editCpu[0]));
  }
  if (!ok) std::printf("\na road failed: its output is in %s\n", out.c_str());
  return ok ? 0 : 1;
}
