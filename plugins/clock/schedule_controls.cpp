/*
 * Shows and edits the shared CTaskList through three Qt widgets: a grid of the selected day's
 * rows, a month calendar and a list of categories. Each attaches itself to the list when built and
 * detaches when destroyed, and reloads itself according to the kind of change it is told of. An
 * edit in the grid starts in EditCell, returns from the popup editor as a WM_CLOCK_CELL_EDITED
 * message, goes through the grid model and ends in Apply, which refills the items and then
 * notifies the list's observers. The calendar owns the move from one day to another, and the grid
 * asks for it by messages to its parent. The grid and the category list have no headings or rows
 * until InitColumns is called.
 */
#include "plugins/clock/schedule_controls.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextCharFormat>
#include <algorithm>

#include "plugins/clock/clock_messages.h"
#include "plugins/clock/clock_pictures.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/popup_editors.h"
#include "plugins/clock/spoken_time.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/fonts.h"

namespace chronotal {

namespace {

// Column widths of the grid and of the category list, in pixels.
constexpr int kTaskColumnWidth = 295;
constexpr int kTimeColumnWidth = 55;
constexpr int kTypeColumnWidth = 40;
constexpr int kCategoryColumnWidth = 120;
constexpr int kStateColumnWidth = 45;
// The text colour of an hour row.
const QColor kHourRowText(127, 127, 127);
// Item data: the row's picture, its colour and whether it is a task.
constexpr int kPictureRole = Qt::UserRole + 1;

// Red sits in the lowest byte and blue in the third: 0x00FF8000 becomes red 0, green 128, blue
// 255. The top byte is ignored.
QColor FromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

Time LocalMidnight(const QDate& d) { return BuildLocalTime(d.year(), d.month(), d.day(), 0, 0, 0); }

// Drops the time of day, so two moments of one local day give equal dates. OnSelectionChanged
// relies on this to tell whether the day really changed.
QDate DateOf(Time t) {
  const LocalFields f = Local(t);
  return QDate(f.year, f.month, f.day);
}

// Draws a row's picture centred in its cell, at its own size.
class PictureDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base class paints first, because its background and selection would otherwise cover the
    // picture.
    QStyledItemDelegate::paint(p, option, index);
    const QImage image = index.data(kPictureRole).value<QImage>();
    if (image.isNull()) return;
    const QRect r = option.rect;
    // A 16 pixel picture in a 40 pixel cell starts 12 pixels in. When the picture is wider than
    // the cell, half is negative and drawing starts at the cell's left edge instead of in the
    // column before it.
    const int half = (r.width() - image.width()) / 2;
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->drawImage(QPoint(half > 0 ? r.left() + half : r.left(), r.top() + (r.height() - image.height()) / 2),
                 image);
    p->restore();
  }
  // A row is at least as high as its picture and a pixel above and below,
  // so that pictures never reach into the rows next to them.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QImage image = index.data(kPictureRole).value<QImage>();
    if (!image.isNull()) size.setHeight(std::max(size.height(), image.height() + 2));
    return size;
  }
};

}  // namespace

// ---- CScheduleListCtrl ----------------------------------------------------------------

CScheduleListCtrl::CScheduleListCtrl(uint16_t language, QWidget* parent)
    : QTreeWidget(parent), language_(language) {
  // The order dated, recurring, relative must match the indexes that Fill picks from the task's
  // icon.
  icons_[0] = ClockImage(kPngDatedTask);
  icons_[1] = ClockImage(kPngRecurringTask);
  icons_[2] = ClockImage(kPngRelativeTask);
  model_.SetNewTaskText(LoadString(kStrNewTask, language));
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegateForColumn(kColumnType, new PictureDelegate(this));
  setContextMenuPolicy(Qt::CustomContextMenu);
  header()->setSectionsClickable(false);
  setFont(ctl::MessageFont());
  // An open popup was placed over a cell's rectangle; once the grid scrolls, that cell is
  // somewhere else, so the edit is committed.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { CommitPopups(); });
  // Selections made by SelectRow come through here as well as the user's, so the parent need not
  // be told of them separately.
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this] { ctl::SendCtlMessage(parentWidget(), WM_CLOCK_TASK_ITEM_CHANGED, 0, 0); });
  CTaskList::Instance().Attach(this);
}

