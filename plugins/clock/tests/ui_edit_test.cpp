// The plug-in's windows driven with the keyboard and the mouse offscreen, as
// a user works them: the configuration dialog's keys and buttons, the
// category dialog's interval, errors and Cancel, a copied text turned into a
// task through the clipboard dialog, and the task grid's editors chained with
// Tab and ended with Enter or Escape.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

#include "clock_test_support.h"
#include "platform/message_box.h"
#include "plugins/clock/category_dialog.h"
#include "plugins/clock/cfg_dialog.h"
#include "plugins/clock/clipboard_window.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/popup_editors.h"
#include "plugins/clock/schedule_controls.h"
#include "plugins/clock/schedule_dialog.h"
#include "reader/controls/ctl_defs.h"
#include "reader/controls/ctl_message.h"
#include "ui_test_support.h"

using namespace chronotal;
using clocktest::At;
using clocktest::ConfigTest;
using clocktest::Drain;
using clocktest::Shot;
using clocktest::Show;
using clocktest::U8;

namespace {

// Shows a window and makes it the active one, so that focus moves as it does
// for a user.
void Activate(QWidget* w) {
  // ASSERT_TRUE can stand only in a function that returns void, which is why no result comes back.
  // On failure it ends Activate() alone, and the caller goes on with the failure recorded.
  w->show();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// The message boxes shown while it lives; each is answered with OK.
class BoxRecorder {
 public:
  // The lambda keeps this recorder's address, so the recorder must stay where it is for as long as
  // the presenter is set. Each request is copied into `boxes` before IDOK goes back, so the code
  // that opened a box continues at once and no real box waits for a click.
  BoxRecorder() {
    plat::SetMessageBoxPresenter([this](const plat::MessageBoxRequest& r) {
      boxes.push_back(r);
      return plat::IDOK;
    });
  }
  // Takes out the presenter that points into this object; without this a box shown after the test
  // block would be recorded through a dead address.
  ~BoxRecorder() { plat::SetMessageBoxPresenter({}); }
  std::vector<plat::MessageBoxRequest> boxes;
};

// ---- The configuration dialog ---------------------------------------------------------------

TEST_F(ConfigTest, EnterAndEscapeOnTheTalkingClockPageEndTheWholeDialog) {
  // A limit other than the 12 typed below, so that the last check of each round can tell a kept
  // value from a dropped one.
  app_.reminders.remindCbmonIW = 7;
  struct Case {
    Qt::Key key;
    int result;
    const char16_t* timeText;
    int everyMinutes;
    int wordLimit;
  };
  // Escape first: nothing the user changed is kept; then Enter keeps it all.
  const Case cases[] = {{Qt::Key_Escape, plat::IDCANCEL, u"Now is %T, %d.", 4, 7},
                        {Qt::Key_Return, plat::IDOK, u"At %T.", 2, 12}};
  // The order of the cases matters: both rounds share app_ and expect the same names after the
  // same keys. Escape leaves everyMinutes at 4, so the second dialog opens on the same interval as
  // the first; with Enter first it would open on 2.
  for (const Case& c : cases) {
    CCfgDlg dialog(app_, 0, nullptr);
    dialog.EnsureInitialized();
    Activate(&dialog);
    CClockCfgDlg* page = dialog.clockPage();
    // Up and Down on the interval's name step through the five names only.
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) QTest::keyClick(page->intervalName(), key);
    // The dialog opens on the last name, "every hour" (4). Both Ups are held there and the one
    // Down gives 3, the half hour. If Up wrapped round, the three keys would end on another name.
    EXPECT_EQ("every half hour", page->intervalName()->text().toStdString());
    QTest::keyClick(page->intervalName(), Qt::Key_Down);
    // One more Down gives 2, the value that the Enter case expects in everyMinutes.
    EXPECT_EQ("every quarter", page->intervalName()->text().toStdString());
    page->templateEdit()->setFocus();
    page->templateEdit()->selectAll();
    QTest::keyClicks(page->templateEdit(), "At %T.");
    EXPECT_NE(std::string::npos,
              page->examples()->toPlainText().toStdString().find("15:30 -- At half past three."))
        << "the examples follow every keystroke";
    // Set on the page that is not in front, to show that one key pressed on the clock page decides
    // for both pages.
    dialog.reminderPage()->wordLimit()->setText("12");
    // The key goes to the line edit inside a page, not to the dialog, so it has to find its way
    // out of the page and end the dialog around it.
    QTest::keyClick(page->templateEdit(), c.key);
    EXPECT_FALSE(dialog.isVisible()) << c.key;
    EXPECT_EQ(c.result, dialog.result());
    // The template was typed as "At %T." in both rounds; after Escape app_ must still hold the
    // text it had before, since the pages write to it only when the dialog is accepted.
    EXPECT_EQ(c.timeText, app_.clock.timeText);
    EXPECT_EQ(c.everyMinutes, app_.clock.everyMinutes);
    EXPECT_EQ(c.wordLimit, app_.reminders.remindCbmonIW) << "the other page is kept or dropped with it";
  }
}

TEST_F(ConfigTest, DefaultButtonsPutBackTheTemplateAndTheAlarmFormat) {
  app_.clock.timeText = u"%H:%M";
  app_.reminders.remindFormat = u"Hey %S";
  CCfgDlg dialog(app_, 1, nullptr);
  dialog.EnsureInitialized();
  // click() works on a button whether or not its page is in front, so both pages can be driven
  // here without showing the dialog or changing tabs.
  qobject_cast<QPushButton*>(ctl::FindCtl(dialog.clockPage(), kIdDefaultTemplate))->click();
  EXPECT_EQ("Now is %T, %d.", dialog.clockPage()->templateEdit()->text().toStdString());
  // The examples have to be made anew from the restored template as well, not only the edit line.
  EXPECT_NE(std::string::npos, dialog.clockPage()->examples()->toPlainText().toStdString().find(
                                   "15:00 -- Now is three o'clock"));
  auto* format = qobject_cast<QLineEdit*>(ctl::FindCtl(dialog.reminderPage(), kIdRemindFormat));
  ASSERT_TRUE(format);
  // The first button belongs to the clock page alone: the alarm format still reads as it was set
  // until its own button is clicked.
  EXPECT_EQ("Hey %S", format->text().toStdString());
  qobject_cast<QPushButton*>(ctl::FindCtl(dialog.reminderPage(), kIdDefaultFormat))->click();
  EXPECT_EQ("Alarm! %S", format->text().toStdString());
}

// ---- The category dialog ---------------------------------------------------------------------

TEST_F(ConfigTest, CategoryDialogIntervalErrorsAndCancel) {
  TaskCategory* work = CTaskList::Instance().FindCategory(u"Work");
  work->imported = kInternetCategory;
  work->location = u"https://calendar.example/work.ics";
  work->updateCyclic = true;
  // The category keeps its interval in seconds while the dialog's field shows hours and minutes:
  // 7200 appears as 02:00.
  work->updateInterval = 2 * 3600;
  // Stands outside the dialog's block, so that it outlives the dialog and catches whatever the
  // dialog shows until its end.
  BoxRecorder recorder;
  {
    CCategoryDialog dialog(1033, nullptr);
    dialog.SetCategory(work);
    dialog.EnsureInitialized();
    Activate(&dialog);
    EXPECT_TRUE(dialog.okButton()->isEnabled()) << "the category's own name";
    EXPECT_EQ("02:00", dialog.interval().edit()->text().toStdString());
    // Typed 00:00 becomes 00:01 when the field is left.
    dialog.interval().edit()->setFocus();
    dialog.interval().edit()->selectAll();
    // Four digits without the colon are enough: the second hour digit moves the selection to the
    // minutes, and the last two digits replace them.
    QTest::keyClicks(dialog.interval().edit(), "0000");
    // Moving the focus is what ends the typing. While the field has the focus 00:00 may stand in
    // it; the lowest interval is enforced on leaving.
    dialog.okButton()->setFocus();
    EXPECT_EQ(1, dialog.interval().GetMinutes());
    EXPECT_EQ("00:01", dialog.interval().edit()->text().toStdString());
    // An address without a path: the box says so and the dialog stays open.
    auto* address = qobject_cast<QLineEdit*>(ctl::FindCtl(&dialog, kIdAddress));
    address->setText("http://calendar.example");
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    // A fatal check, because the lines below index boxes[0].
    ASSERT_EQ(1u, recorder.boxes.size());
    EXPECT_EQ(kStrBadUrl, recorder.boxes[0].textId);
    EXPECT_EQ(u"It is not a valid URL", recorder.boxes[0].text);
    EXPECT_EQ(u"Chronotal - Error", recorder.boxes[0].caption);
    EXPECT_EQ(plat::MB_OK | plat::MB_ICONERROR, recorder.boxes[0].type);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ("http://calendar.example", address->text().toStdString()) << "what was typed stays";
    // Cancel after all that leaves the category as it was.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(plat::IDCANCEL, dialog.result());
  }
  EXPECT_EQ(u"Work", work->name);
  EXPECT_EQ(kInternetCategory, work->imported);
  EXPECT_EQ(u"https://calendar.example/work.ics", work->location);
  // Still 7200 seconds, although the field had gone to 00:01: the dialog works on its own controls
  // and the category is written only by a successful OK.
  EXPECT_EQ(2 * 3600, work->updateInterval);
}

// ---- A copied text through the clipboard dialog --------------------------------------------

class ClipboardFlowTest : public ConfigTest {
 protected:
  ClipboardFlowTest() : window_(app_) {
    // Mode 1 asks before a task is added, mode 2 adds it without asking. With inUserCategory off
    // the tasks go to "From clipboard", where Tasks() looks, and a limit of 20 words lets all the
    // short texts below through.
    app_.reminders.remindCbmonMode = 1;
    app_.reminders.inUserCategory = false;
    app_.reminders.remindCbmonIW = 20;
    // Put on the clipboard before the window joins the viewer chain, so that each later Copy() is
    // a change from a known text. Drain() then delivers what is pending before the test starts.
    QApplication::clipboard()->setText(QStringLiteral("before the monitor"));
    window_.Configure();
    window_.SetInViewerChain(true);
    Drain();
  }
  // Leaves the chain while window_ is still whole; the member itself is destroyed only after this
  // body.
  ~ClipboardFlowTest() override { window_.SetInViewerChain(false); }

