#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "converter.h"
#include "platform/testing/large_allocations.h"
#include "platform/testing/small_filesystem.h"
#include "platform/testing/utf8.h"
#include "platform/text.h"
#include "reader/speech/tofile/tests/tofile_fixture.h"
#include "reader/speech/tofile/tofile_strings.h"

namespace {

using namespace tofile;

using namespace std::string_literals;

using plat::test::U8;

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Three paragraphs of Polish text, as the reader's loader makes them.
const char16_t kThreeParagraphs[] =
    u"Ala ma kota. Kot ma Alę.\r\rTo jest drugi akapit. Żółw idzie powoli.\r\rTrzeci akapit jest krótki.";

class JobTest : public ToFileFixture {
 protected:
  JobTest() : tmp_("TMPDIR", (dir_ / "tmp").c_str()) { plat::MakeDirs(dir_ / "tmp"); }

  // Runs a job on a task queue's worker until it finishes or stops.
  void Run(const std::shared_ptr<Task>& job, int seconds = 120) {
    TaskQueue queue(1);
    queue.StartWorkers();
    queue.Add(job);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (job->State() != kTaskFinished && job->State() != kTaskStopped &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    queue.StopWorkers();
  }

  std::shared_ptr<SpeakToFileTask> Job(const SpeakToFileSettings& s, const std::u16string& text,
                                       const std::string& name = "book.txt") {
    auto job = std::make_shared<SpeakToFileTask>(services, plat::FromNativePath(dir_ / name), s);
    job->SetText(text);
    return job;
  }

  // Files left in the private temporary folder.
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> files;
    const std::string folder = plat::PrivateTempDir();
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') files.push_back(e->d_name);
      closedir(d);
    }
    return files;
  }

  plat::test::ScopedEnv tmp_;
};

TEST_F(JobTest, Mp3ByParagraphsWritesOneTaggedPartPerParagraph) {
  auto job = Job(Settings(kTypeMp3, kDivParagraphs), kThreeParagraphs);
  Run(job);
  ASSERT_EQ(job->State(), kTaskFinished) << job->LastStatusId();
  EXPECT_EQ(job->LastStatusId(), kStrFinished);
  const std::vector<std::u16string> files = job->OutputFiles();
  ASSERT_EQ(files.size(), 3u);
  // Five sentences: one digit, no zeros.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(U8(files[i]), out + "/book_" + std::to_string(i + 1) + ".mp3");
    EXPECT_EQ(Codec(U8(files[i])), "mp3");
    EXPECT_GT(Duration(U8(files[i])), 0.5);
  }
  const std::string tags = Output("id3v2 -l '" + U8(files[1]) + "'");
  EXPECT_NE(tags.find("TIT2 (Title/songname/content description): To jest drugi akapit."), std::string::npos)
      << tags;
  EXPECT_NE(tags.find("TRCK (Track number/Position in set): 2"), std::string::npos) << tags;
  EXPECT_NE(tags.find("TALB (Album/Movie/Show title): book"), std::string::npos) << tags;
  EXPECT_TRUE(TempFiles().empty()) << "the run leaves no temporary file";
}

TEST_F(JobTest, OneWavFileHoldsEverySentenceAndShowsOneOfOne) {
  auto job = Job(Settings(kTypeWav), kThreeParagraphs);
  Run(job);
  ASSERT_EQ(job->State(), kTaskFinished);
  ASSERT_EQ(job->OutputFiles().size(), 1u);
  const std::string wav = U8(job->OutputFiles()[0]);
  EXPECT_EQ(wav, out + "/book.wav");
  // The sum of the sentences spoken one by one, as a peer reads it.
  VoiceDirectory voice(registry);
  ASSERT_EQ(voice.SelectVoice(0), 0);
  CTextSegments segments;
  std::u16string text = kThreeParagraphs;
  segments.Segment(text);
  double expected = 0;
  for (int i = 0; i < segments.GetSentenceCount(); ++i) {
    const std::string piece = dir_ / ("s" + std::to_string(i) + ".wav");
    voice.SpeakToFile(text.substr(segments.GetSentenceStart(i), segments.GetSentenceLength(i)),
                      plat::FromNativePath(piece).c_str(), 0, 1.0f);
    expected += plat::ParseDoubleC(FirstLine("soxi -D '" + piece + "'"));
  }
  // Paragraph pauses of 1 ms each (no pause mode).
  EXPECT_NEAR(plat::ParseDoubleC(FirstLine("soxi -D '" + wav + "'")), expected, 0.01);
}

