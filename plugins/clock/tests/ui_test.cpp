// The plug-in's windows offscreen: the hour control's repair of typed text,
// the task grid's model and edits, the calendar's bold days, the category
// list, the category dialog, the configuration pages and the clipboard
// dialog; each window is also saved as a picture in build/shots/clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QWheelEvent>
#include <set>

#include "clock_test_support.h"
#include "platform/registry.h"
#include "platform/testing/offscreen_qt.h"
#include "platform/testing/shots.h"
#include "plugins/clock/category_dialog.h"
#include "plugins/clock/cfg_dialog.h"
#include "plugins/clock/chronotal_app.h"
#include "plugins/clock/clipboard_window.h"
#include "plugins/clock/clock_messages.h"
#include "plugins/clock/clock_pictures.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/hour_ctrl.h"
#include "plugins/clock/schedule_controls.h"
#include "plugins/clock/schedule_dialog.h"
#include "plugins/clock/schedule_model.h"
#include "reader/controls/ctl_message.h"
#include "ui_test_support.h"

using namespace chronotal;
using clocktest::At;
using clocktest::ClockUiTest;
using clocktest::ConfigTest;
using clocktest::Drain;
using clocktest::NoticeLog;
using clocktest::Shot;
using clocktest::Show;
using clocktest::U8;

namespace {

// The variable is there only for its initialiser, which registers the environment before main()
// starts the tests. GoogleTest owns the object and sets it up before the first test, so a Qt
// application exists when widgets are made.
[[maybe_unused]] auto* const kQt =
    testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment("clock_ui_tests"));

// ---- The hour control ----------------------------------------------------------------

TEST(HourTextTest, TypedTextIsRepaired) {
  // An HourText is the text with the start and end of its selection; equal numbers are a caret.
  // The caret tells the repair which character was typed last: in "12:75" with the caret at 5 the
  // final 5 goes, and "12:7" keeps the caret at 4.
  struct Case {
    HourText typed;
    HourText repaired;
  };
  const Case cases[] = {
      {{u"1:00", 1, 1}, {u"1:00", 1, 1}},
      {{u"12:00", 2, 2}, {u"12:00", 3, 5}},   // the second hour digit selects the minutes
      {{u"12:75", 5, 5}, {u"12:7", 4, 4}},    // minutes past 59 lose the digit just typed
      {{u"25:00", 2, 2}, {u"2:00", 2, 4}},    // hour 25 loses its last digit, the minutes stay selected
      {{u"1:2:3", 5, 5}, {u"1:23", 4, 4}},    // one colon
      {{u"123", 3, 3}, {u"12:00", 3, 5}},     // at most two hour digits
      {{u":30", 3, 3}, {u"00:30", 0, 2}},     // a leading colon
      {{u"", 0, 0}, {u"00:00", 0, 2}},        // emptied
      {{u"1a2:b3", 6, 6}, {u"12:3", 4, 4}},   // letters are dropped
      {{u"123:45", 6, 6}, {u"12:45", 5, 5}},  // the hours keep their first two characters
      {{u"9:599", 5, 5}, {u"9:59", 4, 4}},
  };
  // The typed text goes into the failure message, because the rows of the table have no names of
  // their own.
  for (const Case& c : cases) EXPECT_EQ(c.repaired, NormalizeHourText(c.typed)) << U8(c.typed.text);
}

// Stands in for the dialog around an hour control: it builds the field with its arrows and writes
// down the messages that the control sends to its parent.
class HourOwner : public QWidget {
 public:
  // The field and the arrows are members as well as children of this widget. They are destroyed
  // before the QWidget base and take themselves off its list of children, so they are not deleted
  // twice.
  HourOwner() : edit(this), spin(this) { hour.Attach(&edit, &spin); }
  bool event(QEvent* e) override {
    // The type is compared first, which is what makes the static_cast below valid. Returning true
    // ends the event here; all other events keep their usual handling.
    if (e->type() == ctl::MessageEvent::EventType()) {
      auto* m = static_cast<ctl::MessageEvent*>(e);
      messages.push_back({m->message, int(m->wParam), int(m->lParam)});
      return true;
    }
    return QWidget::event(e);
  }
  struct Message {
    unsigned message;
    int wParam, lParam;
  };
  CHourEdit edit;
  CHourSpinButton spin;
  // Declared after the two widgets it is attached to, so it is built after them and destroyed
  // before them.
  CHourCtrl hour;
  std::vector<Message> messages;
};

TEST(HourControlTest, StepsWheelAndKeys) {
  HourOwner owner;
  owner.hour.SetMinutes(600);
  QWheelEvent notch(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // sendEvent delivers at once and takes no ownership, so an event on the stack is enough. An
  // angle of 120 is one notch away from the user: 600 + 120 = 720, which is 12:00.
  QApplication::sendEvent(&owner.edit, &notch);
  EXPECT_EQ("12:00", owner.edit.text().toStdString()) << "one notch moves the time by 120 minutes";
  owner.spin.Step(1);
  // The arrows step from the 720 that the wheel set, not from the 600 given at first: 720 + 1 =
  // 721.
  EXPECT_EQ(721, owner.hour.GetMinutes()) << "the arrows follow every value";
  owner.hour.SetMinutes(1439);
  owner.spin.Step(1);
  // 1439 is 23:59, the last minute of the day; one more gives 1440, which is shown as 0.
  EXPECT_EQ("00:00", owner.edit.text().toStdString()) << "steps wrap around midnight";
  owner.edit.setText("7:5");
  // The owner is never shown, so the field cannot gain or lose the focus by itself; the event is
  // sent by hand to start the repair on leaving.
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(&owner.edit, &out);
  // Each part is filled up from the left: 7:5 means five past seven, 07:05, and not 07:50.
  EXPECT_EQ("07:05", owner.edit.text().toStdString());
  // Drops whatever the steps above reported, so that the Enter below is counted alone.
  owner.messages.clear();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&owner.edit, &enter);
  ASSERT_EQ(1u, owner.messages.size());
  EXPECT_EQ(WM_CHAR_FORWARDED, owner.messages[0].message);
  // 13 is the code of the carriage return. Enter is passed to the owner as a character, which lets
  // the dialog around the field act on it.
  EXPECT_EQ(13, owner.messages[0].wParam);
  EXPECT_EQ("07:05", owner.edit.text().toStdString()) << "Enter is not typed into the field";
}

