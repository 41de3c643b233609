#include "tools/run/supervision.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "reader/core/reader_log.h"
#include "tools/run/environment.h"
#include "tools/run/log_follower.h"
#include "tools/run/words.h"

namespace run {

namespace {

namespace fs = std::filesystem;

// How long the headless reader has to start reading before it is ended
// (LECTAVO_RUN_START_SECONDS gives another bound), how long a reader asked
// to end has before it is killed, and how often the job looks at the reader.
constexpr int kStartBoundSeconds = 60;
constexpr auto kEndBound = std::chrono::seconds(30);
constexpr int kRoundMs = 100;
// Rounds with nothing new in the log after the last reading has finished,
// before the headless reader is ended: a second.
constexpr int kQuietRounds = 10;

struct EndingSignal {
  int number;
  const char* name;
  int status;
};
constexpr EndingSignal kEndingSignals[] = {
    {SIGINT, "Ctrl+C", 130}, {SIGQUIT, "Ctrl+\\", 131}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};

// The pipe of the reader's output: room for far more than it writes between
// two looks of the job (it drops lines a full pipe has no room for rather
// than wait).
constexpr int kPipeBytes = 1 << 20;

// The ending signal that came (waiting up to `ms` for one), or null. A
// Ctrl+Z stops the job, and with it the process group `stopToo` (the
// reader's; 0: none), until the job is continued (the shell's fg or bg),
// which continues the reader too.
const EndingSignal* TakeEndingSignal(int ms, pid_t stopToo = 0) {
  const sigset_t set = HeldBackSet();
  const timespec wait{ms / 1000, long(ms % 1000) * 1000 * 1000};
  int number;
  while ((number = sigtimedwait(&set, nullptr, &wait)) == SIGTSTP) {
    if (stopToo > 0) kill(-stopToo, SIGSTOP);
    raise(SIGSTOP);
    if (stopToo > 0) kill(-stopToo, SIGCONT);
  }
  for (const EndingSignal& s : kEndingSignals)
    if (s.number == number) return &s;
  return nullptr;
}

// The file the speech is written to, from LECTAVO_AUDIO, or "" when it is
// heard.
std::string SpeechFile(const std::string& audio) {
  for (const std::string_view prefix : {"file:", "paced-file:"})
    if (audio.starts_with(prefix)) return audio.substr(prefix.size());
  return "";
}

// Text of several lines, each printed as a run: line.
void PrintRunLines(const std::string& text) {
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = std::min(text.find('\n', start), text.size());
    if (end > start) std::fprintf(stderr, "run: %s\n", text.substr(start, end - start).c_str());
  }
}

// ---- The reader's settings ------------------------------------------------

// How the reader runs, as the job's environment says and the job sets it.
struct ReaderSettings {
  bool windows = false;
  std::string audio;       // LECTAVO_AUDIO
  std::string speechFile;  // the file the speech goes to, or "" when heard
  int startBound = kStartBoundSeconds;
};

// The reader's environment, set in the job's for the reader to inherit:
// the words channel whatever channels the user asks for; without windows,
// the speech to the run folder's file and the boxes answered by default.
ReaderSettings SetTheReadersEnvironment(const ReaderRun& run) {
  ReaderSettings settings;
  settings.windows =
      Env("LECTAVO_HEADLESS") != "1" && (!Env("DISPLAY").empty() || !Env("WAYLAND_DISPLAY").empty());
  setenv("LECTAVO_LOG", ChannelsToFollow(Env("LECTAVO_LOG")).c_str(), 1);
  if (settings.windows) {
    if (Env("LECTAVO_AUDIO").empty()) setenv("LECTAVO_AUDIO", "pulse", 1);
  } else {
    if (Env("LECTAVO_AUDIO").empty()) setenv("LECTAVO_AUDIO", ("file:" + run.out + "/speech.wav").c_str(), 1);
    if (Env("LECTAVO_ANSWERS").empty()) setenv("LECTAVO_ANSWERS", "*:ok", 1);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  }
  settings.audio = Env("LECTAVO_AUDIO");
  settings.speechFile = SpeechFile(settings.audio);
  if (const int asked = std::atoi(Env("LECTAVO_RUN_START_SECONDS").c_str()); asked > 0)
    settings.startBound = asked;
  return settings;
}

// ---- The reader started -----------------------------------------------------

// The reader started in a process group of its own, its output through a
// pipe whose reading end goes to `output`; nullopt when it cannot be
// started, said in a run: line.
std::optional<plat::Process> StartTheReader(const ReaderRun& run, const ReaderSettings& settings,
                                            int* output) {
  std::vector<std::string> argv = {run.build + "/bin/lectavo-test-home",
                                   "--home",
                                   run.home,
                                   run.stage + "/Lectavo",
                                   "-o",
                                   run.document,
                                   "-p"};
  if (settings.windows) {
    // Closing the window sends the reader to the tray, where it goes on running.
    std::printf("== Lectavo -o %s -p (its window; end it with its tray menu's Exit, or Ctrl+C here)\n",
                Quoted(run.document).c_str());
  } else {
    argv.push_back("-q");
    std::printf("== Lectavo -o %s -p -q (ends when the document has been read, or on Ctrl+C)\n",
                Quoted(run.document).c_str());
  }
  std::fflush(stdout);
  // The reader's output comes to the job through a pipe, roomy enough for
  // what it writes between two looks (it drops lines a full pipe has no room
  // for rather than wait).
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "run: cannot start the reader: %s\n", strerror(errno));
    return std::nullopt;
  }
  fcntl(pipeEnds[0], F_SETPIPE_SZ, kPipeBytes);
  fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
  plat::ProcessOptions options;
  options.outputTo = pipeEnds[1];
  // A Ctrl+C at the terminal comes to the job alone, which ends the reader
  // and waits for it.
  options.ownProcessGroup = true;
  // However the job ends (a SIGKILL too), the reader is asked to end with it.
  options.signalAtOurEnd = SIGTERM;
  std::string error;
  auto started = plat::Process::Start(argv, options, &error);
  close(pipeEnds[1]);
  if (!started) {
    close(pipeEnds[0]);
    std::fprintf(stderr, "run: cannot start the reader: %s\n", error.c_str());
    return std::nullopt;
  }
  *output = pipeEnds[0];
  return started;
}

