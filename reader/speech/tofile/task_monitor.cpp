/*
 * Ties a list of job rows, used from one thread, to a queue whose single worker speaks the jobs.
 * Row and queue share ownership of a job, so either can drop it first. A job reports by a message
 * sent to the list's window, and its worker is blocked until OnMessage returns, so this thread
 * must keep serving messages whenever it waits for the worker. A job is given its window before it
 * enters the queue, and is detached from it under the queue lock when its row goes.
 */
#include "reader/speech/tofile/task_monitor.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/prompter.h"
#include "reader/core/xml_config.h"
#include "reader/speech/tofile/tofile_strings.h"

using namespace tofile;

namespace {

constexpr char16_t kListPath[] = u"synth\\speak2file";
// How long one wait for the worker's last reports lasts.
constexpr unsigned kReportPumpMs = 10;

}  // namespace

std::u16string FinishedJobPopup(const std::u16string& monitorTitle, const std::u16string& taskTitle,
                                const std::u16string& destination) {
  const std::u16string title = FillIn(LoadLanguageString(kStrPopupTitle), taskTitle);
  auto attr = [](const char16_t* name, const std::u16string& value) {
    return std::u16string(name) + u"=\"" + plat::EscapeMarkup(value) + u"\"";
  };
  return u"<PLUGIN " + attr(u"id", u"-2") + u" />\n" + u"<CAPTION " + attr(u"text", monitorTitle) + u" />" +
         u"<TITLE " + attr(u"text", title) + u" />" + u"<CONTENT " +
         attr(u"text", LoadLanguageString(kStrPopupContent)) + u" " + attr(u"OnClickUrl", destination) +
         u" />" + u"<READ_TEXT " + attr(u"text", title + u" " + LoadLanguageString(kStrPopupReadText)) +
         u" />";
}

CTaskListModel::CTaskListModel(const SpeakToFileServices& services, CTextConverter* converter,
                               Listener listener, unsigned workerStopMs)
    : services_(services),
      converter_(converter),
      listener_(std::move(listener)),
      workerStopMs_(workerStopMs),
      queue_(1, workerStopMs) {
  // The window must be made on this thread, since its messages are served by the thread that
  // created it. It exists before the worker starts, so InsertTask can always hand its handle to a
  // job.
  window_ = std::make_unique<plat::MsgWindow>(
      [this](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) { return OnMessage(h, m, w, l); });
  queue_.StartWorkers();
}

CTaskListModel::~CTaskListModel() {
  if (!stopped_) StopAll();
}

// The flag is set first so that the destructor does not stop everything a second time. A job that
// ignores its deletion can take up to about twice workerStopMs_: once in the loop below, once more
// while StopWorkers waits for the thread.
bool CTaskListModel::StopAll() {
  stopped_ = true;
  RemoveAllRows();
  // A job being deleted may be waiting for this thread to take its last
  // report: served here, so that it ends within its time instead of
  // waiting for a thread that only waits for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(workerStopMs_);
  // Nothing sets this event, so each wait on it is just a short spell of message serving before
  // HeldCount is read again.
  plat::Event never(plat::Event::Kind::ManualReset);
  while (queue_.HeldCount() > 0 && std::chrono::steady_clock::now() < deadline)
    if (plat::WaitWithPump(never, kReportPumpMs) == plat::kWaitQuit) break;  // the loop ends anyway
  return queue_.StopWorkers();
}

SpeakToFileTask* CTaskListModel::TaskAt(int row) const {
  return row >= 0 && row < int(rows_.size()) ? rows_[row].task.get() : nullptr;
}

// Compares addresses only and never looks into the task. No row holds null, because InsertTask
// refuses it, so a null task gives -1.
int CTaskListModel::RowOf(const Task* task) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].task.get() == task) return int(i);
  return -1;
}

int CTaskListModel::InsertTask(std::shared_ptr<SpeakToFileTask> task) {
  if (!task) return -1;
  task->SetNotifyWindow(window_->hwnd());
  rows_.push_back({std::move(task)});
  return int(rows_.size()) - 1;
}

bool CTaskListModel::RemoveRow(int row, bool destroy) {
  std::shared_ptr<SpeakToFileTask> task;  // the row's hold, let go of last
  {
    // Under the queue lock: no worker can take the task meanwhile.
    std::lock_guard<std::recursive_mutex> hold(queue_.QueueLock());
    if (row < 0 || row >= int(rows_.size())) return false;
    // Taken out before the erase, so the job outlives its row until this method returns, after the
    // queue lock is released.
    task = std::move(rows_[row].task);
    rows_.erase(rows_.begin() + row);
    // Later reports find no window and are skipped, and a later question is answered without the
    // user.
    task->SetNotifyWindow(nullptr);
    if (destroy) {
      const int state = task->State();
      if (queue_.IsHeld(task.get()) &&
          (state == kTaskTaken || state == kTaskRunning || state == kTaskCancelRequested)) {
        // Its voice stops; its worker lets go of it.
        task->MarkForRemoval();
        task->Delete();
      } else {
        // Also covers a held job in another state, such as restart requested: Remove looks in the
        // pending list first, then marks and deletes the job if a worker has it.
        queue_.Remove(task.get());
      }
    }
  }
  return true;
}

bool CTaskListModel::RemoveTask(SpeakToFileTask* task, bool destroy) {
  return RemoveRow(RowOf(task), destroy);
}

