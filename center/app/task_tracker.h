// Keep-alive tokens with levels. Every piece of work that must keep the
// control center running holds a token; the program ends once its quit level
// is at least the highest level still held.
#pragma once

#include <boost/signals2.hpp>
#include <memory>
#include <mutex>
#include <set>

namespace center {

// The levels of the tokens.
inline constexpr int kBackgroundLevel = 5;  // tray icon, balloon, background action, running check
inline constexpr int kWindowLevel = 7;      // an open window

class TaskTracker;

// One token. When its last owner lets go it leaves its tracker (when the
// tracker still exists).
class TrackedTask {
 public:
  ~TrackedTask();
  TrackedTask(const TrackedTask&) = delete;
  TrackedTask& operator=(const TrackedTask&) = delete;
  int level() const { return level_; }

 private:
  friend class TaskTracker;
  TrackedTask(TaskTracker* tracker, int level) : tracker_(tracker), level_(level) {}

  TaskTracker* tracker_;  // cleared by the tracker's destruction; guarded by the tracker's lock
  int level_;
};

class TaskTracker {
 public:
  TaskTracker() = default;
  // Tokens still alive are cut loose: their release then only frees them.
  ~TaskTracker();
  TaskTracker(const TaskTracker&) = delete;
  TaskTracker& operator=(const TaskTracker&) = delete;

  // A new token of `level`. Taking one fires nothing.
  std::shared_ptr<TrackedTask> track(int level);
  // The highest level held; 0 when none.
  int maxLevel() const;

  // Fired when the highest level falls, on the thread that released the
  // token.
  boost::signals2::signal<void()> levelDropped;

 private:
  friend class TrackedTask;
  void untrack(TrackedTask* task);
  int maxLevelLocked() const;

  mutable std::mutex lock_;
  std::multiset<std::pair<int, TrackedTask*>> tasks_;
};

}  // namespace center
