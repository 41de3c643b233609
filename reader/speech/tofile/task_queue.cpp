#include "reader/speech/tofile/task_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <vector>

#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/thread.h"
#include "reader/core/language.h"

// ---- Task ---------------------------------------------------------------------

Task::Task(int priority) : priority_(priority) {}
Task::~Task() = default;

void Task::Start() {
  if (State() == kTaskFinished) return;
  SetState(kTaskQueued);
  if (!startedOnce_.exchange(true)) OnFirstStart();
}

void Task::Resume() { SetState(kTaskQueued); }

void Task::MarkTaken() {
  if (State() != kTaskFinished) SetState(kTaskTaken);
}

void Task::Execute() {
  if (State() != kTaskFinished) SetState(kTaskRunning);
}

void Task::Finish() { SetState(kTaskFinished); }

void Task::Cancel() {
  if (State() != kTaskFinished) SetState(kTaskCancelRequested);
}

void Task::Delete() {
  if (State() != kTaskFinished) SetState(kTaskDeleted);
}

void Task::Restart() {
  if (State() != kTaskFinished) SetState(kTaskRestartRequested);
}

bool Task::DeleteWhileActive() {
  int s = State();
  for (;;) {
    const bool active =
        s == kTaskTaken || s == kTaskRunning || s == kTaskRestartRequested || s == kTaskCancelRequested;
    if (!active) return false;
    if (state_.compare_exchange_weak(s, kTaskDeleted)) break;
  }
  Delete();
  return true;
}

void Task::SetStateUnlessDeleted(int state) {
  int s = State();
  while (s != kTaskDeleted && !state_.compare_exchange_weak(s, state)) {
  }
}

bool Task::SaveToXml(XmlConfigElement&) { return true; }
bool Task::LoadFromXml(const XmlConfigElement&) { return true; }
bool Task::Describe(std::u16string&) { return false; }
bool Task::IsSameAs(Task&) { return false; }

void Task::NotifyMonitor() {
  if (plat::HWND window = Window()) plat::SendMessage(window, kMsgTaskChanged, plat::WPARAM(this), 0);
}

void Task::MarkForRemoval() { markedForRemoval_.store(true); }
bool Task::IsMarkedForRemoval() const { return markedForRemoval_.load(); }
void Task::OnFirstStart() {}

void Task::SetStatus(int position, const std::u16string& text) {
  {
    std::lock_guard<std::mutex> hold(fieldsLock_);
    position_ = position;
    status_ = text;
  }
  NotifyMonitor();
}

void Task::SetStatus(int position, int stringId) { SetStatus(position, LoadLanguageString(stringId)); }

void Task::SetStatusText(int stringId) {
  std::u16string text = LoadLanguageString(stringId);
  std::lock_guard<std::mutex> hold(fieldsLock_);
  status_ = std::move(text);
}

void Task::SetProgressRange(int minimum, int maximum) {
  {
    std::lock_guard<std::mutex> hold(fieldsLock_);
    minimum_ = minimum;
    maximum_ = maximum;
  }
  if (plat::HWND window = Window()) plat::SendMessage(window, kMsgTaskRangeChanged, plat::WPARAM(this), 0);
}

void Task::SetNotifyWindow(plat::HWND window) {
  std::lock_guard<std::mutex> hold(fieldsLock_);
  window_ = window;
}

int Task::Ask(const CPrompt& prompt) {
  if (plat::HWND window = Window()) {
    const plat::LRESULT answer = plat::SendMessage(window, kMsgTaskQuestion, plat::WPARAM(this),
                                                   reinterpret_cast<plat::LPARAM>(&prompt));
    if (answer) return int(answer);
  }
  const std::optional<std::string> headless = plat::HeadlessAnswer(prompt.textId);
  const int given = headless ? plat::ResultOfAnswer(*headless) : 0;
  const int answer = given ? given : plat::DefaultButtonOf(prompt.type);
  plat::LogInfo("tasks", "question %d answered %d: no window to ask", prompt.textId, answer);
  return answer;
}

plat::HWND Task::Window() const {
  std::lock_guard<std::mutex> hold(fieldsLock_);
  return window_;
}