TEST_F(JobTest, AJobSpeaksItsSentencesWithoutATemporaryFileEach) {
  // The files made in the temporary folder while a job of five sentences
  // runs: the paragraph pause and the name of the sentence file, not a WAV
  // per sentence spoken there and then copied or encoded. Removals are
  // watched too: the same event twice in a row would be counted once.
  for (int type : {kTypeWav, kTypeMp3, kTypeOgg}) {
    SCOPED_TRACE(type);
    const std::string folder = plat::PrivateTempDir();
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM), 0);
    auto job = Job(Settings(type), kThreeParagraphs);
    Run(job);
    ASSERT_EQ(job->State(), kTaskFinished);
    int made = 0;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
      for (char* at = events; at < events + n;
           at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
        made += (reinterpret_cast<inotify_event*>(at)->mask & IN_CREATE) != 0;
    close(watch);
    EXPECT_LE(made, 2) << "files made in " << folder;
    EXPECT_GT(Duration(U8(job->OutputFiles()[0])), 3.0);
  }
}

TEST_F(JobTest, SentencesSpokenIntoMemoryShareOneBuffer) {
  // Long sentences, over ten seconds each: a buffer grown anew for each
  // would be allocated again and again as it grows. Six sentences more
  // must not cost an allocation of their own each.
  const std::u16string sentence =
      u"Dzisiaj rano poszliśmy razem nad jezioro, potem długo patrzyliśmy na wodę, na ptaki i na "
      u"chmury, a wieczorem wróciliśmy do domu przez zielony las, łąki i pola pełne kwiatów. ";
  // The sample buffers of long sentences spoken into memory are of at least
  // 256 KiB.
  constexpr size_t kLargeAllocation = 256 << 10;
  long large[2] = {};
  for (int sentences : {2, 8}) {
    std::u16string text;
    for (int i = 0; i < sentences; ++i) text += sentence;
    auto job = Job(Settings(kTypeWav), text, "long" + std::to_string(sentences) + ".txt");
    const long before = plat::test::LargeAllocations(kLargeAllocation);
    Run(job);
    ASSERT_EQ(job->State(), kTaskFinished);
    large[sentences == 8] = plat::test::LargeAllocations(kLargeAllocation) - before;
  }
  EXPECT_LT(large[1] - large[0], 6) << large[0] << " for two sentences, " << large[1] << " for eight";
}

TEST_F(JobTest, ByTimeEveryPartButTheLastStaysBelowTheLimit) {
  std::u16string text;
  for (int i = 0; i < 30; ++i) text += u"Dzisiaj rano poszliśmy razem nad jezioro i patrzyliśmy na wodę. ";
  SpeakToFileSettings s = Settings(kTypeOgg, kDivTime);
  s.divTime = 1;
  auto job = Job(s, text, "czas.txt");
  Run(job);
  ASSERT_EQ(job->State(), kTaskFinished);
  const auto files = job->OutputFiles();
  ASSERT_GE(files.size(), 2u);
  EXPECT_EQ(U8(files[0]), out + "/czas_01.ogg");  // 30 sentences: two digits
  for (size_t i = 0; i + 1 < files.size(); ++i) {
    const double seconds = Duration(U8(files[i]));
    EXPECT_LT(seconds, 60.0) << i;
    EXPECT_GT(seconds, 50.0) << i;
  }
}