  // Copies `text`; when the proposal dialog opens, `answer` works it as the
  // user would. True when the dialog opened.
  bool Copy(const char* text, std::function<void(CCbmonNewTaskDlg&)> answer) {
    bool opened = false;
    // A timer rather than a check after each Drain(): it also fires when the dialog runs an event
    // loop of its own and Drain() cannot return until the dialog is answered.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      CCbmonNewTaskDlg* dialog = window_.proposalDialog();
      // The dialog may not exist yet, or exist without being shown; both cases wait for the next
      // tick, 5 ms later.
      if (!dialog || !dialog->isVisible()) return;
      // Stopped before the answer, because answering can run events: another tick would call
      // `answer` a second time.
      poll.stop();
      opened = true;
      answer(*dialog);
    });
    poll.start();
    QApplication::clipboard()->setText(QString::fromUtf8(text));
    // At most 20 rounds, so a dialog that never opens gives false instead of a hanging test. The
    // automatic mode is tested by that very result.
    for (int i = 0; i < 20 && !opened; ++i) Drain();
    return opened;
  }
  // Text and time of each dated task, in the order the category holds them. The list is empty both
  // when the category does not exist and when it has no such task.
  std::vector<std::pair<std::string, std::string>> Tasks() {
    std::vector<std::pair<std::string, std::string>> out;
    if (TaskCategory* c = CTaskList::Instance().FindCategory(u"From clipboard"))
      for (const auto& t : c->datedTasks()) out.emplace_back(U8(t->text), Show(t->time));
    return out;
  }

  // app_ belongs to the base class, so it is ready when the constructor passes it here, and it
  // outlives this window.
  CClipbrdMonWnd window_;
};

