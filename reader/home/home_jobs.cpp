#include "reader/home/home_jobs.h"

#include <algorithm>
#include <iterator>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/home/home_faces.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/home/home_loader.h"
#include "reader/home/home_reading.h"
#include "reader/home/home_tabs.h"

using namespace home;

namespace {

const char* KindName(int kind) {
  switch (kind) {
    case kJobOpenInTab:
      return "open in a tab";
    case kJobTemporaryPanel:
      return "load into the temporary panel";
    case kJobStartPage:
      return "show the start page";
  }
  return "?";
}

}  // namespace

CDocumentJobs::CDocumentJobs(const HomeDependencies& deps, IHomeWindow& home, CHomeFaces& faces,
                             CDocumentTabs& tabs, CHomeReading& reading, CReadingMarks& marks)
    : deps_(deps), home_(home), faces_(faces), tabs_(tabs), reading_(reading), marks_(marks) {}

CDocumentJobs::~CDocumentJobs() { ReapLoaders(true); }

void CDocumentJobs::Queue(const ReaderJob& job) { jobs_.push_back(job); }

void CDocumentJobs::QueueSorted(std::vector<ReaderJob> jobs) {
  std::stable_sort(jobs.begin(), jobs.end());
  std::deque<ReaderJob> merged;
  std::merge(jobs_.begin(), jobs_.end(), jobs.begin(), jobs.end(), std::back_inserter(merged));
  jobs_.swap(merged);
}

void CDocumentJobs::DropLastJobOf(int kind) {
  if (!jobs_.empty() && jobs_.back().kind == kind) jobs_.pop_back();
}

bool CDocumentJobs::ProcessNextJob(bool jobDone, bool loaded) {
  CReadingTabsModel& tabs = faces_.Tabs();
  // The loaded document gets what its job asked to restore. The tab is
  // the one the loader filled (the temporary panel need not be the last).
  if (loaded && current_.restoreSelection) {
    int tab = loadedTab_;
    if (!tabs.GetTabPanel(tab)) tab = tabs.GetItemCount() - 1;
    if (CReadingPanelModel* panel = tabs.GetTabPanel(tab)) {
      panel->SetSelection(current_.selectionStart, current_.selectionEnd);
      // The share shown is the restored caret's, not that of wherever the
      // loading left it.
      if (panel == tabs.GetActivePanel()) reading_.OnCaretMoved(current_.selectionStart);
      if (current_.activateAtEnd) tabToActivate_ = tab;
      panel->SetReadTrack(current_.readTrack);
      faces_.Main().SetReadTrackPressed(current_.readTrack);
    }
    current_.restoreSelection = false;
  }
  // A job still loading is left alone unless this call reports its end.
  if (!jobDone && busy_) return true;
  if (jobDone) busy_ = false;
  ReapLoaders(false);
  // Jobs are taken until one starts a loader: a job that starts none
  // (a start page, a document already open, a failure) must not leave the
  // rest of the queue waiting for a load that never ends.
  while (!jobs_.empty()) {
    const ReaderJob job = jobs_.front();
    jobs_.pop_front();
    if (job.restoreSelection) current_ = job;
    plat::LogInfo("jobs", "job: %s, mode %d, %s", KindName(job.kind), job.mode,
                  plat::LogExcerpt(job.path).c_str());
    int result = -1;
    switch (job.kind) {
      case kJobStartPage:
        tabs.ShowStartPage(LoadLanguageString(kStrStartPageTitle), LoadLanguageString(kStrDefaultTip));
        result = 0;
        break;
      case kJobTemporaryPanel:
        result = LoadIntoTemporaryPanel(job.path, job.mode);
        break;
      case kJobOpenInTab:
        result = OpenDocumentInTab(job.path, job.mode);
        break;
    }
    if (result == 1) {
      busy_ = true;
      return true;
    }
    // Nothing was loaded for this job, so nothing is restored for it.
    current_.restoreSelection = false;
  }
  // The queue is empty: the tab asked for comes to the front, and the
  // tabs are unlocked.
  if (tabToActivate_ != -1) {
    tabs.ActivateTab(tabToActivate_);
    tabToActivate_ = -1;
  }
  if (tabs_.IsLocked()) tabs_.Lock(false);
  return false;
}

