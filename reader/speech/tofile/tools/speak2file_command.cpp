// lectavo-dev speak2file: one speak-to-file job without the reader, run by
// the task queue's worker exactly as the reader runs it.
//
//   lectavo-dev speak2file [--voices DIR] [--plugins DIR] [--voice N] [--type mp3|ogg|wav]
//                          [--quality 0|1|2] [--division none|paragraphs|MINUTES] [--dest DIR]
//                          [--name BASE] [--announce] [--subdir] [--overwrite] [--volume V]
//                          [--speed S] FILE
//   lectavo-dev speak2file --bench [--words N] [--runs N] [--lang en|pl] [--types wav,mp3,ogg]
//                          [--out DIR] [--voices DIR] [--plugins DIR]
//
// FILE is a text file (UTF-8, or UTF-16 with a byte-order mark). The job's
// output files are printed one a line as "output PATH", then "finished" or
// "stopped" with the status string number; the exit code is 0 only for a
// finished job. --bench is the speed and memory comparison with the peer
// pipeline (speak2file_bench.cpp).
#include "reader/speech/tofile/tools/speak2file_command.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/usage.h"
#include "reader/speech/thread/speech_env.h"
#include "reader/speech/tofile/speak_to_file_task.h"
#include "reader/speech/voices/voice_directory.h"
#include "reader/speech/voices/voice_engines.h"

namespace {

int SpeakToFileUsage(std::FILE* out = stderr) {
  std::fputs(
      "usage: lectavo-dev speak2file [--voices DIR] [--plugins DIR] [--voice N] [--type mp3|ogg|wav]\n"
      "                              [--quality 0|1|2] [--division none|paragraphs|MINUTES] [--dest DIR]\n"
      "                              [--name BASE] [--announce] [--subdir] [--overwrite] [--volume V]\n"
      "                              [--speed S] FILE\n"
      "       lectavo-dev speak2file --bench [--words N] [--runs N] [--lang en|pl] [--types wav,mp3,ogg]\n"
      "                              [--out DIR] [--voices DIR] [--plugins DIR]\n"
      "       lectavo-dev speak2file --help\n",
      out);
  return out == stdout ? 0 : plat::kUsageError;
}

bool ParseInt(const char* text, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!end || *end || end == text) return false;
  *out = int(value);
  return true;
}

}  // namespace

std::string StageDirOf(const std::string& voicesDir) { return plat::DirName(voicesDir); }

int RunSpeakToFileJob(const SpeakToFileJobRequest& request) {
  // File output only: the engines never open a sound device. The job speaks
  // one voice: the other kinds are counted only when its number needs them.
  VoiceRegistry::Process().SetEngines(MakeVoiceEngines(request.voicesDir, "null"));
  VoiceRegistry::Process().CountEachKindWhenNeeded();
  std::string text;
  if (!plat::ReadWholeFile(request.inputFile, text)) {
    std::fprintf(stderr, "lectavo-dev speak2file: cannot read %s\n", request.inputFile.c_str());
    return 1;
  }
  SpeechEnvironment env;
  env.programDir = StageDirOf(request.voicesDir);
  // The user's pronunciation dictionaries, as the reader finds them; without
  // the folder they would be made in the current one.
  env.appDataDir = plat::GetKnownFolder(plat::KnownFolder::AppData);
  SpeakToFileServices services;
  services.env = &env;
  services.pluginsDir = request.pluginsDir;
  plat::MakeDirs(plat::ToNativePath(request.settings.destDir));
  const auto job =
      std::make_shared<SpeakToFileTask>(services, plat::FromNativePath(request.inputFile), request.settings);
  job->SetText(LineEndsToParagraphs(plat::DecodeBytes(text)));
  TaskQueue queue(1);
  queue.StartWorkers();
  queue.Add(job);
  // Ended, and let go by the worker (which finishes a job after its run).
  queue.WaitUntilLetGo(job.get());
  for (const std::u16string& path : job->OutputFiles())
    std::printf("output %s\n", plat::ToNativePath(path).c_str());
  const bool finished = job->State() == kTaskFinished;
  std::printf("%s %d\n", finished ? "finished" : "stopped", job->LastStatusId());
  queue.StopWorkers();
  return finished ? 0 : 1;
}