TEST_F(ClipboardFlowTest, CancelAddsNothingAndKeepsAsking) {
  std::string shown;
  EXPECT_TRUE(Copy("Lunch 12:15", [&](CCbmonNewTaskDlg& d) {
    // Read before Escape, while the dialog is open. Had the proposal with the time been chosen,
    // this would give "Lunch 12:15 12:15".
    shown = d.combo()->currentText().toStdString() + " " + d.hour().edit()->text().toStdString();
    QTest::keyClick(&d, Qt::Key_Escape);
  }));
  EXPECT_EQ("Lunch 12:15", shown) << "of two proposals the one without the time is chosen";
  EXPECT_TRUE(Tasks().empty());
  EXPECT_EQ(1, app_.reminders.remindCbmonMode);
  // Called through QDialog, where reject() is public; being virtual, it still runs the dialog's
  // own version if there is one.
  EXPECT_TRUE(Copy("Lunch 12:30", [](CCbmonNewTaskDlg& d) { static_cast<QDialog&>(d).reject(); }))
      << "still asking";
}

TEST_F(ClipboardFlowTest, AnotherDayAndTheAutomaticChoice) {
  EXPECT_TRUE(Copy("Dentist 9:30", [](CCbmonNewTaskDlg& d) {
    d.date()->setDate(QDate(2026, 3, 16));
    // Clicks 5 pixels from the left edge, on the box itself. QTest's default is the middle of the
    // widget, and a check box wider than its text takes no click beyond the text.
    QTest::mouseClick(d.autoAdd(), Qt::LeftButton, {}, QPoint(5, d.autoAdd()->height() / 2));
    QTest::keyClick(d.combo(), Qt::Key_Return);
  }));
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"Dentist", "2026-03-16 09:30:00"}}), Tasks());
  EXPECT_EQ(2, app_.reminders.remindCbmonMode) << "later times go in without asking";
  // The window is configured again now that the mode is 2, just as the fixture does after it sets
  // mode 1.
  window_.Configure();
  EXPECT_FALSE(Copy("Gym 18:00", [](CCbmonNewTaskDlg& d) { static_cast<QDialog&>(d).reject(); }));
  // The automatic way keeps the whole text, "Gym 18:00", where the dialog had proposed "Dentist"
  // without its time. It uses the current day, the 14th, so the later copy stands before the task
  // moved to the 16th.
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"Gym 18:00", "2026-03-14 18:00:00"},
                                                              {"Dentist", "2026-03-16 09:30:00"}}),
            Tasks());
  CCfgDlg config(app_, 1, nullptr);
  // A dialog newly built from app_ shows the mode that the check box in the other dialog left
  // behind.
  EXPECT_TRUE(qobject_cast<QRadioButton*>(ctl::FindCtl(config.reminderPage(), kIdAutomatic))->isChecked());
}