TEST_F(JobTest, AnExistingOutputIsReplacedOnlyAfterYes) {
  struct Case {
    const char* answer;
    int state;
  } cases[] = {{"no", kTaskStopped}, {"yes", kTaskFinished}};
  for (const Case& c : cases) {
    plat::test::ScopedEnv answers("LECTAVO_ANSWERS", std::string("541:") + c.answer);
    WriteFile(out + "/book.mp3", "old");
    auto job = Job(Settings(kTypeMp3), u"Ala ma kota.");
    testing::internal::CaptureStderr();
    Run(job);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(job->State(), c.state) << c.answer;
    if (c.state == kTaskStopped) {
      EXPECT_EQ(job->LastStatusId(), kStrOutputFailed);
      EXPECT_EQ(ReadFile(out + "/book.mp3"), "old");
    } else {
      EXPECT_EQ(Codec(out + "/book.mp3"), "mp3");
      EXPECT_EQ(job->GetSettings().overwrite, 1) << "the Yes is kept for the job";
    }
    EXPECT_TRUE(TempFiles().empty()) << "also a failed run leaves nothing";
  }
}

TEST_F(JobTest, ASentenceThatGivesNoAudioIsSkippedWithoutItsPause) {
  // The user's dictionary rewrites one sentence to nothing.
  WriteFile(UserDictionary("pl"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<dictionary mode=\"exact\"><customRules>"
            "<rule rule=\"^Pomiń.*\" transform=\"\" /></customRules></dictionary>\n");
  SpeakToFileSettings s = Settings(kTypeWav);
  s.dictMode = kDictModeExact;
  auto skipping = Job(s, u"Ala ma kota.\r\rPomiń to zdanie.\r\rKot ma Alę.", "skip.txt");
  Run(skipping);
  ASSERT_EQ(skipping->State(), kTaskFinished);
  auto plain = Job(s, u"Ala ma kota. Kot ma Alę.", "plain.txt");
  Run(plain);
  ASSERT_EQ(plain->State(), kTaskFinished);
  // No sentence and no paragraph pause in its place: both files hold the same.
  EXPECT_EQ(FirstLine("soxi -s '" + out + "/skip.wav'"), FirstLine("soxi -s '" + out + "/plain.wav'"));
}

TEST_F(JobTest, ATextThatGivesNoAudioStopsTheJobAndLeavesNoOutput) {
  // The user's dictionary rewrites some sentences to nothing; the ellipses
  // and marks alone give the voice nothing to say.
  WriteFile(UserDictionary("pl"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<dictionary mode=\"exact\"><customRules>"
            "<rule rule=\"^Pomiń.*\" transform=\"\" /></customRules></dictionary>\n");
  struct Case {
    const char16_t* text;
    int status;
  } texts[] = {{u"Pomiń to.", kStrSentenceFailed},
               {u"Pomiń to. Pomiń i to.", kStrNothingSpoken},
               {u"\u2026! \u2026.", kStrNothingSpoken}};
  for (int type : {kTypeWav, kTypeOgg, kTypeMp3}) {
    for (const Case& c : texts) {
      SpeakToFileSettings s = Settings(type);
      s.dictMode = kDictModeExact;
      s.readFilename = 1;  // an announcement alone is no output either
      auto job = Job(s, c.text, "empty.txt");
      Run(job);
      const std::string what = "type " + std::to_string(type) + ": " + U8(c.text);
      EXPECT_EQ(job->State(), kTaskStopped) << what;
      EXPECT_EQ(job->LastStatusId(), c.status) << what;
      EXPECT_TRUE(job->OutputFiles().empty()) << what;
      EXPECT_TRUE(std::filesystem::is_empty(out)) << what << ": " << Output("ls -l '" + out + "'");
    }
  }
}

TEST_F(JobTest, FileOutputOfTheVoiceAnswersWhatTheEngineDid) {
  VoiceDirectory voice(registry);
  ASSERT_EQ(voice.SelectVoice(0), 0);
  const std::u16string written = plat::FromNativePath(dir_ / "spoken.wav");
  const std::u16string unwritable = plat::FromNativePath(dir_ / "no-such-folder/spoken.wav");
  struct Case {
    const char* what;
    std::function<int(const std::u16string&)> call;
  } cases[] = {
      {"speech",
       [&](const std::u16string& path) { return voice.SpeakToFile(u"Ala ma kota.", path.c_str(), 0, 1.0f); }},
      {"silence", [&](const std::u16string& path) { return voice.SilenceToFile(path.c_str(), 100); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(written), 0) << c.what;
    float seconds = 0;
    int bytes = 0;
    EXPECT_TRUE(ReadWavInfo(written, &seconds, &bytes)) << c.what;
    EXPECT_EQ(c.call(unwritable), -1) << c.what << ": a file that cannot be written is a failure";
  }
}

TEST_F(JobTest, OutputFilesGetTheModeTheUmaskGives) {
  struct Case {
    int type, divMode;
  } cases[] = {{kTypeWav, kDivNone},
               {kTypeWav, kDivParagraphs},
               {kTypeOgg, kDivParagraphs},
               {kTypeMp3, kDivParagraphs}};
  for (mode_t mask : {mode_t(027), mode_t(002)}) {
    const mode_t old = umask(mask);
    for (const Case& c : cases) {
      auto job = Job(Settings(c.type, c.divMode), kThreeParagraphs,
                     "mode" + std::to_string(mask) + "_" + std::to_string(c.type) + ".txt");
      Run(job);
      ASSERT_EQ(job->State(), kTaskFinished) << c.type;
      ASSERT_FALSE(job->OutputFiles().empty());
      for (const std::u16string& file : job->OutputFiles()) {
        struct stat st {};
        ASSERT_EQ(stat(U8(file).c_str(), &st), 0) << U8(file);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << U8(file) << " under umask 0" << std::oct << mask;
      }
    }
    umask(old);
  }
}

// A name is the file system's to take: any bytes but "/" and NUL, at most
// NAME_MAX of them, in a path shorter than PATH_MAX. Such a name is written as
// it is, whatever Windows would say of it; any other stops the job with the
// reason, before anything is spoken or written.
TEST_F(JobTest, OutputNamesAreWhatTheFileSystemTakes) {
  const std::string deep = "/" + std::string(120, 'y') + "/" + std::string(120, 'z');
  std::string tooDeep;
  for (int i = 0; i < 17; ++i) tooDeep += "/" + std::string(250, 'd');
  struct Case {
    const char* what;
    int type, divMode;
    std::string source;    // the source's file name
    std::string destName;  // a name given by hand, or none
    std::string folder;    // below the output folder
    int status;
    std::string written;  // the output's name, when the job finishes
  } cases[] = {
      {"characters Windows refuses", kTypeWav, kDivNone, "a:b*c?d|e\\f.txt", "", "", kStrFinished,
       "a:b*c?d|e\\f.wav"},
      {"a name that is not UTF-8", kTypeOgg, kDivNone, "bad\xff\xfe.txt", "", "", kStrFinished,
       "bad\xff\xfe.ogg"},
      {"a given name with a backslash", kTypeMp3, kDivNone, "book.txt", "p\\q\"<>\xc3", "", kStrFinished,
       "p\\q\"<>\xc3.mp3"},
      {"an MP3 path of 270 bytes", kTypeMp3, kDivNone, "book.txt", "", deep, kStrFinished,
       deep.substr(1) + "/book.mp3"},
      {"255 letters and the extension", kTypeWav, kDivNone, "book.txt", std::string(255, 'w'), "",
       kStrOutputNameTooLong, ""},
      {"128 letters of 2 bytes each", kTypeOgg, kDivNone, "book.txt", Repeat("\u017c", 128), "",
       kStrOutputNameTooLong, ""},
      {"a part's number makes the name too long", kTypeWav, kDivParagraphs, "book.txt", std::string(250, 'w'),
       "", kStrOutputNameTooLong, ""},
      {"a path of PATH_MAX bytes", kTypeWav, kDivNone, "book.txt", "", tooDeep, kStrOutputNameTooLong, ""},
      {"a given name that leaves the folder", kTypeWav, kDivNone, "book.txt", "../escaped", "",
       kStrOutputNameSlash, ""},
      // Names made from the source are cut to fit between letters, and cleaned.
      {"a source name of 200 Polish letters", kTypeWav, kDivNone, Repeat("\u017c", 200) + ".txt", "", "",
       kStrFinished, Repeat("\u017c", 125) + ".wav"},
      {"a source name with a NUL and a tab", kTypeOgg, kDivNone, "Rozdzia\u0142\0pierwszy\tdrugi.txt"s, "",
       "", kStrFinished, "Rozdzia\u0142 pierwszy drugi.ogg"},
      {"a given name with a line break", kTypeWav, kDivNone, "book.txt", "Rozdzia\u0142\npierwszy", "",
       kStrOutputNameControl, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = out + c.folder;
    if (c.status == kStrFinished) {
      ASSERT_TRUE(plat::MakeDirs(folder));
    }
    SpeakToFileSettings s = Settings(c.type, c.divMode);
    s.destDir = NormalizeFolder(plat::FromNativePath(folder));
    s.destName = plat::FromNativePath(c.destName);
    auto job = Job(s, kThreeParagraphs, c.source);
    Run(job);
    EXPECT_EQ(job->LastStatusId(), c.status);
    if (c.status == kStrFinished) {
      ASSERT_EQ(job->OutputFiles().size(), 1u);
      EXPECT_EQ(plat::ToNativePath(job->OutputFiles()[0]), out + "/" + c.written);
      EXPECT_GT(Duration(out + "/" + c.written), 0.5) << "a whole sound file";
    } else {
      EXPECT_EQ(job->State(), kTaskStopped);
      EXPECT_TRUE(job->OutputFiles().empty());
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escaped.wav"));
  EXPECT_EQ(Output("find '" + out + "' -type f | wc -l"), "6\n") << "only the six that finished";
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(JobTest, AFullDiskStopsTheJobAndLeavesNoOutputThatPassesForWhole) {
  // Each output is first written where there is room, to learn its size;
  // then again onto a file system whose whole pages hold all of it but the
  // last part of a page, so that only the last write or the close fails.
  const std::u16string text = u"Dzisiaj rano poszliśmy razem nad jezioro. Patrzyliśmy długo na wodę.";
  for (int type : {kTypeOgg, kTypeMp3, kTypeWav}) {
    auto roomy = Job(Settings(type), text, "full.txt");
    Run(roomy);
    ASSERT_EQ(roomy->State(), kTaskFinished) << type;
    ASSERT_EQ(roomy->OutputFiles().size(), 1u);
    const std::string written = U8(roomy->OutputFiles()[0]);
    const size_t size = std::filesystem::file_size(written);
    std::filesystem::remove(written);
    ASSERT_GT(size % 4096, 0u) << "the size must end inside a page";

    const std::string small = dir_ / ("small" + std::to_string(type));
    plat::MakeDirs(small);
    plat::test::SmallFilesystem disk(small, size / 4096 * 4);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    SpeakToFileSettings s = Settings(type);
    s.destDir = NormalizeFolder(plat::FromNativePath(small));
    auto job = Job(s, text, "full.txt");
    Run(job);
    EXPECT_EQ(job->State(), kTaskStopped) << type;
    EXPECT_EQ(job->LastStatusId(), kStrOutputFailed) << type;
    const std::string output = small + "/full" +
                               (type == kTypeOgg   ? ".ogg"
                                : type == kTypeMp3 ? ".mp3"
                                                   : ".wav");
    // An encoder removes what it could not finish, and the job removes a
    // WAV output cut short, whose header would count only what it holds.
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(output, ec)) << type;
    EXPECT_TRUE(job->OutputFiles().empty()) << type;
  }
}

// Stands in for the converter manager (reader/sources, not part of this
// library): answers with a fixed result and output path.
class FixedConverter : public CTextConverter {
 public:
  FixedConverter(int result, std::u16string path) : result_(result), path_(std::move(path)) {}
  int ConvertFile(const std::u16string&, std::u16string& outPath) override {
    ++calls;
    outPath = path_;
    return result_;
  }
  int calls = 0;

 private:
  int result_;
  std::u16string path_;
};

TEST_F(JobTest, SourcesThatCannotBeReadFailTheJob) {
  // A job given no text whose file cannot be read.
  auto unreadable = std::make_shared<SpeakToFileTask>(services, plat::FromNativePath(dir_ / "missing.txt"),
                                                      Settings(kTypeWav));
  Run(unreadable);
  EXPECT_EQ(unreadable->State(), kTaskStopped);
  EXPECT_EQ(unreadable->LastStatusId(), kStrSourceFailed);
  EXPECT_TRUE(unreadable->OutputFiles().empty());

  const std::string source = dir_ / "doc.odt";
  WriteFile(source, "a document");
  struct Case {
    const char* what;
    int result;
    std::string output;
    bool destination;
    int status;
  } cases[] = {
      {"the converter's text cannot be read", 0, dir_ / "gone.txt", true, kStrSourceFailed},
      {"no converter for the type", CONV_ERR_UNSUPPORTED, "", true, kStrNoConverter},
      {"the converter fails", CONV_ERR_READ, "", true, kStrSourceFailed},
      {"no destination folder", 0, dir_ / "gone.txt", false, kStrNoDestination},
  };
  for (const Case& c : cases) {
    FixedConverter converter(c.result, plat::FromNativePath(c.output));
    SpeakToFileSettings s = Settings(kTypeWav);
    if (!c.destination) s.destDir = plat::FromNativePath(dir_ / "no-such-folder/");
    auto job = std::make_shared<ConvertToSpeechTask>(services, plat::FromNativePath(source), s, &converter);
    Run(job);
    EXPECT_EQ(job->State(), kTaskStopped) << c.what;
    EXPECT_EQ(job->LastStatusId(), c.status) << c.what;
  }
  // The source itself unreadable.
  FixedConverter converter(0, u"");
  auto job = std::make_shared<ConvertToSpeechTask>(services, plat::FromNativePath(dir_ / "absent.odt"),
                                                   Settings(kTypeWav), &converter);
  Run(job);
  EXPECT_EQ(job->LastStatusId(), kStrSourceFailed);
  EXPECT_EQ(converter.calls, 0);
}

TEST_F(JobTest, ConvertedTextIsSpokenAndItsTemporaryFileRemoved) {
  const std::string source = dir_ / "doc.odt";
  WriteFile(source, "a document");
  const std::string converted = dir_ / "converted.txt";
  // What converters write: UTF-16LE with a byte-order mark, CR LF line ends.
  WriteFile(converted,
            plat::EncodeBytes(u"Pierwszy akapit.\r\nDrugi akapit.\r\n", plat::ByteEncoding::Utf16LE, true));
  FixedConverter converter(2, plat::FromNativePath(converted));
  SpeakToFileSettings s = Settings(kTypeWav, kDivParagraphs);
  s.createSubdir = 1;
  s.readFilename = 1;
  auto job = std::make_shared<ConvertToSpeechTask>(services, plat::FromNativePath(source), s, &converter);
  EXPECT_EQ(U8(job->GetDestination()), out + "/doc/");
  Run(job);
  ASSERT_EQ(job->State(), kTaskFinished) << job->LastStatusId();
  ASSERT_EQ(job->OutputFiles().size(), 2u) << "each line a paragraph";
  EXPECT_EQ(U8(job->OutputFiles()[0]), out + "/doc/doc_1.wav");
  struct stat st {};
  EXPECT_NE(stat(converted.c_str(), &st), 0) << "the converter's output is removed once read";
  EXPECT_EQ(stat(source.c_str(), &st), 0);
  // Each part starts with its announcement and a 2 s pause.
  EXPECT_GT(plat::ParseDoubleC(FirstLine("soxi -D '" + out + "/doc/doc_2.wav'")), 3.0);
  // The byte-order mark became a blank.
  EXPECT_EQ(U8(job->GetDocumentInfo().text.substr(0, 9)), " Pierwszy");
}

TEST_F(JobTest, AJobOfAnUnknownTypeIsNeverPreparedAndStops) {
  SpeakToFileSettings s = Settings(kTypeWav);
  s.type = 7;
  auto job = Job(s, u"Ala ma kota.");
  Run(job);
  EXPECT_EQ(job->State(), kTaskStopped);
  EXPECT_EQ(job->LastStatusId(), kStrStopped);
}

TEST_F(JobTest, TheTaskListKeepsJobsFinishedOrNot) {
  XmlConfig list;
  ASSERT_TRUE(list.Create(u"speak2file"));
  XmlConfigElement root = list.GetRoot();
  SpeakToFileSettings s = Settings(kTypeMp3, kDivTime);
  s.divTime = 5;
  s.destName = u"Nazwa & <znaki> \"cudzysłów\"";
  auto done = Job(s, u"Ala ma kota.", "done.txt");
  Run(done);
  ASSERT_EQ(done->State(), kTaskFinished);
  auto waiting = Job(Settings(kTypeOgg), u"Kot.", "waiting.txt");
  for (SpeakToFileTask* job : {done.get(), waiting.get()}) {
    XmlConfigElement e;
    ASSERT_TRUE(root.AddChild(u"task", &e));
    ASSERT_TRUE(job->SaveToXml(e));
  }
  // Saved to a file and read back, as the configuration document is.
  const std::u16string path = plat::FromNativePath(dir_ / "tasks.xml");
  ASSERT_TRUE(list.SaveAs(path));
  XmlConfig back;
  ASSERT_TRUE(back.Load(path));
  std::vector<std::unique_ptr<ConvertToSpeechTask>> loaded;
  for (XmlConfigElement e = back.GetRoot().GetChild(0); e.IsValid(); e = e.GetNextSibling()) {
    loaded.push_back(std::make_unique<ConvertToSpeechTask>(services, nullptr));
    ASSERT_TRUE(loaded.back()->LoadFromXml(e));
  }
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0]->State(), kTaskFinished);
  EXPECT_EQ(loaded[0]->GetFileName(), done->GetFileName());
  SpeakToFileSettings expected = done->GetSettings();
  expected.synthSettings = 1;
  expected.readFilename = loaded[0]->GetSettings().readFilename;
  expected.removeAfterDone = loaded[0]->GetSettings().removeAfterDone;
  EXPECT_EQ(loaded[0]->GetSettings(), expected);
  EXPECT_EQ(U8(loaded[0]->GetTitle()), U8(s.destName));
  EXPECT_NE(loaded[1]->State(), kTaskFinished);
  EXPECT_EQ(loaded[1]->GetSettings().type, kTypeOgg);

  // Every one of the fourteen attributes is required.
  XmlConfigElement e = back.GetRoot().GetChild(1);
  ASSERT_TRUE(e.RemoveAttribute(u"overwrite"));
  ConvertToSpeechTask incomplete(services, nullptr);
  EXPECT_FALSE(incomplete.LoadFromXml(e));
}

TEST_F(JobTest, TheSameSourceToTheSameTargetIsTheSameJob) {
  auto a = Job(Settings(kTypeMp3), u"Ala.", "same.txt");
  auto b = Job(Settings(kTypeMp3), u"Kot.", "same.txt");
  auto other = Job(Settings(kTypeOgg), u"Kot.", "same.txt");
  EXPECT_TRUE(a->IsSameAs(*b));
  EXPECT_FALSE(a->IsSameAs(*other));
}

}  // namespace