// ---- The grid's model ------------------------------------------------------------------

TEST_F(ClockUiTest, GridOfADayAndItsEdits) {
  TaskCategory* home = AddCategory(u"Home", 0x0000C0);
  TaskCategory* work = AddCategory(u"Work", 0x008000);
  ScheduleGridModel grid;
  grid.Rebuild();
  EXPECT_EQ(24, grid.RowCount()) << "an empty day shows its 24 hours";
  EXPECT_EQ(u"23:00", grid.rows()[23].time);
  // Entered later than the next task in time but before it in code, and in another category, so
  // that the order seen below can come only from sorting.
  AddTask(home, u"Late", At(2026, 3, 14, 10, 45));
  AddTask(work, u"Early", At(2026, 3, 14, 10, 15));
  // 28 February is 14 days before the day shown, so a task repeated weekly falls on it.
  AddTask(home, u"Every week", At(2026, 2, 28, 10, 30), 5);  // Saturdays
  grid.Rebuild();
  ASSERT_EQ(27, grid.RowCount());
  // Hours 0 to 10 take rows 0 to 10, so the three tasks of the tenth hour are rows 11 to 13.
  EXPECT_EQ(u"Early", grid.rows()[11].task) << "tasks stand after their hour in time order";
  EXPECT_EQ(u"Every week", grid.rows()[12].task);
  EXPECT_EQ(u"Late", grid.rows()[13].task);
  work->active = false;
  grid.Rebuild();
  EXPECT_EQ(26, grid.RowCount()) << "an inactive category's tasks are not shown";
  work->active = true;
  grid.Rebuild();

  // A word typed on the 14:00 row.
  CellEditRecord edit;
  // The three tasks stand above the afternoon, so the 14:00 hour is row 17.
  edit.iItem = 14 + 3;
  edit.iSubItem = kColumnTask;
  edit.text = u"Dentist";
  auto outcome = grid.OnCellEdited(edit, work);
  EXPECT_EQ(std::vector<int>{kTaskAdded}, outcome.notices);
  // `work` already holds "Early", so one task more makes two. The new one is index 1, since 14:00
  // comes after 10:15.
  ASSERT_EQ(1u, work->datedTasks().size() - 1);
  EXPECT_EQ("2026-03-14 14:00:00", Show(work->datedTasks()[1]->time));
  EXPECT_EQ(u"Dentist", grid.rows()[size_t(outcome.row)].task);
  edit.text.clear();
  edit.iItem = 3;
  EXPECT_TRUE(grid.OnCellEdited(edit, work).notices.empty()) << "an empty text makes nothing";

  // "Every weekday" for a task shown on this Saturday: the grid moves to Monday.
  const Task* dentist = work->datedTasks()[1].get();
  // The id is taken while the pointer is good. The edit below moves the task to another category,
  // after which it can be looked for in the old one only by id.
  const int64_t dentistId = dentist->id();
  edit = {};
  edit.iItem = grid.FindTaskRow(*dentist);
  edit.iSubItem = kColumnType;
  edit.text = u"Home";
  // The type stands above bit 0 of lParam, so type 2, the weekdays, is passed as 4.
  edit.lParam = 2 << 1;
  outcome = grid.OnCellEdited(edit, work);
  // The order is part of the check: the new day is announced before the task, so a listener
  // already has the Monday selected when it hears of the change.
  EXPECT_EQ((std::vector<int>{kSelectedDayChanged, kTaskChanged}), outcome.notices);
  // The 14th is a Saturday, so the first day on which the task falls is Monday the 16th; the 14:00
  // is the task's own hour.
  EXPECT_EQ("2026-03-16 14:00:00", Show(CTaskList::Instance().selectedDay));
  // With a repeating type the task leaves the dated list for the recurring one, so it is looked up
  // there, in Home.
  Task* moved = CTaskList::Instance().FindCategory(u"Home")->recurringTasks().back().get();
  EXPECT_EQ(u"Dentist", moved->text) << "moved to the category chosen";
  EXPECT_EQ("2026-03-14 14:00:00", Show(moved->time)) << "its start stays on the Saturday";
  EXPECT_EQ(nullptr, work->FindTask(dentistId));
  EXPECT_EQ(u"Dentist", grid.rows()[size_t(outcome.row)].task) << "listed on the Monday";

  // Delete on an hour row deletes nothing but is still heard.
  outcome = grid.DeleteTask(0);
  EXPECT_EQ(std::vector<int>{kTaskDeleted}, outcome.notices);
}

