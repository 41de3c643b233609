#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/messages.h"
#include "platform/testing/utf8.h"
#include "reader/core/testing/recording_prompter.h"
#include "reader/speech/tofile/settings_form.h"
#include "reader/speech/tofile/task_monitor.h"
#include "reader/speech/tofile/tests/tofile_fixture.h"
#include "reader/speech/tofile/tofile_strings.h"

namespace {

using namespace tofile;

using plat::test::U8;

TEST(FinishPopup, EveryValueIsEscapedSoTheMarkupStaysFiveElements) {
  const std::u16string title = u"Rozdział \"1\" & <b>dalej</b> 'x'";
  const std::u16string folder = u"/home/u/A&B \"<x>\"/";
  const std::u16string markup = FinishedJobPopup(u"Monitor <zadań>", title, folder);
  XmlConfig doc;
  ASSERT_TRUE(
      doc.Parse("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<popupData>" + U8(markup) + "</popupData>"))
      << U8(markup);
  XmlConfigElement root = doc.GetRoot();
  ASSERT_EQ(root.GetChildCount(), 5);
  const char16_t* names[] = {u"PLUGIN", u"CAPTION", u"TITLE", u"CONTENT", u"READ_TEXT"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(root.GetChild(i).GetName(), names[i]);
  std::u16string value;
  ASSERT_TRUE(root.GetChild(1).GetString(u"text", &value));
  EXPECT_EQ(value, u"Monitor <zadań>");
  ASSERT_TRUE(root.GetChild(3).GetString(u"OnClickUrl", &value));
  EXPECT_EQ(value, folder);
  // Without a language pack string 551 is empty: the title alone is not put
  // in, but nothing of it leaks as markup either.
  EXPECT_EQ(markup.find(u"<b>"), std::u16string::npos);
  EXPECT_EQ(markup.substr(0, 19), u"<PLUGIN id=\"-2\" />\n");
}

class MonitorTest : public ToFileFixture {
 protected:
  MonitorTest() : tmp_("TMPDIR", (dir_ / "tmp").c_str()) { plat::MakeDirs(dir_ / "tmp"); }

  // Serves the workers' reports (this thread owns the list's window) until
  // `done` or the time is up.
  template <class Pred>
  bool PumpUntil(Pred done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    plat::Event never(plat::Event::Kind::ManualReset);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      plat::WaitWithPump(never, 10);
    }
    return true;
  }

  plat::test::ScopedEnv tmp_;
};

TEST_F(MonitorTest, AFinishedJobShowsItsPopupAndCanLeaveTheList) {
  std::vector<std::u16string> popups;
  CTaskListModel list(services, nullptr, {nullptr, [&](const std::u16string& m) { popups.push_back(m); }});
  SpeakToFileSettings s = Settings(kTypeWav);
  s.overwrite = 1;
  const std::u16string text = u"Ala ma kota.";
  const std::u16string title = u"A & <B>";
  ASSERT_EQ(list.AddTask(plat::FromNativePath(dir_ / "first.txt"), s, &text, &title), 0);
  EXPECT_EQ(list.CountActiveTasks(), 1);
  ASSERT_TRUE(PumpUntil([&] { return list.TaskAt(0)->State() == kTaskFinished && !popups.empty(); }));
  EXPECT_TRUE(list.HasFinishedTasks());
  EXPECT_EQ(list.CountActiveTasks(), 0);

  s.removeAfterDone = 1;
  ASSERT_EQ(list.AddTask(plat::FromNativePath(dir_ / "second.txt"), s, &text, nullptr), 1);
  ASSERT_TRUE(PumpUntil([&] { return popups.size() == 2 && list.RowCount() == 1; }));

  // Space on a finished row runs it again from the start.
  list.ToggleTask(0);
  EXPECT_NE(list.TaskAt(0)->State(), kTaskFinished);
  ASSERT_TRUE(PumpUntil([&] { return popups.size() == 3; }));
}

TEST_F(MonitorTest, TheSameSourceAndTargetAsksBeforeReplacingTheQueuedJob) {
  CTaskListModel list(services, nullptr);
  const std::u16string text = u"Ala ma kota.";
  const std::u16string path = plat::FromNativePath(dir_ / "same.txt");
  ASSERT_EQ(list.AddTask(path, Settings(kTypeMp3), &text, nullptr), 0);
  {
    plat::test::ScopedEnv answers("LECTAVO_ANSWERS", "572:no");
    testing::internal::CaptureStderr();
    EXPECT_EQ(list.AddTask(path, Settings(kTypeMp3), &text, nullptr), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("message box 572"), std::string::npos);
    EXPECT_EQ(list.RowCount(), 1);
  }
  {
    plat::test::ScopedEnv answers("LECTAVO_ANSWERS", "572:yes");
    testing::internal::CaptureStderr();
    EXPECT_EQ(list.AddTask(path, Settings(kTypeMp3), &text, nullptr), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(list.RowCount(), 1);
  }
  // Another type is another target: a second row, no question.
  EXPECT_EQ(list.AddTask(path, Settings(kTypeOgg), &text, nullptr), 1);
  ASSERT_TRUE(PumpUntil([&] { return list.CountActiveTasks() == 0; }));
  // Once the job has saved its files the question says so instead of
  // calling it waiting; No keeps the finished job alone.
  ASSERT_EQ(list.TaskAt(1)->State(), kTaskFinished);
  {
    plat::test::ScopedEnv answers("LECTAVO_ANSWERS", "*:no");
    testing::internal::CaptureStderr();
    EXPECT_EQ(list.AddTask(path, Settings(kTypeOgg), &text, nullptr), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("message box 575"), std::string::npos) << log;
    EXPECT_EQ(log.find("message box 572"), std::string::npos) << log;
    EXPECT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.TaskAt(1)->State(), kTaskFinished);
  }
}

// A job's worker never shows a box: its question before replacing a file
// is shown by the thread that owns the list (here the test's), and the
// answer goes back to the worker.
TEST_F(MonitorTest, AJobsQuestionIsShownOnTheListsThreadAndItsAnswerHolds) {
  struct Case {
    int answer;
    int state;
    bool replaced;
  } cases[] = {{plat::IDNO, kTaskStopped, false}, {plat::IDYES, kTaskFinished, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    reader::test::RecordingPrompter prompter(c.answer);
    CTaskListModel list(services, nullptr);
    const std::string target = out + "/kept.wav";
    WriteFile(target, "old");
    const std::u16string text = u"Ala ma kota.";
    ASSERT_EQ(list.AddTask(plat::FromNativePath(dir_ / "kept.txt"), Settings(kTypeWav), &text, nullptr), 0);
    ASSERT_TRUE(PumpUntil([&] { return list.TaskAt(0)->State() == c.state; }));
    EXPECT_EQ(prompter.Ids(), std::vector<int>{kStrReplaceFile});
    EXPECT_EQ(prompter.Threads(), std::vector<std::thread::id>{std::this_thread::get_id()})
        << "the box is shown by the list's thread, not the worker";
    EXPECT_EQ(ReadFile(target) == "old", !c.replaced);
  }
}

// A running job stopped with Space and continued with Space again ends with
// files that hold the whole text: the part it was writing when it stopped is
// written again from its start, not begun anew at the sentence it reached,
// and the job does not ask to replace the file it was itself writing.
TEST_F(MonitorTest, AJobStoppedAndContinuedWritesTheWholeText) {
  struct Case {
    int type;
    int divMode;
    const char* name;
  } cases[] = {{kTypeWav, kDivNone, "wav"}, {kTypeMp3, kDivNone, "mp3"}, {kTypeOgg, kDivParagraphs, "ogg"}};
  const std::u16string text =
      u"Ala ma kota. Kot ma Alę. Ola ma psa.\rPies ma Olę. Ela ma konia. Koń ma Elę. Ula ma rybę. "
      u"Ryba ma Ulę.";
  constexpr int kStopAt = 4;  // the fifth sentence, in the second paragraph
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same job run through at once, into a folder of its own.
    const std::string whole = dir_ / (std::string("whole-") + c.name);
    plat::MakeDirs(whole);
    SpeakToFileSettings s = Settings(c.type, c.divMode);
    s.destDir = NormalizeFolder(plat::FromNativePath(whole));
    std::vector<std::u16string> expected;
    {
      CTaskListModel list(services, nullptr);
      ASSERT_EQ(list.AddTask(plat::FromNativePath(dir_ / "story.txt"), s, &text, nullptr), 0);
      ASSERT_TRUE(PumpUntil([&] { return list.TaskAt(0)->State() == kTaskFinished; }));
      expected = list.TaskAt(0)->OutputFiles();
    }
    ASSERT_FALSE(expected.empty());

    // A question to replace the file would be answered Yes.
    reader::test::RecordingPrompter prompter(plat::IDYES);
    bool stopped = false;
    CTaskListModel* model = nullptr;
    CTaskListModel list(
        services, nullptr,
        {[&](int row) {
           SpeakToFileTask* job = model->TaskAt(row);
           if (!stopped && job && job->State() == kTaskRunning && job->Position() >= kStopAt) {
             stopped = true;
             model->ToggleTask(row);
           }
         },
         nullptr});
    model = &list;
    s.destDir = NormalizeFolder(plat::FromNativePath(out + "/" + c.name));
    plat::MakeDirs(out + "/" + c.name);
    ASSERT_EQ(list.AddTask(plat::FromNativePath(dir_ / "story.txt"), s, &text, nullptr), 0);
    ASSERT_TRUE(PumpUntil([&] { return list.TaskAt(0)->State() == kTaskStopped; }));
    ASSERT_TRUE(stopped);
    list.ToggleTask(0);
    ASSERT_TRUE(PumpUntil([&] { return list.TaskAt(0)->State() == kTaskFinished; }))
        << list.TaskAt(0)->LastStatusId();
    EXPECT_TRUE(prompter.Ids().empty()) << "asked " << prompter.Ids().front();

    const std::vector<std::u16string> files = list.TaskAt(0)->OutputFiles();
    ASSERT_EQ(files.size(), expected.size());
    for (size_t i = 0; i < files.size(); ++i) {
      std::u16string name, wholeName;
      SplitPath(files[i], nullptr, &name, nullptr);
      SplitPath(expected[i], nullptr, &wholeName, nullptr);
      EXPECT_EQ(U8(name), U8(wholeName));
      EXPECT_NEAR(Duration(U8(files[i])), Duration(U8(expected[i])), 0.1) << U8(files[i]);
    }
    // Run again from the start, the finished job lists the files of that
    // run only, and asks before it replaces the first.
    prompter.Clear();
    list.ToggleTask(0);
    ASSERT_TRUE(PumpUntil([&] { return list.TaskAt(0)->State() == kTaskFinished; }))
        << list.TaskAt(0)->LastStatusId();
    EXPECT_EQ(list.TaskAt(0)->OutputFiles(), files);
    EXPECT_EQ(prompter.Ids(), std::vector<int>{kStrReplaceFile});
  }
}

TEST_F(MonitorTest, TheListComesBackFromTheConfigurationFinishedOrNot) {
  XmlConfig config;
  ASSERT_TRUE(config.ParseWide(u"<LECTAVO><synth><speak2file type=\"1\"/></synth></LECTAVO>"));
  {
    CTaskListModel list(services, nullptr);
    const std::u16string text = u"Ala ma kota.";
    ASSERT_EQ(list.AddTask(plat::FromNativePath(dir_ / "a.txt"), Settings(kTypeWav), &text, nullptr), 0);
    ASSERT_TRUE(PumpUntil([&] { return list.TaskAt(0)->State() == kTaskFinished; }));
    SpeakToFileSettings s = Settings(kTypeOgg);
    s.destDir = plat::FromNativePath(dir_ / "no-such-folder/");  // this one stops
    ASSERT_EQ(list.AddTask(plat::FromNativePath(dir_ / "b.txt"), s, &text, nullptr), 1);
    ASSERT_TRUE(PumpUntil([&] { return list.TaskAt(1)->State() == kTaskStopped; }));
    list.SaveTaskList(config);
  }
  XmlConfigElement element = config.GetRoot().GetElement(u"synth\\speak2file", false);
  EXPECT_EQ(element.GetChildCount(), 2);
  int type = -1;
  EXPECT_TRUE(element.GetInt(u"type", &type));
  EXPECT_EQ(type, 1) << "the defaults stay";
  CTaskListModel back(services, nullptr);
  back.LoadTaskList(config);
  ASSERT_EQ(back.RowCount(), 2);
  EXPECT_EQ(back.TaskAt(0)->State(), kTaskFinished);
  EXPECT_EQ(U8(back.TaskAt(1)->GetFileName()), dir_ / "b.txt");
  // The unfinished one was queued again (and stops again: no folder).
  ASSERT_TRUE(PumpUntil([&] { return back.TaskAt(1)->State() == kTaskStopped; }));
  EXPECT_EQ(back.TaskAt(1)->LastStatusId(), kStrNoDestination);
}

// A running job removed from the list leaves the parts it finished and no
// part it had not: the file it was writing goes, where it once stayed behind
// cut short (an MP3 closed by the encoder as if whole).
TEST_F(MonitorTest, ARunningJobRemovedLeavesNoFileItHadNotFinished) {
  const std::u16string text =
      u"Ala ma kota. Kot ma Alę.\rOla ma psa. Pies ma Olę. Ela ma konia.\rKoń ma Elę. Ula ma rybę.";
  for (int type : {kTypeWav, kTypeMp3, kTypeOgg}) {
    SCOPED_TRACE(type);
    const std::string folder = out + "/removed" + std::to_string(type);
    plat::MakeDirs(folder);
    SpeakToFileSettings s = Settings(type, kDivParagraphs);
    s.destDir = NormalizeFolder(plat::FromNativePath(folder));
    bool removed = false;
    CTaskListModel* model = nullptr;
    std::vector<std::u16string> written;
    CTaskListModel list(services, nullptr,
                        {[&](int row) {
                           SpeakToFileTask* job = model->TaskAt(row);
                           // Inside the second paragraph, its first sentence written.
                           if (!removed && job && job->State() == kTaskRunning && job->Position() >= 3) {
                             removed = true;
                             written = job->OutputFiles();
                             model->RemoveRow(row, true);
                           }
                         },
                         nullptr});
    model = &list;
    ASSERT_EQ(list.AddTask(plat::FromNativePath(dir_ / "story.txt"), s, &text, nullptr), 0);
    ASSERT_TRUE(PumpUntil([&] { return removed && list.Queue().HeldCount() == 0; }));
    ASSERT_EQ(written.size(), 2u) << "the first part, and the second begun";
    EXPECT_TRUE(std::filesystem::exists(U8(written[0])));
    EXPECT_GT(Duration(U8(written[0])), 0.5);
    EXPECT_FALSE(std::filesystem::exists(U8(written[1]))) << "the part cut short stayed";
    EXPECT_EQ(Output("find '" + folder + "' -type f | wc -l"), "1\n");
  }
}

// A job the reader had not finished when it closed comes back at the next
// start with every setting it was queued with, the spoken file names and the
// removal from the list when done among them.
TEST_F(MonitorTest, AJobComesBackFromTheListWithEverySettingItWasGiven) {
  XmlConfig config;
  ASSERT_TRUE(config.ParseWide(u"<LECTAVO><synth><speak2file/></synth></LECTAVO>"));
  SpeakToFileSettings s = Settings(kTypeOgg, kDivTime);
  s.destDir = NormalizeFolder(plat::FromNativePath(dir_ / "not-made-yet"));  // it stops, unfinished
  s.divTime = 7;
  s.quality = 2;
  s.synthSettings = 1;
  s.no = 1;
  s.silentMode = kPauseLong;
  s.dictMode = kDictModeExact;
  s.readFilename = 1;
  s.createSubdir = 1;
  s.volume = 70;
  s.speed = 3;
  s.overwrite = 0;
  s.destName = u"Rozdział";
  s.removeAfterDone = 1;
  {
    CTaskListModel list(services, nullptr);
    const std::u16string text = u"Ala ma kota.";
    ASSERT_EQ(list.AddTask(plat::FromNativePath(dir_ / "a.txt"), s, &text, nullptr), 0);
    ASSERT_TRUE(PumpUntil([&] { return list.TaskAt(0)->State() == kTaskStopped; }));
    ASSERT_EQ(list.TaskAt(0)->GetSettings(), s);
    list.SaveTaskList(config);
  }
  CTaskListModel back(services, nullptr);
  back.LoadTaskList(config);
  ASSERT_EQ(back.RowCount(), 1);
  ASSERT_TRUE(PumpUntil([&] { return back.TaskAt(0)->State() == kTaskStopped; }));
  const SpeakToFileSettings loaded = back.TaskAt(0)->GetSettings();
  EXPECT_EQ(loaded.readFilename, 1);
  EXPECT_EQ(loaded.removeAfterDone, 1);
  EXPECT_EQ(loaded, s);
}

class SettingsFormTest : public ToFileFixture {
 protected:
  SettingsFormTest() {
    config.Create(u"LECTAVO");
    SpeakToFileSettings defaults = Settings(kTypeOgg);
    defaults.addITunes = 1;
    SaveSpeakToFileDefaults(config, defaults);
  }
  XmlConfig memory;
};

TEST_F(SettingsFormTest, ANameLosesEachForbiddenCharacterWithAWarning) {
  CSpeakToFileSettingsForm form(config, memory, nullptr, false);
  form.SetName(u"", true);
  form.Init();
  EXPECT_FALSE(form.OkEnabled());
  plat::test::ScopedEnv answers("LECTAVO_ANSWERS", "*:ok");
  std::u16string text = u"a?b";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(form.EditName(text));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(U8(text), "ab");
  EXPECT_NE(log.find("message box 550"), std::string::npos);
  EXPECT_EQ(log.find("message box 550", log.find("message box 550") + 1), std::string::npos) << "once";
  EXPECT_FALSE(form.EditName(text));
  EXPECT_TRUE(form.OkEnabled());
  form.loadFromConfiguration = true;
  form.Init();
  EXPECT_EQ(form.Ok(form.PageValues(), false), kSettingsOk);
  EXPECT_EQ(U8(form.Settings().destName), "ab");
}

TEST_F(SettingsFormTest, WithoutITunesTheOptionIsOffWhateverWasGiven) {
  CSpeakToFileSettingsForm form(config, memory, nullptr, true);
  form.Init();
  EXPECT_FALSE(form.ITunesEnabled());
  SettingsPageValues pages = form.PageValues();
  EXPECT_FALSE(pages.addITunes);
  pages.addITunes = true;  // a checked box that cannot be had
  pages.type = kTypeMp3;
  pages.destDir = u"/data/audio";
  EXPECT_EQ(form.Ok(pages, false), kSettingsOk);
  EXPECT_EQ(form.Settings().addITunes, 0);
  // Defaults mode stores into the configuration, with the folder's separator.
  SpeakToFileSettings stored;
  ASSERT_TRUE(LoadSpeakToFileSettings(config, stored));
  EXPECT_EQ(stored.type, kTypeMp3);
  EXPECT_EQ(U8(stored.destDir), "/data/audio/");
}

TEST_F(SettingsFormTest, KeepNeverAppliesThePagesAndStoresTheSessionCopy) {
  CSpeakToFileSettingsForm form(config, memory, nullptr, false);
  form.showApplyToAll = true;
  form.loadFromConfiguration = true;
  form.Init();
  const SpeakToFileSettings before = form.Settings();
  EXPECT_EQ(form.Keep(true), kSettingsKeepForAll);
  EXPECT_EQ(form.Settings(), before);
  SpeakToFileSettings session;
  ASSERT_TRUE(LoadSessionSpeakToFileSettings(memory, session));
  EXPECT_EQ(session.type, before.type);
  SettingsPageValues pages = form.PageValues();
  pages.type = kTypeWav;
  EXPECT_EQ(form.Ok(pages, true), kSettingsOkForAll);
  ASSERT_TRUE(LoadSessionSpeakToFileSettings(memory, session));
  EXPECT_EQ(session.type, kTypeWav);
}

// With the reader's voice settings chosen the greyed voice controls show
// what the job will speak with: the reader's voice, volume, speed, pause and
// dictionary mode, not values left in the record from an earlier choice.
TEST_F(SettingsFormTest, TheReadersVoiceSettingsAreWhatThePageShowsForThem) {
  XmlConfigElement synth = config.GetRoot(u"LECTAVO").GetElement(u"synth", true);
  synth.SetInt(u"no", 2);
  synth.SetInt(u"volume", 55);
  synth.SetInt(u"speed", 4);
  synth.SetInt(u"silentMode", 2);
  XmlConfig dictionary;
  dictionary.Create(u"dictionary");
  dictionary.GetRoot().SetString(u"mode", kDictModeExact);
  SpeakToFileSettings given = Settings(kTypeOgg);
  given.no = 0;
  given.volume = 70;
  given.speed = -3;
  given.silentMode = 0;
  given.dictMode = kDictModeRadozo;
  for (int synthSettings : {0, 1}) {
    given.synthSettings = synthSettings;
    CSpeakToFileSettingsForm form(config, memory, &dictionary, false);
    form.SetSettings(given);
    form.Init();
    const SettingsPageValues pages = form.PageValues();
    const bool reader = synthSettings == 0;
    EXPECT_EQ(pages.ownVoiceSettings, !reader);
    EXPECT_EQ(pages.voice, reader ? 2 : 0);
    EXPECT_EQ(pages.volume, reader ? 55 : 70);
    EXPECT_EQ(pages.speed, reader ? 4 : -3);
    EXPECT_EQ(pages.silentMode, reader ? 2 : 0);
    EXPECT_EQ(U8(pages.dictMode), reader ? "exact" : "radozo");
  }
}

TEST_F(SettingsFormTest, HeadlessRunsAnswerTheDialogByPolicy) {
  struct Case {
    const char* answers;
    int result;
  } cases[] = {{"1248:ok", kSettingsOk}, {"1248:cancel", kSettingsCancel}, {"", kSettingsOk}};
  for (const Case& c : cases) {
    plat::test::ScopedEnv answers("LECTAVO_ANSWERS", c.answers);
    CSpeakToFileSettingsForm form(config, memory, nullptr, false);
    form.loadFromConfiguration = true;
    EXPECT_EQ(DecideSettings(form), c.result) << c.answers;
    EXPECT_EQ(form.Settings().type, kTypeOgg) << "OK takes the saved settings";
  }
}

TEST_F(SettingsFormTest, OwnVoicesComeFirstInTheVoiceList) {
  VoiceDirectory voices(registry);
  const std::vector<int> order = OrderedVoiceList(&voices);
  ASSERT_EQ(int(order.size()), voices.GetVoiceCount());
  bool others = false;
  for (int index : order) {
    VoiceInfo info;
    ASSERT_TRUE(voices.ReadVoiceRecord(index, &info));
    const bool own = std::u16string(info.vendor).rfind(u"Tarn Software", 0) == 0;
    EXPECT_FALSE(own && others) << "an own voice after another maker's";
    others = others || !own;
  }
}

}  // namespace
