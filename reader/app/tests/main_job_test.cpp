// The reader's main job end to end: the staged Lectavo reads a document
// aloud through its converter into a WAV file, takes a second start's
// command line as a job, and ends cleanly on SIGTERM.
#include <regex>

#include "converters/testgen/compound_builder.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader_process.h"

using ReaderMainJob = ReaderProcessTest;

namespace {

// A value of `sox FILE -n stat`, or -1.
double SoxStat(const std::string& report, const std::string& name) {
  const size_t at = report.find(name);
  if (at == std::string::npos) return -1;
  return plat::ParseDoubleC(std::string_view(report).substr(report.find(':', at) + 1));
}

}  // namespace

TEST_F(ReaderMainJob, ReadsADocumentAloudOpensWhatASecondStartHandsOverAndEndsOnSigterm) {
  const std::u16string text = u"Ala ma kota. Kot ma Alę.";
  WriteFileBytes(home_ / "a.doc", convgen::SimpleWordDocument(text + u"\r"));
  WriteFileBytes(home_ / "b.rtf", "{\\rtf1\\ansi Second document.\\par}");
  extraEnv_ = {{"LECTAVO_AUDIO", "file:" + home_ / "out.wav"}, {"LECTAVO_LOG", "words,jobs"}};
  // The staged plug-ins stay off: their popups are read aloud into the same
  // sound file, as many as the reader's time up to its end lets them.
  fs::create_directories(fs::path(ConfigPath()).parent_path());
  WriteFileBytes(ConfigPath(),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<LECTAVO><plugins newPluginsAutoload=\"0\" "
                 "/></LECTAVO>\n");
  auto first = Start({LECTAVO_PROGRAM, "-o", home_ / "a.doc", "-p", "-q"}, "first.log");
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitFor("first.log", "message 1074")) << Log("first.log");

  // 1073, the words at their offsets of the loaded text in order, 1074.
  const std::string log = Log("first.log");
  const size_t started = log.find("message 1073"), finished = log.find("message 1074");
  ASSERT_LT(started, finished) << log;
  const std::regex word("word at (\\d+) \\(request \\d+\\): \"([^\"]*)\"");
  int last = -1, words = 0;
  for (auto it = std::sregex_iterator(log.begin() + long(started), log.begin() + long(finished), word);
       it != std::sregex_iterator(); ++it) {
    const int offset = std::stoi((*it)[1]);
    const std::u16string said = plat::Utf8ToU16((*it)[2].str());
    EXPECT_GE(offset, last) << "in the order of the text";
    last = offset;
    ASSERT_LE(size_t(offset) + said.size(), text.size());
    EXPECT_EQ(text.substr(size_t(offset), said.size()), said) << "the word is the text at its offset";
    ++words;
  }
  EXPECT_GE(words, 6) << log;

  // A second start hands its command line over and ends; the first opens
  // b.rtf in a tab of its own.
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-o", home_ / "b.rtf", "-l", "-q"}, "second.log"), 0);
  ASSERT_TRUE(WaitFor("first.log", "b.rtf loaded")) << Log("first.log");
  const std::string after = Log("first.log");
  EXPECT_NE(after.find("received: -q -l -request file=\"" + home_ / "b.rtf" + "\""), std::string::npos)
      << after;
  EXPECT_NE(after.find("job: open in a tab, mode 0, " + home_ / "b.rtf"), std::string::npos) << after;
  EXPECT_NE(after.find("tab 1: Temporary panel loaded"), std::string::npos) << after;
  EXPECT_NE(after.find("tab 2: b.rtf loaded"), std::string::npos)
      << "after the start page and a.doc: " << after;

  ASSERT_TRUE(first->Kill(SIGTERM));
  EXPECT_EQ(first->Wait(plat::test::kEventDeadline), 0) << "SIGTERM ends the reader cleanly";
  EXPECT_NE(Log("first.log").find("main dialog: closed"), std::string::npos);

  // The speech: loud enough to be speech, about as long as the text.
  ASSERT_EQ(Run({"/bin/sh", "-c", "sox \"$0\" -n stat 2>\"$1\"", home_ / "out.wav", home_ / "stat.txt"}), 0);
  const std::string stat = ReadFileBytes(home_ / "stat.txt");
  EXPECT_GT(SoxStat(stat, "RMS     amplitude"), 0.01) << stat;
  const double seconds = SoxStat(stat, "Length (seconds)");
  EXPECT_GT(seconds, 6 * 0.15) << stat;
  EXPECT_LT(seconds, 6 * 1.5) << stat;
}

