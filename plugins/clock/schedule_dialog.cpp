/*
 * Builds the reminder's main window and turns its buttons, menus and messages into changes of the
 * shared task list. The constructor creates the controls, lays them out, connects their signals
 * and attaches the window to CTaskList; OnInitDialog then fills them and sets the first selection.
 * Tool buttons and context menu commands end in the same methods, which edit a category or open
 * the editor of a grid cell. After a category is added, edited or refreshed here, Notify tells the
 * list's observers, and this window answers by working out again which buttons are enabled.
 * Messages to WindowProc move the calendar or fetch the selected category.
 */
#include "plugins/clock/schedule_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "platform/text.h"
#include "plugins/clock/category_dialog.h"
#include "plugins/clock/chronotal_app.h"
#include "plugins/clock/clock_messages.h"
#include "plugins/clock/clock_pictures.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/modal.h"
#include "plugins/clock/popup_editors.h"
#include "plugins/clock/schedule_controls.h"
#include "plugins/clock/window_text.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/fonts.h"
#include "reader/controls/tool_button.h"

namespace chronotal {

namespace {

// The tool buttons' cells in picture 3029: normal and greyed x, and tooltip.
struct ToolCell {
  int id, x, disabledX, tooltip;
};
// The order is relied on elsewhere: toolButtons_ follows this table, and the connections and
// UpdateButtons use index 0 for add, 1 for delete and 2 for change. Each greyed cell lies 96
// pixels right of its normal one, for example 16 and 112.
const ToolCell kToolCells[3] = {{kIdAddCategory, 0, 96, kStrTipAddCategory},
                                {kIdDeleteCategory, 16, 112, kStrTipDeleteCategory},
                                {kIdChangeCategory, 32, 128, kStrTipChangeCategory}};
constexpr int kToolIconSize = 16;
// The default delay of a relative task: five minutes.
constexpr int kDefaultDelayMinutes = 5;
// Shared by the calendar and the category list, so that both fill the left column to the same
// edge.
constexpr int kLeftColumnWidth = 262;

}  // namespace

ScheduleDialog::ScheduleDialog(CChronotalApp& app, QWidget* parent)
    : CGradDialog(DialogIdForLanguage(kDialogSchedule, app.language()), parent),
      app_(app),
      language_(app.language()) {
  auto t = [this](int id) { return Q(LoadString(id, language_)); };
  setWindowTitle(t(kStrWinCaption));
  SetWindowStyle(ctl::WS_CAPTION | ctl::WS_SYSMENU);
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(ClockImage(kIconClock)));
  setWindowIcon(icon);
  // A member and not a local, because the tool buttons made below keep a pointer to this image.
  strip_ = ClockImage(kPngToolStrip);
  setFont(ctl::MessageFont());

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(10, 8, 10, 10);
  layout->setHorizontalSpacing(10);
  layout->setVerticalSpacing(8);

  calendar_ = new CCalendarCtrl(language_, this);
  ctl::SetCtlId(calendar_, kIdCalendar);
  calendar_->setFixedWidth(kLeftColumnWidth);
  layout->addWidget(calendar_, 0, 0);

  auto* group = new QGroupBox(t(kStrWinGroup), this);
  ctl::SetCtlId(group, kIdRelativeGroup);
  auto* groupLayout = new QVBoxLayout(group);
  auto* first = new QHBoxLayout;
  first->addWidget(new QLabel(t(kStrWinAddIn), group));
  delayEdit_ = new CHourEdit(group);
  ctl::SetCtlId(delayEdit_, kIdDelayEdit);
  delayEdit_->setFixedWidth(56);
  delaySpin_ = new CHourSpinButton(group);
  ctl::SetCtlId(delaySpin_, kIdDelaySpin);
  first->addWidget(delayEdit_);
  first->addWidget(delaySpin_);
  first->addWidget(new QLabel(t(kStrWinMinutes), group));
  first->addStretch();
  groupLayout->addLayout(first);
  auto* second = new QHBoxLayout;
  relativeText_ = new CRtrnEdit(group);
  relativeText_->SetOwner(this);
  ctl::SetCtlId(relativeText_, kIdRelativeText);
  add_ = new QPushButton(t(kStrWinAdd), group);
  ctl::SetCtlId(add_, kIdAddRelative);
  second->addWidget(relativeText_, 1);
  second->addWidget(add_);
  groupLayout->addLayout(second);
  layout->addWidget(group, 0, 1, Qt::AlignTop);

  categories_ = new CCategoryList(language_, this);
  ctl::SetCtlId(categories_, kIdCategories);
  categories_->setFixedWidth(kLeftColumnWidth);
  layout->addWidget(categories_, 1, 0);

