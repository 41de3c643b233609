// The reader's -x road end to end: the staged Lectavo speaks a Polish
// document into sound files with its own voice, the settings dialog
// answered headlessly (OK takes the saved settings). The files are checked
// by the peers: ffprobe and ffmpeg read the MP3 parts, id3v2 their tags,
// ogginfo the Ogg parts, soxi the WAV files; the task list in the saved
// configuration records each job. SIGTERM ends the reader cleanly, also
// while a job speaks. A clipboard without a word gives no job.
#include <filesystem>
#include <list>
#include <vector>

#include "platform/files.h"
#include "platform/testing/process.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"
#include "reader_process.h"

namespace {

// Three paragraphs, a blank line between them, Polish letters in each.
constexpr char kNovel[] =
    "Zażółć gęślą jaźń. Ala ma kota.\n\n"
    "Żółw idzie powoli przez las. Słońce świeci.\n\n"
    "Trzeci akapit jest krótki. Koniec.\n";
// The first sentence of each paragraph: the title of its part.
const char* const kPartTitles[] = {"Zażółć gęślą jaźń.", "Żółw idzie powoli przez las.",
                                   "Trzeci akapit jest krótki."};
constexpr int kParts = 3;
// The paragraph pause the configuration asks for ("silentShortTime").
constexpr int kPauseMs = 250;
// Samples in one MP3 frame (MPEG-1 layer III; half as many at the lower rates).
constexpr int kMp3FrameSamples = 1152;
// A whole job (a reader's start, the document spoken into its parts and
// encoded) is many events in a row: it may take twice an event's deadline
// under the sanitizers on a busy machine.
constexpr auto kJobDeadline = 2 * plat::test::kEventDeadline;

// What a command prints (its standard output), without its last line end.
std::string Capture(const std::string& command) {
  std::string text = plat::test::CaptureOutput(command);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }
long Number(const std::string& text) { return text.empty() ? -1 : std::stol(text); }

long SoxSamples(const std::string& path) {
  return Number(Capture("soxi -s " + Quoted(path) + " 2>/dev/null"));
}
long SoxRate(const std::string& path) { return Number(Capture("soxi -r " + Quoted(path) + " 2>/dev/null")); }
// Samples ffmpeg decodes, mono 16-bit.
long DecodedSamples(const std::string& path) {
  return Number(Capture("ffmpeg -v error -i " + Quoted(path) + " -f s16le -ac 1 - 2>/dev/null | wc -c")) / 2;
}

class ReaderSpeakToFile : public ReaderProcessTest {
 protected:
  void SetUp() override {
    ReaderProcessTest::SetUp();
    fs::create_directories(home_ / "tmp");
    fs::create_directories(home_ / "config/Lectavo");
    // The run's temporary files go to a folder of its own, checked empty.
    extraEnv_ = {{"TMPDIR", home_ / "tmp"}, {"LECTAVO_LOG", "jobs,speak2file,popups"}};
    answers_ = "1248:ok,*:ok";
    WriteFileBytes(home_ / "novel.txt", kNovel);
    WriteFileBytes(ConfigPath(),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                   "<LECTAVO><synth silentShortTime=\"" +
                       std::to_string(kPauseMs) +
                       "\"/>"
                       // The staged plug-ins (the talking clock) stay off: they
                       // would speak into the same sound file.
                       "<plugins newPluginsAutoload=\"0\"/></LECTAVO>");
  }

  // A failed check can leave a reader running: it would outlive the test and
  // hold the test run until its time-out.
  void TearDown() override {
    for (plat::Process& reader : readers_)
      if (reader.Kill(SIGKILL)) reader.Wait(plat::test::kEventDeadline);
    ReaderProcessTest::TearDown();
  }

  // Starts the reader, which the test ends; null when it did not start.
  plat::Process* Launch(const std::vector<std::string>& args, const std::string& log) {
    auto reader = Start(args, log);
    if (!reader) return nullptr;
    readers_.push_back(std::move(*reader));
    return &readers_.back();
  }