CScheduleListCtrl::~CScheduleListCtrl() {
  // The editors are shared instances that were handed this grid as their owner, so they go before
  // it does.
  CInPlaceEdit::DestroyInstance();
  CClockPopup::DestroyInstance();
  CTypePopup::DestroyInstance();
  // The list may already be gone when the widget is destroyed, hence the check before Instance is
  // used.
  if (CTaskList::HasInstance()) CTaskList::Instance().Detach(this);
}

void CScheduleListCtrl::InitColumns() {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHeaderLabels({QString::fromStdU16String(LoadString(kStrTaskColumn, language_)),
                   QString::fromStdU16String(LoadString(kStrTimeColumn, language_)),
                   QString::fromStdU16String(LoadString(kStrTypeColumn, language_))});
  // Only a starting width, since the task column is set to stretch below; the other two keep
  // theirs.
  setColumnWidth(kColumnTask, kTaskColumnWidth);
  setColumnWidth(kColumnTime, kTimeColumnWidth);
  setColumnWidth(kColumnType, kTypeColumnWidth);
  // A wider window gives its room to the tasks' texts.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(kColumnTask, QHeaderView::Stretch);
  headerItem()->setTextAlignment(kColumnTime, Qt::AlignCenter);
  Rebuild();
}

// Recomputes the rows from the task list and starts again at the first one. The earlier selection
// is not kept, so callers that need a certain row use Apply or SelectRow.
void CScheduleListCtrl::Rebuild() {
  model_.Rebuild();
  Fill();
  if (topLevelItemCount() > 0) SelectRow(0);
}

// Makes one item per model row in the same order, so an item's index is also its row in model_.
// SelectedRow, EditCell and DeleteSelectedTask depend on that. Clearing the items drops the
// selection, which the caller has to set again.
void CScheduleListCtrl::Fill() {
  setUpdatesEnabled(false);
  clear();
  QFont bold = font();
  bold.setBold(true);
  for (int r = 0; r < model_.RowCount(); ++r) {
    const ScheduleGridModel::Row& row = model_.rows()[size_t(r)];
    auto* item =
        new QTreeWidgetItem({QString::fromStdU16String(row.task), QString::fromStdU16String(row.time), {}});
    item->setTextAlignment(kColumnTime, Qt::AlignCenter);
    // A null task marks an hour row, which gets grey text and no picture. A task without a
    // category is drawn in black.
    if (const Task* task = model_.TaskAt(r)) {
      const QColor colour = task->category ? FromColorRef(task->category->color) : QColor(Qt::black);
      for (int c = 0; c < 3; ++c) item->setForeground(c, colour);
      item->setFont(kColumnTime, bold);
      const int icon = TaskIcon(*task);
      item->setData(kColumnType, kPictureRole,
                    QVariant::fromValue(icons_[icon == kPngDatedTask       ? 0
                                               : icon == kPngRecurringTask ? 1
                                                                           : 2]));
    } else {
      for (int c = 0; c < 3; ++c) item->setForeground(c, kHourRowText);
    }
    addTopLevelItem(item);
  }
  setUpdatesEnabled(true);
  viewport()->update();
}

// Qt's current item can be unselected, so both are checked; -1 means that no row is selected.
int CScheduleListCtrl::SelectedRow() const {
  QTreeWidgetItem* item = currentItem();
  return item && item->isSelected() ? indexOfTopLevelItem(item) : -1;
}

// Rows out of range are ignored, so a -1 or the row of an item that no longer exists can be
// passed.
void CScheduleListCtrl::SelectRow(int row) {
  if (row < 0 || row >= topLevelItemCount()) return;
  QTreeWidgetItem* item = topLevelItem(row);
  setCurrentItem(item);
  item->setSelected(true);
  scrollToItem(item);
}

QRect CScheduleListCtrl::CellRect(int column, int row) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return {};
  // Scrolling comes before measuring because the rectangle is relative to the visible area and
  // would be out of date after a scroll.
  scrollToItem(item);
  const QRect line = visualItemRect(item);
  const int x = header()->sectionViewportPosition(column);
  return QRect(x, line.top(), columnWidth(column), line.height());
}

// No open flag is kept for the text editor, unlike the clock and type popups, so CommitPopups does
// not touch it.
void CScheduleListCtrl::OpenTextEditor(int row, const std::u16string& text) {
  CInPlaceEdit& edit = CInPlaceEdit::Instance();
  edit.setProperty("language", language_);
  edit.Open(CellRect(kColumnTask, row), this, row, kColumnTask, text);
}

