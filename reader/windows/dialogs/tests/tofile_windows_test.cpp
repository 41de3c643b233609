// The speak-to-file windows over the staged voices: the settings dialog's
// controls against the settings they show and collect, and the task monitor
// with real jobs (one finished, one running with its progress) driven by its
// buttons, keys and menu. Screenshots of both go to build/shots/.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <chrono>

#include "platform/files.h"
#include "platform/testing/shots.h"
#include "platform/testing/utf8.h"
#include "reader/controls/image_slider.h"
#include "reader/controls/tool_button.h"
#include "reader/controls/tt_combo.h"
#include "reader/home/tests/home_fixture.h"
#include "reader/sources/converter_manager.h"
#include "reader/speech/tofile/road/tofile_road.h"
#include "reader/speech/tofile/tests/tofile_fixture.h"
#include "reader/speech/tofile/tofile_strings.h"
#include "reader/speech/voices/voice_directory.h"
#include "reader/windows/dialogs/task_monitor_dlg.h"
#include "reader/windows/dialogs/tofile_settings_dlg.h"

namespace {

using namespace taskmon;

using plat::test::U8;

void Shot(QWidget& w, const std::string& name) {
  // The name may contain a subfolder, as "tofile/task-monitor-reader" does further down.
  plat::test::Shot(w, std::string(LECTAVO_SHOTS) + "/" + name + ".png");
}

// Serves Qt and the workers' reports until `done` or the time is up.
template <class Pred>
bool PumpUntil(Pred done, int seconds = 60) {
  // The steady clock is not moved by changes to the system time, so the limit holds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The condition is tested before the time limit. One that already holds returns true without
  // serving any event, and one that comes true during the last round still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Serves what is pending for up to 10 ms and returns early when there is nothing, so the loop
    // keeps looking at the condition and does not sleep.
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Each test starts with a configuration that holds a full set of job defaults, and with temporary
// files sent to the scratch folder. The values are spread over both pages of the settings dialog,
// so each can be recognised in its control.
class ToFileWindowsTest : public ToFileFixture {
 protected:
  ToFileWindowsTest() : tmp_("TMPDIR", (dir_ / "tmp").c_str()), voices_(registry) {
    // TMPDIR already points to this folder, which does not exist until now; it has to be there
    // before a test starts a job.
    plat::MakeDirs(dir_ / "tmp");
    config.Create(u"LECTAVO");
    SpeakToFileSettings defaults = Settings(kTypeOgg);
    defaults.divMode = kDivTime;
    defaults.divTime = 12;
    defaults.quality = 2;
    defaults.dictMode = kDictModeExact;
    defaults.silentMode = 1;
    defaults.volume = 70;
    defaults.speed = -3;
    // Written to the configuration and not to a form: a form picks them up when
    // loadFromConfiguration is set.
    SaveSpeakToFileDefaults(config, defaults);
  }
  XmlConfig memory;
  // Held as a member so that the variable keeps its value for the whole test, the jobs' work
  // included.
  plat::test::ScopedEnv tmp_;
  VoiceDirectory voices_;
};

TEST_F(ToFileWindowsTest, TheSettingsDialogShowsAndCollectsEveryField) {
  // The last argument is the defaults mode, off here: the dialog edits one job's settings and OK
  // does not make them the new defaults.
  CSpeakToFileSettingsForm form(config, memory, nullptr, false);
  form.loadFromConfiguration = true;
  CTaskMonitorSettingsDlg dialog(form, &voices_);
  ASSERT_TRUE(dialog.EnsureInitialized());
  // A copy, taken once the controls are filled. The form's own settings change on OK, and this
  // copy is what the untouched fields are compared with.
  const SpeakToFileSettings given = form.Settings();
  auto* p1 = dialog.Page1();
  auto* p2 = dialog.Page2();
  EXPECT_TRUE(p1->type[kTypeOgg]->isChecked());
  EXPECT_TRUE(p1->quality[2]->isChecked());
  EXPECT_TRUE(p1->division[kDivTime]->isChecked());
  EXPECT_EQ(p1->minutes->value(), 12);
  EXPECT_TRUE(p1->minutes->isEnabled());
  EXPECT_FALSE(p1->addITunes->isEnabled()) << "no iTunes here";
  EXPECT_TRUE(p2->ownVoice->isChecked());
  EXPECT_EQ(p2->volume->value(), 70);
  EXPECT_EQ(p2->speed->GetValue(), -3);
  EXPECT_TRUE(p2->pause[1]->isChecked());
  EXPECT_TRUE(p2->dictExact->isChecked());
  // The voice list: own voices first, the given voice selected, each item
  // with its description as the tooltip.
  ASSERT_EQ(p2->voice->count(), voices_.GetVoiceCount());
  // The item data holds the voice's number in the directory. It need not equal the position in the
  // list, since the list has an order of its own.
  EXPECT_EQ(p2->voice->currentData().toInt(), given.no);
  bool others = false;
  for (int i = 0; i < p2->voice->count(); ++i) {
    VoiceInfo info;
    ASSERT_TRUE(voices_.ReadVoiceRecord(p2->voice->itemData(i).toInt(), &info));
    // rfind() with position 0 can match only at the start, so this is a prefix test on the vendor.
    const bool own = std::u16string(info.vendor).rfind(u"Tarn Software", 0) == 0;
    EXPECT_FALSE(own && others) << "an own voice after another maker's";
    // Once set, this stays set. Own, own, other passes; own, other, own fails at the third voice.
    others = others || !own;
    EXPECT_FALSE(p2->voice->Description(i).isEmpty());
  }
  // isVisible() would be false for all controls of a dialog that is not on screen. isVisibleTo()
  // asks whether the control would show if the dialog did.
  EXPECT_FALSE(dialog.NameEdit()->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.ApplyToAll()->isVisibleTo(&dialog));
  Shot(dialog, "tofile-settings-output");
  dialog.Tabs()->setCurrentIndex(1);
  Shot(dialog, "tofile-settings-voice");

  // The enabling rules follow the user's clicks.
  p1->type[kTypeWav]->click();
  for (QRadioButton* q : p1->quality) EXPECT_FALSE(q->isEnabled());
  p1->division[kDivParagraphs]->click();
  EXPECT_FALSE(p1->minutes->isEnabled());
  p2->readerVoice->click();
  for (QWidget* w :
       std::initializer_list<QWidget*>{p2->voice, p2->volume, p2->speed, p2->pause[0], p2->dictRadozo})
    EXPECT_FALSE(w->isEnabled());
  // Back to the own voice, since the changes below are to controls that are greyed otherwise.
  p2->ownVoice->click();
  EXPECT_TRUE(p2->volume->isEnabled());
  // What was changed is what OK collects; the rest stays as given.
  p2->volume->setValue(40);
  p2->speed->SetValue(5);
  p2->dictRadozo->click();
  // The last voice of the list, so that the choice normally differs from the given one.
  const int other = p2->voice->count() - 1;
  p2->voice->setCurrentIndex(other);
  dialog.PressOK();
  EXPECT_EQ(dialog.result(), kSettingsOk);
  // Quality 2 and the 12 minutes are still expected although WAV and division by paragraphs greyed
  // their controls: greying does not reset a value, so it is there again when the user switches
  // back.
  const SpeakToFileSettings& s = form.Settings();
  EXPECT_EQ(s.type, kTypeWav);
  EXPECT_EQ(s.quality, 2);
  EXPECT_EQ(s.divMode, kDivParagraphs);
  EXPECT_EQ(s.divTime, 12);
  EXPECT_EQ(s.destDir, given.destDir);
  EXPECT_EQ(s.volume, 40);
  EXPECT_EQ(s.speed, 5);
  EXPECT_EQ(s.silentMode, 1);
  EXPECT_EQ(U8(s.dictMode), "radozo");
  // What is collected is the voice's number from the item data, not the index in the list.
  EXPECT_EQ(s.no, p2->voice->itemData(other).toInt());
  // 1 stands for the job's own voice settings, 0 for the reader's; the next test starts from 0.
  EXPECT_EQ(s.synthSettings, 1);
}

// With the reader's voice settings chosen, the voice page's controls are
// greyed and show the reader's voice, volume and speed, the values the job
// will speak with.
TEST_F(ToFileWindowsTest, TheReadersVoiceSettingsAreShownGreyed) {
  // The reader has 33 and 6, the job below has 90 and -8. With no value in common, the controls
  // show plainly which of the two they were filled from.
  XmlConfigElement synth = config.GetRoot().GetElement(u"synth", true);
  synth.SetInt(u"volume", 33);
  synth.SetInt(u"speed", 6);
  SpeakToFileSettings given = Settings(kTypeOgg);
  given.synthSettings = 0;
  given.volume = 90;
  given.speed = -8;
  CSpeakToFileSettingsForm form(config, memory, nullptr, false);
  // The settings are handed over directly this time, before the dialog is built, and the
  // configuration's defaults play no part.
  form.SetSettings(given);
  CTaskMonitorSettingsDlg dialog(form, &voices_);
  ASSERT_TRUE(dialog.EnsureInitialized());
  auto* p2 = dialog.Page2();
  EXPECT_TRUE(p2->readerVoice->isChecked());
  EXPECT_EQ(p2->volume->value(), 33);
  EXPECT_EQ(p2->speed->GetValue(), 6);
  // The labels are greyed together with the controls they belong to.
  for (QWidget* w :
       std::initializer_list<QWidget*>{p2->voice, p2->volume, p2->speed, p2->pause[0], p2->dictRadozo,
                                       p2->dictExact, p2->labels[0], p2->labels[1], p2->labels[2]})
    EXPECT_FALSE(w->isEnabled());
  dialog.Tabs()->setCurrentIndex(1);
  Shot(dialog, "tofile-settings-voice-reader");
}

TEST_F(ToFileWindowsTest, TheNameEditAndTheWaysTheDialogEnds) {
  // Gives the message boxes their answer, since nobody is there to press OK when the name is
  // refused.
  plat::test::ScopedEnv answers("LECTAVO_ANSWERS", "*:ok");
  {
    // A name with a character no file name holds loses it, once, with a
    // warning; an empty name disables OK.
    CSpeakToFileSettingsForm form(config, memory, nullptr, false);
    form.loadFromConfiguration = true;
    // The true makes the name editable, and with it the edit is shown; the first test sets no name
    // and the edit stays hidden.
    form.SetName(u"Rozdział 1", true);
    CTaskMonitorSettingsDlg dialog(form, &voices_);
    ASSERT_TRUE(dialog.EnsureInitialized());
    EXPECT_TRUE(dialog.NameEdit()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.NameEdit()->selectedText().toStdString(), "Rozdział 1");
    Shot(dialog, "tofile-settings-name");
    dialog.NameEdit()->clear();
    // Typed one character at a time, so the log of each key is looked at separately: the warning
    // may come at "?" only, not at "a" or "b".
    for (QChar c : QStringLiteral("a?b")) {
      // The key code is 0 because the line edit inserts the event's text and needs no code for it.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      testing::internal::CaptureStderr();
      QApplication::sendEvent(dialog.NameEdit(), &press);
      const std::string log = testing::internal::GetCapturedStderr();
      // Both sides are true or false, so this fails when the warning is missing at "?" and also
      // when it comes for an ordinary letter.
      EXPECT_EQ(log.find("message box 550") != std::string::npos, c == '?') << log;
    }
    EXPECT_EQ(dialog.NameEdit()->text().toStdString(), "ab");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    dialog.NameEdit()->selectAll();
    plat::test::PressKey(dialog.NameEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.NameEdit()->setText("x");
    // setText() does not send textEdited, which Qt keeps for changes made by the user, so it is
    // sent by hand here.
    Q_EMIT dialog.NameEdit()->textEdited("x");
    dialog.PressOK();
    EXPECT_EQ(U8(form.Settings().destName), "x");
  }
  // One row per way of ending the dialog: whether it edits the defaults, whether the box is shown,
  // whether it is ticked and which button is pressed. A ticked box turns OK and Keep into their
  // "for all" results.
  struct Case {
    bool defaults, applyToAll, checked, keep;
    int result;
  } cases[] = {
      {true, false, false, false, kSettingsOk},   {false, true, true, false, kSettingsOkForAll},
      {false, true, false, true, kSettingsKeep},  {false, true, true, true, kSettingsKeepForAll},
      {false, false, false, true, kSettingsKeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.defaults << c.applyToAll << c.checked << c.keep);
    // Fresh for each case, so settings found in it below can only have been stored by this case.
    XmlConfig session;
    CSpeakToFileSettingsForm form(config, session, nullptr, c.defaults);
    form.showApplyToAll = c.applyToAll;
    CTaskMonitorSettingsDlg dialog(form, &voices_);
    ASSERT_TRUE(dialog.EnsureInitialized());
    EXPECT_EQ(dialog.KeepButton()->isVisibleTo(&dialog), !c.defaults);
    EXPECT_EQ(dialog.ApplyToAll()->isVisibleTo(&dialog), c.applyToAll);
    // Holds for the second case alone, so the picture is taken once.
    if (c.applyToAll && !c.keep) Shot(dialog, "tofile-settings-apply-to-all");
    // A copy taken before the click on MP3, for the cases where the keep button must leave the
    // type alone.
    const SpeakToFileSettings before = form.Settings();
    dialog.ApplyToAll()->setChecked(c.checked);
    // Done in all cases, so the control always differs from the form at first; only OK carries the
    // difference over.
    dialog.Page1()->type[kTypeMp3]->click();
    c.keep ? dialog.PressKeep() : dialog.PressOK();
    EXPECT_EQ(dialog.result(), c.result);
    // The keep button never applies the pages.
    EXPECT_EQ(form.Settings().type, c.keep ? before.type : kTypeMp3);
    SpeakToFileSettings stored;
    // Storing for the session goes with the box being shown, not with its being ticked: the third
    // case leaves it unticked, presses Keep and still finds the unchanged settings there.
    if (c.applyToAll) {
      ASSERT_TRUE(LoadSessionSpeakToFileSettings(session, stored));
      EXPECT_EQ(stored.type, c.keep ? before.type : kTypeMp3);
    }
  }
  // Defaults mode wrote the configuration.
  SpeakToFileSettings stored;
  ASSERT_TRUE(LoadSpeakToFileSettings(config, stored));
  // The fixture stored Ogg, so MP3 can only come from the case that edits the defaults.
  EXPECT_EQ(stored.type, kTypeMp3);
}

class MonitorWindowTest : public ToFileWindowsTest {
 protected:
  MonitorWindowTest() {
    // The base fixture has just saved its defaults, so the element exists already. Jobs added here
    // start as WAV unless a settings dialog says otherwise.
    config.GetRoot().GetElement(u"synth\\speak2file", false).SetInt(u"type", kTypeWav);
    services_.speech = services;
    services_.config = &config;
    services_.memory = &memory;
    services_.voices = &voices_;
    services_.dialogs = &files_;
    // The callbacks write into the fixture, which outlives the monitors because those are locals
    // of the tests.
    services_.busy = [this](bool on) { busy_ = on; };
    services_.popup = [this](const std::u16string& m) { popups_.push_back(m); };
    services_.open = [this](const std::u16string& p) { opened_.push_back(U8(p)); };
  }
  std::u16string LongText() const {
    std::u16string text;
    // Eighty numbered sentences keep a job at work long enough to be caught while running.
    for (int i = 0; i < 80; ++i)
      text += u"To jest zdanie numer " + plat::Utf8ToU16(std::to_string(i)) + u". ";
    return text;
  }
  TaskMonitorServices services_;
  ScriptedDialogs files_;
  bool busy_ = false;
  std::vector<std::u16string> popups_;
  std::vector<std::string> opened_;
};

TEST_F(MonitorWindowTest, TwoJobsOneFinishedOneRunningThenRemovedByKey) {
  CTaskMonitorDlg monitor(services_);
  ASSERT_TRUE(monitor.EnsureInitialized());
  QTreeWidget* list = monitor.List();
  const std::u16string shortText = u"Ala ma kota.";
  const std::u16string title = u"Krótki tekst";
  monitor.AddFileTask(plat::FromNativePath(dir_ / "short.txt"), &shortText, &title, false);
  // The row count comes first so that TaskAt(0) is not asked for before the row exists.
  ASSERT_TRUE(PumpUntil([&] {
    return monitor.Model().RowCount() == 1 && monitor.Model().TaskAt(0)->State() == kTaskFinished;
  }));
  // The popup is waited for on its own, as it need not be there yet when the state turns to
  // finished.
  ASSERT_TRUE(PumpUntil([&] { return popups_.size() == 1; }));
  const std::u16string text = LongText();
  const std::u16string longTitle = u"Długi tekst";
  monitor.AddFileTask(plat::FromNativePath(dir_ / "long.txt"), &text, &longTitle, false);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(monitor.SelectedRow(), 1) << "the new row is selected";
  // Good only until the row is deleted below: from then on the worker destroys the task, and the
  // pointer must not be used again.
  SpeakToFileTask* running = monitor.Model().TaskAt(1);
  // Waits for a quarter of the range, for example position 25 of 0 to 100. The state has to be
  // running at the same moment, so a job that finished between two looks would end in the time
  // limit.
  ASSERT_TRUE(PumpUntil([&] {
    return running->State() == kTaskRunning &&
           running->Position() - running->Minimum() >= (running->Maximum() - running->Minimum()) / 4;
  }));
  EXPECT_TRUE(busy_);
  // Gives the window time to draw the progress that the task has already reached.
  plat::test::Settle(10);
  auto* bar = qobject_cast<QProgressBar*>(list->itemWidget(list->topLevelItem(1), kColumnProgress));
  ASSERT_NE(bar, nullptr);
  EXPECT_GT(bar->value(), bar->minimum());
  EXPECT_EQ(list->topLevelItem(0)->text(kColumnStatus).toStdU16String(),
            LoadLanguageString(tofile::kStrFinished));
  Shot(monitor, "task-monitor");

  // The menu of a running row: its source does not exist, it has a text.
  std::unique_ptr<QMenu> menu = monitor.BuildContextMenu();
  std::map<int, bool> enabled;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) enabled[a->data().toInt()] = a->isEnabled();
  // at() throws for a command that is not in the menu, where operator[] would give false and let a
  // missing one pass as greyed.
  EXPECT_FALSE(enabled.at(kCmdOpenSource));
  EXPECT_TRUE(enabled.at(kCmdShowText));
  EXPECT_TRUE(enabled.at(kCmdRemoveFinishedRow));

  // Delete on the running row: it leaves at once, the worker destroys it;
  // the finished row is selected in its place.
  plat::test::PressKey(list, Qt::Key_Delete);
  // Checked right after the key without serving events: the row goes at once, whatever the worker
  // is still doing.
  EXPECT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(monitor.Model().RowCount(), 1);
  EXPECT_EQ(monitor.SelectedRow(), 0);
  // The busy flag falls only when the worker has let go of the job, so this has to be waited for.
  ASSERT_TRUE(PumpUntil([&] { return !busy_; }));
  // Double click opens the job's folder; the remove-finished button clears it.
  monitor.OnCommand(kCmdOpenDestination);
  ASSERT_EQ(opened_.size(), 1u);
  // Row 0, selected when the running row left, is the finished job, so its destination is the one
  // to be opened.
  EXPECT_EQ(opened_[0], U8(monitor.Model().TaskAt(0)->GetDestination()));
  monitor.OnCommand(kCmdRemoveFinished);
  EXPECT_EQ(list->topLevelItemCount(), 0);
  // With no row selected, the menu is built for the empty list.
  monitor.SelectRow(-1);
  menu = monitor.BuildContextMenu();
  for (QAction* a : menu->actions())
    if (a->data().toInt() == kCmdRemoveFinished) {
      EXPECT_FALSE(a->isEnabled()) << "nothing finished";
    }
}

TEST_F(MonitorWindowTest, FilesAddedThroughTheirSettingsAndKeptToTheNextRun) {
  const std::string a = dir_ / "a.txt", b = dir_ / "b.txt";
  WriteFile(a, "Ala ma kota.");
  WriteFile(b, "Kot ma Alę.");
  plat::MakeDirs(dir_ / "folder");
  // The answer of the scripted open dialog. The folder stands between the files, so skipping it
  // must not stop the loading: a gets row 0 and b gets row 1.
  files_.open = {plat::FromNativePath(a), plat::FromNativePath(dir_ / "folder"), plat::FromNativePath(b)};
  {
    // Lives in an inner block, so it is gone before the configuration is read and a second monitor
    // is opened on it.
    CTaskMonitorDlg monitor(services_);
    ASSERT_TRUE(monitor.EnsureInitialized());
    EXPECT_FALSE(monitor.ShowSettingsBox()->isChecked());
    monitor.ShowSettingsBox()->click();
    int asked = 0;
    // The first file's dialog: Ogg, for all further files too.
    monitor.runSettings = [&](CTaskMonitorSettingsDlg& d) {
      ++asked;
      EXPECT_TRUE(d.EnsureInitialized());
      d.Page1()->type[kTypeOgg]->click();
      d.ApplyToAll()->setChecked(true);
      d.PressOK();
      return d.result();
    };
    plat::test::PressKey(monitor.List(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(asked, 1) << "the folder is skipped, the box stops further questions";
    ASSERT_EQ(monitor.Model().RowCount(), 2);
    // The second file was never asked about, so its Ogg comes from the settings applied to all;
    // the stored default here is WAV.
    for (int row = 0; row < 2; ++row) EXPECT_EQ(monitor.Model().TaskAt(row)->GetSettings().type, kTypeOgg);
    ASSERT_TRUE(PumpUntil([&] { return monitor.Model().CountActiveTasks() == 0; }));
    // The settings of a finished job, changed to WAV, run it again.
    monitor.SelectRow(0);
    // Replaces the first callback, which would have chosen Ogg and ticked the box again.
    monitor.runSettings = [&](CTaskMonitorSettingsDlg& d) {
      EXPECT_TRUE(d.EnsureInitialized());
      EXPECT_FALSE(d.NameEdit()->isVisibleTo(&d));
      d.Page1()->type[kTypeWav]->click();
      d.PressOK();
      return d.result();
    };
    monitor.OnCommand(kCmdTaskSettings);
    EXPECT_EQ(monitor.Model().TaskAt(0)->GetSettings().type, kTypeWav);
    // The changed settings make the finished job active again, so the test waits for the second
    // run before the monitor goes.
    ASSERT_TRUE(PumpUntil([&] { return monitor.Model().CountActiveTasks() == 0; }));
  }
  int show = 0;
  XmlConfigElement element = config.GetRoot().GetElement(u"synth\\speak2file", false);
  EXPECT_TRUE(element.GetInt(u"showSettings", &show));
  EXPECT_EQ(show, 1);
  // One child for each job; the folder left none.
  EXPECT_EQ(element.GetChildCount(), 2);
  // Uses the same services and so the same configuration, which is where its two rows and the
  // ticked box come from.
  CTaskMonitorDlg again(services_);
  ASSERT_TRUE(again.EnsureInitialized());
  EXPECT_TRUE(again.ShowSettingsBox()->isChecked());
  ASSERT_EQ(again.List()->topLevelItemCount(), 2);
  EXPECT_EQ(again.Model().TaskAt(1)->GetFileName(), plat::FromNativePath(b));
}

}  // namespace

// The reader's monitor: the window the road opens over its own job list, fed
// by the jobs the reader queues (one finished, one at work).
TEST_F(MonitorWindowTest, TheReadersMonitorShowsTheJobsTheRoadQueues) {
  CConverterManager converters;
  converters.Bind(LECTAVO_STAGE_DIR, nullptr);
  converters.Init(false);
  // Declared before the road, whose callbacks hold a reference to it, so it is still there when
  // the road is destroyed. The window in turn uses the road's list, so it has to be reset by hand
  // before the road goes, as the last line does.
  std::unique_ptr<CTaskMonitorDlg> window;
  int shown = 0;
  SpeakToFileRoadParts parts;
  parts.config = &config;
  parts.memory = &memory;
  parts.data = &data;
  parts.env = env;
  parts.voicesFolder = std::string(LECTAVO_STAGE_DIR) + "/voices";
  parts.pluginsFolder = std::string(LECTAVO_STAGE_DIR) + "/plugins";
  parts.converters = &converters;
  parts.showPopup = [this](const std::u16string& m) { popups_.push_back(m); };
  parts.showMonitor = [&](CTaskListModel& list) {
    ++shown;
    // The window is made on the first request over the list it is given; later requests find it
    // and only refresh it.
    if (!window) window = std::make_unique<CTaskMonitorDlg>(services_, list);
    window->Refresh();
  };
  CSpeakToFileRoad road(std::move(parts));
  // The window is captured by reference because it does not exist yet; rows that change before it
  // does are passed over.
  road.SetRowObserver([&window](int row) {
    if (window) window->OnRowChanged(row);
  });
  // Opened while the list is still empty, so both jobs below must reach a window that is already
  // there.
  road.ShowMonitor();
  ASSERT_EQ(shown, 1);
  ASSERT_TRUE(window->EnsureInitialized());
  // The addresses are compared: an equal copy would not do, since it would miss jobs queued later.
  EXPECT_EQ(&window->Model(), road.List()) << "the window shows the road's own list";
  road.AddFileTask(u"Schowek", u"Ala ma kota.", u"Krótki tekst", false);
  ASSERT_TRUE(PumpUntil(
      [&] { return road.List()->RowCount() == 1 && road.List()->TaskAt(0)->State() == kTaskFinished; }));
  road.AddFileTask(u"Notatki", LongText(), u"Długi tekst", false);
  SpeakToFileTask* running = road.List()->TaskAt(1);
  ASSERT_NE(running, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    return running->State() == kTaskRunning &&
           running->Position() - running->Minimum() >= (running->Maximum() - running->Minimum()) / 4;
  }));
  plat::test::Settle(10);
  QTreeWidget* list = window->List();
  ASSERT_EQ(list->topLevelItemCount(), 2) << "rows the road added while the window was open";
  EXPECT_EQ(list->topLevelItem(1)->text(kColumnTitle).toStdU16String(), running->GetTitle());
  auto* bar = qobject_cast<QProgressBar*>(list->itemWidget(list->topLevelItem(1), kColumnProgress));
  ASSERT_NE(bar, nullptr);
  EXPECT_GT(bar->value(), bar->minimum()) << "the running job's progress reaches the window";
  Shot(*window, "tofile/task-monitor-reader");
  // The window goes first; the road keeps its jobs.
  road.SetRowObserver({});
  window.reset();
  EXPECT_EQ(road.List()->RowCount(), 2);
  // The pointer is null again, so the callback builds a new window over the same list.
  road.ShowMonitor();
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->EnsureInitialized());
  EXPECT_EQ(window->List()->topLevelItemCount(), 2) << "a new window finds the jobs already queued";
  window.reset();
}