  grid_ = new CScheduleListCtrl(language_, this);
  ctl::SetCtlId(grid_, kIdGrid);
  grid_->setMinimumSize(420, 330);
  layout->addWidget(grid_, 1, 1, 1, 1);
  layout->setRowStretch(1, 1);
  layout->setColumnStretch(1, 1);

  auto* tools = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    auto* b = new CToolButton(this);
    ctl::SetCtlId(b, kToolCells[i].id);
    b->m_pImage = &strip_;
    b->m_nIconX = kToolCells[i].x;
    // The greyed cell goes into the button's slot for the checked picture.
    b->m_nCheckedIconX = kToolCells[i].disabledX;
    b->m_nIconWidth = b->m_nIconHeight = kToolIconSize;
    b->m_bShowCaption = false;
    b->SizeToContent();
    // Fixes the size that SizeToContent has just worked out, so the layout cannot stretch the
    // button.
    b->setFixedSize(b->size());
    b->SetTooltip(LoadString(kToolCells[i].tooltip, language_).c_str());
    toolButtons_[i] = b;
    tools->addWidget(b);
  }
  tools->addStretch();
  layout->addLayout(tools, 2, 0);

  auto* buttons = new QHBoxLayout;
  deleteTask_ = new QPushButton(t(kStrWinDeleteTask), this);
  ctl::SetCtlId(deleteTask_, kIdDeleteTask);
  configuration_ = new QPushButton(t(kStrWinConfiguration), this);
  ctl::SetCtlId(configuration_, kIdConfiguration);
  hide_ = new QPushButton(t(kStrWinHide), this);
  ctl::SetCtlId(hide_, kIdHide);
  hide_->setDefault(true);
  buttons->addWidget(deleteTask_);
  buttons->addStretch();
  buttons->addWidget(configuration_);
  buttons->addWidget(hide_);
  layout->addLayout(buttons, 2, 1);

  connect(toolButtons_[0], &QAbstractButton::clicked, this, [this] { EditCategory(true); });
  connect(toolButtons_[1], &QAbstractButton::clicked, this, [this] { OnDeleteCategory(); });
  connect(toolButtons_[2], &QAbstractButton::clicked, this, [this] { EditCategory(false); });
  connect(add_, &QPushButton::clicked, this, [this] { OnAddRelativeTask(); });
  connect(deleteTask_, &QPushButton::clicked, this, [this] {
    grid_->DeleteSelectedTask();
    grid_->setFocus();
  });
  connect(configuration_, &QPushButton::clicked, this, [this] { app_.ShowConfigurationDialog(1, true); });
  connect(hide_, &QPushButton::clicked, this, [this] { OnOK(); });
  // Add is enabled only while the box holds text. The signal comes only with a change, so
  // OnInitDialog sets the first state itself.
  connect(relativeText_, &QLineEdit::textChanged, this,
          [this] { add_->setEnabled(!relativeText_->text().isEmpty()); });
  // For a scrolling widget Qt gives this point in viewport coordinates, so it is the viewport that
  // maps it to the screen, here and for the grid.
  connect(categories_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowContextMenu(false, categories_->viewport()->mapToGlobal(at)); });
  connect(grid_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowContextMenu(true, grid_->viewport()->mapToGlobal(at)); });
  // Attached last: a notice leads to UpdateButtons, which reads the tool buttons, the category
  // list, the grid and the delete button, so they must all exist by now.
  CTaskList::Instance().Attach(this);
}

ScheduleDialog::~ScheduleDialog() {
  // The window may outlive the task list, so it asks whether the list still exists before calling
  // Instance().
  if (CTaskList::HasInstance()) CTaskList::Instance().Detach(this);
}

QLineEdit* ScheduleDialog::relativeText() const { return relativeText_; }

bool ScheduleDialog::OnInitDialog() {
  CGradDialog::OnInitDialog();
  // The buttons paint over the window's gradient where the layout put them.
  layout()->activate();
  for (CToolButton* b : toolButtons_) SendParentBkgndTo(b);
  // The delay control needs its edit and spin button before SetMinutes below can show the default
  // delay.
  delay_.Attach(delayEdit_, delaySpin_);
  delay_.SetOwner(this);
  categories_->InitColumns();
  calendar_->UpdateDayStates();
  grid_->InitColumns();
  UpdateButtons();
  delay_.SetMinutes(kDefaultDelayMinutes);
  add_->setEnabled(!relativeText_->text().isEmpty());
  categories_->SelectRow(0);
  grid_->SelectRow(0);
  return true;
}