// True means the cell was dealt with, not that an editor opened: the type cell of an hour row
// gives true and opens nothing. False is for a row out of range, an unknown column or a task whose
// category is not a user category.
bool CScheduleListCtrl::EditCell(int column, int row) {
  if (row < 0 || row >= model_.RowCount()) return false;
  const Task* task = model_.TaskAt(row);
  if (task && task->category && task->category->imported != kUserCategory) return false;
  const ScheduleGridModel::Row& r = model_.rows()[size_t(row)];
  switch (column) {
    case kColumnTask:
      OpenTextEditor(row, r.task);
      return true;
    case kColumnTime: {
      std::u16string text = r.time;
      // A relative task is edited by its length, not by the time shown in the row: an intervalTime
      // of 5400 seconds gives hour 1 and minute 30.
      if (task && task->mode == kRelativeTask)
        text = FormatClock(int((task->intervalTime / 3600) % 24), int((task->intervalTime / 60) % 60));
      clockOpen_ = CClockPopup::Instance().Show(CellRect(kColumnTime, row), this, row, kColumnTime, text);
      return true;
    }
    case kColumnType:
      if (!task) return true;
      typeOpen_ = CTypePopup::Instance().ShowAt(CellRect(kColumnType, row), this, row, kColumnType,
                                                task->category ? task->category->name : u"", task->rule.rkind,
                                                task->mode == kRelativeTask, language_);
      return true;
  }
  return false;
}

// Each flag is cleared before its Commit. A commit can lead back here, for example through a
// refill that scrolls the grid, and must then find nothing left to commit.
void CScheduleListCtrl::CommitPopups() {
  if (clockOpen_) {
    clockOpen_ = false;
    CClockPopup::Instance().Commit();
  }
  if (typeOpen_) {
    typeOpen_ = false;
    CTypePopup::Instance().Commit();
  }
}

void CScheduleListCtrl::OnCellEdited(const CellEditRecord& record) {
  // The popup of this column has delivered its result, so its flag goes first; the refill and
  // scrolling below would otherwise commit it again.
  if (record.iSubItem == kColumnTime) clockOpen_ = false;
  if (record.iSubItem == kColumnType) typeOpen_ = false;
  // The parent answers with the category's address as the message result.
  auto* selected =
      reinterpret_cast<TaskCategory*>(ctl::SendCtlMessage(parentWidget(), WM_CLOCK_GET_CATEGORY, 0, 0));
  const ScheduleGridModel::Outcome outcome = model_.OnCellEdited(record, selected);
  Apply(outcome);
  // Without a row to select there is no next cell either, so a remembered Tab is dropped rather
  // than left to act on a later edit.
  if (!outcome.selects) {
    tabPressed_ = false;
    return;
  }
  if (tabPressed_) {
    tabPressed_ = false;
    // The next cell is opened in outcome.row, not in the record's row, because the edit may have
    // moved the task. After the type column, the last one, Tab opens nothing.
    if (record.iSubItem < kColumnType) EditCell(record.iSubItem + 1, outcome.row);
  }
}

// The items match the model again and the row is selected before any observer hears of the change,
// since observers may send messages back to this grid.
void CScheduleListCtrl::Apply(const ScheduleGridModel::Outcome& outcome) {
  Fill();
  if (outcome.selects) SelectRow(outcome.row);
  for (int kind : outcome.notices) CTaskList::Instance().Notify(kind, this);
}

void CScheduleListCtrl::AddRelativeTask(int64_t seconds, const std::u16string& text) {
  // A pending edit refers to a row number that the new task could shift, so it is finished first.
  CommitPopups();
  ScheduleGridModel::Outcome outcome = model_.AddRelativeTask(seconds, text);
  // Zero means the grid stays on its day. Otherwise the parent gets the address of a local
  // variable, which is valid only until the message returns.
  if (outcome.moveDayTo != 0) {
    Time day = outcome.moveDayTo;
    // The calendar moves to the task's day; the grid rebuilds as its observer.
    ctl::SendCtlMessage(parentWidget(), WM_CLOCK_MOVE_DAY, 0, reinterpret_cast<plat::LPARAM>(&day));
    // The move to another day has rebuilt the rows, so the row number in outcome is stale; the
    // task is found again by its id.
    if (Task* task = CTaskList::Instance().FindTask(outcome.taskId)) outcome.row = model_.FindTaskRow(*task);
  }
  Apply(outcome);
}