TEST_F(ClockUiTest, RelativeTasksAndImportedRows) {
  TaskCategory* home = AddCategory(u"Home", 0x0000C0);
  TaskCategory* net = AddCategory(u"Net", 0x800000, kInternetCategory);
  AddTask(net, u"Imported", At(2026, 3, 14, 9, 30));
  // Ten minutes before midnight, so that a task due in half an hour falls on the next day.
  clock_.Set(At(2026, 3, 14, 23, 50));
  CTaskList::Instance().selectedDay = At(2026, 3, 14);
  ScheduleGridModel grid;
  grid.Rebuild();
  // 09:00 is row 9, and the imported 09:30 task is the row below it.
  EXPECT_FALSE(grid.IsTaskEditable(10)) << "a task of an imported category";
  EXPECT_TRUE(grid.DeleteTask(10).notices.empty()) << "is not deleted";
  auto outcome = grid.AddRelativeTask(30 * 60, u"Tea");
  // No row can be given for a task that is not on the day shown; the outcome names the day to move
  // to instead, and leaves it to the caller to go there.
  EXPECT_EQ(-1, outcome.row) << "due tomorrow: not on the day shown";
  EXPECT_EQ("2026-03-15 00:20:00", Show(outcome.moveDayTo));
  // The task goes to Home, the user category, and not to the imported one.
  ASSERT_EQ(1u, home->datedTasks().size());
  EXPECT_EQ(1800, home->datedTasks()[0]->intervalTime);
  // Its time changed to 01:30: due 90 minutes from now.
  CTaskList::Instance().selectedDay = At(2026, 3, 15);
  grid.Rebuild();
  CellEditRecord edit;
  edit.iItem = grid.FindTaskRow(*home->datedTasks()[0]);
  edit.iSubItem = kColumnTime;
  edit.text = u"01:30";
  grid.OnCellEdited(edit, home);
  // For a relative task the typed time is a delay and not an hour of the day: 1:30 is 90 minutes,
  // 5400 seconds. Read as a clock time, 01:30 would be 100 minutes after 23:50.
  EXPECT_EQ(5400, home->datedTasks()[0]->intervalTime);
  EXPECT_EQ(Now() + 5400, home->datedTasks()[0]->time);
}

TEST_F(ClockUiTest, BoldDaysOfAMonth) {
  TaskCategory* home = AddCategory(u"Home", 0);
  AddTask(home, u"On the 3rd", At(2026, 3, 3, 9));
  AddTask(home, u"Mondays", At(2026, 3, 2, 9), 5);
  AddTask(home, u"Next month", At(2026, 4, 3, 9));
  // Any moment of the month will do as the argument; the 20th itself has no task and its bit stays
  // clear.
  const uint32_t days = BusyDaysOfMonth(At(2026, 3, 20));
  // Bit 0 is the 1st of the month, so the 3rd is bit 2; in the same way the Mondays below are
  // shifted by their date less one.
  uint32_t expected = 1u << 2;
  for (int monday : {2, 9, 16, 23, 30}) expected |= 1u << (monday - 1);
  EXPECT_EQ(expected, days);
  home->active = false;
  EXPECT_EQ(0u, BusyDaysOfMonth(At(2026, 3, 20)));
}

// ---- The category dialog ---------------------------------------------------------------

TEST_F(ClockUiTest, CategoryDialogTriesTheSourceFirst) {
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the dialog's code opens the file.
  std::ofstream(dir_ / "notes.ics") << "not a calendar";
  struct Case {
    CategoryForm form;
    int message;
  };
  // Name and import flag are the same in all four cases, and each gets only the source that is to
  // be tried. A result of 0 stands for success, any other is the id of the message to show.
  CategoryForm base;
  base.name = u"Cal";
  base.import = true;
  Case cases[] = {{base, kStrBadFile}, {base, kStrBadICalendar}, {base, kStrBadUrl}, {base, 0}};
  cases[0].form.file = true;
  cases[0].form.path = plat::Utf8ToU16(dir_ / "missing.ics");
  cases[1].form.file = true;
  cases[1].form.path = plat::Utf8ToU16(dir_ / "notes.ics");
  cases[2].form.net = true;
  cases[2].form.url = u"http://calendar.example";
  cases[3].form.file = true;
  cases[3].form.path = plat::Utf8ToU16(std::string(CLOCK_TEST_DATA) + "/oracle_rules.ics");
  for (const Case& c : cases) {
    // A new category for each case, so that the name "before" proves that a source which failed
    // was tried before anything was written.
    TaskCategory category(u"before");
    EXPECT_EQ(c.message, ApplyCategoryForm(c.form, category)) << U8(c.form.path + c.form.url);
    EXPECT_EQ(c.message == 0 ? u"Cal" : u"before", category.name) << "a failed trial changes nothing";
  }
  CategoryForm local;
  local.name = u"Local";
  local.purge = true;
  local.purgeIndex = 1;
  TaskCategory category(u"x");
  EXPECT_EQ(0, ApplyCategoryForm(local, category));
  // The stored value is the list's index plus one, here 1 + 1 = 2, which leaves 0 free to mean
  // that nothing is removed, as the next step shows.
  EXPECT_EQ(2, category.removeOldAfter) << "a week";
  local.purge = false;
  ApplyCategoryForm(local, category);
  EXPECT_EQ(0, category.removeOldAfter);
}

