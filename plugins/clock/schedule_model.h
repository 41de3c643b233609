// What the schedule window shows and how its edits change the task list,
// without the widgets: the grid of the selected day (24 hour rows with the
// day's tasks under their hours), the outcome of every cell edit, relative
// tasks and deletion; the category list's pictures and rules; and the days of
// a month the calendar shows in bold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/clock/clock_messages.h"
#include "plugins/clock/task_list.h"

namespace chronotal {

// "07:05".
std::u16string FormatClock(int hours, int minutes);
// Hours and minutes of "H:M" (without a colon both come from the whole text).
void ParseClock(const std::u16string& text, int& hours, int& minutes);
// The type picture of a task: relative, repeating or dated.
int TaskIcon(const Task& task);
// The state picture of a category: failed import, file, Internet or user.
int CategoryStateIcon(const TaskCategory& category);
// Bit d - 1 set for every day d of the month of `anyDay` on which a task of an
// active category falls.
uint32_t BusyDaysOfMonth(Time anyDay);
// A category may be deleted when another user category remains.
bool CanDeleteCategory(const TaskCategory* category);

// Grid columns.
enum GridColumn { kColumnTask = 0, kColumnTime = 1, kColumnType = 2 };

class ScheduleGridModel {
 public:
  struct Row {
    int map = 0;  // 0 or more: index into dayTasks; -1-h: the row of hour h
    std::u16string task, time;
  };

  // The day's tasks of every active category, by time of day.
  void CollectDayTasks();
  // Rows for the task list's selected day.
  void Rebuild();
  // The text of a task made on an hour row's time cell ("New task").
  void SetNewTaskText(std::u16string text) { newTaskText_ = std::move(text); }

  const std::vector<Row>& rows() const { return rows_; }
  int RowCount() const { return int(rows_.size()); }
  bool IsHourRow(int row) const { return row >= 0 && row < RowCount() && rows_[size_t(row)].map < 0; }
  int HourOfRow(int row) const { return -1 - rows_[size_t(row)].map; }
  // The task of a row, or null (an hour row, a row outside the grid).
  Task* TaskAt(int row) const;
  // A task of a user category.
  bool IsTaskEditable(int row) const;
  // The row of a task (by id), or the row count when it is not shown.
  int FindTaskRow(const Task& task) const;
  const std::vector<Task*>& dayTasks() const { return dayTasks_; }

  // What an edit did: the row to select, the notices to send (kinds of the
  // task list), and a day for the calendar to move to (0: none).
  struct Outcome {
    int row = -1;
    std::vector<int> notices;
    Time moveDayTo = 0;
    bool selects = true;  // false: nothing is selected afterwards
    int64_t taskId = -1;  // the task added or changed
  };
  // The end of an in-place edit; `selected` is the category list's choice.
  Outcome OnCellEdited(const CellEditRecord& edit, TaskCategory* selected);
  // A task due `seconds` from now in the first user category.
  Outcome AddRelativeTask(int64_t seconds, const std::u16string& text);
  // Deletes the task of a row (nothing for an hour row or an imported task).
  Outcome DeleteTask(int row);

 private:
  // The category new tasks go to: the selected one, else the first user category.
  static TaskCategory* TargetCategory(TaskCategory* selected);
  Outcome AddToCategory(const Task& task, TaskCategory* selected);
  int RowOfNewTask(const Task& task);

  std::vector<Task*> dayTasks_;
  std::vector<Row> rows_;
  std::u16string newTaskText_ = u"New task";
};

}  // namespace chronotal