// Goes from the last row to the first, so no remaining row changes its index.
void CTaskListModel::RemoveAllRows() {
  while (!rows_.empty()) RemoveRow(int(rows_.size()) - 1, true);
}

SpeakToFileTask* CTaskListModel::FindSameTask(SpeakToFileTask& task) {
  for (const Row& r : rows_)
    if (r.task.get() != &task && r.task->IsSameAs(task)) return r.task.get();
  return nullptr;
}

void CTaskListModel::ToggleTask(int row) {
  if (!TaskAt(row)) return;
  // A shared hold, because the queue keeps the job while it waits or runs.
  const std::shared_ptr<SpeakToFileTask> task = rows_[row].task;
  switch (task->State()) {
    case kTaskFinished:
      // The base Task::Start leaves a finished job as it is, so the state has to go back to queued
      // before Add.
      task->Resume();
      queue_.Add(task);
      break;
    case kTaskStopped:
    case kTaskRestartRequested:
      // For a restart request, Add queues the job only when no worker holds it; otherwise the
      // worker that has it runs it again itself.
      queue_.Add(task);
      break;
    case kTaskCancelRequested:
      break;
    default:
      task->Cancel();
  }
}

int CTaskListModel::CountActiveTasks() const {
  int n = 0;
  for (const Row& r : rows_) {
    const int s = r.task->State();
    // Each match adds 1. Jobs with a pending cancel or restart request are not counted.
    n += s == kTaskQueued || s == kTaskTaken || s == kTaskRunning;
  }
  return n;
}

bool CTaskListModel::HasFinishedTasks() const {
  for (const Row& r : rows_)
    if (r.task->State() == kTaskFinished) return true;
  return false;
}

int CTaskListModel::AddTask(const std::u16string& path, const SpeakToFileSettings& settings,
                            const std::u16string* text, const std::u16string* documentTitle) {
  // The text and title go in before the search below, so the new job is compared as it will run.
  auto task = std::make_shared<ConvertToSpeechTask>(services_, path, settings, converter_);
  if (text) task->SetReaderText(*text);
  if (documentTitle) task->SetDocumentTitle(*documentTitle);
  if (SpeakToFileTask* same = FindSameTask(*task)) {
    // A job that is done is not waiting any more: the question says it was
    // saved and asks whether to save it again.
    const int question = same->State() == kTaskFinished ? kStrSaveTaskAgain : kStrReplaceTask;
    CPrompt prompt = CPrompt::String(question, plat::MB_YESNO | plat::MB_ICONWARNING, same->GetTitle());
    prompt.captionId = kStrWarningCaption;
    if (Prompter().Show(prompt) != plat::IDYES) return -1;
    RemoveTask(same, true);
  }
  // The row comes before the queue: the worker may take the job as soon as it is added, and its
  // first reports need the window and the row.
  const int row = InsertTask(task);
  if (row < 0) return -1;
  queue_.Add(std::move(task));
  return row;
}

void CTaskListModel::LoadTaskList(XmlConfig& config) {
  XmlConfigElement list = config.GetRoot().GetElement(kListPath, false);
  for (XmlConfigElement e = list.GetChild(0); e.IsValid(); e = e.GetNextSibling()) {
    auto task = std::make_shared<ConvertToSpeechTask>(services_, converter_);
    if (!task->LoadFromXml(e)) continue;
    // A finished job gets its row back but is not queued, so loading the list does not speak it
    // again.
    const bool finished = task->State() == kTaskFinished;
    InsertTask(task);
    if (!finished) queue_.Add(std::move(task));
  }
}

void CTaskListModel::SaveTaskList(XmlConfig& config) {
  XmlConfigElement synth = config.GetRoot().GetElement(u"synth", false);
  if (!synth.IsValid()) return;
  // The old children are removed one at a time instead of replacing the element, which would lose
  // its attributes.
  XmlConfigElement list = synth.GetElement(u"speak2file", true);
  while (list.GetChildCount() > 0) list.RemoveChildAt(0);
  for (const Row& r : rows_) {
    XmlConfigElement e;
    if (list.AddChild(u"task", &e)) r.task->SaveToXml(e);
  }
}

// The result goes back to the waiting worker. For a question it is the button chosen, and
// Task::Ask takes 0 as no answer and falls back to a default.
plat::LRESULT CTaskListModel::OnMessage(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                        plat::LPARAM lParam) {
  // A worker's question: shown here, on the list's thread.
  if (message == kMsgTaskQuestion) return Prompter().Show(*reinterpret_cast<const CPrompt*>(lParam));
  if (message != kMsgTaskChanged && message != kMsgTaskRangeChanged)
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
  // The pointer serves only as a key until a row is found, so a report sent just before its row
  // was removed ends here.
  const int row = RowOf(reinterpret_cast<Task*>(wParam));
  if (row < 0) return 1;
  SpeakToFileTask* task = rows_[row].task.get();
  if (listener_.rowChanged) listener_.rowChanged(row);
  if (message == kMsgTaskChanged && task->State() == kTaskFinished) {
    if (listener_.popup) listener_.popup(FinishedJobPopup(title_, task->GetTitle(), task->GetDestination()));
    if (task->GetSettings().removeAfterDone == 1) {
      // The worker destroys it once Finish returns.
      task->MarkForRemoval();
      // Destroy is false because the job is already finished and its worker is still inside the
      // call that sent this message. That worker's hold keeps the job alive. RemoveRow can take
      // the queue lock here because the worker releases it before calling Finish.
      RemoveRow(row, false);
    }
  }
  return 1;
}