void CScheduleListCtrl::DeleteSelectedTask() {
  const ScheduleGridModel::Outcome outcome = model_.DeleteTask(SelectedRow());
  // No notices means that nothing was deleted, and the grid and its observers are left alone.
  if (outcome.notices.empty()) return;
  Fill();
  SelectRow(outcome.row);
  CTaskList::Instance().Notify(kTaskDeleted, this);
  ctl::SendCtlMessage(parentWidget(), WM_CLOCK_TASK_ITEM_CHANGED, 1, 0);
}

bool CScheduleListCtrl::event(QEvent* e) {
  if (e->type() == ctl::MessageEvent::EventType()) {
    auto* m = static_cast<ctl::MessageEvent*>(e);
    if (m->message == WM_CLOCK_CELL_EDITED) {
      // wParam holds the address of the sender's record, which has to live until this call
      // returns.
      OnCellEdited(*reinterpret_cast<const CellEditRecord*>(m->wParam));
      m->handled = true;
      return true;
    }
  }
  return QTreeWidget::event(e);
}

// Qt offers Tab to this function before keyPressEvent. Refusing to move the focus lets the key
// reach the grid's own Tab handling.
bool CScheduleListCtrl::focusNextPrevChild(bool) { return false; }

void CScheduleListCtrl::keyPressEvent(QKeyEvent* e) {
  const int row = SelectedRow();
  // With no row selected, every key is swallowed here, arrows and Tab included.
  if (row < 0) {
    e->accept();
    return;
  }
  switch (e->key()) {
    case Qt::Key_Tab:
      // Nothing opens yet: OnCellEdited reads the flag when the cell's edit arrives and goes on to
      // the next column.
      tabPressed_ = true;
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OpenTextEditor(row, model_.rows()[size_t(row)].task);
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // This form of the message carries a step of days in wParam and 0 in lParam; AddRelativeTask
      // sends 0 and the address of a day instead.
      ctl::SendCtlMessage(parentWidget(), WM_CLOCK_MOVE_DAY, e->key() == Qt::Key_Left ? plat::WPARAM(-1) : 1,
                          0);
      SelectRow(0);
      return;
    case Qt::Key_Delete:
      DeleteSelectedTask();
      return;
  }
  // A letter or digit starts the text editor with it.
  const QString typed = e->text();
  if (typed.size() == 1 && typed[0].isLetterOrNumber() && !(e->modifiers() & Qt::ControlModifier)) {
    // The typed character replaces the cell's text, and the cursor is put behind it so that typing
    // continues. If the edit is refused, the key is still used up and the base class does not see
    // it.
    if (EditCell(kColumnTask, row)) {
      CInPlaceEdit& edit = CInPlaceEdit::Instance();
      edit.setText(typed);
      edit.setCursorPosition(1);
    }
    return;
  }
  QTreeWidget::keyPressEvent(e);
}

void CScheduleListCtrl::mousePressEvent(QMouseEvent* e) {
  // Commits before the base class moves the selection to the clicked row.
  CommitPopups();
  QTreeWidget::mousePressEvent(e);
}

void CScheduleListCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex hit = indexAt(e->position().toPoint());
  if (hit.isValid()) {
    CommitPopups();
    // The commit above may have refilled the grid and selected another row, so the clicked row is
    // compared with the selection only now.
    if (hit.row() == SelectedRow()) EditCell(hit.column(), hit.row());
  }
  QTreeWidget::mouseDoubleClickEvent(e);
}

void CScheduleListCtrl::OnTaskListChanged(int) {
  // Noted before the commit and the rebuild, either of which can move the focus, and given back at
  // the end.
  QWidget* focused = QApplication::focusWidget();
  CommitPopups();
  // Any change elsewhere may have removed a task this grid shows.
  Rebuild();
  if (focused) focused->setFocus();
}

// ---- CCalendarCtrl ---------------------------------------------------------------------