void ScheduleDialog::OnTaskListChanged(int) { UpdateButtons(); }

// The three conditions differ: any selected category row can be changed, deletion also needs
// CanDeleteCategory to agree, and a task must belong to a user category.
void ScheduleDialog::UpdateButtons() {
  toolButtons_[2]->setEnabled(categories_->SelectedRow() >= 0);
  toolButtons_[1]->setEnabled(categories_->CanDeleteSelected());
  deleteTask_->setEnabled(grid_->IsSelectedTaskEditable());
}

// Reached from the Add button and from Enter forwarded by a control. Enter can arrive while the
// box is empty, hence the test here although Add is disabled then. A delay of 5 minutes is passed
// on as 300 seconds.
void ScheduleDialog::OnAddRelativeTask() {
  const int64_t seconds = int64_t(delay_.GetMinutes()) * 60;
  const std::u16string text = relativeText_->text().toStdU16String();
  if (!text.empty()) grid_->AddRelativeTask(seconds, text);
  relativeText_->clear();
  grid_->setFocus();
}

// A new category belongs to `created` until AddCategory accepts it; if the dialog is cancelled it
// is destroyed on return. For an existing one the dialog gets the pointer of the selected
// category, and without a selection nothing opens.
void ScheduleDialog::EditCategory(bool fresh) {
  std::unique_ptr<TaskCategory> created;
  TaskCategory* category = nullptr;
  if (fresh) {
    created = std::make_unique<TaskCategory>();
    category = created.get();
  } else {
    category = categories_->SelectedCategory();
    if (!category) return;
  }
  CCategoryDialog dialog(app_.language(), this);
  dialog.SetCategory(category);
  // The grid does not repaint while the dialog runs. Updates must be switched on again before the
  // result is tested, or a cancelled dialog would leave the grid frozen.
  grid_->setUpdatesEnabled(false);
  const int result = ModalTracker::Instance().Run(dialog);
  grid_->setUpdatesEnabled(true);
  if (result != plat::IDOK) return;
  CTaskList& list = CTaskList::Instance();
  if (fresh) {
    if (!list.AddCategory(created)) return;
    list.Notify(kCategoryAdded);
  } else {
    list.Notify(kCategoryEdited);
  }
}

void ScheduleDialog::OnDeleteCategory() {
  TaskCategory* category = categories_->SelectedCategory();
  // Checked again here because the call can come from the button, the menu or OnCommand, not just
  // from a control that is enabled at that moment.
  if (!category || !categories_->CanDeleteSelected()) return;
  const std::u16string text =
      plat::FormatU16(LoadString(kStrRemoveCategoryQuestion, language_).c_str(), category->name.c_str());
  if (ModalTracker::Instance().MessageBox(text, LoadString(kStrWarning, language_),
                                          plat::MB_YESNO | plat::MB_ICONQUESTION,
                                          kStrRemoveCategoryQuestion) != plat::IDYES)
    return;
  categories_->DeleteSelected();
  // The selected row is gone, so the first row takes over, and UpdateButtons then judges that new
  // selection.
  categories_->SelectRow(0);
  categories_->setFocus();
  UpdateButtons();
}

// Does not test for an imported category; it is ContextMenuItems that greys the command for user
// categories.
void ScheduleDialog::OnRefreshCategory() {
  if (TaskCategory* category = categories_->SelectedCategory()) {
    category->Update();
    CTaskList::Instance().Notify(kCategoryEdited);
  }
}

void ScheduleDialog::OnCommand(int id) {
  switch (id) {
    case kCmdAddCategory:
      EditCategory(true);
      return;
    case kCmdChangeCategory:
      EditCategory(false);
      return;
    case kCmdDeleteCategory:
      OnDeleteCategory();
      return;
    case kCmdRefreshCategory:
      OnRefreshCategory();
      return;
    // Both commands open the text cell. On an hour row the finished edit makes a new task, on a
    // task row it replaces the text; ScheduleGridModel::OnCellEdited tells them apart by the row.
    case kCmdAddTask:
    case kCmdEditContent:
      grid_->EditCell(0, grid_->SelectedRow());
      return;
    case kCmdChangeTime:
      grid_->EditCell(1, grid_->SelectedRow());
      return;
    case kCmdChangeParameters:
      grid_->EditCell(2, grid_->SelectedRow());
      return;
  }
}

