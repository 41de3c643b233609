/*
 * Works out the rows of the day grid and applies the user's edits to the task list, without
 * touching a widget. Rebuild gathers the selected day's tasks from the active categories into
 * dayTasks_ and lays them among 24 hour rows, whose `map` links a row to its task. The edit
 * methods change tasks through their category, bring the rows up to date where needed and return
 * an Outcome with the row to select and the notices to send; sending them is left to the caller.
 * dayTasks_ holds plain pointers to tasks owned by the categories, so it must be refreshed or
 * trimmed when a task is removed.
 */
#include "plugins/clock/schedule_model.h"

#include <algorithm>

#include "plugins/clock/clock_pictures.h"
#include "plugins/clock/text_utils.h"

namespace chronotal {

namespace {

constexpr int kHoursPerDay = 24;

// a before b when a is earlier in the day than b.
bool EarlierTimeOfDay(const Task* a, const Task* b) {
  // The date is left out on purpose: a recurring task keeps the date of its own `time`, which need
  // not be the day shown.
  const LocalFields fa = Local(a->time), fb = Local(b->time);
  return std::tie(fa.hour, fa.minute, fa.second) < std::tie(fb.hour, fb.minute, fb.second);
}

}  // namespace

std::u16string FormatClock(int hours, int minutes) {
  // Pads 0 to 9 only, so 7 and 5 give "07:05" while other numbers stay as they are.
  auto two = [](int n) { return (n >= 0 && n < 10 ? u"0" : u"") + IntToText(n); };
  return two(hours) + u":" + two(minutes);
}

// Splits at the first colon and checks no range; for dated tasks it is TryBuildLocalTime that
// refuses an impossible clock time.
void ParseClock(const std::u16string& text, int& hours, int& minutes) {
  const size_t colon = text.find(u':');
  hours = TextToInt(colon == std::u16string::npos ? std::u16string_view(text)
                                                  : std::u16string_view(text).substr(0, colon));
  minutes = TextToInt(colon == std::u16string::npos ? std::u16string_view(text)
                                                    : std::u16string_view(text).substr(colon + 1));
}

int TaskIcon(const Task& task) {
  if (task.mode == kRelativeTask) return kPngRelativeTask;
  return task.IsRecurring() ? kPngRecurringTask : kPngDatedTask;
}

int CategoryStateIcon(const TaskCategory& c) {
  // A failed update hides the kind of import; lastError is ignored for a user category.
  if (c.imported != kUserCategory && c.lastError != kUpdateOk) return kPngFailedCategory;
  if (c.imported == kFileCategory) return kPngFileCategory;
  if (c.imported == kInternetCategory) return kPngInternetCategory;
  return kPngUserCategory;
}

bool CanDeleteCategory(const TaskCategory* category) {
  // Contains comes before the pointer is used, so a category that has left the list gives false.
  return category && CTaskList::Instance().Contains(category) && !category->IsOnlyUserCategory();
}

uint32_t BusyDaysOfMonth(Time anyDay) {
  const LocalFields f = Local(anyDay);
  uint32_t days = 0;
  Time day = BuildLocalTime(f.year, f.month, 1, 0, 0, 0);
  // Steps by local calendar days until the month changes, so month lengths need no table. Busy
  // days 1 and 5 give bits 0 and 4, that is 17; day 31 takes bit 30 and still fits.
  for (int d = 1; Local(day).month == f.month; ++d, day = AddLocalDays(day, 1)) {
    for (const auto& c : CTaskList::Instance().categories()) {
      if (!c->active) continue;
      bool busy = !c->DatedTasksOn(day).empty();
      for (size_t i = 0; !busy && i < c->recurringTasks().size(); ++i)
        busy = c->recurringTasks()[i]->OccursOn(day);
      if (busy) {
        days |= 1u << (d - 1);
        break;
      }
    }
  }
  return days;
}

void ScheduleGridModel::CollectDayTasks() {
  dayTasks_.clear();
  const Time day = CTaskList::Instance().selectedDay;
  for (const auto& c : CTaskList::Instance().categories()) {
    if (!c->active) continue;
    for (Task* t : c->DatedTasksOn(day)) dayTasks_.push_back(t);
    for (const auto& t : c->recurringTasks())
      if (t->OccursOn(day)) dayTasks_.push_back(t.get());
  }
  // A stable sort keeps tasks of equal time in the order gathered: by category, dated ones before
  // recurring ones.
  std::stable_sort(dayTasks_.begin(), dayTasks_.end(), EarlierTimeOfDay);
}

void ScheduleGridModel::Rebuild() {
  CollectDayTasks();
  rows_.clear();
  for (int h = 0; h < kHoursPerDay; ++h) rows_.push_back({-1 - h, u"", FormatClock(h, 0)});
  // Goes from the latest task to the earliest, so the rows above the insertion point are still
  // plain hour rows and hour + 1 is the place right below the task's hour. With 07:05, 07:40 and
  // 09:00, the inserts go to 10, 8 and 8, and 07:05 pushes 07:40 down to row 9. This needs
  // dayTasks_ sorted by time of day.
  for (int i = int(dayTasks_.size()) - 1; i >= 0; --i) {
    const Task* t = dayTasks_[size_t(i)];
    const LocalFields f = Local(t->time);
    rows_.insert(rows_.begin() + f.hour + 1, Row{i, t->text, FormatClock(f.hour, f.minute)});
  }
}

Task* ScheduleGridModel::TaskAt(int row) const {
  if (row < 0 || row >= RowCount() || rows_[size_t(row)].map < 0) return nullptr;
  return dayTasks_[size_t(rows_[size_t(row)].map)];
}

bool ScheduleGridModel::IsTaskEditable(int row) const {
  const Task* t = TaskAt(row);
  return t && t->category && t->category->imported == kUserCategory;
}

// Compares ids and not addresses, first finding the index in dayTasks_ and then the row that maps
// to it.
int ScheduleGridModel::FindTaskRow(const Task& task) const {
  int index = -1;
  for (size_t i = 0; i < dayTasks_.size(); ++i)
    if (dayTasks_[i]->id() == task.id()) {
      index = int(i);
      break;
    }
  for (int r = 0; index >= 0 && r < RowCount(); ++r)
    if (rows_[size_t(r)].map == index) return r;
  return RowCount();
}

// Returns -1 and leaves the rows alone when the task does not fall on the selected day, unlike
// FindTaskRow, which reports a missing task with the row count.
int ScheduleGridModel::RowOfNewTask(const Task& task) {
  CollectDayTasks();
  if (std::none_of(dayTasks_.begin(), dayTasks_.end(), [&](const Task* t) { return t->id() == task.id(); }))
    return -1;
  Rebuild();
  return FindTaskRow(task);
}

TaskCategory* ScheduleGridModel::TargetCategory(TaskCategory* selected) {
  if (selected && selected->imported == kUserCategory && CTaskList::Instance().Contains(selected))
    return selected;
  return CTaskList::Instance().FirstUserCategory();
}

ScheduleGridModel::Outcome ScheduleGridModel::AddToCategory(const Task& task, TaskCategory* selected) {
  Outcome out;
  TaskCategory* category = TargetCategory(selected);
  // Every category imported: there is no place for a task of the user.
  if (!category) {
    out.selects = false;
    return out;
  }
  const bool wasActive = category->active;
  // CollectDayTasks skips inactive categories, so the new task would stay invisible without this.
  // Switching the category on also brings in its other tasks, hence the full rebuild and the
  // different notice below.
  category->active = true;
  Task* stored = category->AddTask(task);
  out.taskId = stored->id();
  if (wasActive) {
    out.row = RowOfNewTask(*stored);
    out.notices = {kTaskAdded};
  } else {
    Rebuild();
    out.row = FindTaskRow(*stored);
    out.notices = {kCategoryActivity};
  }
  return out;
}

ScheduleGridModel::Outcome ScheduleGridModel::OnCellEdited(const CellEditRecord& edit,
                                                           TaskCategory* selected) {
  Outcome out;
  const int r = edit.iItem;
  if (r < 0 || r >= RowCount()) return out;
  // Bit 0 of lParam marks a cancelled edit and, for the type column, the higher bits hold the
  // preset: 6 means preset 3 accepted, 7 the same preset cancelled.
  const bool cancelled = (edit.lParam & 1) != 0;
  const Time day = CTaskList::Instance().selectedDay;
  Task* task = TaskAt(r);
  switch (edit.iSubItem) {
    case kColumnTask:
      if (!task) {
        if (edit.text.empty()) {
          out.selects = false;
          return out;
        }
        Task fresh;
        fresh.text = edit.text;
        const LocalFields d = Local(day);
        // An hour row supplies the time: a `map` of -8 is hour 7, so the task is set to 07:00 of
        // the selected day.
        fresh.SetTime(BuildLocalTime(d.year, d.month, d.day, HourOfRow(r), 0, 0));
        return AddToCategory(fresh, selected);
      }
      task->text = edit.text;
      // The text does not affect the order, so the row is patched without a rebuild.
      rows_[size_t(r)].task = edit.text;
      out.row = r;
      out.notices = {kTaskChanged};
      return out;
    case kColumnTime: {
      int hours = 0, minutes = 0;
      ParseClock(edit.text, hours, minutes);
      if (!task) {
        if (cancelled) {
          out.selects = false;
          return out;
        }
        Task fresh;
        fresh.text = newTaskText_;
        const LocalFields d = Local(day);
        Time at = 0;
        if (!TryBuildLocalTime(d.year, d.month, d.day, hours, minutes, 0, at)) return out;
        fresh.SetTime(at);
        return AddToCategory(fresh, selected);
      }
      Time at = 0;
      if (task->mode == kRelativeTask) {
        // For a relative task the typed clock is a delay and not a time of day: "1:30" becomes
        // 5400 seconds, counted from now.
        task->intervalTime = int64_t(hours) * 3600 + int64_t(minutes) * 60;
        at = Now() + task->intervalTime;
      } else {
        // Only the clock changes; the task keeps its own date, which for a recurring task may
        // differ from the day shown.
        const LocalFields own = Local(task->time);
        if (!TryBuildLocalTime(own.year, own.month, own.day, hours, minutes, 0, at)) return out;
      }
      task->SetTime(at);
      Rebuild();
      out.row = FindTaskRow(*task);
      out.notices = {kTaskChanged};
      return out;
    }
    case kColumnType: {
      out.row = r;
      if (!task || cancelled) return out;
      task->SetRecurrence(RRule::FromPreset(int(edit.lParam >> 1)));
      const Time shownDay = day;
      if (task->IsRecurring()) {
        const Time midnight = MidnightOf(day);
        // If the new rule skips the day shown, the selection moves to the next occurrence so that
        // the task stays in view.
        if (!task->OccursOn(midnight)) {
          const auto [found, next] = task->NextOccurrence(midnight);
          if (found) {
            CTaskList::Instance().selectedDay = next;
            out.notices.push_back(kSelectedDayChanged);
          }
        }
      }
      const LocalFields d = Local(shownDay), own = Local(task->time);
      // `shownDay` was read before selectedDay could move, so the task is dated on the day where
      // the user edited it, with its seconds cleared.
      task->SetTime(BuildLocalTime(d.year, d.month, d.day, own.hour, own.minute, 0));
      TaskCategory* target = CTaskList::Instance().FindCategory(edit.text);
      if (target && target != task->category && task->category) {
        TaskCategory* old = task->category;
        // The task is added to the target before the old entry is removed, because *task is the
        // source; from then on only the returned pointer may be used.
        Task* moved = target->AddTask(*task);
        old->RemoveTask(task);
        task = moved;
      }
      Rebuild();
      const int row = FindTaskRow(*task);
      // A task moved into an inactive category is no longer shown, so the selection stays at the
      // edited row number.
      out.row = row < RowCount() ? row : r;
      out.notices.push_back(kTaskChanged);
      return out;
    }
  }
  return out;
}

ScheduleGridModel::Outcome ScheduleGridModel::AddRelativeTask(int64_t seconds, const std::u16string& text) {
  Task fresh;
  fresh.text = text;
  fresh.mode = kRelativeTask;
  fresh.intervalTime = seconds;
  fresh.SetTime(Now() + seconds);
  // The category list's selection plays no part here; the first user category always gets the
  // task.
  TaskCategory* category = CTaskList::Instance().FirstUserCategory();
  Outcome out;
  if (!category) {
    out.selects = false;
    return out;
  }
  const bool wasActive = category->active;
  Task* stored = category->AddTask(fresh);
  category->active = true;
  out.taskId = stored->id();
  out.row = RowOfNewTask(*stored);
  // The task falls on another day: the calendar moves there.
  if (out.row == -1) out.moveDayTo = stored->time;
  out.notices = {wasActive ? kTaskAdded : kCategoryActivity};
  return out;
}

ScheduleGridModel::Outcome ScheduleGridModel::DeleteTask(int row) {
  Outcome out;
  out.row = row;
  Task* task = TaskAt(row);
  if (task && task->category && task->category->imported != kUserCategory) {
    out.selects = false;
    return out;
  }
  if (task && task->category) {
    // The index is read before the row is erased. Later tasks then move down one place, so a `map`
    // of 2 becomes 1 when task 1 goes, while the negative hour rows stay untouched.
    const size_t index = size_t(rows_[size_t(row)].map);
    task->category->RemoveTask(task);
    dayTasks_.erase(dayTasks_.begin() + long(index));
    rows_.erase(rows_.begin() + row);
    for (Row& rr : rows_)
      if (rr.map > int(index)) --rr.map;
    // The row number now names the following row; if the last row was deleted, the new last one is
    // selected.
    if (out.row >= RowCount()) out.row = RowCount() - 1;
  }
  out.notices = {kTaskDeleted};
  return out;
}

}  // namespace chronotal
