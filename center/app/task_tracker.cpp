#include "center/app/task_tracker.h"

namespace center {

namespace {

// Guards every token's tracker pointer against the tracker's destruction.
// Recursive: a slot of levelDropped may release further tokens.
std::recursive_mutex& TokenLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace

TrackedTask::~TrackedTask() {
  std::lock_guard<std::recursive_mutex> guard(TokenLock());
  TaskTracker* tracker = tracker_;
  if (!tracker) return;
  tracker_ = nullptr;
  // The tracker cannot go away while its untrack runs: its destructor takes
  // the same lock first.
  tracker->untrack(this);
}

TaskTracker::~TaskTracker() {
  std::lock_guard<std::recursive_mutex> guard(TokenLock());
  std::lock_guard<std::mutex> own(lock_);
  for (auto& [level, task] : tasks_) task->tracker_ = nullptr;
  tasks_.clear();
}

std::shared_ptr<TrackedTask> TaskTracker::track(int level) {
  std::shared_ptr<TrackedTask> task(new TrackedTask(this, level));
  std::lock_guard<std::mutex> guard(lock_);
  tasks_.insert({level, task.get()});
  return task;
}

int TaskTracker::maxLevel() const {
  std::lock_guard<std::mutex> guard(lock_);
  return maxLevelLocked();
}

int TaskTracker::maxLevelLocked() const { return tasks_.empty() ? 0 : tasks_.rbegin()->first; }

void TaskTracker::untrack(TrackedTask* task) {
  int before = 0;
  int after = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    before = maxLevelLocked();
    tasks_.erase(tasks_.find({task->level_, task}));
    after = maxLevelLocked();
  }
  if (after < before) levelDropped();
}

}  // namespace center