// Whether the reader has ended, without reaping it: until it is reaped, its
// process id, which is its group's, is given to no other process, so that
// the group can still be signalled.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// ---- The reader watched ----------------------------------------------------

// Why the watch ended.
struct Watched {
  const EndingSignal* signalled = nullptr;  // the job was asked to end
  bool speechLost = false;                  // the speech cannot be heard or written (said)
  std::string failure;                      // the reader cannot read the document
  bool ended = false;                       // the reader has ended of itself
};

// The reader's report that its speech cannot be heard, said at once, once.
// True when the speech is lost from there on (it cannot be written to its
// file, or, without windows, heard): the reader is to be ended.
bool SayTheSpeechCannotBeHeard(LogFollower& log, const ReaderRun& run, const ReaderSettings& settings) {
  std::string why = log.whyNotHeard().empty() ? "the reader reports it" : log.whyNotHeard();
  // The output's name is said once, at the start of the line.
  if (const std::string backEnd = "audio back end \"" + settings.audio + "\": "; why.starts_with(backEnd))
    why.erase(0, backEnd.size());
  if (!settings.speechFile.empty()) {
    log.Mute();
    struct stat st {};
    const bool kept = stat(settings.speechFile.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    std::fprintf(stderr, "run: the speech cannot be written to %s: %s; the reader is ended%s\n",
                 Quoted(settings.speechFile).c_str(), Quoted(why).c_str(),
                 kept ? ", and the file keeps the speech written before" : "");
    return true;
  }
  std::fprintf(stderr,
               "run: the speech cannot be heard: no sound output could be opened (LECTAVO_AUDIO=%s: %s); "
               "to write it to a file instead: LECTAVO_AUDIO=file:speech.wav scripts/run, or "
               "LECTAVO_HEADLESS=1 scripts/run (%s/speech.wav)\n",
               Quoted(settings.audio).c_str(), Quoted(why).c_str(), Quoted(run.out).c_str());
  if (settings.windows) return false;
  log.Mute();
  return true;
}

// Why the headless reader cannot read the document, once it says so (a box
// and its log line, or no text), or has not started within the bound; "".
std::string WhyNotReading(const LogFollower& log, const ReaderRun& run, const ReaderSettings& settings,
                          std::chrono::steady_clock::time_point startedAt) {
  std::string failure;
  // The reader tells why it cannot open the document in a box (and its
  // log), and then waits.
  if (!log.notLoaded().empty()) {
    failure = log.notLoaded();
    for (const Box& box : log.boxes())
      if (box.id != reader_log::kNoSoundText) failure = box.text;
  }
  if (log.nothingToRead()) failure = "the reader finds no text to read in " + Quoted(run.document);
  if (failure.empty() &&
      std::chrono::steady_clock::now() - startedAt > std::chrono::seconds(settings.startBound))
    failure = "the reader has not started reading " + Quoted(run.document) + " within " +
              std::to_string(settings.startBound) + " s; it was ended";
  return failure;
}

// Follows the reader until the job is to end it or it has ended: without
// windows, until the reading has finished (every 1073 has its 1074) and
// nothing has followed for a second; with them, until the reader has ended.
// A reader that writes without end is read a bounded part at a time, with
// a look for a signal between the parts.
Watched WatchTheReader(const plat::Process& reader, LogFollower& log, const ReaderRun& run,
                       const ReaderSettings& settings) {
  const auto startedAt = std::chrono::steady_clock::now();
  Watched watched;
  bool soundTold = false;
  size_t taken = 0;
  for (int quiet = 0;;) {
    watched.signalled = TakeEndingSignal(taken == kFollowBytes ? 0 : kRoundMs, reader.pid());
    if (watched.signalled) return watched;
    taken = log.Follow();
    quiet = taken > 0 ? 0 : quiet + 1;
    watched.ended = HasEnded(reader.pid());
    if (watched.ended) log.FollowAll(kPipeBytes);
    // The reader reports that the speech cannot be heard (its window shows
    // a box too): said at once. Speech that cannot be written to its file
    // is lost from there on: the reader is ended.
    if (log.cannotBeHeard() && !soundTold) {
      soundTold = true;
      watched.speechLost = SayTheSpeechCannotBeHeard(log, run, settings);
      if (watched.speechLost) return watched;
    }
    if (settings.windows) {
      if (watched.ended) return watched;
      continue;
    }
    if (log.started() == 0) {
      watched.failure = WhyNotReading(log, run, settings, startedAt);
      if (!watched.failure.empty()) return watched;
    }
    if (watched.ended || (log.Read() && quiet >= kQuietRounds)) return watched;
  }
}

// ---- The reader ended --------------------------------------------------------

// How the reader ended, once asked.
struct Ending {
  int status = 0;
  // It was killed: when it had not ended within the bound, or at a signal
  // that came while the job waited for it (its name).
  bool killedAtBound = false;
  const EndingSignal* killedAt = nullptr;
};

// Asks the reader's process group to end (SIGTERM; SIGCONT too, should it be
// stopped) and waits for the reader; the group is killed when the reader has
// not ended within the bound, or at once on another ending signal (a second
// Ctrl+C). Once the reader has ended, what is left of its group is killed:
// no process of the run outlives it. The reader's status.
Ending EndReader(plat::Process& reader) {
  Ending ending;
  const pid_t group = reader.pid();
  if (!HasEnded(group)) {
    kill(-group, SIGTERM);
    kill(-group, SIGCONT);
    const auto bound = std::chrono::steady_clock::now() + kEndBound;
    while (!HasEnded(group)) {
      ending.killedAt = TakeEndingSignal(kRoundMs, group);
      ending.killedAtBound = !ending.killedAt && std::chrono::steady_clock::now() > bound;
      if (ending.killedAt || ending.killedAtBound) break;
    }
  }
  kill(-group, SIGKILL);
  ending.status = reader.Wait();
  return ending;
}

// The job's lines once the reader has ended, and its exit status.
int SayHowItEnded(const Watched& watched, const Ending& ending, LogFollower& log, const ReaderRun& run,
                  const ReaderSettings& settings) {
  const std::string logPath = run.out + "/reader.log";
  const std::string logCut =
      log.fileError().empty() ? std::string()
                              : "the reader's log " + Quoted(logPath) + " is cut short: " + log.fileError();
  const std::string killed =
      ending.killedAt
          ? std::string("the reader had not ended on SIGTERM; it was killed at ") + ending.killedAt->name
      : ending.killedAtBound ? "the reader did not end within " + std::to_string(kEndBound.count()) +
                                   " s of SIGTERM; it was killed"
                             : std::string();
  // A signal that hurried the end stops the job as the first would have.
  if (const EndingSignal* signalled = watched.signalled ? watched.signalled : ending.killedAt) {
    if (!killed.empty()) {
      std::fprintf(stderr, "run: stopped by %s: %s\n", signalled->name, killed.c_str());
    } else if (ending.status == 0) {
      std::fprintf(stderr, "run: stopped by %s: the reader has ended cleanly\n", signalled->name);
    } else if (ending.status == 128 + SIGTERM) {
      // Asked to end before it had set up its own ending, early in its start.
      std::fprintf(stderr, "run: stopped by %s: the reader has ended on SIGTERM before it had started up\n",
                   signalled->name);
    } else {
      std::fprintf(stderr, "run: stopped by %s: the reader has ended with status %d:\n%s", signalled->name,
                   ending.status, log.Text(true).c_str());
    }
    return signalled->status;
  }
  PrintRunLines(killed);
  if (watched.speechLost) {
    PrintRunLines(logCut);
    return 1;
  }
  if (!watched.failure.empty()) {
    PrintRunLines(watched.failure);
    std::fprintf(stderr, "run: nothing was read; the reader's log is %s\n", logPath.c_str());
    return 1;
  }
  // Ended by a signal of another's (an administrator's kill, the session's
  // end) before the document was read: a reading it cut short is no reading
  // done, with windows or without.
  if (!log.endedBy().empty() && !log.Read()) {
    std::fprintf(stderr, "run: the reader was ended by %s before the document was read; its log is %s\n",
                 log.endedBy().c_str(), Quoted(logPath).c_str());
    return 1;
  }
  if (!settings.windows && !log.Read()) {
    std::fprintf(stderr, "run: the reader ended before the document was read:\n%s", log.Text(true).c_str());
    return 1;
  }
  if (ending.status != 0) {
    std::fprintf(stderr, "run: the reader ended with status %d:\n%s", ending.status, log.Text(true).c_str());
    return ending.status;
  }
  PrintRunLines(logCut);
  if (!settings.speechFile.empty())
    std::printf("== the speech is in %s\n", Quoted(settings.speechFile).c_str());
  return 0;
}

}  // namespace

