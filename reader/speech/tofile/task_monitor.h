// What the task monitor window does, without the window: its list of
// speak-to-file jobs (one row each) over a task queue with one worker, the
// job messages turned into row updates, starting, stopping and removing
// jobs, adding a file or text as a job (asking before one replaces the same
// job), the list kept in the configuration document from one run to the
// next, and the popup markup shown when a job has finished. The window that
// comes with the reader's windows draws these rows and forwards its commands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "reader/speech/tofile/speak_to_file_task.h"

class XmlConfig;

// The popup of a finished job: five elements, every value escaped, so a
// title with quotes, "&" or "<" can neither break the markup nor add to it.
std::u16string FinishedJobPopup(const std::u16string& monitorTitle, const std::u16string& taskTitle,
                                const std::u16string& destination);

class CTaskListModel {
 public:
  // A row holds its job, which the queue holds too while the job waits or
  // runs; whichever lets go last destroys it.
  struct Row {
    std::shared_ptr<SpeakToFileTask> task;
  };
  // What the window learns: a row changed (state, status or progress), and
  // a job finished (the popup markup to show).
  struct Listener {
    std::function<void(int row)> rowChanged;
    std::function<void(const std::u16string& markup)> popup;
  };

  // Must be made and used on the user-interface thread, whose messages carry
  // the workers' reports. Starts the worker. `workerStopMs`: how long
  // StopAll waits for a job's worker (see TaskQueue).
  CTaskListModel(const SpeakToFileServices& services, CTextConverter* converter, Listener listener = {},
                 unsigned workerStopMs = TaskQueue::kWorkerStopMs);
  // StopAll, unless done before.
  ~CTaskListModel();

  // Removes every row (running jobs are deleted, their workers destroy
  // them), serves the reports the worker is still sending meanwhile, then
  // stops the worker. False when the worker was left running: the services
  // its job uses must then stay alive.
  bool StopAll();
  // The services of the jobs made from now on.
  void SetServices(const SpeakToFileServices& services) { services_ = services; }

  int InsertTask(std::shared_ptr<SpeakToFileTask> task);
  // A row outside the list gives false. With destroy, a job a worker holds is
  // deleted (it stops, and goes when its worker lets go of it) and a waiting
  // one leaves the queue; the row lets go of it either way.
  bool RemoveRow(int row, bool destroy);
  bool RemoveTask(SpeakToFileTask* task, bool destroy);
  void RemoveAllRows();
  SpeakToFileTask* FindSameTask(SpeakToFileTask& task);
  // Finished: run again from the start; Stopped: continue; running: cancel.
  void ToggleTask(int row);
  int CountActiveTasks() const;
  bool HasFinishedTasks() const;
  int RowCount() const { return int(rows_.size()); }
  // The row's job, valid while the row is there (this thread's view of it).
  SpeakToFileTask* TaskAt(int row) const;
  int RowOf(const Task* task) const;

  // A job for a file (or a text with a name; the text as a reading tab holds
  // it, so each of its line ends is a paragraph). The same source with the same
  // target asks string 572 first: No keeps the queued job and drops the new
  // one. Returns the new job's row, -1 when none was added.
  int AddTask(const std::u16string& path, const SpeakToFileSettings& settings, const std::u16string* text,
              const std::u16string* documentTitle);

  // The list in "synth\speak2file" of the configuration document: one
  // "task" child per row, in order; the element's own attributes (the
  // defaults) stay. A child that does not load is dropped.
  void LoadTaskList(XmlConfig& config);
  void SaveTaskList(XmlConfig& config);

  // The monitor's own title, put into the popups.
  void SetTitle(std::u16string title) { title_ = std::move(title); }
  TaskQueue& Queue() { return queue_; }

 private:
  plat::LRESULT OnMessage(plat::HWND, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);

  SpeakToFileServices services_;
  CTextConverter* converter_;
  Listener listener_;
  std::u16string title_;
  const unsigned workerStopMs_;
  TaskQueue queue_;
  std::vector<Row> rows_;
  std::unique_ptr<plat::MsgWindow> window_;
  bool stopped_ = false;
};