TEST_F(ClipboardFlowTest, AnHourPastTheDayIsShownAndTakenWithinIt) {
  std::string shown;
  EXPECT_TRUE(Copy("Train 25:10 to Gdansk", [&](CCbmonNewTaskDlg& d) {
    shown = d.hour().edit()->text().toStdString();
    QTest::keyClick(d.combo(), Qt::Key_Return);
  }));
  // 25:10 is taken modulo the day: 25 - 24 = 1 gives 01:10, and the date stays the 14th rather
  // than moving to the 15th.
  EXPECT_EQ("01:10", shown);
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"", "2026-03-14 01:10:00"}}), Tasks())
      << "what the dialog showed is what OK adds";
}

// ---- The task grid's editors -------------------------------------------------------------

class GridEditTest : public ConfigTest {
 protected:
  GridEditTest() {
    // The categories of the base fixture are removed, so that Home is the first user category and
    // no other task shifts the rows.
    CTaskList::Instance().ClearCategories();
    home_ = AddCategory(u"Home", ctl::RGB(30, 90, 200));
    work_ = AddCategory(u"Work", ctl::RGB(30, 140, 40));
    window_ = std::make_unique<ScheduleDialog>(app_);
    window_->EnsureInitialized();
    window_->resize(900, 640);
    Activate(window_.get());
    grid_ = window_->grid();
  }
  // The window goes first, while app_ and the task list it works on still exist. grid_ points into
  // it and is dead from here on.
  ~GridEditTest() override { window_.reset(); }

  // One editor serves the whole process, as do the two pop-ups, so a test that left one open would
  // hand it over to the next.
  CInPlaceEdit& editor() { return CInPlaceEdit::Instance(); }
  QColor RowColour(int row) { return grid_->topLevelItem(row)->foreground(0).color(); }

