// Task categories and the task list. A category is a user category, whose
// tasks the user makes, or an imported one, whose tasks come from an
// iCalendar file or address and are replaced on every update. The one task
// list (CTaskList) owns the categories, keeps them in the file tasklist.xml
// and tells its observers (the plug-in and its windows) what changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/clock/task.h"

namespace plat {
class Event;
class Thread;
}  // namespace plat

namespace chronotal {

// What changed, as observers hear it.
enum ChangeKind {
  kTaskAdded = 0,    // to a category that was active
  kTaskDeleted = 1,  // "Delete task" (also on an hour row); the task timer ran
  kTaskChanged = 2,  // text, time, recurrence or category of a task
  kCategoryAdded = 3,
  kCategoryDeleted = 4,
  kCategoryActivity = 5,  // a category's active flag
  kCategoryEdited = 6,    // settings changed, or an import finished
  kSelectedDayChanged = 7,
};

class Observer {
 public:
  virtual ~Observer() = default;
  virtual void OnTaskListChanged(int kind) = 0;
};

class Subject {
 public:
  virtual ~Subject() = default;
  // Appends unless present.
  void Attach(Observer* observer);
  // Removes its first occurrence; nothing when absent.
  void Detach(Observer* observer);
  // Every observer in order but the sender (none: all of them). An observer
  // detached while the notice runs is not called afterwards.
  void Notify(int kind, Observer* sender = nullptr);

 private:
  std::vector<Observer*> observers_;
};

// Category kinds.
enum ImportKind { kUserCategory = 0, kFileCategory = 1, kInternetCategory = 2 };

// Results of the last update (lastError).
enum UpdateError {
  kUpdateOk = 0,
  kUpdateBadSource = 2,    // empty location, unreadable file, address without host or path, failed fetch
  kUpdateBadContent = 11,  // the iCalendar reader rejected the content
  kUpdateBadKind = 22,     // imported is neither 0, 1 nor 2
};

// What an Internet category's worker reads: a copy made under its lock, so
// the category dialog may change the category while a fetch runs.
struct UpdateSource {
  std::string url;
  bool cyclic = false;
  int64_t intervalSeconds = 3600;
};

class TaskCategory {
 public:
  TaskCategory();
  explicit TaskCategory(std::u16string name);
  // Stops the update worker, then deletes every task.
  ~TaskCategory();
  TaskCategory(const TaskCategory&) = delete;
  TaskCategory& operator=(const TaskCategory&) = delete;

  using TaskList = std::vector<std::unique_ptr<Task>>;

  // Stores a copy (its category set to this) and returns it.
  Task* AddTask(const Task& task);
  // The same without keeping the dated tasks sorted: for adding many at
  // once, followed by one SortDatedTasks.
  Task* AppendTask(const Task& task);
  // Replaces this category's tasks with those of `from` (which is left
  // empty).
  void AdoptTasks(TaskCategory& from);
  // Deletes an owned task; false (nothing changes) for a task it does not own.
  bool RemoveTask(Task* task);
  void SwitchTaskList(Task& task);
  void SortDatedTasks();
  // The comparisons and moves of dated tasks made on this thread so far to
  // keep them in order: the work of ordering, which an import does once for
  // its tasks.
  static uint64_t OrderingSteps();
  void ClearTasks();
  // Drops the user category's dated tasks older than its clean-up period.
  void RemoveOldTasks(Time now);

  // Position in datedTasks of the first task not earlier than the key (the
  // midnight of its date with startOfDay); byDue compares time + after.
  size_t LowerBound(Time key, bool startOfDay, bool byDue) const;
  // The same with the next day's midnight as the key when startOfDay.
  size_t LowerBoundAfterDay(Time key, bool startOfDay, bool byDue) const;
  // The dated tasks whose time falls on the local date of `day`.
  std::vector<Task*> DatedTasksOn(Time day) const;

  const TaskList& datedTasks() const { return dated_; }
  const TaskList& recurringTasks() const { return recurring_; }
  // The owned task with that id, or null.
  Task* FindTask(int64_t id) const;
  bool Owns(const Task* task) const;