  // The speak-to-file defaults the next run takes: format, division and
  // destination; the rest as the settings check completes it.
  void SetDefaults(int type, int divMode, const std::string& folder) {
    fs::create_directories(home_ / folder);
    XmlConfig config;
    ASSERT_TRUE(config.Load(plat::FromNativePath(ConfigPath())));
    XmlConfigElement e = config.GetRoot().GetElement(u"synth\\speak2file", true);
    e.SetInt(u"type", type);
    e.SetInt(u"divMode", divMode);
    e.SetString(u"destDir", plat::FromNativePath(home_ / folder + "/"));
    e.SetInt(u"createSubdir", 0);
    e.SetInt(u"overwrite", 0);
    e.SetInt(u"silentMode", 1);
    e.SetInt(u"synthSettings", 1);
    ASSERT_TRUE(config.Save());
  }

  // The reader with these arguments until its job has finished, then ended
  // by SIGTERM; false (with a failure) when either did not happen.
  bool SpeakAndEnd(const std::vector<std::string>& args, const std::string& log) {
    plat::Process* reader = Launch(args, log);
    if (!reader) return false;
    const bool finished = WaitFor(log, "novel.txt: finished (517)", kJobDeadline);
    EXPECT_TRUE(finished) << Log(log);
    reader->Kill(SIGTERM);
    EXPECT_EQ(reader->Wait(plat::test::kEventDeadline), 0) << "SIGTERM ends the reader cleanly\n" << Log(log);
    EXPECT_NE(Log(log).find("main dialog: closed"), std::string::npos) << Log(log);
    return finished;
  }

  // The jobs of the saved task list: (type, done) in order.
  std::vector<std::pair<int, int>> SavedJobs() {
    XmlConfig config;
    EXPECT_TRUE(config.Load(plat::FromNativePath(ConfigPath())));
    std::vector<std::pair<int, int>> jobs;
    XmlConfigElement list = config.GetRoot().GetElement(u"synth\\speak2file", false);
    for (XmlConfigElement e = list.GetChild(0); e.IsValid(); e = e.GetNextSibling()) {
      int type = -1, done = -1;
      std::u16string file;
      e.GetInt(u"type", &type);
      e.GetInt(u"done", &done);
      e.GetString(u"fileName", &file);
      EXPECT_EQ(plat::U16ToUtf8(file), home_ / "novel.txt");
      jobs.emplace_back(type, done);
    }
    return jobs;
  }

  std::vector<std::string> TempLeftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(home_ / "tmp"))
      if (!e.is_directory()) names.push_back(e.path().string());
    return names;
  }

  // Part n's file; its number has as many digits as the sentence count.
  std::string Part(const std::string& folder, int n, const std::string& ext, int digits = 1) const {
    std::string number = std::to_string(n);
    number.insert(0, number.size() < size_t(digits) ? digits - number.size() : 0, '0');
    return home_ / folder + "/novel.txt_" + number + "." + ext;
  }

  std::list<plat::Process> readers_;
};