TEST_F(ClockUiTest, CategoryDialogControls) {
  AddCategory(u"Work", 0x008000);
  AddCategory(u"New category", 0x000080);
  // Not a member of the task list, so its name is compared with all the listed ones and the dialog
  // has to find a free name for it.
  TaskCategory fresh;
  fresh.color = 0x3399FF;
  CCategoryDialog dialog(1033, nullptr);
  dialog.SetCategory(&fresh);
  dialog.EnsureInitialized();
  auto* name = qobject_cast<QLineEdit*>(ctl::FindCtl(&dialog, kIdCategoryName));
  ASSERT_TRUE(name);
  // "New category" is taken by the second category above, so a number is added.
  EXPECT_EQ("New category_0", name->text().toStdString());
  // OK follows the text at each change, also one made by setText(). The name is refused because
  // another category has it; a category's own name stays allowed.
  name->setText("Work");
  EXPECT_FALSE(dialog.okButton()->isEnabled()) << "another category's name";
  name->setText("");
  EXPECT_FALSE(dialog.okButton()->isEnabled());
  name->setText("Shopping");
  EXPECT_TRUE(dialog.okButton()->isEnabled());
  Shot(&dialog, "category_local");
  auto* import = qobject_cast<QAbstractButton*>(ctl::FindCtl(&dialog, kIdImport));
  import->click();
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(ctl::FindCtl(&dialog, kIdFromFile))->isChecked())
      << "Import with no source chosen takes a file";
  qobject_cast<QAbstractButton*>(ctl::FindCtl(&dialog, kIdFromInternet))->click();
  qobject_cast<QLineEdit*>(ctl::FindCtl(&dialog, kIdAddress))->setText("https://calendar.example/team.ics");
  qobject_cast<QAbstractButton*>(ctl::FindCtl(&dialog, kIdCyclic))->click();
  // The interval runs from 00:01 to 23:59 and wraps between them.
  dialog.interval().SetMinutes(1);
  dialog.interval().spin()->Step(-1);
  // 1 - 1 = 0 lies below this field's range and goes to its top, 23:59. The plain hour control
  // would show 00:00, which is no valid interval.
  EXPECT_EQ(1439, dialog.interval().GetMinutes());
  dialog.interval().spin()->Step(1);
  // And from the top one step leads to 00:01, passing over 00:00 in this direction too.
  EXPECT_EQ(1, dialog.interval().GetMinutes());
  Shot(&dialog, "category_import");
}

// ---- The configuration ------------------------------------------------------------------

TEST_F(ConfigTest, TalkingClockPage) {
  CCfgDlg dialog(app_, 0, nullptr);
  dialog.EnsureInitialized();
  CClockCfgDlg* page = dialog.clockPage();
  EXPECT_EQ(0, dialog.tabs()->currentIndex()) << "the host's configuration opens the talking clock";
  const std::string before = page->examples()->toPlainText().toStdString();
  EXPECT_NE(std::string::npos, before.find("10:00 -- Now is ten o'clock, fourteenth of March")) << before;
  EXPECT_NE(std::string::npos, before.find("15:05 -- Now is five past three, second of February")) << before;
  // The examples must follow the edit line at once, although nothing is stored before OnOK().
  page->templateEdit()->setText("It is %T.");
  EXPECT_NE(std::string::npos,
            page->examples()->toPlainText().toStdString().find("15:30 -- It is half past three."));
  page->descriptive()->click();
  // The word "minutes" belongs to the descriptive format, so its box is of no use without it; the
  // time is then told as plain numbers, as in the next example.
  EXPECT_FALSE(page->useMinutes()->isEnabled());
  EXPECT_NE(std::string::npos,
            page->examples()->toPlainText().toStdString().find("15:45 -- It is three forty five."));
  page->tellTime()->click();
  EXPECT_FALSE(page->intervalName()->isEnabled());
  // Switched back on, so that the interval is in use again for the steps that follow.
  page->tellTime()->click();
  // Seven steps are more than the five names, so the end of the list is reached from any start.
  for (int i = 0; i < 7; ++i) page->OnIntervalStep(1);
  EXPECT_EQ("every hour", page->intervalName()->text().toStdString()) << "never past the last name";
  page->OnIntervalStep(-1);
  page->OnIntervalStep(-1);
  Shot(&dialog, "config_talking_clock");
  page->OnOK();
  // "every hour" is 4, and two steps back give 2, the quarter.
  EXPECT_EQ(2, app_.clock.everyMinutes);
  EXPECT_EQ(u"It is %T.", app_.clock.timeText);
  EXPECT_FALSE(app_.clock.descriptive);
}

TEST_F(ConfigTest, ReminderPage) {
  CCfgDlg dialog(app_, 1, nullptr);
  dialog.EnsureInitialized();
  EXPECT_EQ(1, dialog.tabs()->currentIndex()) << "the schedule window opens the reminder";
  CReminderCfgDlg* page = dialog.reminderPage();
  QStringList names;
  for (int i = 0; i < page->categoryList()->count(); ++i) names << page->categoryList()->itemText(i);
  EXPECT_EQ((QStringList{"Home", "Work"}), names) << "user categories, sorted";
  EXPECT_EQ("Work", page->categoryList()->currentText().toStdString());
  EXPECT_FALSE(page->categoryList()->isEnabled());
  // The limit cannot go below 2; the field corrects itself as soon as the text is set, so OnOK()
  // finds a valid number.
  page->wordLimit()->setText("0");
  EXPECT_EQ("2", page->wordLimit()->text().toStdString());
  Shot(&dialog, "config_reminder");
  page->OnOK();
  EXPECT_EQ(2, app_.reminders.remindCbmonIW);
  // The list is disabled, yet its choice is still stored, so a user who ticks the box later finds
  // the same category.
  EXPECT_EQ(u"Work", app_.reminders.userCategory) << "kept while the category box is clear";
}

// Every caption a window shows: its title, labels, buttons (without their
// mnemonic marks), group titles, tab names and list headers.
std::set<std::string> ShownTexts(QWidget* window) {
  std::set<std::string> texts{window->windowTitle().toStdString()};
  // Takes the text by value because it is changed: the marks go and the spaces around it are cut.
  // A caption that is then empty is left out.
  auto add = [&texts](QString text) {
    text = text.remove(QLatin1Char('&')).trimmed();
    if (!text.isEmpty()) texts.insert(text.toStdString());
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (auto* label = qobject_cast<QLabel*>(w)) add(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) add(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(w)) add(group->title());
    // Tab names and column headings are not widgets with a text of their own, so they are asked of
    // the widget that draws them.
    if (auto* tabs = qobject_cast<QTabWidget*>(w))
      for (int i = 0; i < tabs->count(); ++i) add(tabs->tabText(i));
    if (auto* tree = qobject_cast<QTreeWidget*>(w))
      for (int i = 0; i < tree->columnCount(); ++i) add(tree->headerItem()->text(i));
  }
  return texts;
}