bool CDocumentJobs::StartLoader(TextLoadRequest& request) {
  plat::Event started(plat::Event::Kind::AutoReset);
  request.owner = this;
  request.started = &started;
  ReapLoaders(false);
  std::string error;
  auto thread = plat::Thread::CreateSuspended(
      "loader", [r = &request] { return LoadDocumentThread(r); }, &error);
  if (!thread) {
    plat::LogError("main dialog", "no loader thread: %s", error.c_str());
    return false;
  }
  thread->SetPriority(plat::ThreadPriority::BelowNormal);
  thread->Resume();
  // The request lives on the caller's stack until the thread has copied it.
  started.Wait();
  if (loader_) finishedLoaders_.push_back(std::move(loader_));
  loader_ = std::move(thread);
  return true;
}

void CDocumentJobs::ReapLoaders(bool wait) {
  if (wait && loader_) finishedLoaders_.push_back(std::move(loader_));
  for (auto it = finishedLoaders_.begin(); it != finishedLoaders_.end();) {
    bool ended = (*it)->Join(0);
    // A loader may still be handing its last message to this thread.
    while (!ended && wait) {
      plat::PumpWaitingMessages();
      ended = (*it)->Join(10);
    }
    it = ended ? finishedLoaders_.erase(it) : it + 1;
  }
}

bool CDocumentJobs::WaitForLoader(unsigned timeoutMs) {
  const uint64_t rounds = timeoutMs / 5 + 1;
  for (uint64_t i = 0; i < rounds; ++i) {
    plat::PumpWaitingMessages();
    if (!busy_ && jobs_.empty() && (!loader_ || loader_->Join(0))) {
      plat::PumpWaitingMessages();
      return true;
    }
    if (loader_) loader_->Join(5);
  }
  return false;
}

plat::LRESULT CDocumentJobs::RunOnDialogThread(const std::function<plat::LRESULT()>& fn) {
  return plat::SendMessage(home_.Window(), kMsgRunOnDialogThread, 0, reinterpret_cast<plat::LPARAM>(&fn));
}

int CDocumentJobs::OpenDocumentInTab(const std::u16string& path, int mode) {
  CReadingTabsModel& tabs = faces_.Tabs();
  TextLoadRequest request;
  request.speakToFileWhenLoaded = mode == kOpenSpeakToFile;
  request.readAloudWhenLoaded = mode == kOpenRead || mode == kOpenActivateRead;
  request.asPlainText = mode == kOpenTextOnly;
  request.silent = mode == kOpenSilent;
  const std::string native = plat::ToNativePath(path);
  const std::u16string title = plat::Utf8ToU16(plat::BaseName(native));

  int tab = -1;
  for (int i = 0; i < tabs.GetItemCount(); ++i)
    if (tabs.GetTabFilePath(i) == path) {
      tab = i;
      break;
    }
  if (tab >= 0 && (mode == kOpenActivate || mode == kOpenActivateRead)) {
    tabs.ActivateTab(tab);
    tabs_.SetDocumentOpen(true);
    if (CReadingPanelModel* panel = tabs.GetActivePanel())
      panel->SetCaret(std::max(panel->GetReadPosition(), 0));
    if (mode == kOpenActivateRead) reading_.ReadFromCaret();
    return 0;
  }
  if (tab >= 0) {
    // Loaded again into the same tab.
    tabs.SetTabShown(tab, false);
    tabs.ActivateTab(tab);
  } else {
    tab = tabs.AddTab(title, path, false);
    tabs.ActivateTab(tab);
  }
  CReadingPanelModel* panel = tabs.GetTabPanel(tab);
  if (!panel) return -1;
  request.tab = tab;
  request.panelId = panel->Id();
  SetPanelReadOnly(tabs, tab, true);
  tabs_.Lock(true);
  if (!StartLoader(request)) {
    tabs_.Lock(false);
    return -1;
  }
  tabs_.SetDocumentOpen(true);
  return 1;
}