// A signal while it reads (an administrator's kill, a logout) ends the
// reader cleanly; its log says which signal ended it, and never that the
// reading it cut short has finished: whoever follows the log learns that the
// document was not read.
TEST_F(ReaderMainJob, ASignalWhileItReadsIsSaidAndTheReadingCutShortIsNotFinished) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "Ala ma kota, a kot ma Alę. ";
  WriteFileBytes(home_ / "long.txt", text + "\n");
  extraEnv_ = {{"LECTAVO_AUDIO", "file:" + home_ / "long.wav"}, {"LECTAVO_LOG", "words"}};
  auto reader = Start({LECTAVO_PROGRAM, "-o", home_ / "long.txt", "-p", "-q"}, "long.log");
  ASSERT_TRUE(reader);
  ASSERT_TRUE(WaitFor("long.log", "word at")) << Log("long.log");
  ASSERT_TRUE(reader->Kill(SIGTERM));
  EXPECT_EQ(reader->Wait(plat::test::kEventDeadline), 0) << Log("long.log");
  const std::string log = Log("long.log");
  EXPECT_NE(log.find("main dialog: ended by signal " + std::to_string(SIGTERM) + " (SIGTERM)\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("reading finished"), std::string::npos) << log;
}

// The main job as scripts/run does it once the build is made (scripts/main-job,
// headless, on a small document): it says where the speech is only when the
// speech could be written there; when it could not, it says so at once,
// where and why, in its first line, and ends with 1.
TEST_F(ReaderMainJob, TheRunScriptSaysWhereTheSpeechIsOnlyWhenItCouldBeHeard) {
  WriteFileBytes(home_ / "a.txt", "Ala ma kota.\n");
  const struct {
    const char* what;
    std::string audio;
    int exit;
  } cases[] = {
      {"a file that can be written", "file:" + home_ / "speech.wav", 0},
      {"a file that cannot be opened", "file:/nonexistent/x.wav", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The main job loads the shipped plug-ins; under the leak checker a leak
    // anywhere in the reader or in them fails the script's exit status.
    extraEnv_ = {{"LECTAVO_BUILD_DIR", LECTAVO_BUILD_DIR},
                 {"LECTAVO_RUN_DIR", home_ / "job"},
                 {"LECTAVO_HEADLESS", "1"},
                 {"LECTAVO_AUDIO", c.audio}};
    EXPECT_EQ(
        Run({"/bin/sh", "-c", "\"$0\" \"$1\" >\"$2\"", LECTAVO_MAIN_JOB, home_ / "a.txt", home_ / "job.out"},
            "job.log"),
        c.exit);
    const std::string out = ReadFileBytes(home_ / "job.out"), log = Log("job.log");
    if (c.exit == 0) {
      EXPECT_NE(out.find("message 1074: reading finished"), std::string::npos) << out << log;
      EXPECT_NE(out.find("== the speech is in " + home_ / "speech.wav"), std::string::npos) << out << log;
      EXPECT_GT(fs::file_size(home_ / "speech.wav"), 44u * 100) << "more than a header";
    } else {
      EXPECT_EQ(out.find("the speech is in"), std::string::npos) << out;
      EXPECT_EQ(
          log,
          "run: the speech cannot be written to /nonexistent/x.wav: cannot create /nonexistent/x.wav: No "
          "such file or directory; the reader is ended\n");
    }
  }
}

// A NUL in a text file is read as a blank: the reading goes through the text
// to its end once and the reader ends, whether the NUL stands alone between
// two sentences or the file is UTF-16 without its mark (a NUL after every
// letter when it is read as 8-bit text).
TEST_F(ReaderMainJob, TextFilesWithNulsAreReadToTheirEndOnce) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* words;  // every word said, in order
  } cases[] = {
      {"one NUL between two sentences", std::string("Ala ma kota.\0Kot ma psa.\n", 26),
       "Ala ma kota. Kot ma psa. "},
      {"UTF-16 without its mark", std::string("O\0k\0.\0 \0T\0a\0k\0.\0", 16), "O k . T a k . "},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "nul" + std::to_string(round) + ".txt",
                      log = "nul" + std::to_string(round++) + ".log";
    WriteFileBytes(home_ / name, c.bytes);
    extraEnv_ = {{"LECTAVO_AUDIO", "file:" + home_ / (name + ".wav")}, {"LECTAVO_LOG", "words,jobs"}};
    auto reader = Start({LECTAVO_PROGRAM, "-o", home_ / name, "-p", "-q"}, log);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(WaitFor(log, "message 1074")) << Log(log);
    // The time is the point here: a reading that went round again would
    // show within half a second of the end.
    std::this_thread::sleep_for(500ms);
    const std::string text = Log(log);
    size_t starts = 0;
    for (size_t at = text.find("message 1073"); at != std::string::npos;
         at = text.find("message 1073", at + 1))
      ++starts;
    EXPECT_EQ(starts, 1u) << "read once: " << text;
    const std::regex word("word at \\d+ \\(request \\d+\\): \"([^\"]*)\"");
    std::string said;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
      said += (*it)[1].str() + " ";
    EXPECT_EQ(said, c.words) << "every word once, to the end: " << text;
    ASSERT_TRUE(reader->Kill(SIGTERM));
    EXPECT_EQ(reader->Wait(plat::test::kEventDeadline), 0);
  }
}