// The texts of `expected` all shown, none of `foreign` shown.
void ExpectCaptions(QWidget* window, const std::vector<std::string>& expected,
                    const std::vector<std::string>& foreign) {
  // Whole captions are compared, not parts: the foreign "Add" does not match a shown "Adaugă",
  // only a button that reads exactly "Add".
  const std::set<std::string> shown = ShownTexts(window);
  // All captions found go into each failure message, so a wrong translation can be seen without
  // opening the picture.
  std::string all;
  for (const std::string& t : shown) all += "[" + t + "] ";
  for (const std::string& t : expected) EXPECT_EQ(1u, shown.count(t)) << t << " in " << all;
  for (const std::string& t : foreign) EXPECT_EQ(0u, shown.count(t)) << t << " in " << all;
}

// The month calendar's weekday headings as drawn: each fits its column.
void ExpectDayNamesFit(QCalendarWidget* calendar) {
  // Qt draws the weekday names as row 0 of the calendar's inner table, so they can be read and
  // measured like any other cell.
  auto* view = calendar->findChild<QTableView*>("qt_calendar_calendarview");
  ASSERT_TRUE(view);
  const QAbstractItemModel* model = view->model();
  for (int column = 0; column < 7; ++column) {
    const QModelIndex heading = model->index(0, column);
    const QString name = model->data(heading, Qt::DisplayRole).toString();
    // The heading's own font, taken from the model: measured in the view's font the width could be
    // wrong.
    const QFont font = model->data(heading, Qt::FontRole).value<QFont>();
    EXPECT_FALSE(name.isEmpty()) << column;
    // Four pixels of the column are kept free, so that neighbouring names do not touch.
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(name), view->columnWidth(column) - 4)
        << name.toStdString();
  }
}

TEST_F(ConfigTest, PolishWindows) {
  // There are two languages to set: this one is for the spoken times and shared by the whole
  // process, the next one is for the window texts of this app_. Both come before the windows are
  // built.
  SetSpokenTimeLanguage(1045);
  app_.SetLanguage(1045);
  app_.clock.timeText = u"Teraz jest %T, dnia %D.";
  app_.clock.hours12 = false;
  // The reminder's settings as a Polish first start writes them.
  app_.reminders.remindFormat = u"Uwaga alarm! %S";
  app_.reminders.userCategory = u"Ze schowka";
  CCfgDlg config(app_, 0, nullptr);
  Shot(&config, "config_talking_clock_pl");
  ExpectCaptions(&config,
                 {"Konfiguracja wtyczki Chronotal",
                  "Mówiący zegar",
                  "Przypominacz",
                  "Mów czas",
                  "Mówienie",
                  "Domyślny",
                  "format 12-godzinny",
                  "format 24-godzinny",
                  "format opisowy",
                  "używaj słowa „minut”",
                  "Przykłady",
                  "Anuluj",
                  "Ogłoszenie (okienko)",
                  "Format (%S - zdanie):",
                  "Proponuj powtórzenie zadania za",
                  "Monitorowanie schowka",
                  "Włącz",
                  "Pomijaj teksty dłuższe niż",
                  "słów",
                  "Umieszczaj nowe zadania w kategorii",
                  "Pytaj o treść zadania przed dodaniem"},
                 {"Chronotal plugin configuration", "Talking clock", "Reminder", "Tell time", "Telling",
                  "Default", "Examples", "Cancel", "Enable", "words", "używaj słowa \"minut\""});
  EXPECT_EQ("co godzinę", config.clockPage()->intervalName()->text().toStdString());
  const std::string examples = config.clockPage()->examples()->toPlainText().toStdString();
  EXPECT_NE(std::string::npos, examples.find("10:00 -- Teraz jest dziesiąta, dnia czternastego marca"))
      << examples;
  // Brings the reminder page to the front for its picture only; its captions were checked above
  // together with those of the first page.
  config.tabs()->setCurrentIndex(1);
  Shot(&config, "config_reminder_pl");
  TaskCategory* home = CTaskList::Instance().FindCategory(u"Home");
  AddTask(home, u"Dentysta", At(2026, 3, 14, 9, 30));
  ScheduleDialog window(app_);
  window.EnsureInitialized();
  window.resize(900, 640);
  Shot(&window, "schedule_window_pl");
  ExpectDayNamesFit(window.calendar());
  // Each category's state picture fits in its row.
  const auto& categories = CTaskList::Instance().categories();
  // Fatal, because row n of the list is compared with category n below; with unequal counts the
  // index could run past the end.
  ASSERT_EQ(window.categories()->topLevelItemCount(), int(categories.size()));
  for (int row = 0; row < window.categories()->topLevelItemCount(); ++row) {
    const QImage picture = ClockImage(CategoryStateIcon(*categories[size_t(row)]));
    // A picture higher than its row would be cut off or reach into the next one.
    EXPECT_GE(window.categories()->visualItemRect(window.categories()->topLevelItem(row)).height(),
              picture.height())
        << row;
  }
  ExpectCaptions(&window,
                 {"Przypominacz", "Ukryj", "Zadanie względne", "Dodaj zadanie za", "minut o treści:", "Dodaj",
                  "Konfiguracja...", "Usuń zadanie", "Zadanie", "Czas", "Typ", "Kategoria", "Stan"},
                 {"Reminder", "Hide", "Relative task", "Add", "Configuration...", "Delete task", "Task",
                  "Time", "Type", "Category", "State"});
  // This dialog gets its language as an argument and does not take it from app_, so the id has to
  // be given again.
  CCategoryDialog category(1045, nullptr);
  category.SetCategory(home);
  Shot(&category, "category_pl");
  ExpectCaptions(&category,
                 {"Kategoria", "Nazwa:", "Kolor:", "Lokalna", "Usuwaj zadania starsze niż", "Importuj",
                  "z pliku", "z Internetu", "Aktualizuj co", "minut", "OK", "Anuluj"},
                 {"Category", "Name:", "Color:", "Local", "Import", "from file", "from Internet",
                  "Update every", "minutes", "Cancel"});
  // The spoken language outlives this test; left at Polish it would change the texts that later
  // tests expect.
  SetSpokenTimeLanguage(1033);
}