  TaskCategory *home_, *work_;
  std::unique_ptr<ScheduleDialog> window_;
  CScheduleListCtrl* grid_;
};

TEST_F(GridEditTest, TypingOnAnHourRowMakesATaskAndEscapeMakesNone) {
  grid_->setFocus();
  grid_->SelectRow(14);
  QTest::keyClick(grid_, 'D');
  ASSERT_TRUE(editor().IsOpen()) << "a letter opens the text editor";
  EXPECT_EQ("D", editor().text().toStdString());
  // The letter that opened the editor is already its first character; only the rest is typed.
  QTest::keyClicks(&editor(), "entist");
  QTest::keyClick(&editor(), Qt::Key_Return);
  EXPECT_FALSE(editor().IsOpen());
  ASSERT_EQ(1u, home_->datedTasks().size()) << "no category chosen: the first user category";
  EXPECT_EQ(u"Dentist", home_->datedTasks()[0]->text);
  EXPECT_EQ("2026-03-14 14:00:00", Show(home_->datedTasks()[0]->time));
  // The 14:00 hour is row 14 and a task stands below its hour, so the new one is row 15.
  EXPECT_EQ(15, grid_->SelectedRow()) << "the new task's row is selected";

  // Row 17 is now 16:00, since the task added above moved the later hours down by one. Here Enter
  // opens the editor instead of a letter.
  grid_->SelectRow(17);
  QTest::keyClick(grid_, Qt::Key_Return);
  ASSERT_TRUE(editor().IsOpen());
  QTest::keyClicks(&editor(), "Gym");
  QTest::keyClick(&editor(), Qt::Key_Escape);
  EXPECT_FALSE(editor().IsOpen());
  // Counted over both categories, so that a task made in either of them would show.
  EXPECT_EQ(1u, home_->datedTasks().size() + work_->datedTasks().size());
  EXPECT_EQ(25, grid_->topLevelItemCount());
}

TEST_F(GridEditTest, TabLeadsFromTheTextToTheTimeAndToTheType) {
  AddTask(home_, u"Dentist", At(2026, 3, 14, 9, 30));
  // The task was put straight into the category, so the grid has to read the day again before its
  // rows can be used.
  grid_->Rebuild();
  ASSERT_EQ(25, grid_->topLevelItemCount());
  // 09:00 is row 9, and the 09:30 task stands right below it.
  const int row = 10;
  const QColor homeColour = RowColour(row);
  grid_->SelectRow(row);
  ASSERT_TRUE(grid_->EditCell(kColumnTask, row));
  ASSERT_TRUE(editor().IsOpen());
  editor().selectAll();
  QTest::keyClicks(&editor(), "Dentist, Dr Nowak");
  QTest::keyClick(&editor(), Qt::Key_Tab);
  EXPECT_FALSE(editor().IsOpen()) << "Tab ends the text edit";
  EXPECT_EQ(u"Dentist, Dr Nowak", home_->datedTasks()[0]->text);
  CClockPopup& clock = CClockPopup::Instance();
  ASSERT_TRUE(clock.isVisible()) << "and opens the time";
  EXPECT_EQ("09:30", clock.hour().edit()->text().toStdString());
  // Changed through the control; it is the Tab below that ends the pop-up, stores the time and
  // opens the next editor.
  clock.hour().SetMinutes(10 * 60 + 15);
  QTest::keyClick(clock.hour().edit(), Qt::Key_Tab);
  EXPECT_FALSE(clock.isVisible());
  EXPECT_EQ("2026-03-14 10:15:00", Show(home_->datedTasks()[0]->time));
  CTypePopup& type = CTypePopup::Instance();
  ASSERT_TRUE(type.isVisible()) << "and then the type";
  EXPECT_EQ("Home", type.categories()->currentText().toStdString());
  type.categories()->setCurrentIndex(type.categories()->findText("Work"));
  QTest::keyClick(type.categories(), Qt::Key_Return);
  EXPECT_FALSE(type.isVisible());
  EXPECT_TRUE(home_->datedTasks().empty());
  ASSERT_EQ(1u, work_->datedTasks().size()) << "moved to the category chosen";
  // At 10:15 the task stands below the 10:00 row. With no task before it that hour is row 10
  // again, so the task is row 11, one lower than at 09:30.
  const int moved = 11;
  EXPECT_EQ(u"Dentist, Dr Nowak", grid_->topLevelItem(moved)->text(0).toStdU16String());
  EXPECT_EQ(moved, grid_->SelectedRow());
  EXPECT_NE(homeColour, RowColour(moved));
  EXPECT_EQ(QColor(30, 140, 40), RowColour(moved)) << "in the colour of its new category";
  Shot(window_.get(), "schedule_window_moved_task");
}