  bool HasSameTask(const Task& task) const;
  bool IsOnlyUserCategory() const;
  bool NameEquals(const std::u16string& other) const { return name == other; }
  // A number no other category of this run has: notices of a category's
  // worker name it by this number, never by its address.
  uint64_t serial() const { return serial_; }

  // One TaskCategory element into the element open in `out`.
  void WriteXml(XmlOut& out) const;
  // Reads a TaskCategory element into a default category.
  bool ReadXml(const TiXmlElement& element);

  // ---- Imports (category_update.cpp) ----
  // Starts an update by kind: a file is read now, an address is fetched by
  // the worker. True when lastError is 0 afterwards.
  bool Update();
  int ImportFromFile();
  // Runs the iCalendar reader on the bytes into a new task set that replaces
  // this category's tasks only when the reader accepted it.
  int ImportFromBytes(const std::string& bytes);
  bool SplitUrl();
  void StartWorker();
  // On the main thread after the worker's notice: imports the fetched bytes.
  int ImportDownloaded();
  // Asks the worker to end and waits for it (never kills it).
  void StopWorker();
  bool WorkerRunning() const;

  std::u16string name;
  uint32_t color = 0;  // red in the low byte, then green, then blue
  bool active = true;
  int imported = kUserCategory;
  std::atomic<int> lastError{kUpdateOk};
  std::u16string location;
  std::u16string host, path;
  bool updateCyclic = false;
  int64_t updateInterval = 3600;
  int removeOldAfter = 0;  // 0 keep; 1, 2, 3: older than 1, 7, 30 days

  struct Worker;

 private:
  friend class Task;
  TaskList& ListOf(const Task& task) { return task.IsDated() ? dated_ : recurring_; }
  UpdateSource SourceSnapshot() const;

  uint64_t serial_;
  TaskList dated_;      // sorted by time
  TaskList recurring_;  // in insertion order
  std::shared_ptr<Worker> worker_;
};

// Category defaults and limits.
constexpr int64_t kDefaultUpdateInterval = 3600;
constexpr int64_t kMinUpdateInterval = 60;

// Draws a category colour from the plug-in's random generator.
uint32_t RandomCategoryColour();
// Seeds it (the plug-in does so with the time at start-up).
void SeedCategoryColours(uint32_t seed);

class CTaskList : public Subject {
 public:
  // The one task list of the plug-in: made on first use.
  static CTaskList& Instance();
  static bool HasInstance();
  static void DestroyInstance();

  CTaskList();
  ~CTaskList() override;

  // The file: default <application data>/Lectavo/tasklist.xml.
  void SetPath(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }
  // The interface language of the default category's name.
  void SetLanguage(uint16_t language) { language_ = language; }

  // Reads the file; true when it was read completely. A file with an invalid
  // element is copied aside (tasklist.xml.broken-<time>) before anything can
  // overwrite it; one that cannot be read whole (too large, not a regular
  // file, a read error) is moved aside as it is.
  bool Load();
  // Writes the file atomically; true on success. Never while a file that
  // could not be read whole stays in its place (it could not be kept aside).
  bool Save();

  bool AddCategory(std::unique_ptr<TaskCategory>& category);
  bool CreateCategory(const std::u16string& name);
  bool RemoveCategory(TaskCategory* category);
  TaskCategory* FindCategory(const std::u16string& name) const;
  TaskCategory* FirstUserCategory() const;
  bool Contains(const TaskCategory* category) const;
  // The category with that serial, or null.
  TaskCategory* FindBySerial(uint64_t serial) const;
  void ClearCategories();
  void MakeUniqueName(std::u16string& name) const;
  void RemoveOldTasks(Time now);
  bool IsEmpty() const { return categories_.empty(); }
  // The task with that id in any category, or null.
  Task* FindTask(int64_t id) const;

  const std::vector<std::unique_ptr<TaskCategory>>& categories() const { return categories_; }

  Time selectedDay = 0;

 private:
  std::u16string DefaultCategoryName() const;
  void KeepDamagedFile(const std::string& why);

  std::vector<std::unique_ptr<TaskCategory>> categories_;
  std::string path_;
  bool mustNotSave_ = false;
  uint16_t language_ = 1033;
};

// The task file's default place.
std::string DefaultTaskListPath();

}  // namespace chronotal