// A Romanian interface: the English templates' layouts with Romanian texts,
// none of them English.
TEST_F(ConfigTest, RomanianWindows) {
  SetSpokenTimeLanguage(1048);
  app_.SetLanguage(1048);
  app_.clock.timeText = u"Este %T, %d.";
  app_.reminders.remindFormat = u"Alarmă! %S";
  app_.reminders.userCategory = u"Din clipboard";
  CCfgDlg config(app_, 0, nullptr);
  Shot(&config, "config_talking_clock_ro");
  ExpectCaptions(&config,
                 {"Configurarea pluginului Chronotal",
                  "Ceas vorbitor",
                  "Memento",
                  "Spune ora",
                  "Anunțarea orei",
                  "Implicit",
                  "format de 12 ore",
                  "format de 24 de ore",
                  "format descriptiv",
                  "folosește cuvântul „minute”",
                  "Exemple",
                  "Anulare",
                  "Anunț (fereastră popup)",
                  "Format (%S - propoziția):",
                  "Propune repetarea sarcinii peste",
                  "Monitorizarea clipboardului",
                  "Activează",
                  "Ignoră textele mai lungi de",
                  "cuvinte",
                  "Pune sarcinile noi în categoria",
                  "Cere conținutul sarcinii înainte de adăugare"},
                 {"Chronotal plugin configuration", "Talking clock", "Reminder", "Tell time", "Telling",
                  "Default", "Examples", "Cancel", "Enable", "words"});
  EXPECT_EQ("la fiecare oră", config.clockPage()->intervalName()->text().toStdString());
  config.tabs()->setCurrentIndex(1);
  Shot(&config, "config_reminder_ro");
  // Captions can be right and still be cut off by a layout made for shorter English texts, so the
  // clipped ones are listed too, and the list must be empty.
  EXPECT_EQ(plat::test::ClippedTexts(config), std::vector<std::string>{});
  TaskCategory* home = CTaskList::Instance().FindCategory(u"Home");
  AddTask(home, u"Dentist", At(2026, 3, 14, 9, 30));
  ScheduleDialog window(app_);
  window.EnsureInitialized();
  window.resize(900, 640);
  Shot(&window, "schedule_window_ro");
  ExpectDayNamesFit(window.calendar());
  ExpectCaptions(&window,
                 {"Memento", "Ascunde", "Sarcină relativă", "Adaugă o sarcină nouă peste",
                  "minute, cu textul:", "Adaugă", "Configurare...", "Șterge sarcina", "Sarcină", "Ora", "Tip",
                  "Categorie", "Stare"},
                 {"Reminder", "Hide", "Relative task", "Add", "Configuration...", "Delete task", "Task",
                  "Time", "Type", "Category", "State"});
  EXPECT_EQ(plat::test::ClippedTexts(window), std::vector<std::string>{});
  CCategoryDialog category(1048, nullptr);
  category.SetCategory(home);
  Shot(&category, "category_ro");
  ExpectCaptions(&category,
                 {"Categorie", "Nume:", "Culoare:", "Locală", "Șterge sarcinile mai vechi de", "Importare",
                  "din fișier", "de pe Internet", "Actualizează la fiecare", "minute", "OK", "Anulare"},
                 {"Category", "Name:", "Color:", "Local", "Import", "from file", "from Internet",
                  "Update every", "minutes", "Cancel"});
  EXPECT_EQ(plat::test::ClippedTexts(category), std::vector<std::string>{});
  // Built without a proposal: only the fixed captions matter here.
  CCbmonNewTaskDlg clipboard(1048, nullptr);
  Shot(&clipboard, "clipboard_task_ro");
  ExpectCaptions(&clipboard,
                 {"Memento - monitorizarea clipboardului", "Amintește-mi", "la ora", "în data de", "Anulare"},
                 {"Reminder - Clipboard monitoring", "Remind me", "on time", "on date", "Cancel"});
  SetSpokenTimeLanguage(1033);
}

// ---- The schedule window ------------------------------------------------------------------