int Task::Position() const {
  std::lock_guard<std::mutex> hold(fieldsLock_);
  return position_;
}
int Task::Minimum() const {
  std::lock_guard<std::mutex> hold(fieldsLock_);
  return minimum_;
}
int Task::Maximum() const {
  std::lock_guard<std::mutex> hold(fieldsLock_);
  return maximum_;
}
std::u16string Task::StatusText() const {
  std::lock_guard<std::mutex> hold(fieldsLock_);
  return status_;
}
std::u16string Task::Title() const {
  std::lock_guard<std::mutex> hold(fieldsLock_);
  return title_;
}
void Task::SetTitle(std::u16string title) {
  std::lock_guard<std::mutex> hold(fieldsLock_);
  title_ = std::move(title);
}
void Task::SetPositionQuietly(int position) {
  std::lock_guard<std::mutex> hold(fieldsLock_);
  position_ = position;
}

// ---- TaskQueue ------------------------------------------------------------------

// What a worker thread shares with the queue. Workers co-own it, so a worker
// left running by StopWorkers never reads freed memory.
struct TaskQueue::Core {
  struct Slot {
    std::shared_ptr<Task> current;  // the task the worker holds, under the queue lock
    bool stop = false;              // under the queue lock
  };

  std::recursive_mutex lock;  // the queue lock
  std::condition_variable_any wake;
  std::condition_variable_any letGo;  // a worker let go of its task
  uint64_t wakeups = 0;               // under the lock
  std::deque<std::shared_ptr<Task>> pending;
  std::vector<std::shared_ptr<Slot>> slots;
  std::atomic<bool> running{false};

  void Wake() {
    {
      std::lock_guard<std::recursive_mutex> hold(lock);
      ++wakeups;
    }
    wake.notify_all();
  }

  bool HeldLocked(const Task* task) const {
    return std::any_of(slots.begin(), slots.end(), [&](const auto& s) { return s->current.get() == task; });
  }

  auto FindPendingLocked(const Task* task) {
    return std::find_if(pending.begin(), pending.end(), [&](const auto& t) { return t.get() == task; });
  }

  std::shared_ptr<Task> TakeNextLocked() {
    auto best = pending.end();
    for (auto it = pending.begin(); it != pending.end(); ++it)
      if (best == pending.end() || (*it)->Priority() > (*best)->Priority()) best = it;
    if (best == pending.end() || HeldLocked(best->get())) return nullptr;
    std::shared_ptr<Task> task = std::move(*best);
    pending.erase(best);
    task->MarkTaken();
    return task;
  }

  static void Run(const std::shared_ptr<Core>& core, const std::shared_ptr<Slot>& slot);
};

struct TaskQueue::Worker {
  std::shared_ptr<Core::Slot> slot;
  std::unique_ptr<plat::Thread> thread;
};

void TaskQueue::Core::Run(const std::shared_ptr<Core>& core, const std::shared_ptr<Slot>& slot) {
  for (;;) {
    // The worker's own hold on its task, let go of outside the lock at the
    // end of each turn: the task is destroyed there when its owner let go
    // of it meanwhile.
    std::shared_ptr<Task> task;
    {
      std::unique_lock<std::recursive_mutex> hold(core->lock);
      if (slot->stop || !core->running.load()) return;
      if (!slot->current) slot->current = core->TakeNextLocked();
      task = slot->current;
      if (!task) {
        const uint64_t seen = core->wakeups;
        core->wake.wait(hold, [&] { return core->wakeups != seen || slot->stop; });
        continue;
      }
    }
    if (task->State() != kTaskDeleted) task->Execute();
    std::unique_lock<std::recursive_mutex> hold(core->lock);
    // Read under the lock, where StopWorkers and Remove mark it deleted.
    const int state = task->State();
    if (state == kTaskRestartRequested) {
      task->Resume();  // executed again at once, without the pending list
      continue;
    }
    // A task queued again while its run was ending (the user continued a job
    // that had just stopped) waits in the pending list: it runs again once
    // this worker lets go of it, and is not finished here.
    if (state != kTaskFinished && state != kTaskStopped && state != kTaskDeleted && state != kTaskQueued) {
      // It returned normally: finished, outside the lock (it reports to its
      // window, whose thread may be taking the lock).
      hold.unlock();
      task->Finish();
      hold.lock();
    }
    slot->current.reset();
    core->letGo.notify_all();
  }
}

TaskQueue::TaskQueue(int workerCount, unsigned workerStopMs)
    : workerCount_(workerCount), workerStopMs_(workerStopMs), core_(std::make_shared<Core>()) {}

TaskQueue::~TaskQueue() { StopWorkers(); }

std::recursive_mutex& TaskQueue::QueueLock() { return core_->lock; }

