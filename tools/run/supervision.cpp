#include "tools/run/supervision.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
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
    {SIGINT, "Ctrl+C", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};

// The ending signal that came (waiting up to `ms` for one), or null.
const EndingSignal* TakeEndingSignal(int ms) {
  const sigset_t set = EndingSet();
  const timespec wait{ms / 1000, long(ms % 1000) * 1000 * 1000};
  const int number = sigtimedwait(&set, nullptr, &wait);
  for (const EndingSignal& s : kEndingSignals)
    if (s.number == number) return &s;
  return nullptr;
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
  plat::ProcessOptions options;
  options.outputFile = logPath;
  // A Ctrl+C at the terminal comes to the job alone, which ends the reader
  // and waits for it.
  options.ownProcessGroup = true;
  std::string error;
  auto started = plat::Process::Start(argv, options, &error);
  if (!started) {
    std::fprintf(stderr, "run: cannot start the reader: %s\n", error.c_str());
    return 1;
  }
  plat::Process& reader = *started;
  LogFollower log(logPath, fs::path(run.document).filename().string());
  const auto startedAt = std::chrono::steady_clock::now();

  // Without windows the job waits until the reading has finished (every
  // start has its end) and nothing has followed for a second; with them,
  // until the reader has ended.
  const EndingSignal* signalled = nullptr;
  std::optional<int> ended;
  std::string failure;  // why the headless reader is ended before it read
  bool soundTold = false;
  for (int quiet = 0;;) {
    signalled = TakeEndingSignal(kRoundMs);
    if (signalled) break;
    quiet = log.Follow() ? 0 : quiet + 1;
    ended = reader.Wait(std::chrono::milliseconds(0));
    if (ended) log.Follow();
    if (windows && !soundTold && log.Shown(reader_log::kNoSoundText)) {
      std::fprintf(
          stderr,
          "run: the speech cannot be heard: no sound output could be opened (LECTAVO_AUDIO=%s); to write "
          "it to a file instead: LECTAVO_AUDIO=file:speech.wav scripts/run, or LECTAVO_HEADLESS=1 "
          "scripts/run (build/run/speech.wav)\n",
          audio.c_str());
      soundTold = true;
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
  const int status = EndReader(reader);
  log.Follow();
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
  if (!failure.empty()) {
    for (size_t start = 0, end; start < failure.size(); start = end + 1) {
      end = std::min(failure.find('\n', start), failure.size());
      if (end > start) std::fprintf(stderr, "run: %s\n", failure.substr(start, end - start).c_str());
    }
    std::fprintf(stderr, "run: nothing was read; the reader's log is %s\n", logPath.c_str());
    return 1;
  }
  if (status != 0) {
    std::fprintf(stderr, "run: the reader ended with status %d:\n%s", status, log.Text(true).c_str());
    return status;
  }
  // The reader tells the user when the speech cannot be heard (its no-sound
  // box); the reason is in its log.
  if (!windows && log.Shown(reader_log::kNoSoundText)) {
    std::fprintf(stderr, "run: the speech could not be heard:\n%s", log.Text(false).c_str());
    return 1;
  }
  if (audio.starts_with("file:")) std::printf("== the speech is in %s\n", audio.c_str() + 5);
  return 0;
}

}  // namespace run