TEST_F(ConfigTest, ScheduleWindowShowsTheDayTheMonthAndTheCategories) {
  CTaskList& list = CTaskList::Instance();
  // Starts from an empty list, so that the row numbers and counts below depend only on what this
  // test adds.
  list.ClearCategories();
  TaskCategory* home = AddCategory(u"Home", ctl::RGB(30, 90, 200));
  TaskCategory* work = AddCategory(u"Work", ctl::RGB(30, 140, 40));
  TaskCategory* net = AddCategory(u"Team calendar", ctl::RGB(180, 40, 40), kInternetCategory);
  TaskCategory* file = AddCategory(u"Holidays.ics", ctl::RGB(140, 90, 20), kFileCategory);
  file->lastError = kUpdateBadContent;
  AddTask(home, u"Dentist", At(2026, 3, 14, 9, 30));
  AddTask(work, u"Send the report", At(2026, 3, 14, 10, 15));
  AddTask(home, u"Pills", At(2026, 3, 1, 8, 0), 1);
  AddTask(net, u"Standup, team A", At(2026, 3, 2, 9, 15), 2);
  AddTask(home, u"Swimming", At(2026, 3, 7, 18, 0), 5);
  AddTask(work, u"Invoice", At(2026, 3, 20, 12, 0));
  // Filled by hand because a relative task needs its mode and its delay as well as a text and a
  // time.
  Task tea;
  tea.text = u"Tea";
  tea.mode = kRelativeTask;
  tea.intervalTime = 600;
  tea.time = At(2026, 3, 14, 10, 40);
  home->AddTask(tea);
  list.selectedDay = At(2026, 3, 14, 12);
  ScheduleDialog window(app_);
  window.EnsureInitialized();
  window.resize(900, 640);
  window.grid()->SelectRow(10);
  Shot(&window, "schedule_window");
  ExpectDayNamesFit(window.calendar());
  ExpectCaptions(&window, {"Reminder", "Relative task", "Add new task in", "minutes:", "Delete task"},
                 {"minutues:", "Ukryj"});
  // The 14th is a Saturday: Dentist, the report, Pills, Swimming and Tea are shown. The standup
  // repeats on weekdays only and the invoice is due on the 20th.
  EXPECT_EQ(24 + 5, window.grid()->topLevelItemCount());
  uint32_t expected = 0;
  for (int d : {1, 7, 14, 20}) expected |= 1u << (d - 1);
  // Masked with the expected days, because others may be bold as well, such as those of the
  // standup. The four named days are the ones that must be.
  EXPECT_EQ(expected, window.calendar()->boldDays() & expected);

  // The buttons and menus follow the selections.
  window.categories()->SelectRow(0);
  // Each pair is a command and whether it is enabled. `false` asks for the menu of the category
  // list, `true` further down for that of the grid.
  EXPECT_EQ((std::vector<std::pair<int, bool>>{{kCmdAddCategory, true},
                                               {kCmdChangeCategory, true},
                                               {kCmdDeleteCategory, true},
                                               {0, false},
                                               {kCmdRefreshCategory, false}}),
            window.ContextMenuItems(false));
  // The list keeps the order of adding, so row 2 is "Team calendar"; refreshing is entry 4 of the
  // menu above.
  window.categories()->SelectRow(2);
  EXPECT_TRUE(window.ContextMenuItems(false)[4].second) << "an Internet category can be refreshed";
  window.grid()->SelectRow(0);
  EXPECT_EQ((std::vector<std::pair<int, bool>>{{kCmdAddTask, true}}), window.ContextMenuItems(true));

  // Unticking a category takes its tasks from the grid and its days from the month.
  NoticeLog log;
  QTreeWidgetItem* homeRow = window.categories()->topLevelItem(0);
  homeRow->setCheckState(0, Qt::Unchecked);
  // The notice and the redrawing it causes may be queued; the checks below need them done.
  Drain();
  EXPECT_FALSE(home->active);
  EXPECT_EQ(std::vector<int>{kCategoryActivity}, log.kinds);
  EXPECT_EQ(24 + 1, window.grid()->topLevelItemCount()) << "only Work's report is left";
  // Bit 6 is the 7th, a Saturday, on which only tasks of Home fall.
  EXPECT_FALSE(window.calendar()->boldDays() & (1u << 6)) << "Saturday's swimming is gone";
  Shot(&window, "schedule_window_home_unticked");

  // Enter and Escape on the grid do not hide the window.
  window.grid()->setFocus();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&window, &escape);
  EXPECT_TRUE(window.isVisible());
}

TEST_F(ConfigTest, OnlyUserCategoryCannotBeDeleted) {
  CTaskList::Instance().ClearCategories();
  AddCategory(u"Only", 0);
  // An imported category does not count as a second user category, so "Only" remains the last one
  // that can take new tasks.
  AddCategory(u"Feed", 0, kInternetCategory);
  ScheduleDialog window(app_);
  window.EnsureInitialized();
  window.categories()->SelectRow(0);
  window.UpdateButtons();
  // Entry 2 is the delete command; the selected row is "Only".
  EXPECT_FALSE(window.ContextMenuItems(false)[2].second);
  // An empty relative text adds nothing but still clears and moves on.
  window.relativeText()->setText("");
  // Called directly, as the Add button would call it, with no text in the box.
  window.OnAddRelativeTask();
  EXPECT_EQ(0u, CTaskList::Instance().FindCategory(u"Only")->datedTasks().size());
}

// Hiding the schedule window asks the host to show the plug-in's own window
// (timer 14) when the reader is newer than 1.3.0.0 or its version is not
// known; the version is read once, at start-up, from the program file the
// registry names.
TEST_F(ConfigTest, HidingTheScheduleWindowDependsOnTheReadersVersion) {
  struct Case {
    const char* program;  // module in CLOCK_READER_VERSIONS; null: no exe-path value
    bool known;
    bool armed;
  };
  const Case cases[] = {
      {"v1_4_0_12", true, true},   {"v1_3_0_0", true, false}, {"v1_2_9_9", true, false},
      {"commas_1_4", true, false}, {nullptr, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program ? c.program : "no exe-path");
    // A new folder for each case, so that the path written for one program cannot be found by the
    // next case, above all by the one without a value.
    plat::test::ScratchFolder store;
    plat::Registry registry(store.path());
    if (c.program) {
      ASSERT_EQ(
          plat::ERROR_SUCCESS,
          registry.SetString(plat::RegRoot::LocalMachine, u"SOFTWARE\\tarn\\Lectavo", u"exe-path",
                             plat::Utf8ToU16(std::string(CLOCK_READER_VERSIONS) + "/" + c.program + ".so")));
    }
    // Started without a reader: the host's services answer nothing, and
    // the plug-in's own table of armed timers shows what it asked for.
    CChronotalApp app({});
    // Only the source of the version is set here. It is read when the start event is dispatched on
    // the next line, so the registry must still exist then and hold its value already.
    app.hostVersion = HostVersion(&registry);
    app.DispatchEvent(10, 0, kEventInit);
    ASSERT_TRUE(app.started());
    EXPECT_EQ(c.known, app.hostVersion.known()) << "read by the start-up";
    ScheduleDialog window(app);
    window.EnsureInitialized();
    window.show();
    Drain();
    // Checked before hiding as well: a timer already armed by showing the window would make the
    // later result worthless.
    EXPECT_FALSE(app.host().IsTimerArmed(kTimerShow));
    window.hide();
    Drain();
    EXPECT_EQ(c.armed, app.host().IsTimerArmed(kTimerShow));
  }
}