void TaskQueue::StartWorkers() {
  std::lock_guard<std::mutex> hold(workerLock_);
  StopWorkersLocked();
  core_->running.store(true);
  for (int i = 0; i < workerCount_; ++i) {
    auto slot = std::make_shared<Core::Slot>();
    std::string error;
    std::shared_ptr<Core> core = core_;
    auto thread = plat::Thread::CreateSuspended(
        "task worker",
        [core, slot] {
          Core::Run(core, slot);
          return 0;
        },
        &error);
    if (!thread) {
      plat::LogError("tasks", "a task worker cannot be started: %s", error.c_str());
      continue;
    }
    thread->SetPriority(plat::ThreadPriority::BelowNormal);
    {
      std::lock_guard<std::recursive_mutex> lock(core_->lock);
      core_->slots.push_back(slot);
    }
    thread->Resume();
    workers_.push_back(Worker{slot, std::move(thread)});
  }
}

bool TaskQueue::StopWorkers() {
  std::lock_guard<std::mutex> hold(workerLock_);
  return StopWorkersLocked();
}

bool TaskQueue::StopWorkersLocked() {
  core_->running.store(false);
  if (workers_.empty()) return true;
  // Every worker is told to stop, and a task still at work is deleted,
  // which stops its voice, so that its worker comes back soon. Under the
  // queue lock: a worker reads the state it ended with under it.
  {
    std::lock_guard<std::recursive_mutex> lock(core_->lock);
    for (Worker& w : workers_) {
      w.slot->stop = true;
      if (w.slot->current) w.slot->current->DeleteWhileActive();
    }
  }
  core_->Wake();
  bool allEnded = true;
  for (Worker& w : workers_) {
    // A worker that does not end in time is detached, never killed.
    allEnded = w.thread->JoinOrAbandon(workerStopMs_) && allEnded;
    std::lock_guard<std::recursive_mutex> lock(core_->lock);
    core_->slots.erase(std::remove(core_->slots.begin(), core_->slots.end(), w.slot), core_->slots.end());
    core_->letGo.notify_all();
  }
  workers_.clear();
  return allEnded;
}

void TaskQueue::Add(std::shared_ptr<Task> task) {
  if (!task) return;
  {
    std::lock_guard<std::recursive_mutex> hold(core_->lock);
    if (core_->FindPendingLocked(task.get()) == core_->pending.end()) {
      const int state = task->State();
      if (state == kTaskTaken || state == kTaskRunning) {
        // a worker has it
      } else if (state == kTaskRestartRequested) {
        if (!core_->HeldLocked(task.get())) {
          task->Resume();
          core_->pending.push_back(std::move(task));
        }
      } else {
        task->Start();
        core_->pending.push_back(std::move(task));
      }
    }
  }
  core_->Wake();
}

bool TaskQueue::Remove(const Task* task) {
  std::shared_ptr<Task> removed;  // let go of after the lock
  std::lock_guard<std::recursive_mutex> hold(core_->lock);
  auto it = core_->FindPendingLocked(task);
  if (it != core_->pending.end()) {
    removed = std::move(*it);
    core_->pending.erase(it);
    core_->letGo.notify_all();
    return true;
  }
  for (const auto& slot : core_->slots)
    if (slot->current.get() == task) {
      slot->current->MarkForRemoval();
      slot->current->Delete();
      return true;
    }
  return false;
}

std::shared_ptr<Task> TaskQueue::TakeNext() {
  std::lock_guard<std::recursive_mutex> hold(core_->lock);
  return core_->TakeNextLocked();
}

bool TaskQueue::IsRunning() const { return core_->running.load(); }

bool TaskQueue::IsHeld(const Task* task) {
  std::lock_guard<std::recursive_mutex> hold(core_->lock);
  return core_->HeldLocked(task);
}

void TaskQueue::WaitUntilLetGo(const Task* task) {
  std::unique_lock<std::recursive_mutex> hold(core_->lock);
  core_->letGo.wait(hold, [&] {
    return core_->FindPendingLocked(task) == core_->pending.end() && !core_->HeldLocked(task);
  });
}

int TaskQueue::PendingCount() {
  std::lock_guard<std::recursive_mutex> hold(core_->lock);
  return int(core_->pending.size());
}

int TaskQueue::HeldCount() {
  std::lock_guard<std::recursive_mutex> hold(core_->lock);
  return int(
      std::count_if(core_->slots.begin(), core_->slots.end(), [](const auto& s) { return s->current; }));
}
