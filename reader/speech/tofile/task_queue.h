// Long background work of the reader: tasks with a state, a status text and
// a progress range, and the queue whose worker threads run them. A task
// reports every change to one window with two messages sent synchronously,
// so the list that shows it can repaint the row while the worker waits.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "reader/core/prompter.h"
#include "reader/core/reader_ids.h"

class XmlConfigElement;

// States of a task; kept in memory only, never in files.
enum TaskState {
  kTaskNew = 0,
  kTaskQueued = 1,
  kTaskTaken = 2,
  kTaskRunning = 3,
  kTaskFinished = 4,
  kTaskStopped = 5,
  kTaskDeleted = 6,
  kTaskRestartRequested = 7,
  kTaskCancelRequested = 8,
};

// kMsgTaskChanged and kMsgTaskRangeChanged are sent to the notification
// window, wParam = the Task, lParam = 0; the receiver reads the task during
// the call.

class Task {
 public:
  explicit Task(int priority);
  virtual ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // Where "unless Finished" applies, nothing happens to a Finished task.
  virtual void Start();      // unless Finished: Queued; the first Start runs OnFirstStart
  virtual void Resume();     // Queued, also from Finished
  virtual void MarkTaken();  // unless Finished: Taken
  virtual void Execute();    // unless Finished: Running; derived tasks work here
  virtual void Finish();     // Finished
  virtual void Cancel();     // unless Finished: CancelRequested
  virtual void Delete();     // unless Finished: Deleted
  virtual void Restart();    // unless Finished: RestartRequested
  virtual bool SaveToXml(XmlConfigElement& element);
  virtual bool LoadFromXml(const XmlConfigElement& element);
  // The tooltip of the task's row; false when it has none.
  virtual bool Describe(std::u16string& text);
  virtual bool IsSameAs(Task& other);
  virtual void NotifyMonitor();
  virtual void MarkForRemoval();
  virtual bool IsMarkedForRemoval() const;
  virtual void OnFirstStart();

  // Marks a task deleted only while it is at work (taken, running, or asked
  // to restart or cancel), in one step, and then runs Delete (a job's voice
  // stops): a task that has just stopped or finished stays its owner's.
  bool DeleteWhileActive();

  // Position and status text together, then kMsgTaskChanged.
  void SetStatus(int position, const std::u16string& text);
  // The text is language string `stringId` (empty when the pack lacks it).
  void SetStatus(int position, int stringId);
  // Only the status text; no message.
  void SetStatusText(int stringId);
  void SetProgressRange(int minimum, int maximum);
  // Null stops all messages.
  void SetNotifyWindow(plat::HWND window);
  // Asks the user a worker's question (replacing a file) and returns the
  // button chosen. The worker never shows a box: the prompt goes to the
  // notification window (kMsgTaskQuestion), whose thread shows it. With no
  // window to take it nobody is there to ask: the headless answer for the
  // prompt's string (LECTAVO_ANSWERS) holds, else its default button, as an
  // unattended box answers.
  int Ask(const CPrompt& prompt);

  int State() const { return state_.load(); }
  int Priority() const { return priority_; }
  int Position() const;
  int Minimum() const;
  int Maximum() const;
  std::u16string StatusText() const;
  std::u16string Title() const;

 protected:
  // The state is written by the user-interface thread and the worker without
  // further locking; every reader takes it as a snapshot between units of work.
  void SetState(int state) { state_.store(state); }
  // A task ending by itself (stopped, finished) never undoes a Delete: the
  // worker must still see it deleted and destroy it.
  void SetStateUnlessDeleted(int state);
  void SetTitle(std::u16string title);
  // Position and progress without a message (the derived task's own steps).
  void SetPositionQuietly(int position);

 private:
  plat::HWND Window() const;

  const int priority_;
  std::atomic<int> state_{kTaskNew};
  std::atomic<bool> startedOnce_{false};
  std::atomic<bool> markedForRemoval_{false};
  // Read by the notification window's thread while the worker changes them.
  mutable std::mutex fieldsLock_;
  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
  std::u16string title_;
  std::u16string status_;
  plat::HWND window_ = nullptr;
};

// Runs tasks on worker threads of below-normal priority, one task per worker
// at a time. A task is shared by whoever adds it (a list row) and the queue
// while it waits or a worker holds it: each lets go of it when done with it,
// and the last one to let go destroys it. Nobody deletes a task by hand.
class TaskQueue {
 public:
  // `workerStopMs`: how long StopWorkers waits for each worker
  // (kWorkerStopMs unless a test must not see that wait run out).
  explicit TaskQueue(int workerCount, unsigned workerStopMs = kWorkerStopMs);
  // Stops the workers.
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // Stops any workers and starts the configured number.
  void StartWorkers();
  // Asks every worker to stop: a task still at work is deleted (its voice
  // stops) and its worker lets go of it; each worker gets the queue's stop
  // wait to end. One that does not is left to end on its own, never killed: it
  // co-owns the queue's state and its task, lets go of the task when Execute
  // returns and touches nothing of this queue's owner afterwards. False when
  // a worker was left running: what its task uses must then stay alive.
  bool StopWorkers();

  // Queues a task or wakes a worker for it.
  void Add(std::shared_ptr<Task> task);
  // A pending task is taken out of the queue; a task a worker holds gets
  // Delete and is marked for removal (its worker stops it and lets go of
  // it). False when neither: the queue has nothing of the task.
  bool Remove(const Task* task);
  // The next task for a worker, taken out of the pending list; null when
  // none can be had.
  std::shared_ptr<Task> TakeNext();
  bool IsRunning() const;
  // True when a worker currently holds the task.
  bool IsHeld(const Task* task);
  // Returns once the task is neither pending nor held by a worker: a worker
  // has run it and let go of it, or it was removed. Woken by the workers,
  // without polling. A task that no worker ever takes is waited for forever.
  void WaitUntilLetGo(const Task* task);
  // The number of pending tasks.
  int PendingCount();
  // The number of tasks the workers hold now.
  int HeldCount();

  // The queue lock: re-entrant; the owner holds it while removing a row.
  std::recursive_mutex& QueueLock();

  // How long StopWorkers waits for each worker.
  static constexpr unsigned kWorkerStopMs = 1000;

 private:
  struct Core;
  struct Worker;
  bool StopWorkersLocked();

  const int workerCount_;
  const unsigned workerStopMs_;
  std::mutex workerLock_;  // taken by StartWorkers and StopWorkers
  std::shared_ptr<Core> core_;
  std::vector<Worker> workers_;
};
