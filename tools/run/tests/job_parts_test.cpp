// The main job's parts on their own: the reader's output followed as it comes,
// the voice chosen written into the reader's settings, the run lock, the run's
// home taken by the job and the programs of the run found in /proc.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "platform/user_folders.h"
#include "reader/core/reader_log.h"
#include "reader/core/xml_config.h"
#include "tools/run/installation.h"
#include "tools/run/log_follower.h"
#include "tools/run/run_home.h"
#include "tools/run/run_lock.h"
#include "tools/run/supervision.h"

namespace {

namespace fs = std::filesystem;

// A line of the reader's log as the reader writes it with LECTAVO_LOG=words.
template <typename... Args>
std::string WordsLine(const char* format, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return std::string(reader_log::kWordsChannel) + ": " + text + "\n";
}

// The reader's end of a pipe as the job makes it: the follower reads the
// other, without waiting.
struct ReaderPipe {
  ReaderPipe() {
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
  }
  ~ReaderPipe() { close(ends[1]); }
  void Write(const std::string& bytes) {
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  int ends[2] = {-1, -1};
};

// The log as the reader writes it, in pieces that end anywhere: the starts
// and ends counted by the reader's own numbers, the voice line said as the
// run's, the channel's other lines printed as they are, a box over two lines
// taken whole; a word that looks like a start is a word. The reader's report
// that the speech cannot be heard is taken with the reason its voice gave
// before. All of it is copied into the log file as it comes.
TEST(RunLogFollower, HostileTheReadersLinesAreTakenAsTheReaderWritesThem) {
  plat::test::ScratchFolder scratch;
  const std::string path = scratch / "reader.log";
  char report[128];
  std::snprintf(report, sizeof report, reader_log::kCannotBeHeardFormat, kMsgSpeechFailed, 1);
  const std::string log =
      WordsLine(reader_log::kStartedFormat, kNotifyStarted, 1, 0) +
      WordsLine("%sLirae (Kalemo - Voice_Lirae)", reader_log::kVoicePrefix) +
      WordsLine("%s0 (request 1): \"%s\"", reader_log::kWordPrefix, "message 1073:") +
      "loader: /x/a.odt was not loaded: damaged\n"
      "message box 7 \"Lectavo\" \"The document\nis damaged\": ok (answered)\n"
      "message box " +
      std::to_string(reader_log::kNoSoundText) + " \"Lectavo - no sound\" \"no sound\": ok\n" +
      std::string(reader_log::kWhyNotHeardPrefixes[1]) + "cannot write /x/s.wav: No space left on device\n" +
      reader_log::kReadingComponent + ": " + report + "\n" +
      WordsLine(reader_log::kFinishedFormat, kNotifyFinished, 1) + "reading: tab 0: no text to read\n";
  ReaderPipe reader;
  run::LogFollower follower(reader.ends[0], path, "a.odt");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(follower.Follow()) << "nothing yet";
  EXPECT_FALSE(follower.cannotBeHeard());
  for (size_t at = 0; at < log.size(); at += 7) {
    reader.Write(log.substr(at, 7));
    follower.Follow();
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "message 1073: reading started (request 1, tab 0)\n"
            "run: a.odt is read by Lirae (Kalemo - Voice_Lirae)\n"
            "word at 0 (request 1): \"message 1073:\"\n"
            "message 1074: reading finished (request 1)\n");
  EXPECT_EQ(follower.started(), 1);
  EXPECT_EQ(follower.finished(), 1);
  EXPECT_EQ(follower.notLoaded(), "loader: /x/a.odt was not loaded: damaged");
  EXPECT_TRUE(follower.nothingToRead());
  EXPECT_TRUE(follower.cannotBeHeard());
  EXPECT_EQ(follower.whyNotHeard(), "cannot write /x/s.wav: No space left on device");
  ASSERT_EQ(follower.boxes().size(), 2u);
  EXPECT_EQ(follower.boxes()[0].id, 7);
  EXPECT_EQ(follower.boxes()[0].text, "The document\nis damaged");
  EXPECT_TRUE(follower.Shown(reader_log::kNoSoundText));
  EXPECT_FALSE(follower.Shown(440));
  EXPECT_EQ(follower.Text(false).find("words: "), std::string::npos) << follower.Text(false);
  EXPECT_EQ(follower.Text(true), log);
  EXPECT_EQ(plat::test::ReadFileBytes(path), log) << "the log file";
  EXPECT_EQ(follower.fileError(), "");
}

// Once muted (the job has taken a signal, or ends the reader for a failure),
// and from the moment an ending signal has come that the job has not taken
// yet, nothing of the reader's is printed; it is still taken in and copied.
// A log file that takes no more (a bound on the size of the files the job
// may make stands in for a full disk) is said, and the lines go on being
// taken in.
TEST(RunLogFollower, NothingIsPrintedOnceMutedOrSignalledAndAFullLogFileIsSaid) {
  plat::test::ScratchFolder scratch;
  const std::string word = WordsLine("%s0 (request 1): \"%s\"", reader_log::kWordPrefix, "Ala");
  const std::string start = WordsLine(reader_log::kStartedFormat, kNotifyStarted, 1, 0);
  for (const char* way : {"muted", "signalled"}) {
    SCOPED_TRACE(way);
    ReaderPipe reader;
    run::LogFollower follower(reader.ends[0], scratch / (std::string(way) + ".log"), "a.txt");
    testing::internal::CaptureStdout();
    reader.Write(word);
    follower.Follow();
    sigset_t held = run::HeldBackSet(), was;
    sigprocmask(SIG_BLOCK, &held, &was);
    if (way == std::string("muted"))
      follower.Mute();
    else
      raise(SIGQUIT);
    EXPECT_EQ(run::EndingSignalPending(), way != std::string("muted"));
    reader.Write(start + word);
    follower.Follow();
    // The signal taken back, as the job takes it.
    const timespec none{0, 0};
    while (sigtimedwait(&held, nullptr, &none) > 0) {
    }
    sigprocmask(SIG_SETMASK, &was, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "word at 0 (request 1): \"Ala\"\n");
    EXPECT_EQ(follower.started(), 1) << "still taken in";
    EXPECT_EQ(follower.Text(true), word + start + word);
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Past the bound a write fails with EFBIG (the signal it would send ignored).
    signal(SIGXFSZ, SIG_IGN);
    const rlimit bound{rlim_t(word.size() + 3), rlim_t(word.size() + 3)};
    setrlimit(RLIMIT_FSIZE, &bound);
    ReaderPipe reader;
    run::LogFollower follower(reader.ends[0], scratch / "full.log", "a.txt");
    reader.Write(word);
    follower.Follow();
    const bool first = follower.fileError().empty();
    reader.Write(start + word);
    follower.Follow();
    const bool said = follower.fileError() == std::strerror(EFBIG);
    _exit(first && said && follower.started() == 1 && follower.Text(true) == word + start + word ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the full log file said, the lines taken in";
  EXPECT_EQ(plat::test::ReadFileBytes(scratch / "full.log").substr(0, word.size()), word);
}

// A reader that writes without end is taken in a bounded part at a time, so
// that the job looks for a Ctrl+C between the parts: a full pipe of lines
// (more than one part) is taken in over several calls, each of one part at
// most, every line whole and in order.
TEST(RunLogFollower, AReaderThatWritesWithoutEndIsTakenInABoundedPartAtATime) {
  plat::test::ScratchFolder scratch;
  ReaderPipe reader;
  const int room = fcntl(reader.ends[1], F_SETPIPE_SZ, 1 << 20);
  ASSERT_GE(size_t(room), 3 * run::kFollowBytes) << "a pipe with room for several parts";
  fcntl(reader.ends[1], F_SETFL, O_NONBLOCK);
  run::LogFollower follower(reader.ends[0], scratch / "reader.log", "a.txt");
  // The pipe filled with readings started and finished, as a reader that
  // floods its log would fill it.
  const std::string reading = WordsLine(reader_log::kStartedFormat, kNotifyStarted, 1, 0) +
                              WordsLine(reader_log::kFinishedFormat, kNotifyFinished, 1);
  size_t written = 0;
  for (ssize_t put; (put = write(reader.ends[1], reading.data(), reading.size())) == ssize_t(reading.size());)
    written += size_t(put);
  ASSERT_GT(written, 3 * run::kFollowBytes);
  testing::internal::CaptureStdout();
  std::vector<size_t> parts;
  for (size_t part; (part = follower.Follow()) > 0;) parts.push_back(part);
  testing::internal::GetCapturedStdout();
  ASSERT_GT(parts.size(), 3u);
  for (size_t part : parts) EXPECT_LE(part, run::kFollowBytes);
  EXPECT_EQ(parts.front(), run::kFollowBytes) << "a full part while the pipe holds more";
  const int readings = int(written / reading.size());
  EXPECT_EQ(follower.started(), readings);
  EXPECT_EQ(follower.finished(), readings);
  EXPECT_EQ(plat::test::ReadFileBytes(scratch / "reader.log").size(), written);
}

// A reading a stop ended before its end is no reading done, until another is
// read to its end; the signal that ended the reader is taken in by its name;
// the job asks the reader for the channel of the reading's course whatever
// channels the user asks for.
TEST(RunLogFollower, AReadingStoppedIsNotFinishedAndTheWordsAreAlwaysAskedFor) {
  plat::test::ScratchFolder scratch;
  ReaderPipe reader;
  run::LogFollower follower(reader.ends[0], scratch / "reader.log", "a.txt");
  // The lines written and taken in; what the follower prints is let go.
  const auto take = [&](const std::string& lines) {
    testing::internal::CaptureStdout();
    reader.Write(lines);
    follower.Follow();
    testing::internal::GetCapturedStdout();
  };
  take(WordsLine(reader_log::kStartedFormat, kNotifyStarted, 1, 0) +
       WordsLine(reader_log::kFinishedFormat, kNotifyFinished, 1));
  EXPECT_TRUE(follower.Read());
  take(WordsLine(reader_log::kStartedFormat, kNotifyStarted, 2, 0) + "main dialog: ended by signal " +
       std::to_string(SIGTERM) + " (SIGTERM)\n" + WordsLine(reader_log::kStoppedFormat, kNotifyFinished, 2));
  EXPECT_EQ(follower.started(), 2);
  EXPECT_EQ(follower.finished(), 1);
  EXPECT_EQ(follower.stopped(), 1);
  EXPECT_FALSE(follower.Read());
  EXPECT_EQ(follower.endedBy(), "SIGTERM");
  take(WordsLine(reader_log::kStartedFormat, kNotifyStarted, 3, 0));
  EXPECT_FALSE(follower.Read()) << "one reading under way";
  take(WordsLine(reader_log::kFinishedFormat, kNotifyFinished, 3));
  EXPECT_TRUE(follower.Read()) << "the last read to its end";

  const struct {
    std::string asked, channels;
  } cases[] = {{"", "words"},
               {"speech", "speech,words"},
               {"speech jobs", "speech jobs,words"},
               {"wordsmith", "wordsmith,words"},
               {"jobs,words", "jobs,words"},
               {"all", "all"}};
  for (const auto& c : cases) EXPECT_EQ(run::ChannelsToFollow(c.asked), c.channels) << c.asked;
}

// The reader logs its voice at each part of a document it reads on with: the
// run says which voice reads once, and again only when another one reads.
TEST(RunLogFollower, TheVoiceIsSaidOnceARunAndAgainWhenAnotherReads) {
  plat::test::ScratchFolder scratch;
  const std::string path = scratch / "reader.log";
  std::string log;
  const char* voices[] = {"Sorelle (Kalemo 1.4 - Voice_Sorelle)", "Sorelle (Kalemo 1.4 - Voice_Sorelle)",
                          "Sorelle (Kalemo 1.4 - Voice_Sorelle)", "Lirae (Kalemo 1.2 - Voice_Lirae)"};
  int request = 100;
  for (const char* voice : voices) {
    log += WordsLine(reader_log::kStartedFormat, kNotifyStarted, request, 1) +
           WordsLine("%s%s", reader_log::kVoicePrefix, voice) +
           WordsLine(reader_log::kFinishedFormat, kNotifyFinished, request);
    ++request;
  }
  ReaderPipe reader;
  run::LogFollower follower(reader.ends[0], path, "a.txt");
  reader.Write(log);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(follower.Follow());
  const std::string printed = testing::internal::GetCapturedStdout();
  std::vector<std::string> said;
  for (size_t at = printed.find("run: "); at != std::string::npos; at = printed.find("run: ", at + 1))
    said.push_back(printed.substr(at, printed.find('\n', at) - at));
  EXPECT_EQ(said, (std::vector<std::string>{"run: a.txt is read by Sorelle (Kalemo 1.4 - Voice_Sorelle)",
                                            "run: a.txt is read by Lirae (Kalemo 1.2 - Voice_Lirae)"}))
      << printed;
  EXPECT_EQ(follower.started(), 4);
  EXPECT_EQ(follower.finished(), 4);
}

// The voice chosen, named as the options page names it, in settings the
// reader's own parser reads back: names with quotes, markup and letters
// beyond ASCII come back as they were; a file there before is replaced whole
// (a new file renamed over it), never written in place.
TEST(RunSettings, HostileTheChosenVoiceIsReadBackAsItWasAndTheFileReplacedWhole) {
  plat::test::ScratchFolder scratch;
  const std::string home = scratch.path(), file = home + "/config/Lectavo/LectavoCfg.xml";
  plat::test::WriteFileBytes(file, "<LECTAVO><old /></LECTAVO>\n");
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  ListedVoice voice;
  voice.engine = "own";
  voice.vendor = "Kalemo \"&\" <Synteza>";
  voice.name = "Lirae's \"głos\"";
  voice.description = "Kalemo 1.2 - Voice_Lirae & ąęłńóśźż <b>";
  voice.language = "pl";
  std::string error;
  ASSERT_TRUE(run::WriteChosenVoice(home, voice, &error)) << error;
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a new file";

  XmlConfig settings;
  ASSERT_TRUE(settings.Load(plat::Utf8ToU16(file))) << plat::U16ToUtf8(settings.ErrorText());
  const XmlConfigElement root = settings.GetRoot(u"LECTAVO");
  ASSERT_TRUE(root.IsValid());
  EXPECT_FALSE(root.GetElement(u"old", false).IsValid()) << "the file before is gone";
  std::u16string abbr;
  EXPECT_TRUE(root.GetElement(u"langData\\language", false).GetString(u"abbr", &abbr));
  EXPECT_EQ(abbr, u"pl");
  for (const char16_t* path : {u"synth\\synthName", u"langData\\language\\defaultSynth"}) {
    SCOPED_TRACE(plat::U16ToUtf8(path));
    const XmlConfigElement named = root.GetElement(path, false);
    ASSERT_TRUE(named.IsValid());
    std::u16string vendor, name, description;
    EXPECT_TRUE(named.GetString(u"vendor", &vendor));
    EXPECT_TRUE(named.GetString(u"voice", &name));
    EXPECT_TRUE(named.GetString(u"name", &description));
    EXPECT_EQ(plat::U16ToUtf8(vendor), voice.vendor);
    EXPECT_EQ(plat::U16ToUtf8(name), voice.name);
    EXPECT_EQ(plat::U16ToUtf8(description), voice.description);
  }
}

// One job a run folder: a second is refused naming the first (its process
// and command line), a lock file that is no plain file is refused without
// waiting, and the lock is free again when the first lets go of it.
TEST(RunLock, HostileOneJobARunFolderAndWhatStandsInTheLocksPlace) {
  plat::test::ScratchFolder scratch;
  std::vector<std::string> refusal;
  {
    auto first = run::RunLock::Take(scratch.path(), &refusal);
    ASSERT_TRUE(first) << (refusal.empty() ? "" : refusal[0]);
    EXPECT_FALSE(run::RunLock::Take(scratch.path(), &refusal));
    ASSERT_EQ(refusal.size(), 2u);
    EXPECT_EQ(
        refusal[0].rfind(
            "another main job runs in " + scratch.path() + ": process " + std::to_string(getpid()) + " (", 0),
        0u)
        << refusal[0];
  }
  EXPECT_TRUE(run::RunLock::Take(scratch.path(), &refusal)) << "let go of with the first";

  plat::test::ScratchFolder fifoFolder;
  ASSERT_EQ(mkfifo((fifoFolder / run::kLockFile).c_str(), 0600), 0);
  EXPECT_FALSE(run::RunLock::Take(fifoFolder.path(), &refusal));
  ASSERT_EQ(refusal.size(), 1u);
  EXPECT_EQ(refusal[0], "cannot take the run's lock " + fifoFolder / run::kLockFile +
                            " (no plain file); nothing was changed");
}

// The job takes the run's home as the programs it starts get it: the same
// variables as lectavo-test-home --home gives them, the registry there, and
// nothing made; the programs of the run are found by their HOME under any
// spelling of it.
TEST(RunHome, TheJobTakesTheProgramsHomeAndFindsThemByIt) {
  plat::test::ScratchFolder scratch;
  const std::string home = scratch / "run/home";
  const plat::UserFolders folders(home);
  std::vector<std::pair<std::string, std::string>> expected = folders.Environment();
  expected.insert(expected.end(), {{"TMPDIR", home + "/tmp"}, {"TARN_REGISTRY_ROOT", home + "/registry"}});
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const auto& [name, value] : expected) {
    const char* was = getenv(name.c_str());
    saved.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
  }
  run::EnterTheRunsHome(home);
  for (const auto& [name, value] : expected) {
    const char* now = getenv(name.c_str());
    EXPECT_EQ(now ? std::string(now) : "(unset)", value) << name;
  }
  for (const auto& [name, was] : saved)
    if (was)
      setenv(name.c_str(), was->c_str(), 1);
    else
      unsetenv(name.c_str());
  EXPECT_FALSE(fs::exists(scratch / "run")) << "nothing made";

  fs::create_directories(home);
  fs::create_symlink(scratch / "run", scratch / "link");
  fs::create_directories(scratch / "other");
  const std::string spellings[] = {home, scratch / "link/home", scratch / "other/../run/home/"};
  std::vector<plat::Process> programs;
  for (const std::string& spelling : spellings) {
    plat::ProcessOptions options;
    options.environment = {{"HOME", spelling}};
    std::string error;
    auto started = plat::Process::Start({"sleep", "600"}, options, &error);
    ASSERT_TRUE(started) << error;
    programs.push_back(std::move(*started));
  }
  plat::ProcessOptions elsewhere;
  elsewhere.environment = {{"HOME", scratch / "other"}};
  auto other = plat::Process::Start({"sleep", "600"}, elsewhere, nullptr);
  ASSERT_TRUE(other);
  std::vector<std::string> found;
  EXPECT_TRUE(plat::test::Until([&] {
    found = run::ProgramsOfTheRun(run::Resolved(home));
    return found.size() == programs.size() &&
           std::all_of(found.begin(), found.end(),
                       [](const std::string& p) { return p.ends_with(" sleep 600"); });
  })) << testing::PrintToString(found);
  for (const plat::Process& program : programs)
    EXPECT_NE(std::find(found.begin(), found.end(), std::to_string(program.pid()) + " sleep 600"),
              found.end());
  for (plat::Process& program : programs) program.Kill(SIGKILL);
  other->Kill(SIGKILL);
}

// A run folder under every spelling is the folder the system reaches when
// the job makes and uses it: links resolved, a ".." after a folder that is not
// there taking that folder away (and then the link it leaves resolved), what
// is not there yet kept as written, no trailing slash.
// A run folder whose home would be a folder of the user's or of every user's
// is refused: the root, the user's home, a folder that holds it; one beside
// it, or in it, is not (a name that begins as the home's does is no home).
TEST(RunHome, HostileTheRootAndTheUsersHomesAndWhatHoldsThemAreNoRunFolders) {
  const std::vector<std::string> homes = {"/home/me", "/root"};
  const struct {
    std::string out;
    bool refused;
  } cases[] = {{"/", true},          {"/home", true},         {"/home/me", true},  {"/home/me/job", false},
               {"/home/mel", false}, {"/home/me-job", false}, {"/srv/run", false}, {"/root", true},
               {"/roots", false}};
  for (const auto& c : cases) EXPECT_EQ(!run::RefusedRunFolder(c.out, homes).empty(), c.refused) << c.out;
  EXPECT_FALSE(run::RefusedRunFolder("/", {}).empty()) << "the root, whatever the homes";
}

TEST(RunHome, HostileEverySpellingOfTheRunFolderIsTheFolderTheSystemReaches) {
  plat::test::ScratchFolder scratch;
  const std::string root = fs::canonical(scratch.path()).string();
  fs::create_directories(root + "/deep/run");
  fs::create_directories(root + "/other");
  fs::create_symlink(root + "/deep/run", root + "/link");
  fs::create_symlink("link", root + "/relative");
  const struct Case {
    std::string spelling, folder;
  } cases[] = {
      {root + "/deep/run", root + "/deep/run"},
      {root + "/deep/run/", root + "/deep/run"},
      {root + "/link", root + "/deep/run"},
      {root + "/relative/", root + "/deep/run"},
      {root + "/other/../link/", root + "/deep/run"},
      {root + "/nosuch/../link/", root + "/deep/run"},
      {root + "/nosuch/more/../../relative", root + "/deep/run"},
      {root + "/nosuch/../link/../made", root + "/deep/made"},
      {root + "/link/../made/", root + "/deep/made"},
      {root + "/nosuch/run", root + "/nosuch/run"},
      {root + "/nosuch/../other/new/", root + "/other/new"},
      {"/", "/"},
      {"//", "/"},
      {"/..", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(run::Resolved(c.spelling), c.folder) << c.spelling;
  EXPECT_FALSE(fs::exists(root + "/nosuch")) << "nothing made";
}

}  // namespace