TEST_F(ReaderSpeakToFile, MakesMp3PartsWithTagsAndWavFilesThatAgreeWithThem) {
  // MP3, a part per paragraph.
  SetDefaults(0, 1, "mp3");
  ASSERT_TRUE(SpeakAndEnd({LECTAVO_PROGRAM, "-o", home_ / "novel.txt", "-x", "-q"}, "mp3.log"));
  for (int n = 1; n <= kParts; ++n) {
    const std::string part = Part("mp3", n, "mp3");
    SCOPED_TRACE(part);
    EXPECT_EQ(Capture("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 " +
                      Quoted(part)),
              "mp3");
    const std::string tags = Capture("id3v2 -l " + Quoted(part));
    EXPECT_NE(tags.find(std::string("TIT2 (Title/songname/content description): ") + kPartTitles[n - 1]),
              std::string::npos)
        << tags;
    EXPECT_NE(tags.find("TALB (Album/Movie/Show title): novel.txt"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TRCK (Track number/Position in set): " + std::to_string(n)), std::string::npos)
        << tags;
    EXPECT_NE(tags.find("TPE1 (Lead performer(s)/Soloist(s)): Lectavo - "), std::string::npos) << tags;
    EXPECT_NE(tags.find("TCON (Content type): Speech"), std::string::npos) << tags;
  }
  EXPECT_FALSE(fs::exists(Part("mp3", kParts + 1, "mp3")));
  EXPECT_EQ(SavedJobs(), (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(TempLeftovers(), std::vector<std::string>{});
  const auto mp3Written = fs::last_write_time(Part("mp3", 1, "mp3"));

  // WAV, a part per paragraph: each as long as its MP3 part, which the
  // encoder neither shortened nor padded.
  SetDefaults(2, 1, "wav-parts");
  ASSERT_TRUE(SpeakAndEnd({LECTAVO_PROGRAM, "-o", home_ / "novel.txt", "-x", "-q"}, "wav-parts.log"));
  long partSamples = 0;
  for (int n = 1; n <= kParts; ++n) {
    const std::string wav = Part("wav-parts", n, "wav");
    const long samples = SoxSamples(wav);
    ASSERT_GT(samples, SoxRate(wav) / 2) << wav << " lasts half a second or more";
    EXPECT_EQ(DecodedSamples(Part("mp3", n, "mp3")), samples) << "part " << n;
    // ffprobe's length is the encoder's delay (the stream's start) and the
    // audio in whole frames: the padding after the audio stays under 1152
    // samples (a frame; two at the lower rates).
    const std::string probe = Capture(
        "ffprobe -v error -select_streams a:0 -show_entries stream=start_time,duration "
        "-of csv=p=0 " +
        Quoted(Part("mp3", n, "mp3")));
    const double start = plat::ParseDoubleC(probe),
                 length = plat::ParseDoubleC(probe.substr(probe.find(',') + 1));
    const double padding = length - start - double(samples) / SoxRate(wav);
    EXPECT_GE(padding, 0.0) << probe;
    EXPECT_LT(padding, double(kMp3FrameSamples) / SoxRate(wav)) << probe;
    partSamples += samples;
  }
  // The finished MP3 job came back finished and was not spoken again.
  EXPECT_EQ(SavedJobs(), (std::vector<std::pair<int, int>>{{0, 1}, {2, 1}}));
  EXPECT_EQ(fs::last_write_time(Part("mp3", 1, "mp3")), mp3Written);

  // One WAV file: the parts and a paragraph pause between each two.
  SetDefaults(2, 0, "wav");
  ASSERT_TRUE(SpeakAndEnd({LECTAVO_PROGRAM, "-o", home_ / "novel.txt", "-x", "-q"}, "wav.log"));
  const std::string whole = home_ / "wav/novel.txt.wav";
  const long pause = SoxRate(whole) * kPauseMs / 1000;
  EXPECT_EQ(SoxSamples(whole), partSamples + (kParts - 1) * pause);
  EXPECT_EQ(SavedJobs(), (std::vector<std::pair<int, int>>{{0, 1}, {2, 1}, {2, 1}}));
  EXPECT_EQ(TempLeftovers(), std::vector<std::string>{});
}

TEST_F(ReaderSpeakToFile, ASecondStartHandsOverADocumentForOggParts) {
  SetDefaults(1, 1, "ogg");
  plat::Process* first = Launch({LECTAVO_PROGRAM, "-q"}, "first.log");
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitFor("first.log", "main dialog: running")) << Log("first.log");
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-o", home_ / "novel.txt", "-l", "-x", "-q"}, "second.log"), 0);
  ASSERT_TRUE(WaitFor("first.log", "novel.txt: finished (517)", kJobDeadline)) << Log("first.log");
  EXPECT_NE(Log("first.log").find("job: open in a tab, mode 1, " + home_ / "novel.txt"), std::string::npos)
      << Log("first.log");
  // The finish popup, for the folder of the files (logged just after the
  // job's end).
  EXPECT_TRUE(WaitFor("first.log", "speak2file: popup: <PLUGIN id=\"-2\" />")) << Log("first.log");
  EXPECT_NE(Log("first.log").find("OnClickUrl=\"" + home_ / "ogg/\""), std::string::npos) << Log("first.log");
  // It reached the reader's windows through the main dialog as the reader's
  // own popup (its link may open the folder), and they showed it.
  EXPECT_TRUE(WaitFor("first.log", "popups: popup shown (the reader's own)")) << Log("first.log");
  for (int n = 1; n <= kParts; ++n) {
    const std::string part = Part("ogg", n, "ogg");
    const std::string report = Capture("ogginfo " + Quoted(part) + " 2>&1; echo exit $?");
    EXPECT_NE(report.find("exit 0"), std::string::npos) << report;
    EXPECT_EQ(report.find("arning"), std::string::npos) << report;
    EXPECT_EQ(report.find("rror"), std::string::npos) << report;
    EXPECT_GT(DecodedSamples(part), 8000) << part;
  }
  ASSERT_TRUE(first->Kill(SIGTERM));
  EXPECT_EQ(first->Wait(plat::test::kEventDeadline), 0) << Log("first.log");
  EXPECT_EQ(SavedJobs(), (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_EQ(TempLeftovers(), std::vector<std::string>{});
}

TEST_F(ReaderSpeakToFile, SigtermWhileAJobSpeaksEndsTheReaderAndKeepsTheJobToDo) {
  std::string text;
  constexpr int kLongParagraphs = 80;  // of five sentences: 400, three digits
  for (int p = 0; p < kLongParagraphs; ++p) {
    for (int s = 0; s < 5; ++s)
      text += "To jest zdanie " + std::to_string(s) + " akapitu " + std::to_string(p) + ". ";
    text += "\n\n";
  }
  WriteFileBytes(home_ / "novel.txt", text);
  SetDefaults(2, 1, "long");
  plat::Process* reader = Launch({LECTAVO_PROGRAM, "-o", home_ / "novel.txt", "-x", "-q"}, "long.log");
  ASSERT_TRUE(reader);
  ASSERT_TRUE(WaitFor("long.log", "novel.txt: queued")) << Log("long.log");
  // At work: its second part has begun.
  const std::string second = Part("long", 2, "wav", 3);
  ASSERT_TRUE(plat::test::Until([&] { return fs::exists(second); }, kJobDeadline)) << Log("long.log");
  ASSERT_TRUE(reader->Kill(SIGTERM));
  EXPECT_EQ(reader->Wait(plat::test::kEventDeadline), 0) << Log("long.log");
  const std::string log = Log("long.log");
  EXPECT_NE(log.find("main dialog: closed"), std::string::npos) << log;
  EXPECT_EQ(log.find("finished (517)"), std::string::npos) << log;
  // (The worker's end within its own time is the job queue's tests' matter:
  // at a busy moment here one that takes longer is left to end with the
  // process, as the reader means it to be.)
  EXPECT_FALSE(fs::exists(Part("long", kLongParagraphs, "wav", 3))) << "stopped before its end";
  EXPECT_EQ(SavedJobs(), (std::vector<std::pair<int, int>>{{2, 0}}));
  EXPECT_EQ(TempLeftovers(), std::vector<std::string>{});
}

TEST_F(ReaderSpeakToFile, AnEmptyClipboardGivesNoJobAndNoFile) {
  // The reader's clipboard without a display is its own and empty: the
  // temporary panel gets only blank lines, which hold no word to speak.
  SetDefaults(0, 1, "clip");
  plat::Process* reader = Launch({LECTAVO_PROGRAM, "-c", "-x", "-q"}, "clip.log");
  ASSERT_TRUE(reader);
  ASSERT_TRUE(WaitFor("clip.log", "not saved as speech (no word to speak)")) << Log("clip.log");
  ASSERT_TRUE(reader->Kill(SIGTERM));
  EXPECT_EQ(reader->Wait(plat::test::kEventDeadline), 0) << Log("clip.log");
  const std::string log = Log("clip.log");
  EXPECT_NE(log.find("job: load into the temporary panel, mode 6"), std::string::npos) << log;
  EXPECT_EQ(log.find("settings dialog"), std::string::npos) << log;
  EXPECT_EQ(log.find("popup"), std::string::npos) << log;
  EXPECT_TRUE(fs::is_empty(home_ / "clip"));
  EXPECT_FALSE(fs::exists(home_ / "Lectavo Podcasts"));
  EXPECT_EQ(SavedJobs(), (std::vector<std::pair<int, int>>{}));
}

}  // namespace
