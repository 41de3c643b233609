// The document jobs: the queue of requests that bring a document or a text
// into the reader (reader_job.h), worked off one at a time. A job that opens
// a file starts a loader thread (home_loader.cpp) for its tab, and the next
// job starts when that load has ended; jobs that start no load (a start
// page, a document open already, a failure) never hold up the ones behind
// them. While a load runs the tabs are locked.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/thread.h"
#include "reader/home/home_window.h"
#include "reader/home/reader_job.h"

class CDocumentTabs;
class CHomeFaces;
class CHomeReading;
class CReadingMarks;
struct HomeDependencies;
struct TextLoadRequest;

class CDocumentJobs {
 public:
  CDocumentJobs(const HomeDependencies& deps, IHomeWindow& home, CHomeFaces& faces, CDocumentTabs& tabs,
                CHomeReading& reading, CReadingMarks& marks);
  ~CDocumentJobs();
  CDocumentJobs(const CDocumentJobs&) = delete;
  CDocumentJobs& operator=(const CDocumentJobs&) = delete;

  // Queues jobs behind the waiting ones; `sorted` merges them by path with
  // the queue (whose own jobs stay before equal ones).
  void Queue(const ReaderJob& job);
  void QueueSorted(std::vector<ReaderJob> jobs);
  // Starts the next job unless one is loading (or this call reports the end
  // of that load); true while a load runs.
  bool ProcessNextJob(bool jobDone = false, bool loaded = false);
  // Removes the last job queued when it is of `kind` (the start page a
  // restored session replaces).
  void DropLastJobOf(int kind);
  bool HasPendingJobs() const { return !jobs_.empty(); }
  const std::deque<ReaderJob>& PendingJobs() const { return jobs_; }

  // 1 when a loader started, 0 when nothing had to be loaded, -1 on failure.
  int OpenDocumentInTab(const std::u16string& path, int mode);
  int LoadIntoTemporaryPanel(const std::u16string& path, int flags);
  // A text for the temporary panel (flags: 1 appends, kLoadRead reads it,
  // kLoadSpeakToFile speaks it into files).
  int AddTextToPanel(const std::u16string& text, int flags);
  // The loader's end (message 1102): 1 loaded, 0 failed, with its tab.
  void OnDocumentLoaded(bool ok, int tab);

  // Waits (serving this thread's messages) until no job is pending and no
  // loader thread runs; false after `timeoutMs`.
  bool WaitForLoader(unsigned timeoutMs);
  // Joins the loader threads that have ended; with `wait`, all of them (a
  // loader still running finds the dialog's window gone and ends).
  void ReapLoaders(bool wait);

 private:
  friend int LoadDocumentThread(TextLoadRequest* request);

  // Starts the loader thread for a request built on the caller's stack and
  // waits until the thread has taken its copy.
  bool StartLoader(TextLoadRequest& request);
  // Runs `fn` on the dialog's thread (from the loader); 0 when the window is gone.
  plat::LRESULT RunOnDialogThread(const std::function<plat::LRESULT()>& fn);

  const HomeDependencies& deps_;
  IHomeWindow& home_;
  CHomeFaces& faces_;
  CDocumentTabs& tabs_;
  CHomeReading& reading_;
  CReadingMarks& marks_;
  std::deque<ReaderJob> jobs_;
  ReaderJob current_;
  bool busy_ = false;
  int tabToActivate_ = -1;
  int loadedTab_ = -1;  // the tab the last load filled
  std::unique_ptr<plat::Thread> loader_;
  std::vector<std::unique_ptr<plat::Thread>> finishedLoaders_;
};
