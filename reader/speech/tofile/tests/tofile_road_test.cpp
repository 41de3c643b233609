// The reader's road into sound files without the reader: the settings the
// dialog's answer decides, a job spoken with the road's own engines while
// the reader's thread keeps changing its configuration, the finish popup,
// documents without a text read through the real converters, the list kept
// in the configuration, and shutting down while a job speaks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/log.h"
#include "platform/messages.h"
#include "platform/testing/log_capture.h"
#include "platform/testing/timing.h"
#include "platform/testing/utf8.h"
#include "reader/core/md5.h"
#include "reader/sources/converter_manager.h"
#include "reader/speech/tofile/road/tofile_road.h"
#include "reader/speech/tofile/tests/tofile_fixture.h"
#include "reader/speech/tofile/tofile_strings.h"

namespace {

using namespace tofile;
namespace fs = std::filesystem;

using plat::test::U8;

// Every line the logger writes, kept for the test to read.
using LogLines = plat::test::LogCapture;

class RoadTest : public ToFileFixture {
 protected:
  RoadTest() : tmp_("TMPDIR", (dir_ / "tmp").c_str()), answers_("LECTAVO_ANSWERS", "*:ok") {
    plat::MakeDirs(dir_ / "tmp");
    converters.Bind(LECTAVO_STAGE_DIR, nullptr);
    converters.Init(false);
    // The configuration as the settings check leaves it, with WAV output.
    config.Create(u"LECTAVO");
    SaveSpeakToFileDefaults(config, Settings(kTypeWav));
  }

  SpeakToFileRoadParts Parts() {
    SpeakToFileRoadParts p;
    p.config = &config;
    p.memory = &memory;
    p.data = &data;
    p.env = env;
    p.voicesFolder = std::string(LECTAVO_STAGE_DIR) + "/voices";
    p.pluginsFolder = std::string(LECTAVO_STAGE_DIR) + "/plugins";
    p.converters = &converters;
    p.showPopup = [this](const std::u16string& markup) { popups.push_back(markup); };
    // A job's worker is waited for as long as a test waits for an event: on
    // a busy machine the road's second may run out before a worker that
    // stopped at once has been given the processor to end.
    p.workerStopMs = plat::test::kEventDeadlineMs;
    return p;
  }

  // Serves the jobs' reports on this thread until `done` or the time is up;
  // `meanwhile` runs between waits.
  template <class Pred>
  bool PumpUntil(Pred done, const std::function<void()>& meanwhile = {}, int seconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    plat::Event never(plat::Event::Kind::ManualReset);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (meanwhile) meanwhile();
      plat::WaitWithPump(never, 5);
    }
    return true;
  }

  // The "task" elements of the saved list.
  std::vector<XmlConfigElement> SavedTasks() {
    std::vector<XmlConfigElement> tasks;
    XmlConfigElement list = config.GetRoot().GetElement(u"synth\\speak2file", false);
    for (XmlConfigElement e = list.GetChild(0); e.IsValid(); e = e.GetNextSibling()) tasks.push_back(e);
    return tasks;
  }

  // Files left in the private temporary folder.
  std::vector<std::string> TempLeftovers() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(plat::PrivateTempDir(), ec))
      names.push_back(e.path().string());
    return names;
  }

  plat::test::ScopedEnv tmp_;
  plat::test::ScopedEnv answers_;
  CConverterManager converters;
  XmlConfig memory;
  std::vector<std::u16string> popups;
};

TEST_F(RoadTest, TheSettingsDialogDecidesWhetherAndHowATextIsQueued) {
  const std::string novel = dir_ / "novel.txt";
  WriteFile(novel, "Ala ma kota.");
  struct Case {
    const char* answers;
    bool alwaysAsk;
    int showSettings;
    bool fromFile;  // else a text with only a title
    bool queued;
    const char* destName;  // of the queued job
    bool words = true;     // the text has a word to speak
    const char16_t* text = u"Ala ma kota.";
  } cases[] = {
      // The -x road always asks: Cancel queues nothing, OK the saved
      // settings under the name the dialog showed.
      {"1248:cancel", true, 0, true, false, ""},
      {"1248:ok", true, 0, true, true, "novel.txt"},
      {"1248:ok", true, 0, false, true, "Schowek"},
      // Saving a selection asks only when the monitor's box says so.
      {"1248:cancel", false, 0, true, true, ""},
      {"1248:cancel", false, 1, true, false, ""},
      // A text without a word (an empty clipboard's blank lines) is not
      // queued, and nothing is asked for it.
      {"1248:ok", true, 0, false, false, "", false, u"\r\n\r\n \t.-"},
      {"1248:ok", false, 0, true, false, "", false, u""},
      // One letter or digit is enough, whatever the script.
      {"1248:ok", true, 0, false, true, "Schowek", true, u"\r\n\r\nЖ"},
      {"1248:ok", true, 0, false, true, "Schowek", true, u" 7 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answers) + (c.alwaysAsk ? " always" : "") + " show " +
                 std::to_string(c.showSettings) + (c.fromFile ? " file" : " text"));
    XmlConfigElement list = config.GetRoot().GetElement(u"synth\\speak2file", false);
    list.SetInt(u"showSettings", c.showSettings);
    while (list.GetChildCount() > 0) list.RemoveChildAt(0);  // the case before saved its job
    plat::test::ScopedEnv answers("LECTAVO_ANSWERS", c.answers);
    LogLines log;
    CSpeakToFileRoad road(Parts());
    const std::u16string name = c.fromFile ? plat::FromNativePath(novel) : u"Schowek";
    road.AddFileTask(name, c.text, u"Karta", c.alwaysAsk);
    const bool asked = log.Text().find("settings dialog 1248") != std::string::npos;
    EXPECT_EQ(asked, c.words && (c.alwaysAsk || c.showSettings == 1)) << log.Text();
    ASSERT_EQ(road.List()->RowCount(), c.queued ? 1 : 0);
    if (!c.queued) continue;
    const SpeakToFileSettings s = road.List()->TaskAt(0)->GetSettings();
    EXPECT_EQ(U8(s.destName), c.destName);
    EXPECT_EQ(s.type, kTypeWav) << "the saved type";
    EXPECT_EQ(U8(s.destDir), out + "/");
    // Spoken to its end: a job still loading its voice when the road goes
    // would be left running past the test (slow under the sanitizers).
    EXPECT_TRUE(PumpUntil([&] { return road.List()->CountActiveTasks() == 0; }));
  }
}