CCalendarCtrl::CCalendarCtrl(uint16_t language, QWidget* parent) : QCalendarWidget(parent) {
  // Month and day names in the interface language.
  switch (language & 0x3FF) {
    // The low ten bits of a Windows language id are the primary language: 1033 is 0x0409 and gives
    // 9, English, which takes the default branch. A language without a case of its own gets US
    // English too.
    case kPrimaryPolish:
      setLocale(QLocale(QLocale::Polish, QLocale::Poland));
      break;
    case kPrimaryRomanian:
      setLocale(QLocale(QLocale::Romanian, QLocale::Romania));
      break;
    default:
      setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  setFirstDayOfWeek(Qt::Monday);
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  setGridVisible(false);
  CTaskList& list = CTaskList::Instance();
  list.Attach(this);
  // Zero stands for a day not chosen yet. It has to be replaced before SelectFromModel, which
  // would otherwise turn it into a date.
  if (list.selectedDay == 0) list.selectedDay = Now();
  SelectFromModel();
  connect(this, &QCalendarWidget::selectionChanged, this, [this] { OnSelectionChanged(); });
  // The arrow keys go to Qt's inner view, not to the calendar widget, so they are caught by a
  // filter there. The view is found by Qt's internal object name; if that is not found, Qt's own
  // key handling stays in force.
  if (QWidget* view = findChild<QWidget*>("qt_calendar_calendarview")) view->installEventFilter(this);
}

CCalendarCtrl::~CCalendarCtrl() {
  if (CTaskList::HasInstance()) CTaskList::Instance().Detach(this);
}

void CCalendarCtrl::resizeEvent(QResizeEvent* e) {
  QCalendarWidget::resizeEvent(e);
  FitDayNames();
}

// Shrinks the heading font by half a point at a time until the widest short day name fits into a
// seventh of the width: a calendar 210 pixels wide leaves 30 - 8 = 22 pixels. Each call starts
// from the widget's own font, so the headings grow again when the calendar is widened.
void CCalendarCtrl::FitDayNames() {
  // A heading cell keeps a few pixels of padding on each side.
  constexpr int kCellPadding = 8;
  constexpr qreal kSmallestPointSize = 6;
  const int room = width() / 7 - kCellPadding;
  QFont font = this->font();
  // A font set in pixels reports a point size of -1, which would count as below the smallest size
  // and end the loop before any shrinking.
  if (font.pointSizeF() <= 0) font.setPointSizeF(QFontInfo(font).pointSizeF());
  for (;;) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (int day = 1; day <= 7; ++day)
      widest = std::max(widest, metrics.horizontalAdvance(locale().dayName(day, QLocale::ShortFormat)));
    if (widest <= room || font.pointSizeF() <= kSmallestPointSize) break;
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  QTextCharFormat heading = headerTextFormat();
  if (heading.font() == font) return;
  heading.setFont(font);
  setHeaderTextFormat(heading);
}

void CCalendarCtrl::SelectFromModel() {
  // Taking over the list's day is not a choice by the user, so selectionChanged stays silent.
  const QSignalBlocker quiet(this);
  setSelectedDate(DateOf(CTaskList::Instance().selectedDay));
}

void CCalendarCtrl::UpdateDayStates() {
  // A null date clears the formats of all dates, which removes the previous month's bold days.
  setDateTextFormat(QDate(), QTextCharFormat());
  const Time day = CTaskList::Instance().selectedDay;
  bold_ = BusyDaysOfMonth(day);
  boldMonth_ = DateOf(day);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  // Bit d - 1 stands for day d, so a value of 5 makes days 1 and 3 bold. Bits of days the month
  // lacks must be clear: 31 April gives a null QDate, and setting a format for that would wipe all
  // the others.
  for (int d = 1; d <= 31; ++d)
    if (bold_ & (1u << (d - 1))) setDateTextFormat(QDate(boldMonth_.year(), boldMonth_.month(), d), bold);
}

void CCalendarCtrl::OnSelectionChanged() {
  CTaskList& list = CTaskList::Instance();
  // Days are compared, not times, so choosing the same day again notifies nobody and leaves the
  // stored time of day as it is. A new day is stored as its local midnight.
  if (selectedDate() == DateOf(list.selectedDay)) return;
  list.selectedDay = LocalMidnight(selectedDate());
  list.Notify(kSelectedDayChanged, this);
  UpdateDayStates();
}

void CCalendarCtrl::GoToDay(Time t) {
  {
    // The signal is held back and the handler called directly below, so it runs once per move.
    const QSignalBlocker quiet(this);
    setSelectedDate(DateOf(t));
  }
  OnSelectionChanged();
}

void CCalendarCtrl::MoveDays(int n) {
  {
    const QSignalBlocker quiet(this);
    // Date arithmetic crosses month ends by itself: 31 January plus one day is 1 February.
    setSelectedDate(selectedDate().addDays(n));
  }
  OnSelectionChanged();
}

// Left and right move by a day, up and down by a week. Returning true keeps Qt's view from moving
// the selection a second time.
bool CCalendarCtrl::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(e)->key()) {
      case Qt::Key_Left:
        MoveDays(-1);
        return true;
      case Qt::Key_Right:
        MoveDays(1);
        return true;
      case Qt::Key_Up:
        MoveDays(-7);
        return true;
      case Qt::Key_Down:
        MoveDays(7);
        return true;
    }
  }
  return QCalendarWidget::eventFilter(watched, e);
}