sigset_t EndingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const EndingSignal& s : kEndingSignals) sigaddset(&set, s.number);
  return set;
}

sigset_t HeldBackSet() {
  sigset_t set = EndingSet();
  sigaddset(&set, SIGTSTP);
  return set;
}

int RunTheReader(const ReaderRun& run) {
  const ReaderSettings settings = SetTheReadersEnvironment(run);
  // A Ctrl+C that came while the job made ready ends it here.
  if (const EndingSignal* s = TakeEndingSignal(0)) {
    std::fprintf(stderr, "run: stopped by %s before the reader started; nothing was read\n", s->name);
    return s->status;
  }
  int output = -1;
  std::optional<plat::Process> reader = StartTheReader(run, settings, &output);
  if (!reader) return 1;
  LogFollower log(output, run.out + "/reader.log", fs::path(run.document).filename().string());
  const Watched watched = WatchTheReader(*reader, log, run, settings);
  // Once the job has taken a signal, or the reader is ended for a failure,
  // nothing of the reader's is printed: only the job's own line.
  if (watched.signalled || watched.speechLost || !watched.failure.empty()) log.Mute();
  const Ending ending = EndReader(*reader);
  if (ending.killedAt) log.Mute();
  log.FollowAll(kPipeBytes);
  return SayHowItEnded(watched, ending, log, run, settings);
}

}  // namespace run
