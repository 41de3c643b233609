// The schedule window's three observing controls: the task grid of the
// selected day (CScheduleListCtrl), the month calendar with its bold days
// (CCalendarCtrl) and the category list with its check boxes and pictures
// (CCategoryList). Their rules live in schedule_model.h; these widgets show
// them and carry the user's edits into the task list.
#pragma once

#include <QCalendarWidget>
#include <QImage>
#include <QTreeWidget>

#include "plugins/clock/schedule_model.h"
#include "plugins/clock/task_list.h"

namespace chronotal {

class CScheduleListCtrl : public QTreeWidget, public Observer {
 public:
  explicit CScheduleListCtrl(uint16_t language, QWidget* parent = nullptr);
  ~CScheduleListCtrl() override;

  void InitColumns();
  void Rebuild();
  // Opens the editor of a cell; false for a task of an imported category or
  // a column other than 0-2.
  bool EditCell(int column, int row);
  void AddRelativeTask(int64_t seconds, const std::u16string& text);
  void DeleteSelectedTask();
  bool IsTaskRowSelected() const { return model_.TaskAt(SelectedRow()) != nullptr; }
  bool IsSelectedTaskEditable() const { return model_.IsTaskEditable(SelectedRow()); }
  int SelectedRow() const;
  void SelectRow(int row);
  // Commits an open time or type pop-up (its result is applied first).
  void CommitPopups();
  const ScheduleGridModel& model() const { return model_; }

  void OnTaskListChanged(int kind) override;

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void Fill();
  QRect CellRect(int column, int row);
  void OnCellEdited(const CellEditRecord& record);
  void Apply(const ScheduleGridModel::Outcome& outcome);
  void OpenTextEditor(int row, const std::u16string& text);

  uint16_t language_;
  ScheduleGridModel model_;
  bool tabPressed_ = false;
  bool clockOpen_ = false, typeOpen_ = false;
  QImage icons_[3];
};

class CCalendarCtrl : public QCalendarWidget, public Observer {
 public:
  explicit CCalendarCtrl(uint16_t language, QWidget* parent = nullptr);
  ~CCalendarCtrl() override;
  void UpdateDayStates();
  void GoToDay(Time t);
  void MoveDays(int n);
  void OnTaskListChanged(int kind) override;
  uint32_t boldDays() const { return bold_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void OnSelectionChanged();
  void SelectFromModel();
  // Shrinks the weekday headings' font until the longest short name fits
  // a seventh of the width (Polish "niedz." does not at the window's font).
  void FitDayNames();
  uint32_t bold_ = 0;
  QDate boldMonth_;
};

class CCategoryList : public QTreeWidget, public Observer {
 public:
  explicit CCategoryList(uint16_t language, QWidget* parent = nullptr);
  ~CCategoryList() override;
  void InitColumns();
  void Reload();
  int SelectedRow() const;
  void SelectRow(int row);
  TaskCategory* SelectedCategory() const;
  bool CanDeleteSelected() const { return CanDeleteCategory(SelectedCategory()); }
  void DeleteSelected();
  void OnTaskListChanged(int kind) override;

 private:
  void OnItemChanged(QTreeWidgetItem* item);
  uint16_t language_;
  bool reloading_ = false;
};

}  // namespace chronotal
