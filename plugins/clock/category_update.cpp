// Imported categories: a file is read at once on the caller's thread; an
// address is fetched by a worker thread of the category, once or again and
// again at its interval; the worker reads every fetched calendar into a new
// task set (a stop ends the reading at once) and hands it to the plug-in's
// main thread, which puts it in place of the category's tasks only when the
// calendar was read whole.
//
// The worker works on a copy of the category's source taken under the
// worker's lock, keeps what it fetched under that lock, and never touches the
// category once it has been asked to stop; stopping wakes it, aborts a
// running request and waits for it, and is never a kill.
#include <atomic>
#include <condition_variable>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "plugins/clock/category_update.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/ical.h"
#include "plugins/clock/task_list.h"
#include "reader/sources/http.h"

namespace chronotal {

namespace {

constexpr char16_t kHttpPrefix[] = u"http://";
constexpr char16_t kHttpsPrefix[] = u"https://";
constexpr size_t kMaxCalendarFileBytes = size_t(64) << 20;
// How long the main thread waits for a worker to end before leaving it to
// finish on its own (it then touches nothing of the category).
constexpr unsigned kWorkerStopWaitMs = 2000;
std::atomic<unsigned> g_workerStopWaitMs{kWorkerStopWaitMs};
// A fetch's time-outs.
constexpr long kFetchConnectTimeoutMs = 30000;
constexpr long kFetchTotalTimeoutMs = 120000;

std::mutex g_notifierLock;
CategoryNotifier g_notifier;

void NotifyMainThread(uint64_t serial) {
  CategoryNotifier notifier;
  {
    std::lock_guard<std::mutex> hold(g_notifierLock);
    notifier = g_notifier;
  }
  if (notifier) notifier(serial);
}

}  // namespace

struct TaskCategory::Worker {
  std::mutex lock;
  std::condition_variable wake;
  bool woken = false;
  bool stop = false;
  // The same, read without the lock by the calendar reader.
  std::atomic<bool> stopping{false};
  UpdateSource source;
  // The tasks of the last fetch, read by the worker (the main thread only
  // takes them over); null when the fetch gave no calendar it could read.
  std::unique_ptr<TaskCategory> parsed;
  HttpAbort abort;
  std::unique_ptr<plat::Thread> thread;
  std::atomic<bool> running{false};
};

void SetCategoryNotifier(CategoryNotifier notifier) {
  std::lock_guard<std::mutex> hold(g_notifierLock);
  g_notifier = std::move(notifier);
}

void SetCategoryStopWait(unsigned ms) { g_workerStopWaitMs.store(ms); }

unsigned CategoryStopWait() { return g_workerStopWaitMs.load(); }

int HttpFetch(const std::string& url, std::string& out, const void* abort) {
  HttpOptions options;
  options.connectTimeoutMs = kFetchConnectTimeoutMs;
  options.totalTimeoutMs = kFetchTotalTimeoutMs;
  options.abort = const_cast<HttpAbort*>(static_cast<const HttpAbort*>(abort));
  options.maxBytes = kMaxCalendarBytes;
  options.userAgent = kFetchUserAgent;
  return HttpGet(url, out, options);
}

bool TaskCategory::Update() {
  lastError = kUpdateOk;
  switch (imported) {
    case kUserCategory:
      break;
    case kFileCategory:
      ImportFromFile();
      break;
    case kInternetCategory:
      if (!SplitUrl()) return false;
      StartWorker();
      break;
    default:
      lastError = kUpdateBadKind;
      return false;
  }
  return lastError == kUpdateOk;
}

int TaskCategory::ImportFromFile() {
  if (location.empty()) {
    lastError = kUpdateBadSource;
    return -1;
  }
  std::string bytes, error;
  if (!plat::ReadWholeFile(plat::ToNativePath(location), bytes, kMaxCalendarFileBytes, &error)) {
    plat::LogWarning(kComponent, "calendar file %s: %s", plat::U16ToUtf8(location).c_str(), error.c_str());
    lastError = kUpdateBadSource;
    return -1;
  }
  return ImportFromBytes(bytes);
}

int TaskCategory::ImportFromBytes(const std::string& bytes) {
  TaskCategory fresh;
  if (!ParseICalendar(bytes, fresh)) {
    lastError = kUpdateBadContent;
    return -1;
  }
  AdoptTasks(fresh);
  return 0;
}

bool TaskCategory::SplitUrl() {
  size_t start = 0;
  if (location.compare(0, 7, kHttpPrefix) == 0)
    start = 7;
  else if (location.compare(0, 8, kHttpsPrefix) == 0)
    start = 8;
  const size_t slash = location.find(u'/', start);
  if (slash == std::u16string::npos || slash == start || slash + 1 > location.size()) {
    host.clear();
    path.clear();
    lastError = kUpdateBadSource;
    return false;
  }
  host = location.substr(start, slash - start);
  path = location.substr(slash);
  return true;
}

UpdateSource TaskCategory::SourceSnapshot() const {
  UpdateSource s;
  const bool secure = location.compare(0, 8, kHttpsPrefix) == 0;
  s.url = (secure ? "https://" : "http://") + plat::U16ToUtf8(host) + plat::U16ToUtf8(path);
  s.cyclic = updateCyclic;
  s.intervalSeconds = updateInterval < kMinUpdateInterval ? kMinUpdateInterval : updateInterval;
  return s;
}

bool TaskCategory::WorkerRunning() const { return worker_ && worker_->running.load(); }

void TaskCategory::StartWorker() {
  if (worker_ && worker_->running.load()) {
    std::lock_guard<std::mutex> hold(worker_->lock);
    worker_->source = SourceSnapshot();
    worker_->woken = true;
    worker_->wake.notify_all();
    return;
  }
  if (worker_) StopWorker();
  auto w = std::make_shared<Worker>();
  w->source = SourceSnapshot();
  w->running.store(true);
  const uint64_t serial = serial_;
  TaskCategory* self = this;
  w->thread = plat::Thread::CreateSuspended("chronotal-fetch", [w, serial, self] {
    for (;;) {
      UpdateSource source;
      {
        std::lock_guard<std::mutex> hold(w->lock);
        if (w->stop) break;
        source = w->source;
      }
      std::string body;
      const int status = HttpFetch(source.url, body, &w->abort);
      // The calendar is read here, not on the main thread: a large one takes
      // a while, and a stop ends the reading at once.
      std::unique_ptr<TaskCategory> parsed;
      if (status == 200) {
        parsed = std::make_unique<TaskCategory>();
        if (!ParseICalendar(body, *parsed, &w->stopping)) parsed.reset();
      }
      {
        std::lock_guard<std::mutex> hold(w->lock);
        if (w->stop) break;
        if (status == 200) {
          w->parsed = std::move(parsed);
          self->lastError = kUpdateOk;
        } else {
          self->lastError = status == -1 ? int(kUpdateBadSource) : status;
        }
        source = w->source;  // the dialog may have changed it meanwhile
      }
      NotifyMainThread(serial);
      if (!source.cyclic) break;
      std::unique_lock<std::mutex> hold(w->lock);
      w->wake.wait_for(hold, std::chrono::seconds(source.intervalSeconds),
                       [&w] { return w->woken || w->stop; });
      w->woken = false;
      if (w->stop) break;
    }
    w->running.store(false);
    return 0;
  });
  if (!w->thread) {
    w->running.store(false);
    plat::LogError(kComponent, "no thread for the update of %s", plat::U16ToUtf8(name).c_str());
    return;
  }
  worker_ = w;
  w->thread->Resume();
}

void TaskCategory::StopWorker() {
  if (!worker_) return;
  std::shared_ptr<Worker> w = std::move(worker_);
  {
    std::lock_guard<std::mutex> hold(w->lock);
    w->stop = true;
    w->stopping = true;
    w->wake.notify_all();
  }
  w->abort.Abort();
  if (w->thread && !w->thread->JoinOrAbandon(g_workerStopWaitMs.load()))
    plat::LogWarning(kComponent, "the update of %s is still ending; it is left to finish",
                     plat::U16ToUtf8(name).c_str());
  // The thread's body holds the worker state: letting the thread object go
  // ends that cycle.
  w->thread.reset();
}

int TaskCategory::ImportDownloaded() {
  if (lastError != kUpdateOk || !worker_) return -1;
  std::unique_ptr<TaskCategory> parsed;
  {
    std::lock_guard<std::mutex> hold(worker_->lock);
    parsed = std::move(worker_->parsed);
  }
  if (!parsed) {
    lastError = kUpdateBadContent;
    return -1;
  }
  AdoptTasks(*parsed);
  return 0;
}

}  // namespace chronotal