// ---- The clipboard dialog ------------------------------------------------------------------

TEST_F(ClockUiTest, ClipboardProposalDialog) {
  CCbmonNewTaskDlg dialog(1033);
  // 570 minutes are 9 * 60 + 30, which is 09:30. The day comes with an hour of its own, 08:12,
  // which the answer does not keep.
  dialog.SetProposal(570, At(2026, 3, 14, 8, 12));
  dialog.proposals = {u"Call John at 9:30 about the report", u"Call John at  about the report",
                      u"Call John at ", u"about the report"};
  // The indexes run from 0 to 3, so 4 lies past the last proposal and leaves the box without a
  // choice.
  dialog.selectedProposal = 4;
  dialog.EnsureInitialized();
  EXPECT_EQ(-1, dialog.combo()->currentIndex()) << "with four proposals none is chosen";
  EXPECT_TRUE(dialog.combo()->currentText().isEmpty());
  dialog.combo()->setCurrentIndex(3);
  dialog.date()->setDate(QDate(2026, 3, 16));
  dialog.autoAdd()->setChecked(true);
  Shot(&dialog, "clipboard_task");
  // exec() returns only when the dialog is closed, so the acceptance is queued beforehand and runs
  // inside its event loop. It goes through QDialog, where accept() is public.
  QMetaObject::invokeMethod(
      &dialog, [&dialog] { static_cast<QDialog&>(dialog).accept(); }, Qt::QueuedConnection);
  dialog.exec();
  const ClipboardAnswer answer = dialog.GetResult();
  EXPECT_EQ(570, answer.minutes);
  // The day is the date chosen at midnight; the time is given apart from it, in `minutes`.
  EXPECT_EQ("2026-03-16 00:00:00", Show(answer.day));
  EXPECT_TRUE(answer.autoAdd);
  EXPECT_EQ(u"about the report", answer.text);
}

// The screen rectangle of a widget.
QRect OnScreen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Every dialog of the plug-in wears the reader's gradient look, and every
// pair of up-down arrows sits inside the field it steps, which keeps its
// text clear of them.
TEST_F(ConfigTest, TheDialogsLookAsTheReadersAndTheirArrowsSitInTheirFields) {
  // The lambda returns nothing, as ASSERT_TRUE requires. A missing widget ends only this call, and
  // `what` tells which pair of arrows it was.
  const auto inside = [](QLineEdit* field, QWidget* arrows, const char* what) {
    ASSERT_TRUE(field && arrows) << what;
    EXPECT_TRUE(OnScreen(field).contains(OnScreen(arrows))) << what;
    EXPECT_EQ(arrows->parentWidget(), field) << what;
    // The margin on the right is at least as wide as the arrows, so a long text ends before them
    // instead of running underneath.
    EXPECT_GE(field->textMargins().right(), arrows->width()) << what;
    // The text itself still fits beside them.
    EXPECT_GE(field->width() - field->textMargins().right(),
              field->fontMetrics().horizontalAdvance(field->text()) + 4)
        << what;
  };
  // The same three steps precede the measuring of each dialog: build the controls, show them, and
  // let the layout settle. Sizes read earlier would not be the final ones.
  CCfgDlg config(app_, 0, nullptr);
  config.EnsureInitialized();
  config.show();
  Drain();
  EXPECT_NE(dynamic_cast<CGradDialog*>(&config), nullptr);
  // The control with this id lies inside the small widget that holds the arrows, so its parent is
  // the one expected to be a child of the field.
  inside(config.clockPage()->intervalName(), ctl::FindCtl(&config, kIdIntervalArrows)->parentWidget(),
         "the talking clock's interval");
  Shot(&config, "config_arrows");

  CCbmonNewTaskDlg task(1033);
  task.SetProposal(570, At(2026, 3, 14, 8, 12));
  task.EnsureInitialized();
  task.show();
  Drain();
  EXPECT_NE(dynamic_cast<CGradDialog*>(&task), nullptr);
  inside(task.hour().edit(), task.hour().spin(), "the clipboard task's hour");

  CCategoryDialog category(1033, nullptr);
  TaskCategory fresh;
  category.SetCategory(&fresh);
  category.EnsureInitialized();
  category.show();
  Drain();
  EXPECT_NE(dynamic_cast<CGradDialog*>(&category), nullptr);
  inside(category.interval().edit(), category.interval().spin(), "the category's interval");

  ScheduleDialog window(app_);
  window.EnsureInitialized();
  window.show();
  Drain();
  // Only the common base class is checked for the schedule window, not its arrows.
  EXPECT_NE(dynamic_cast<CGradDialog*>(&window), nullptr);
}

TEST(ClockPicturesTest, EveryPictureIsThereAtItsSize) {
  const std::pair<int, QSize> sizes[] = {
      {kPngToolStrip, {192, 16}},   {kIconClock, {48, 48}},       {kPngInternetCategory, {16, 16}},
      {kPngUserCategory, {16, 16}}, {kPngFileCategory, {16, 16}}, {kPngFailedCategory, {16, 16}},
      {kPngRelativeTask, {12, 13}}, {kPngDatedTask, {13, 13}},    {kPngRecurringTask, {12, 13}}};
  // An id whose picture is absent would give an image of another size, so this finds missing
  // pictures as well as wrong ones.
  for (const auto& [id, size] : sizes) EXPECT_EQ(size, ClockImage(id).size()) << id;
  // An id with no picture gives null rather than an empty picture, so a caller has to test for it.
  EXPECT_EQ(nullptr, ClockPicture(1));
}

}  // namespace
