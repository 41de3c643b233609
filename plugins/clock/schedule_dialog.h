// The reminder's main window: the month calendar, the categories, the grid of
// the selected day's tasks, the relative-task box (a task due after a delay)
// and the buttons for categories and tasks. A modeless window on the plug-in's
// main thread, made once and then only shown and hidden.
#pragma once

#include <QLineEdit>
#include <QPushButton>

#include "plugins/clock/hour_ctrl.h"
#include "plugins/clock/task_list.h"
#include "reader/controls/grad_dialog.h"

class CToolButton;
class QLabel;

namespace chronotal {

class CChronotalApp;
class CCalendarCtrl;
class CCategoryList;
class CScheduleListCtrl;
class CRtrnEdit;

// Control and command ids of the window.
enum ScheduleIds {
  kIdHide = 1,
  kIdCalendar = 3017,
  kIdRelativeGroup = 3081,
  kIdDelayEdit = 3040,
  kIdDelaySpin = 3041,
  kIdRelativeText = 3064,
  kIdAddRelative = 3060,
  kIdGrid = 3052,
  kIdCategories = 3059,
  kIdAddCategory = 3063,
  kIdDeleteCategory = 3016,
  kIdChangeCategory = 3021,
  kIdConfiguration = 3097,
  kIdDeleteTask = 3062,
  kCmdAddCategory = 32784,
  kCmdChangeCategory = 32785,
  kCmdDeleteCategory = 32786,
  kCmdRefreshCategory = 32796,
  kCmdAddTask = 32791,
  kCmdEditContent = 32792,
  kCmdChangeTime = 32793,
  kCmdChangeParameters = 32794,
};

class ScheduleDialog : public CGradDialog, public Observer {
 public:
  ScheduleDialog(CChronotalApp& app, QWidget* parent = nullptr);
  ~ScheduleDialog() override;

  void OnTaskListChanged(int kind) override;
  void UpdateButtons();
  void OnAddRelativeTask();
  // Runs the category dialog on a new category (none) or the selected one.
  void EditCategory(bool fresh);
  void OnDeleteCategory();
  void OnRefreshCategory();
  // The commands of the context menus.
  void OnCommand(int id);
  // The items of a context menu for the category list (false) or the grid
  // (true): command ids with their enabled state; empty: no menu.
  std::vector<std::pair<int, bool>> ContextMenuItems(bool grid) const;

  CCalendarCtrl* calendar() const { return calendar_; }
  CCategoryList* categories() const { return categories_; }
  CScheduleListCtrl* grid() const { return grid_; }
  QLineEdit* relativeText() const;
  CHourCtrl& delay() { return delay_; }

 protected:
  bool OnInitDialog() override;
  bool WindowProc(ctl::UINT message, ctl::WPARAM wParam, ctl::LPARAM lParam, ctl::LRESULT* result) override;
  void keyPressEvent(QKeyEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void ShowContextMenu(bool grid, const QPoint& at);

  CChronotalApp& app_;
  uint16_t language_;
  QImage strip_;
  CToolButton* toolButtons_[3] = {};
  QPushButton* deleteTask_;
  QPushButton* add_;
  QPushButton* hide_;
  QPushButton* configuration_;
  CRtrnEdit* relativeText_;
  CHourEdit* delayEdit_;
  CHourSpinButton* delaySpin_;
  CHourCtrl delay_;
  CCalendarCtrl* calendar_;
  CCategoryList* categories_;
  CScheduleListCtrl* grid_;
};

}  // namespace chronotal