TEST_F(RoadTest, AJobSpeaksWithItsOwnEnginesShowsItsPopupAndIsSavedDone) {
  std::u16string text;
  for (int i = 0; i < 8; ++i)
    text += u"Zdanie numer " + plat::Utf8ToU16(std::to_string(i)) + u" jest tutaj. ";
  {
    CSpeakToFileRoad road(Parts());
    road.AddFileTask(plat::FromNativePath(dir_ / "tekst.txt"), text, u"tekst.txt", true);
    ASSERT_EQ(road.List()->RowCount(), 1);
    SpeakToFileTask* job = road.List()->TaskAt(0);
    // The reader goes on changing its configuration while the job speaks;
    // the job reads its own copy (ThreadSanitizer watches this).
    int round = 0;
    ASSERT_TRUE(PumpUntil([&] { return job->State() == kTaskFinished && !popups.empty(); },
                          [&] {
                            XmlConfigElement synth = config.GetRoot().GetElement(u"synth", true);
                            synth.SetInt(u"silentShortTime", ++round);
                            synth.SetString(u"note", plat::Utf8ToU16(std::string(size_t(round % 64), 'x')));
                          }))
        << job->LastStatusId();
    EXPECT_EQ(job->LastStatusId(), kStrFinished);
    const std::vector<std::u16string> files = job->OutputFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(U8(files[0]), out + "/tekst.txt.wav");
    float seconds = 0;
    int bytes = 0;
    ASSERT_TRUE(ReadWavInfo(files[0], &seconds, &bytes));
    EXPECT_GT(seconds, 8 * 0.3f) << "eight sentences";
    // The popup names the folder to open.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find(u"OnClickUrl=\"" + plat::FromNativePath(out) + u"/\""), std::u16string::npos)
        << U8(popups[0]);
    road.Shutdown();
    EXPECT_EQ(road.List(), nullptr);
  }
  const std::vector<XmlConfigElement> tasks = SavedTasks();
  ASSERT_EQ(tasks.size(), 1u);
  int done = 0;
  EXPECT_TRUE(tasks[0].GetInt(u"done", &done));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(TempLeftovers(), std::vector<std::string>{});

  // Back in the next run: finished, and not spoken again.
  const auto written = fs::last_write_time(out + "/tekst.txt.wav");
  CSpeakToFileRoad again(Parts());
  ASSERT_EQ(again.List()->RowCount(), 1);
  EXPECT_EQ(again.List()->TaskAt(0)->State(), kTaskFinished);
  EXPECT_EQ(again.List()->CountActiveTasks(), 0);
  EXPECT_EQ(fs::last_write_time(out + "/tekst.txt.wav"), written);
}