// For the grid, no selection and an imported task both give an empty list and so no menu, an hour
// row offers only adding, and a user's task offers its three edits. For the categories, id 0
// stands for a separator, and refreshing is enabled only for an imported category.
std::vector<std::pair<int, bool>> ScheduleDialog::ContextMenuItems(bool grid) const {
  if (grid) {
    const int row = grid_->SelectedRow();
    if (row < 0) return {};
    if (!grid_->IsTaskRowSelected()) return {{kCmdAddTask, true}};
    if (!grid_->IsSelectedTaskEditable()) return {};
    return {{kCmdEditContent, true}, {kCmdChangeTime, true}, {kCmdChangeParameters, true}};
  }
  if (categories_->SelectedRow() < 0) return {{kCmdAddCategory, true}};
  const TaskCategory* c = categories_->SelectedCategory();
  return {{kCmdAddCategory, true},
          {kCmdChangeCategory, true},
          {kCmdDeleteCategory, categories_->CanDeleteSelected()},
          {0, false},
          {kCmdRefreshCategory, c && c->imported != kUserCategory}};
}

// Item texts come from the menu resource in the window's language, while order and enabled state
// come from ContextMenuItems. The two are matched by command id, and an id the resource lacks is
// left out.
void ScheduleDialog::ShowContextMenu(bool grid, const QPoint& at) {
  const auto items = ContextMenuItems(grid);
  if (items.empty()) return;
  std::vector<MenuPopup> popups;
  LoadMenuForLanguage(kScheduleMenu, language_, popups);
  QMenu menu(this);
  for (const auto& [id, enabled] : items) {
    if (id == 0) {
      menu.addSeparator();
      continue;
    }
    for (const MenuPopup& popup : popups)
      for (const MenuItem& item : popup.items)
        if (item.command == id) {
          QAction* action = menu.addAction(QString::fromStdU16String(item.text));
          action->setEnabled(enabled);
          action->setData(id);
          // Leaves both inner loops at once, so an id that occurs in several pop-ups is added only
          // once.
          goto next;
        }
  next:;
  }
  // A null action means the menu was dismissed; otherwise the id stored in the action's data
  // selects the command.
  if (QAction* chosen = ModalTracker::Instance().RunMenu(menu, at)) OnCommand(chosen->data().toInt());
}

bool ScheduleDialog::WindowProc(ctl::UINT message, ctl::WPARAM wParam, ctl::LPARAM lParam,
                                ctl::LRESULT* result) {
  switch (message) {
    // wParam tells how to move: 0 goes to the Time that lParam points to, 1 and -1 move a day, 2
    // and -2 a week, so -2 becomes MoveDays(-7). The signed cast lets the negative values compare
    // correctly. Other values give result 0 but still count as handled.
    case WM_CLOCK_MOVE_DAY: {
      const auto how = static_cast<intptr_t>(wParam);
      *result = 1;
      if (how == 0)
        calendar_->GoToDay(*reinterpret_cast<const Time*>(lParam));
      else if (how == 1 || how == -1)
        calendar_->MoveDays(int(how));
      else if (how == 2 || how == -2)
        calendar_->MoveDays(how > 0 ? 7 : -7);
      else
        *result = 0;
      return true;
    }
    // The result is a pointer to the list's own category, or null without a selection; the sender
    // does not come to own it.
    case WM_CLOCK_GET_CATEGORY:
      *result = reinterpret_cast<ctl::LRESULT>(categories_->SelectedCategory());
      return true;
    // One refresh serves both messages, since the tool buttons depend on the category selection
    // and the delete button on the grid's.
    case WM_CLOCK_CATEGORY_ITEM_CHANGED:
    case WM_CLOCK_TASK_ITEM_CHANGED:
      UpdateButtons();
      *result = 0;
      return true;
    case WM_CHAR_FORWARDED:
      if (wParam == kKeyEnter) OnAddRelativeTask();
      return true;
  }
  return CGradDialog::WindowProc(message, wParam, lParam, result);
}

void ScheduleDialog::keyPressEvent(QKeyEvent* e) {
  // Enter and Escape never close the window unless the Hide button has the
  // focus; elsewhere they belong to the focused control.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (focusWidget() == hide_) OnOK();
    // The key stops here and does not reach the base class handler.
    e->accept();
    return;
  }
  CGradDialog::keyPressEvent(e);
}

// Tied to the hide event and not to the Hide button, so that every way of hiding the window arms
// the timer, provided the plug-in has started and the host is new enough.
void ScheduleDialog::hideEvent(QHideEvent* e) {
  CGradDialog::hideEvent(e);
  if (app_.started() && app_.hostVersion.IsNewerThan13()) app_.host().ArmTimerMs(kTimerShow, 1);
}

}  // namespace chronotal