int CDocumentJobs::LoadIntoTemporaryPanel(const std::u16string& path, int flags) {
  CReadingTabsModel& tabs = faces_.Tabs();
  TextLoadRequest request;
  request.appendUtf16File = (flags & kLoadUtf16File) != 0;
  request.pasteClipboard = (flags & kLoadClipboard) != 0;
  request.speakToFileWhenLoaded = (flags & kLoadSpeakToFile) != 0;
  request.readAloudWhenLoaded = (flags & kLoadRead) != 0;
  if ((flags & kLoadRead) && reading_.StopIfSpeaking()) return 0;
  const std::u16string title = LoadLanguageString(kStrTemporaryPanel);
  int tab = tabs.FindTemporaryPanel();
  if (tab < 0) {
    tab = tabs.AddTab(title, path, true);
    if (CReadingPanelModel* panel = tabs.GetTabPanel(tab)) panel->SetTemporaryPanel(true);
    tabs.ActivateTab(tab);
  } else {
    tabs.SetTabTitleAndPath(tab, title, path);
    tabs.ActivateTab(tab);
    // The new text follows after a blank line.
    if (CReadingPanelModel* panel = tabs.GetTabPanel(tab)) panel->InsertText(u"\r\n\r\n", -1, false);
  }
  CReadingPanelModel* panel = tabs.GetTabPanel(tab);
  if (!panel) return -1;
  request.tab = tab;
  request.panelId = panel->Id();
  tabs_.Lock(true);
  if (!StartLoader(request)) {
    tabs_.Lock(false);
    return -1;
  }
  tabs_.SetDocumentOpen(false);
  return 1;
}

void CDocumentJobs::OnDocumentLoaded(bool ok, int tab) {
  CReadingTabsModel& tabs = faces_.Tabs();
  tabs.SetTabShown(tab, true);
  if (ok) plat::LogInfo("jobs", "tab %d: %s loaded", tab, plat::LogExcerpt(tabs.GetTabTitle(tab)).c_str());
  loadedTab_ = ok ? tab : -1;
  // The share shown is that of the caret where the load left it (the top,
  // or the document's reading mark): the tab's activation may have been
  // handled before the load or halfway through it, with another caret.
  if (CReadingPanelModel* panel = tabs.GetTabPanel(tab); ok && panel && panel == tabs.GetActivePanel()) {
    int start = 0;
    panel->GetSelection(&start, nullptr);
    reading_.OnCaretMoved(start);
  }
  if (!ProcessNextJob(true, ok)) tabs_.Lock(false);
}

int CDocumentJobs::AddTextToPanel(const std::u16string& text, int flags) {
  CReadingTabsModel& tabs = faces_.Tabs();
  const bool append = (flags & 1) != 0;
  int tab = tabs.FindTemporaryPanel();
  const bool existed = tab >= 0;
  if (!existed) {
    tab = tabs.AddTab(LoadLanguageString(kStrTemporaryPanel), {}, true);
    CReadingPanelModel* panel = tabs.GetTabPanel(tab);
    if (!panel) return -1;
    panel->SetTemporaryPanel(true);
  }
  tabs.ActivateTab(tab);
  const bool speaking = reading_.IsSpeakingOwnRequest();
  if (!append && speaking) reading_.Stop();
  if ((flags & kLoadRead) && speaking) {
    reading_.Stop();
    return 0;
  }
  // Looked up after the speaking thread was asked (which serves what other
  // threads send meanwhile).
  tab = tabs.FindTemporaryPanel();
  CReadingPanelModel* panel = tabs.GetTabPanel(tab);
  if (!panel) return -1;
  panel->SetRedraw(false);
  panel->ClearAllHighlight(true);
  if (append) {
    int start = 0, end = 0;
    panel->GetSelection(&start, &end);
    if (existed) panel->InsertText(u"\r\n\r\n", -1, false);
    if (!text.empty()) panel->InsertText(text, -1, false);
    panel->SetSelection(start, end);
  } else if (!text.empty()) {
    panel->InsertText(text, 0, true);
  }
  panel->SetRedraw(true);
  if (flags & kLoadRead) reading_.ReadFromCaret();
  if (flags & kLoadSpeakToFile) reading_.SpeakTab(1, -1);
  return 0;
}