int SpeakToFileCommand(int argc, char** argv, const std::string& defaultVoicesDir) {
  SpeakToFileJobRequest request;
  request.voicesDir = defaultVoicesDir;
  request.pluginsDir = plat::JoinPath(StageDirOf(defaultVoicesDir), "plugins");
  SpeakToFileSettings& s = request.settings;
  s = DefaultSpeakToFileSettings("");
  s.destDir = u"./";
  s.synthSettings = 1;
  bool bench = false;
  SpeakToFileBenchOptions benchOptions;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    int number = 0;
    if (a == "--voices" && hasValue) {
      request.voicesDir = argv[++i];
      request.pluginsDir = plat::JoinPath(StageDirOf(request.voicesDir), "plugins");
    } else if (a == "--plugins" && hasValue) {
      request.pluginsDir = argv[++i];
    } else if (a == "--type" && hasValue) {
      const std::string t = argv[++i];
      s.type = t == "mp3" ? kTypeMp3 : t == "ogg" ? kTypeOgg : t == "wav" ? kTypeWav : -1;
      if (s.type < 0) return SpeakToFileUsage();
    } else if (a == "--division" && hasValue) {
      const std::string d = argv[++i];
      if (d == "none") {
        s.divMode = kDivNone;
      } else if (d == "paragraphs") {
        s.divMode = kDivParagraphs;
      } else if (ParseInt(d.c_str(), &number) && number > 0) {
        s.divMode = kDivTime;
        s.divTime = number;
      } else {
        return SpeakToFileUsage();
      }
    } else if (a == "--dest" && hasValue) {
      s.destDir = NormalizeFolder(plat::FromNativePath(argv[++i]));
    } else if (a == "--name" && hasValue) {
      s.destName = plat::FromNativePath(argv[++i]);
    } else if ((a == "--voice" || a == "--quality" || a == "--volume" || a == "--speed" || a == "--words" ||
                a == "--runs") &&
               hasValue) {
      if (!ParseInt(argv[++i], &number)) return SpeakToFileUsage();
      (a == "--voice"     ? s.no
       : a == "--quality" ? s.quality
       : a == "--volume"  ? s.volume
       : a == "--speed"   ? s.speed
       : a == "--runs"    ? benchOptions.runs
                          : benchOptions.words) = number;
    } else if (a == "--lang" && hasValue) {
      benchOptions.language = argv[++i];
      if (benchOptions.language != "en" && benchOptions.language != "pl") return SpeakToFileUsage();
    } else if (a == "--types" && hasValue) {
      benchOptions.types = argv[++i];
    } else if (a == "--out" && hasValue) {
      benchOptions.outDir = argv[++i];
    } else if (a == "--announce") {
      s.readFilename = 1;
    } else if (a == "--subdir") {
      s.createSubdir = 1;
    } else if (a == "--overwrite") {
      s.overwrite = 1;
    } else if (a == "--bench") {
      bench = true;
    } else if (plat::IsHelpSwitch(a)) {
      return SpeakToFileUsage(stdout);
    } else if (request.inputFile.empty() && !a.empty() && a[0] != '-') {
      request.inputFile = a;
    } else {
      std::fprintf(stderr, "lectavo-dev speak2file: unexpected argument \"%s\"\n", a.c_str());
      return SpeakToFileUsage();
    }
  }
  if (bench) {
    benchOptions.voicesDir = request.voicesDir;
    benchOptions.pluginsDir = request.pluginsDir;
    return RunSpeakToFileBench(benchOptions);
  }
  if (request.inputFile.empty()) return SpeakToFileUsage();
  return RunSpeakToFileJob(request);
}