void CCalendarCtrl::OnTaskListChanged(int kind) {
  if (kind == kSelectedDayChanged) SelectFromModel();
  // Relies on the order of the notification kinds: whatever lies between kTaskAdded and
  // kSelectedDayChanged refreshes the bold days.
  if (kind >= kTaskAdded && kind <= kSelectedDayChanged) UpdateDayStates();
}

// ---- CCategoryList ----------------------------------------------------------------------

CCategoryList::CCategoryList(uint16_t language, QWidget* parent) : QTreeWidget(parent), language_(language) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegateForColumn(1, new PictureDelegate(this));
  setContextMenuPolicy(Qt::CustomContextMenu);
  header()->setSectionsClickable(false);
  setFont(ctl::MessageFont());
  // Qt emits itemChanged for changes made by code as well as for the user's ticks, which is why
  // Reload sets reloading_.
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { OnItemChanged(item); });
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this] { ctl::SendCtlMessage(parentWidget(), WM_CLOCK_CATEGORY_ITEM_CHANGED, 0, 0); });
  CTaskList::Instance().Attach(this);
}

CCategoryList::~CCategoryList() {
  if (CTaskList::HasInstance()) CTaskList::Instance().Detach(this);
}

void CCategoryList::InitColumns() {
  setHeaderLabels({QString::fromStdU16String(LoadString(kStrCategoryColumn, language_)),
                   QString::fromStdU16String(LoadString(kStrStateColumn, language_))});
  setColumnWidth(0, kCategoryColumnWidth);
  setColumnWidth(1, kStateColumnWidth);
  Reload();
}

void CCategoryList::Reload() {
  // The selection is kept by row number. With three categories, removing row 1 selects the one
  // that followed it, while removing row 2 leaves nothing selected.
  const int selected = SelectedRow();
  reloading_ = true;
  clear();
  for (const auto& c : CTaskList::Instance().categories()) {
    auto* item = new QTreeWidgetItem({QString::fromStdU16String(c->name), {}});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, c->active ? Qt::Checked : Qt::Unchecked);
    item->setForeground(0, FromColorRef(c->color));
    item->setData(1, kPictureRole, QVariant::fromValue(ClockImage(CategoryStateIcon(*c))));
    addTopLevelItem(item);
  }
  reloading_ = false;
  SelectRow(selected);
}

int CCategoryList::SelectedRow() const {
  QTreeWidgetItem* item = currentItem();
  return item && item->isSelected() ? indexOfTopLevelItem(item) : -1;
}

void CCategoryList::SelectRow(int row) {
  if (row < 0 || row >= topLevelItemCount()) return;
  setCurrentItem(topLevelItem(row));
  topLevelItem(row)->setSelected(true);
  scrollToItem(topLevelItem(row));
}

TaskCategory* CCategoryList::SelectedCategory() const {
  const int row = SelectedRow();
  if (row < 0) return nullptr;
  // The category is found by the name shown in the row, so the rows have to be reloaded after a
  // rename.
  return CTaskList::Instance().FindCategory(topLevelItem(row)->text(0).toStdU16String());
}

void CCategoryList::DeleteSelected() {
  if (TaskCategory* c = SelectedCategory()) CTaskList::Instance().RemoveCategory(c);
  // Reloaded here because OnTaskListChanged does not react to kCategoryDeleted.
  Reload();
  CTaskList::Instance().Notify(kCategoryDeleted, this);
}

void CCategoryList::OnItemChanged(QTreeWidgetItem* item) {
  if (reloading_) return;
  TaskCategory* c = CTaskList::Instance().FindCategory(item->text(0).toStdU16String());
  const bool ticked = item->checkState(0) == Qt::Checked;
  // Other changes to an item arrive here too. Only a tick that differs from the category's state
  // counts as switching it; anything else is just reported to the parent.
  if (!c || c->active == ticked) {
    ctl::SendCtlMessage(parentWidget(), WM_CLOCK_CATEGORY_ITEM_CHANGED, 0, 0);
    return;
  }
  // Set before the notification, so that observers already read the new state.
  c->active = ticked;
  CTaskList::Instance().Notify(kCategoryActivity, this);
}

void CCategoryList::OnTaskListChanged(int kind) {
  if (kind == kCategoryAdded || kind == kCategoryActivity || kind == kCategoryEdited) Reload();
}

}  // namespace chronotal