TEST_F(GridEditTest, EditorsEndedWithoutAChangeAndAnEmptiedText) {
  AddTask(home_, u"Dentist", At(2026, 3, 14, 9, 30));
  grid_->Rebuild();
  // The 09:30 task is above the afternoon, so the 15:00 hour is row 16 and not 15.
  const int row = 10, hour15 = 16;
  BoxRecorder recorder;
  // Escape in the text editor of a task leaves its text.
  grid_->SelectRow(row);
  ASSERT_TRUE(grid_->EditCell(kColumnTask, row));
  editor().selectAll();
  QTest::keyClicks(&editor(), "Gym");
  QTest::keyClick(&editor(), Qt::Key_Escape);
  EXPECT_EQ(u"Dentist", home_->datedTasks()[0]->text);
  EXPECT_EQ("Dentist", grid_->topLevelItem(row)->text(0).toStdString());
  // An emptied text is refused once, with a box, and the old text stays.
  ASSERT_TRUE(grid_->EditCell(kColumnTask, row));
  editor().clear();
  QTest::keyClick(&editor(), Qt::Key_Return);
  ASSERT_EQ(1u, recorder.boxes.size());
  EXPECT_EQ(kStrTaskNeedsContent, recorder.boxes[0].textId);
  EXPECT_EQ(u"Dentist", home_->datedTasks()[0]->text);
  EXPECT_FALSE(editor().IsOpen());
  // The wheel over an open text editor scrolls nothing.
  grid_->resize(grid_->width(), 200);
  ASSERT_TRUE(grid_->EditCell(kColumnTask, row));
  const int scrolled = grid_->verticalScrollBar()->value();
  ASSERT_LT(scrolled, grid_->verticalScrollBar()->maximum()) << "the grid could scroll down";
  const QPoint inside(5, editor().height() / 2);
  // An angle of -120 is one notch of the wheel towards the user, which would scroll a view down.
  QWheelEvent wheel(inside, editor().mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&editor(), &wheel);
  EXPECT_EQ(scrolled, grid_->verticalScrollBar()->value());
  QTest::keyClick(&editor(), Qt::Key_Escape);
  // Escape in the time pop-up of an hour row makes no task; Enter makes one.
  CClockPopup& clock = CClockPopup::Instance();
  ASSERT_TRUE(grid_->EditCell(kColumnTime, hour15));
  ASSERT_TRUE(clock.isVisible());
  EXPECT_EQ("15:00", clock.hour().edit()->text().toStdString());
  clock.hour().SetMinutes(15 * 60 + 20);
  QTest::keyClick(clock.hour().edit(), Qt::Key_Escape);
  EXPECT_FALSE(clock.isVisible());
  // The 15:20 set in the pop-up is dropped with it; only the task from the start is there.
  EXPECT_EQ(1u, home_->datedTasks().size());
  ASSERT_TRUE(grid_->EditCell(kColumnTime, hour15));
  clock.hour().SetMinutes(15 * 60 + 20);
  QTest::keyClick(clock.hour().edit(), Qt::Key_Return);
  ASSERT_EQ(2u, home_->datedTasks().size());
  // No text was asked for on this way, so the task gets a ready-made one. It is index 1 because
  // 15:20 comes after 09:30.
  EXPECT_EQ(u"New task", home_->datedTasks()[1]->text);
  EXPECT_EQ("2026-03-14 15:20:00", Show(home_->datedTasks()[1]->time));
  // Still the one box for the emptied text; the time pop-up showed none, neither for Escape nor
  // for Enter.
  EXPECT_EQ(1u, recorder.boxes.size());
}

