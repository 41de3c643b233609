#include "tools/run/job.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"
#include "reader/speech/tools/voice_list.h"
#include "tools/run/environment.h"
#include "tools/run/handover.h"
#include "tools/run/installation.h"
#include "tools/run/run_home.h"
#include "tools/run/run_lock.h"
#include "tools/run/supervision.h"
#include "tools/run/words.h"

namespace run {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDocumentKinds[] = {".doc", ".rtf", ".odt", ".sxw", ".txt"};
// The end of a refusal of what scripts/run was given.
constexpr char kSeeHelp[] = "scripts/run --help lists what it takes; nothing was changed";

// ".doc, .rtf, .odt, .sxw and .txt".
std::string KindsRead() {
  std::string text;
  for (size_t i = 0; i < std::size(kDocumentKinds); ++i)
    text += std::string(i == 0                               ? ""
                        : i + 1 == std::size(kDocumentKinds) ? " and "
                                                             : ", ") +
            kDocumentKinds[i];
  return text;
}

// A refusal before anything changed: one or more run: lines, status 2.
int Refuse(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fprintf(stderr, "run: %s\n", line.c_str());
  return 2;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsDocumentName(const std::string& name) {
  const std::string lower = plat::AsciiLower(name);
  for (const char* kind : kDocumentKinds)
    if (lower.ends_with(kind)) return true;
  return false;
}

// The programs and tools that can be run by name (the libraries beside them
// are not), space-separated.
std::string KnownNames(const std::string& build) {
  std::vector<std::string> names;
  for (const char* folder : {"/stage", "/bin"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(build + folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".so") || name.find(".so.") != std::string::npos) continue;
      if (IsExecutableFile(entry.path().string())) names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

[[noreturn]] void Replace(const std::vector<std::string>& argv, const sigset_t& mask) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(stdout);
  signal(SIGPIPE, SIG_DFL);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  execv(args[0], args.data());
  std::fprintf(stderr, "run: cannot run %s: %s\n", args[0], strerror(errno));
  std::exit(127);
}

struct Job {
  std::string build, stage, sample;
  std::string document, program;
  std::vector<std::string> programArgs;
  std::string voice;  // the voice asked for by name, or ""
};

}  // namespace

int MainJob(int argc, char** argv) {
  // Held back from here on: see HeldBackSet.
  sigset_t ending = HeldBackSet(), before;
  sigprocmask(SIG_BLOCK, &ending, &before);
  TakeTheKeysFromTheScript();
  // A terminal or pipe that goes away while the reader reads does not end
  // the job before it has ended the reader (the programs it starts get the
  // default back).
  signal(SIGPIPE, SIG_IGN);

  Job job;
  int i = 0;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) {
    const std::string a = argv[i];
    if (a == "--build" && i + 1 < argc)
      job.build = argv[++i];
    else if (a == "--sample" && i + 1 < argc)
      job.sample = argv[++i];
    else
      break;
  }
  if (i >= argc || std::string(argv[i]) != "--" || job.build.empty() || job.sample.empty()) {
    std::fputs("usage: lectavo-run --build DIR --sample FILE -- [FILE | PROGRAM ARGS...]\n", stderr);
    return 2;
  }
  const std::vector<std::string> args(argv + i + 1, argv + argc);
  job.stage = job.build + "/stage";
  const std::string bin = job.build + "/bin";

  // The sample is Polish: our Polish voice reads it on every locale. An empty
  // LECTAVO_VOICE is no voice asked for.
  job.document = job.sample;
  job.voice = Env("LECTAVO_VOICE").empty() ? "Lirae" : Env("LECTAVO_VOICE");
  if (!args.empty()) {
    const std::string& first = args[0];
    struct stat st {};
    const bool exists = lstat(first.c_str(), &st) == 0;
    // scripts/main-job --help: the usage is the script's; the names the
    // job runs are the build's.
    if (args.size() == 1 && (first == "--help" || first == "-h")) {
      std::printf("The programs and tools it runs by name (%s, %s):\n  %s\n", job.stage.c_str(), bin.c_str(),
                  KnownNames(job.build).c_str());
      return 0;
    }
    if (IsDocumentName(first)) {
      std::error_code ec;
      const fs::path document = fs::canonical(first, ec);
      if (stat(first.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(first.c_str(), R_OK) != 0 || ec)
        return Refuse({"cannot read the document " + Quoted(first) +
                       " (no such file, or not readable); nothing was changed"});
      job.document = document.string();
      job.voice = Env("LECTAVO_VOICE");
    } else if (first.starts_with("-") && !exists) {
      return Refuse({Quoted(first) + " is no option of scripts/run, nor a file; " + kSeeHelp});
    } else {
      if (first.find('/') == std::string::npos && !first.empty() && first != "." && first != "..")
        for (const std::string& folder : {job.stage, bin})
          if (IsExecutableFile(folder + "/" + first)) {
            job.program = folder + "/" + first;
            break;
          }
      if (job.program.empty() && exists)
        return Refuse({Quoted(first) + " is not a document the reader opens (" + KindsRead() +
                           ") nor a program of the build",
                       kSeeHelp});
      if (job.program.empty())
        return Refuse({"no such document: " + Quoted(first) + " (the reader reads " + KindsRead() + " files)",
                       first.find('/') == std::string::npos
                           ? "no program or tool named " + Quoted(first) + " in " + job.stage + " or " + bin +
                                 " either; " + kSeeHelp
                           : std::string(kSeeHelp)});
      job.programArgs.assign(args.begin() + 1, args.end());
      job.voice.clear();
    }
  }

  // Asked for on purpose: the program meets the user's own settings,
  // registry, documents and running programs. Only the interface language is
  // recorded where there is none.
  const std::string runHome = Env("LECTAVO_RUN_HOME");
  if (runHome == "real") {
    if (job.program.empty())
      return Refuse(
          {"LECTAVO_RUN_HOME=real is for a program run by name, e.g. scripts/run Lectavo -o FILE -p"});
    plat::Registry& own = plat::Registry::Default();
    std::u16string recorded;
    if (own.GetString(plat::RegRoot::LocalMachine, u"SOFTWARE\\tarn\\Lectavo", u"language", recorded) != 0)
      own.SetString(plat::RegRoot::LocalMachine, u"SOFTWARE\\tarn\\Lectavo", u"language",
                    plat::Utf8ToU16(InterfaceLanguage()));
    std::vector<std::string> command = {job.program};
    command.insert(command.end(), job.programArgs.begin(), job.programArgs.end());
    Replace(command, before);
  }
  if (!runHome.empty()) return Refuse({"LECTAVO_RUN_HOME is \"real\" or unset, not \"" + runHome + "\""});

  // Every program runs in the run's own home under build/run (the folder is
  // taken with every link resolved, so that a run folder given under another
  // spelling is the same run folder), never in a folder of the user's.
  const std::string language = InterfaceLanguage();
  const std::string givenOut = Env("LECTAVO_RUN_DIR").empty() ? job.build + "/run" : Env("LECTAVO_RUN_DIR");
  const std::string out = Resolved(givenOut);
  const std::string home = out + "/home";
  if (auto refusal = RefusedRunFolder(out, UserHomes()); !refusal.empty()) return Refuse(refusal);
  NameTheDesktopByFullPath();
  EnterTheRunsHome(home);

  // The voice asked for, found among the staged voices before anything
  // changes.
  std::optional<ListedVoice> voice;
  if (!job.voice.empty()) {
    for (const ListedVoice& v : ListVoices(job.stage + "/voices", nullptr))
      if (v.engine == "own" && (v.description == job.voice || v.name == job.voice)) {
        voice = v;
        break;
      }
    if (!voice)
      return Refuse({"no voice named " + Quoted(job.voice) + " in " + job.stage +
                     "/voices (scripts/run lectavo-dev voices lists them)"});
  }
  // A home there that the job did not make is neither removed nor used.
  if (auto refusal = NotTheJobsHome(home); !refusal.empty()) return Refuse(refusal);
  if (auto refusal = TooLongForTheSockets(out); job.program.empty() && !refusal.empty())
    return Refuse(refusal);

  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "run: cannot make the run folder %s: %s\n", Quoted(out).c_str(),
                 ec.message().c_str());
    return 1;
  }
  std::optional<RunLock> lock;
  if (job.program.empty()) {
    std::vector<std::string> refusal;
    lock = RunLock::Take(out, &refusal);
    if (!lock) return Refuse(refusal);
    // The main job makes the home anew and would take the run-time folder
    // (the programs' instance sockets and locks) from under the programs of
    // the run still running in it.
    const std::vector<std::string> live = ProgramsOfTheRun(home);
    if (!live.empty()) {
      std::vector<std::string> lines = {"these programs of the run still run in " + Quoted(home) +
                                        ", which the main job makes anew:"};
      for (const std::string& program : live)
        lines.push_back("  process " + Quoted(program) + " (" + HowToEnd(pid_t(std::atoi(program.c_str()))) +
                        ")");
      lines.push_back("end them first, each as its line says, then run again; nothing was changed");
      return Refuse(lines);
    }
  }
  // The main job makes the home anew; a program by name keeps what is there.
  if (std::string error; !MakeTheHome(home, job.program.empty(), &error)) {
    std::fprintf(stderr, "run: %s\n", error.c_str());
    return 1;
  }

  plat::Registry registry(home + "/registry");
  RecordInstallation(registry, job.stage, language);
  if (!job.program.empty()) {
    std::vector<std::string> command = {bin + "/lectavo-test-home", "--home", home, job.program};
    command.insert(command.end(), job.programArgs.begin(), job.programArgs.end());
    Replace(command, before);
  }
  if (std::string error; voice && !WriteChosenVoice(home, *voice, &error)) {
    std::fprintf(stderr, "run: cannot write the reader's settings: %s\n", error.c_str());
    return 1;
  }
  return RunTheReader({job.build, job.stage, job.document, out, home});
}

}  // namespace run
