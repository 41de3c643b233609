#include "tools/run/supervision.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// Asks the reader to end (SIGTERM; SIGCONT too, should it be stopped) and
// waits for it; killed when it has not ended within the bound. Its status.
int EndReader(plat::Process& reader) {
  if (auto code = reader.Wait(std::chrono::milliseconds(0))) return *code;
  reader.Kill(SIGTERM);
  reader.Kill(SIGCONT);
  if (auto code = reader.Wait(kEndBound)) return *code;
  std::fprintf(stderr, "run: the reader did not end within %lld s of SIGTERM; it was killed\n",
               static_cast<long long>(kEndBound.count()));
  reader.Kill(SIGKILL);
  return reader.Wait();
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
  const bool windows =
      Env("LECTAVO_HEADLESS") != "1" && (!Env("DISPLAY").empty() || !Env("WAYLAND_DISPLAY").empty());
  if (Env("LECTAVO_LOG").empty()) setenv("LECTAVO_LOG", reader_log::kWordsChannel, 1);
  if (windows) {
    if (Env("LECTAVO_AUDIO").empty()) setenv("LECTAVO_AUDIO", "pulse", 1);
  } else {
    if (Env("LECTAVO_AUDIO").empty()) setenv("LECTAVO_AUDIO", ("file:" + run.out + "/speech.wav").c_str(), 1);
    if (Env("LECTAVO_ANSWERS").empty()) setenv("LECTAVO_ANSWERS", "*:ok", 1);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  }
  const std::string audio = Env("LECTAVO_AUDIO");
  const std::string speechFile = SpeechFile(audio);
  int startBound = kStartBoundSeconds;
  if (const int asked = std::atoi(Env("LECTAVO_RUN_START_SECONDS").c_str()); asked > 0) startBound = asked;

  // A Ctrl+C that came while the job made ready ends it here.
  if (const EndingSignal* s = TakeEndingSignal(0)) {
    std::fprintf(stderr, "run: stopped by %s before the reader started; nothing was read\n", s->name);
    return s->status;
  }
  std::vector<std::string> argv = {run.build + "/bin/lectavo-test-home",
                                   "--home",
                                   run.home,
                                   run.stage + "/Lectavo",
                                   "-o",
                                   run.document,
                                   "-p"};
  if (windows) {
    // Closing the window sends the reader to the tray, where it goes on running.
    std::printf("== Lectavo -o %s -p (its window; end it with its tray menu's Exit, or Ctrl+C here)\n",
                Quoted(run.document).c_str());
  } else {
    argv.push_back("-q");
    std::printf("== Lectavo -o %s -p -q (ends when the document has been read, or on Ctrl+C)\n",
                Quoted(run.document).c_str());
  }
  std::fflush(stdout);
  const std::string logPath = run.out + "/reader.log";
  // The reader's output comes to the job through a pipe, roomy enough for
  // what it writes between two looks (it drops lines a full pipe has no room
  // for rather than wait).
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "run: cannot start the reader: %s\n", strerror(errno));
    return 1;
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
    return 1;
  }
  plat::Process& reader = *started;
  LogFollower log(pipeEnds[0], logPath, fs::path(run.document).filename().string());
  const auto startedAt = std::chrono::steady_clock::now();

  // Without windows the job waits until the reading has finished (every 1073
  // has its 1074) and nothing has followed for a second; with them, until
  // the reader has ended.
  const EndingSignal* signalled = nullptr;
  std::optional<int> ended;
  std::string failure;  // why the reader is ended before it has read
  bool soundTold = false, speechLost = false;
  for (int quiet = 0;;) {
    signalled = TakeEndingSignal(kRoundMs, reader.pid());
    if (signalled) break;
    quiet = log.Follow() ? 0 : quiet + 1;
    ended = reader.Wait(std::chrono::milliseconds(0));
    if (ended) log.Follow();
    // The reader reports that the speech cannot be heard (its window shows
    // a box too): said at once. Speech that cannot be written to its file
    // is lost from there on: the reader is ended.
    if (log.cannotBeHeard() && !soundTold) {
      soundTold = true;
      std::string why = log.whyNotHeard().empty() ? "the reader reports it" : log.whyNotHeard();
      // The output's name is said once, at the start of the line.
      if (const std::string backEnd = "audio back end \"" + audio + "\": "; why.starts_with(backEnd))
        why.erase(0, backEnd.size());
      if (!speechFile.empty()) {
        log.Mute();
        struct stat st {};
        const bool kept = stat(speechFile.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        std::fprintf(stderr, "run: the speech cannot be written to %s: %s; the reader is ended%s\n",
                     Quoted(speechFile).c_str(), Quoted(why).c_str(),
                     kept ? ", and the file keeps the speech written before" : "");
        speechLost = true;
        break;
      }
      std::fprintf(stderr,
                   "run: the speech cannot be heard: no sound output could be opened (LECTAVO_AUDIO=%s: %s); "
                   "to write it to a file instead: LECTAVO_AUDIO=file:speech.wav scripts/run, or "
                   "LECTAVO_HEADLESS=1 scripts/run (%s/speech.wav)\n",
                   Quoted(audio).c_str(), Quoted(why).c_str(), Quoted(run.out).c_str());
      if (!windows) {
        log.Mute();
        speechLost = true;
        break;
      }
    }
    const bool read = log.finished() > 0 && log.started() == log.finished();
    if (!windows && log.started() == 0) {
      // The reader tells why it cannot open the document in a box (and its
      // log), and then waits.
      if (!log.notLoaded().empty()) {
        failure = log.notLoaded();
        for (const Box& box : log.boxes())
          if (box.id != reader_log::kNoSoundText) failure = box.text;
      }
      if (log.nothingToRead()) failure = "the reader finds no text to read in " + Quoted(run.document);
      if (failure.empty() && std::chrono::steady_clock::now() - startedAt > std::chrono::seconds(startBound))
        failure = "the reader has not started reading " + Quoted(run.document) + " within " +
                  std::to_string(startBound) + " s; it was ended";
      if (!failure.empty()) break;
    }
    if (!windows && read && (quiet >= kQuietRounds || ended)) break;
    if (ended) {
      if (windows) break;
      std::fprintf(stderr, "run: the reader ended before the document was read:\n%s", log.Text(true).c_str());
      return 1;
    }
  }
  // Once the job has taken a signal, or the reader is ended for a failure,
  // nothing of the reader's is printed: only the job's own line.
  if (signalled || speechLost || !failure.empty()) log.Mute();
  const int status = EndReader(reader);
  log.Follow();
  const std::string logCut =
      log.fileError().empty() ? std::string()
                              : "the reader's log " + Quoted(logPath) + " is cut short: " + log.fileError();
  if (signalled) {
    if (status == 0) {
      std::fprintf(stderr, "run: stopped by %s: the reader has ended cleanly\n", signalled->name);
    } else if (status == 128 + SIGTERM) {
      // Asked to end before it had set up its own ending, early in its start.
      std::fprintf(stderr, "run: stopped by %s: the reader has ended on SIGTERM before it had started up\n",
                   signalled->name);
    } else {
      std::fprintf(stderr, "run: stopped by %s: the reader has ended with status %d:\n%s", signalled->name,
                   status, log.Text(true).c_str());
    }
    return signalled->status;
  }
  if (speechLost) {
    PrintRunLines(logCut);
    return 1;
  }
  if (!failure.empty()) {
    PrintRunLines(failure);
    std::fprintf(stderr, "run: nothing was read; the reader's log is %s\n", logPath.c_str());
    return 1;
  }
  if (status != 0) {
    std::fprintf(stderr, "run: the reader ended with status %d:\n%s", status, log.Text(true).c_str());
    return status;
  }
  PrintRunLines(logCut);
  if (!speechFile.empty()) std::printf("== the speech is in %s\n", Quoted(speechFile).c_str());
  return 0;
}

}  // namespace run