// The text of a reading tab has one line end per paragraph, as its loader
// leaves a document: spoken to files it is divided as the settings say, the
// same as that document's text file read by a job (every line a paragraph).
TEST_F(RoadTest, ATabsTextIsDividedAsTheSettingsSay) {
  const std::u16string tab =
      u"Pierwszy akapit ma dwa zdania. To jest drugie.\rDrugi akapit jest tutaj.\rTrzeci akapit.";
  struct Case {
    int divMode;
    std::vector<std::string> files;
  } cases[] = {
      {kDivNone, {"tekst.txt.wav"}},
      {kDivParagraphs, {"tekst.txt_1.wav", "tekst.txt_2.wav", "tekst.txt_3.wav"}},
      // Four sentences, far below a minute: one part, named as a part.
      {kDivTime, {"tekst.txt_1.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.divMode);
    SpeakToFileSettings s = Settings(kTypeWav, c.divMode);
    s.divTime = 1;
    SaveSpeakToFileDefaults(config, s);
    CSpeakToFileRoad road(Parts());
    road.AddFileTask(plat::FromNativePath(dir_ / "tekst.txt"), tab, u"tekst.txt", true);
    ASSERT_EQ(road.List()->RowCount(), 1);
    auto* job = dynamic_cast<ConvertToSpeechTask*>(road.List()->TaskAt(0));
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return job->State() == kTaskFinished; })) << job->LastStatusId();
    std::vector<std::string> files;
    for (const std::u16string& f : job->OutputFiles()) files.push_back(plat::BaseName(U8(f)));
    EXPECT_EQ(files, c.files);
    // The job still knows the tab's own text, so the monitor finds its tab.
    const DocumentInfo info = job->GetDocumentInfo();
    EXPECT_EQ(U8(info.text), U8(tab));
    std::u16string digest;
    MD5OfWideString(tab.c_str(), digest);
    EXPECT_EQ(info.textDigest, digest);
    road.Shutdown();
    for (const std::string& f : c.files) fs::remove(out + "/" + f);
    // The next case starts without this job in the saved list.
    XmlConfigElement list = config.GetRoot().GetElement(u"synth\\speak2file", false);
    while (list.GetChildCount() > 0) list.RemoveChildAt(0);
  }
}

TEST_F(RoadTest, AJobReadBackWithoutItsTextReadsItsDocumentAgain) {
  // A ".txt" file is read as the reader reads it; other documents go
  // through the staged converters.
  WriteFile(dir_ / "powieść.txt", "Zażółć gęślą jaźń. Ala ma kota.\n\nDrugi akapit.");
  WriteFile(dir_ / "list.rtf", "{\\rtf1\\ansi Pierwsze zdanie listu. Drugie zdanie.\\par}");
  WriteFile(dir_ / "dane.xyz", "nothing knows this");
  struct Case {
    const char* file;
    int state;
    int status;
  } cases[] = {
      {"powieść.txt", kTaskFinished, kStrFinished},
      {"list.rtf", kTaskFinished, kStrFinished},
      {"dane.xyz", kTaskStopped, kStrNoConverter},
      {"brak.txt", kTaskStopped, kStrSourceFailed},
  };
  XmlConfigElement list = config.GetRoot().GetElement(u"synth\\speak2file", true);
  for (const Case& c : cases) {
    ConvertToSpeechTask job(services, plat::FromNativePath(dir_ / c.file), Settings(kTypeWav), nullptr);
    XmlConfigElement e;
    ASSERT_TRUE(list.AddChild(u"task", &e));
    job.SaveToXml(e);
  }
  CSpeakToFileRoad road(Parts());
  ASSERT_EQ(road.List()->RowCount(), 4);
  ASSERT_TRUE(PumpUntil([&] { return road.List()->CountActiveTasks() == 0; }));
  for (int row = 0; row < 4; ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.file);
    SpeakToFileTask* job = road.List()->TaskAt(row);
    EXPECT_EQ(job->State(), c.state);
    EXPECT_EQ(job->LastStatusId(), c.status);
    if (c.state != kTaskFinished) continue;
    ASSERT_EQ(job->OutputFiles().size(), 1u);
    float seconds = 0;
    int bytes = 0;
    ASSERT_TRUE(ReadWavInfo(job->OutputFiles()[0], &seconds, &bytes));
    EXPECT_GT(seconds, 1.0f) << "two sentences or more";
  }
  // A job's end is published before its worker clears its run's files away.
  PumpUntil([&] { return TempLeftovers().empty(); }, {}, 10);
  EXPECT_EQ(TempLeftovers(), std::vector<std::string>{}) << "the conversions' text files are gone";
}

TEST_F(RoadTest, ShuttingDownWhileAJobSpeaksEndsItAndKeepsItToDo) {
  std::u16string text;
  for (int i = 0; i < 400; ++i)
    text += u"To jest dość długie zdanie numer " + plat::Utf8ToU16(std::to_string(i)) + u". ";
  LogLines log;
  CSpeakToFileRoad road(Parts());
  road.AddFileTask(plat::FromNativePath(dir_ / "long.txt"), text, u"long.txt", true);
  ASSERT_EQ(road.List()->RowCount(), 1);
  SpeakToFileTask* job = road.List()->TaskAt(0);
  ASSERT_TRUE(PumpUntil([&] { return job->State() == kTaskRunning && job->Position() >= 2; }));
  // The reader's thread is busy elsewhere for a while, as it is in its own
  // shutdown: the job's next report waits for it meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  road.Shutdown();
  // The worker ended within the wait for it, not left to end later.
  EXPECT_EQ(log.Text().find("did not end"), std::string::npos) << log.Text();
  const std::vector<XmlConfigElement> tasks = SavedTasks();
  ASSERT_EQ(tasks.size(), 1u);
  int done = -1;
  EXPECT_TRUE(tasks[0].GetInt(u"done", &done));
  EXPECT_EQ(done, 0) << "still to do in the next run";
  EXPECT_EQ(TempLeftovers(), std::vector<std::string>{});
}

}  // namespace