TEST_F(GridEditTest, CalendarKeysMoveTheDayAndItsBoldDays) {
  AddTask(home_, u"Dentist", At(2026, 4, 2, 9, 0));
  AddTask(home_, u"Swimming", At(2026, 3, 21, 18, 0));
  CCalendarCtrl* calendar = window_->calendar();
  // QCalendarWidget handles its arrow keys in an inner table, found by the object name Qt gives
  // it, so the keys must be sent there.
  QWidget* days = calendar->findChild<QWidget*>("qt_calendar_calendarview");
  ASSERT_TRUE(days);
  CTaskList& list = CTaskList::Instance();
  QTest::keyClick(days, Qt::Key_Down);
  EXPECT_EQ("2026-03-21 00:00:00", Show(list.selectedDay)) << "a week on";
  EXPECT_EQ(u"Swimming", grid_->model().dayTasks().at(0)->text) << "the grid shows the new day";
  calendar->GoToDay(At(2026, 3, 31, 12));
  QTest::keyClick(days, Qt::Key_Right);
  EXPECT_EQ("2026-04-01 00:00:00", Show(list.selectedDay));
  // Bit 0 is the 1st, so the task on 2 April is bit 1. No bit of March may be left: its 21st would
  // be bit 20.
  EXPECT_EQ(1u << 1, calendar->boldDays()) << "April's own bold days";
  // The day the clocks go back is as long as it is: Right still moves one date.
  calendar->GoToDay(At(2026, 10, 25, 12));
  QTest::keyClick(days, Qt::Key_Right);
  // 25 October has 25 hours here: midnight plus 24 hours is 23:00 on the same date, so the step
  // must be counted in dates and not in seconds.
  EXPECT_EQ("2026-10-26 00:00:00", Show(list.selectedDay));
  QTest::keyClick(days, Qt::Key_Left);
  QTest::keyClick(days, Qt::Key_Left);
  EXPECT_EQ("2026-10-24 00:00:00", Show(list.selectedDay));
}

TEST_F(GridEditTest, EnterInTheRelativeBoxAddsATaskAndKeepsTheWindowOpen) {
  window_->delay().SetMinutes(10);
  QLineEdit* box = window_->relativeText();
  box->setFocus();
  QTest::keyClicks(box, "Tea");
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_EQ(1u, home_->datedTasks().size());
  const Task& tea = *home_->datedTasks()[0];
  EXPECT_EQ(u"Tea", tea.text);
  EXPECT_EQ(kRelativeTask, tea.mode);
  // The delay is kept in seconds: 10 minutes are 600. The due time is the test clock's 10:00 plus
  // that.
  EXPECT_EQ(600, tea.intervalTime);
  EXPECT_EQ("2026-03-14 10:10:00", Show(tea.time));
  EXPECT_TRUE(box->text().isEmpty());
  EXPECT_EQ(grid_, QApplication::focusWidget()) << "the grid takes the focus";
  EXPECT_EQ(u"Tea", grid_->model().TaskAt(grid_->SelectedRow())->text) << "its row is selected";
  // Enter in the delay's field adds the task as well.
  QTest::keyClicks(box, "Nap");
  window_->delay().SetMinutes(90);
  QTest::keyClick(window_->delay().edit(), Qt::Key_Return);
  ASSERT_EQ(2u, home_->datedTasks().size());
  EXPECT_EQ(u"Nap", home_->datedTasks()[1]->text);
  EXPECT_EQ("2026-03-14 11:30:00", Show(home_->datedTasks()[1]->time));
  // Escape in the box leaves the window open; on the Hide button it hides it.
  box->setFocus();
  // What Escape does depends on the control that has it: the same key is sent to the edit here and
  // to the button below, with opposite results.
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_TRUE(window_->isVisible());
  QWidget* hide = ctl::FindCtl(window_.get(), kIdHide);
  ASSERT_TRUE(hide);
  hide->setFocus();
  QTest::keyClick(hide, Qt::Key_Escape);
  EXPECT_FALSE(window_->isVisible());
}

}  // namespace
