#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/home/home_loader.h"
#include "reader/core/language.h"
#include "reader/core/md5.h"
#include "reader/core/prompter.h"

using namespace home;

namespace {

// More files than this at once are queued only when the user agrees.
constexpr size_t kAskAboveFiles = 10;

void LogRecord(const char* what, const CCmdLine& cmd) {
  const CmdLineRecord& r = cmd.Record();
  std::string line = std::string(what) + ":";
  const std::pair<const char*, uint8_t> flags[] = {{"f", r.f},
                                                   {"t", r.t},
                                                   {"a", r.a},
                                                   {"q", r.q},
                                                   {"r", r.r},
                                                   {"c", r.c},
                                                   {"k", r.k},
                                                   {"l", r.l},
                                                   {"p", r.p},
                                                   {"x", r.x},
                                                   {"nosplash", r.nosplash},
                                                   {"request", r.request}};
  for (const auto& [name, set] : flags)
    if (set) line += std::string(" -") + name;
  if (r.sxGiven) line += " -sx " + std::to_string(r.sx);
  if (r.syGiven) line += " -sy " + std::to_string(r.sy);
  for (int i = 0; i < r.fileCount; ++i) line += " file=\"" + plat::U16ToUtf8(cmd.File(i)) + "\"";
  plat::LogInfo("main dialog", "%s", line.c_str());
}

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

bool IsFolder(const std::u16string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(plat::ToNativePath(path), ec);
}

ReaderJob MakeJob(int kind, const std::u16string& path, int mode) {
  ReaderJob job;
  job.kind = kind;
  job.path = path;
  job.mode = mode;
  return job;
}

}  // namespace

plat::LRESULT CKalemoHomeDlg::OnCopyData(const plat::COPYDATASTRUCT* data) {
  // The record comes from another process: only a whole command-line record
  // is taken, its file count clamped to the slots and every slot terminated.
  CCmdLine received;
  if (!data || data->dwData != kCmdLineCopyDataId || !received.Assign(data->lpData, data->cbData)) {
    plat::LogWarning("main dialog", "a hand-over that is not a command-line record was dropped");
    return 0;
  }
  LogRecord("received", received);
  ApplyCommandLineWindowOptions(received.Record());
  ExecuteCommandLineRequest(received);
  return 1;
}

int CKalemoHomeDlg::ApplyCommandLineWindowOptions(const CmdLineRecord& r) {
  if (r.error) return -1;
  if (r.a) ShowReaderWindow(1, false, -1, false);
  if (r.f) ShowReaderWindow(0, false, -1, false);
  const bool anySwitch = r.f || r.t || r.a || r.q || r.r || r.sxGiven || r.syGiven || r.c || r.k || r.l ||
                         r.p || r.x || r.nosplash || r.fileCount > 0;
  if (!r.q && (r.request || !anySwitch)) WindowProc(kMsgFaceCommand, SC_RESTORE, 0);
  const int visible = IntOr(m_home, u"visibleWindow", 0);
  if (r.t) {
    if (visible == 1) {
      m_applet.OnMinimize();
    } else if (visible == 0) {
      m_startHidden = 1;
      m_mainWnd.Show(FaceShow::Minimized);
    }
  }
  const ScreenSize screen = GetScreenSize();
  if (r.sxGiven && visible == 0) {
    FaceRect rect = m_mainWnd.Rect();
    rect.width = std::min(std::max(int(r.sx), 630), screen.cx);
    rect.left = (screen.cx - rect.width) / 2;
    m_mainWnd.SetRect(rect);
  }
  if (r.syGiven && visible == 0) {
    FaceRect rect = m_mainWnd.Rect();
    rect.height = std::min(std::max(int(r.sy), 250), screen.cy);
    rect.top = (screen.cy - rect.height) / 2;
    m_mainWnd.SetRect(rect);
  }
  return 0;
}

int CKalemoHomeDlg::ExecuteCommandLineRequest(const CCmdLine& commandLine) {
  const CmdLineRecord& r = commandLine.Record();
  if (r.error) return -1;
  const int files = std::clamp<int>(r.fileCount, 0, kCmdLineMaxFiles);
  if (files > 0 && r.l) {
    const int mode = r.p ? kOpenRead : r.x ? kOpenSpeakToFile : kOpenPlain;
    for (int i = 0; i < files; ++i) {
      // An empty slot of a handed-over record names no file.
      if (commandLine.File(i).empty()) continue;
      ReaderJob job = MakeJob(kJobOpenInTab, commandLine.File(i), mode);
      job.restoreSelection = job.readTrack = true;
      m_jobs.push_back(job);
    }
    // Until the tab control exists the jobs wait for the start's own call.
    if (Tabs().IsReady()) ProcessNextJob(false, false);
  } else if (files > 0) {
    const int flags = (r.k ? kLoadUtf16File : 0) | (r.x ? kLoadSpeakToFile : 0) | (r.p ? kLoadRead : 0);
    for (int i = 0; i < files; ++i) {
      if (commandLine.File(i).empty()) continue;
      ReaderJob job = MakeJob(kJobTemporaryPanel, commandLine.File(i), flags);
      job.restoreSelection = job.activateAtEnd = job.readTrack = true;
      m_jobs.push_back(job);
    }
    ProcessNextJob(false, false);
  }
  // "c" with files does not pass the command line's validation, so its job
  // is the only one.
  if (r.c) {
    const int flags = (r.k ? kLoadUtf16File | kLoadClipboard : kLoadClipboard) |
                      (r.x ? kLoadSpeakToFile : 0) | (r.p ? kLoadRead : 0);
    ReaderJob job = MakeJob(kJobTemporaryPanel, {}, flags);
    job.restoreSelection = job.activateAtEnd = job.readTrack = true;
    m_jobs.push_back(job);
    ProcessNextJob(false, false);
  }
  return 0;
}

bool CKalemoHomeDlg::ProcessNextJob(bool jobDone, bool loaded) {
  // The loaded document gets what its job asked to restore. The tab is
  // the one the loader filled (the temporary panel need not be the last).
  if (loaded && m_currentJob.restoreSelection) {
    int tab = m_loadedTab;
    if (!PanelOf(tab)) tab = Tabs().GetItemCount() - 1;
    if (CReadingPanelModel* panel = PanelOf(tab)) {
      panel->SetSelection(m_currentJob.selectionStart, m_currentJob.selectionEnd);
      if (m_currentJob.activateAtEnd) m_tabToActivate = tab;
      panel->SetReadTrack(m_currentJob.readTrack);
      m_mainWnd.SetReadTrackPressed(m_currentJob.readTrack);
    }
    m_currentJob.restoreSelection = false;
  }
  // A job still loading is left alone unless this call reports its end.
  if (!jobDone && m_jobBusy) return true;
  if (jobDone) m_jobBusy = false;
  // Loader threads that have ended are reaped.
  ReapLoaders(false);
  // Jobs are taken until one starts a loader: a job that starts none
  // (a start page, a document already open, a failure) must not leave the
  // rest of the queue waiting for a load that never ends.
  while (!m_jobs.empty()) {
    const ReaderJob job = m_jobs.front();
    m_jobs.pop_front();
    if (job.restoreSelection) m_currentJob = job;
    plat::LogInfo("jobs", "job: %s, mode %d, %s", KindName(job.kind), job.mode,
                  plat::U16ToUtf8(job.path).c_str());
    int result = -1;
    switch (job.kind) {
      case kJobStartPage:
        Tabs().ShowStartPage(LoadLanguageString(kStrStartPageTitle), LoadLanguageString(kStrDefaultTip));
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
      m_jobBusy = true;
      return true;
    }
    // Nothing was loaded for this job, so nothing is restored for it.
    m_currentJob.restoreSelection = false;
  }
  // The queue is empty: the tab asked for comes to the front, and the
  // tabs are unlocked.
  if (m_tabToActivate != -1) {
    Tabs().ActivateTab(m_tabToActivate);
    m_tabToActivate = -1;
  }
  if (m_tabsLocked) WindowProc(kMsgLockTabs, 0, 0);
  return false;
}

bool CKalemoHomeDlg::StartLoader(TextLoadRequest& request) {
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
  if (m_loaderThread) m_finishedLoaders.push_back(std::move(m_loaderThread));
  m_loaderThread = std::move(thread);
  return true;
}

void CKalemoHomeDlg::ReapLoaders(bool wait) {
  if (wait && m_loaderThread) m_finishedLoaders.push_back(std::move(m_loaderThread));
  for (auto it = m_finishedLoaders.begin(); it != m_finishedLoaders.end();) {
    bool ended = (*it)->Join(0);
    // A loader may still be handing its last message to this thread.
    while (!ended && wait) {
      plat::PumpWaitingMessages();
      ended = (*it)->Join(10);
    }
    it = ended ? m_finishedLoaders.erase(it) : it + 1;
  }
}

bool CKalemoHomeDlg::WaitForLoader(unsigned timeoutMs) {
  const uint64_t rounds = timeoutMs / 5 + 1;
  for (uint64_t i = 0; i < rounds; ++i) {
    plat::PumpWaitingMessages();
    if (!m_jobBusy && m_jobs.empty() && (!m_loaderThread || m_loaderThread->Join(0))) {
      plat::PumpWaitingMessages();
      return true;
    }
    if (m_loaderThread) m_loaderThread->Join(5);
  }
  return false;
}

int CKalemoHomeDlg::OpenDocumentInTab(const std::u16string& path, int mode) {
  TextLoadRequest request;
  request.speakToFileWhenLoaded = mode == kOpenSpeakToFile;
  request.readAloudWhenLoaded = mode == kOpenRead || mode == kOpenActivateRead;
  request.asPlainText = mode == kOpenTextOnly;
  request.silent = mode == kOpenSilent;
  const std::string native = plat::ToNativePath(path);
  const std::u16string title = plat::Utf8ToU16(plat::BaseName(native));

  int tab = -1;
  for (int i = 0; i < Tabs().GetItemCount(); ++i)
    if (Tabs().GetTabFilePath(i) == path) {
      tab = i;
      break;
    }
  if (tab >= 0 && (mode == kOpenActivate || mode == kOpenActivateRead)) {
    Tabs().ActivateTab(tab);
    m_documentOpen = 1;
    if (CReadingPanelModel* panel = Tabs().GetActivePanel())
      panel->SetCaret(std::max(panel->GetReadPosition(), 0));
    if (mode == kOpenActivateRead) WindowProc(kMsgReadFromCaret, 0, 0);
    return 0;
  }
  if (tab >= 0) {
    // Loaded again into the same tab.
    Tabs().SetTabShown(tab, false);
    Tabs().ActivateTab(tab);
  } else {
    tab = Tabs().AddTab(title, path, false);
    Tabs().ActivateTab(tab);
  }
  CReadingPanelModel* panel = PanelOf(tab);
  if (!panel) return -1;
  request.tab = tab;
  request.panelId = panel->Id();
  WindowProc(kMsgPanelReadOnly, 1, plat::LPARAM(tab));
  WindowProc(kMsgLockTabs, 1, 0);
  if (!StartLoader(request)) {
    WindowProc(kMsgLockTabs, 0, 0);
    return -1;
  }
  m_documentOpen = 1;
  return 1;
}

int CKalemoHomeDlg::LoadIntoTemporaryPanel(const std::u16string& path, int flags) {
  TextLoadRequest request;
  request.appendUtf16File = (flags & kLoadUtf16File) != 0;
  request.pasteClipboard = (flags & kLoadClipboard) != 0;
  request.speakToFileWhenLoaded = (flags & kLoadSpeakToFile) != 0;
  request.readAloudWhenLoaded = (flags & kLoadRead) != 0;
  if ((flags & kLoadRead) && IsSpeakingOwnRequest()) {
    m_speechThread->Stop(this);
    return 0;
  }
  const std::u16string title = LoadLanguageString(kStrTemporaryPanel);
  int tab = Tabs().FindTemporaryPanel();
  if (tab < 0) {
    tab = Tabs().AddTab(title, path, true);
    if (CReadingPanelModel* panel = PanelOf(tab)) panel->SetTemporaryPanel(true);
    Tabs().ActivateTab(tab);
  } else {
    Tabs().SetTabTitleAndPath(tab, title, path);
    Tabs().ActivateTab(tab);
    // The new text follows after a blank line.
    if (CReadingPanelModel* panel = PanelOf(tab)) panel->InsertText(u"\r\n\r\n", -1, false);
  }
  CReadingPanelModel* panel = PanelOf(tab);
  if (!panel) return -1;
  request.tab = tab;
  request.panelId = panel->Id();
  WindowProc(kMsgLockTabs, 1, 0);
  if (!StartLoader(request)) {
    WindowProc(kMsgLockTabs, 0, 0);
    return -1;
  }
  m_documentOpen = 0;
  return 1;
}

plat::LRESULT CKalemoHomeDlg::OnDocumentLoaded(bool ok, int tab) {
  Tabs().SetTabShown(tab, true);
  if (ok) plat::LogInfo("jobs", "tab %d: %s loaded", tab, plat::U16ToUtf8(Tabs().GetTabTitle(tab)).c_str());
  m_loadedTab = ok ? tab : -1;
  if (!ProcessNextJob(true, ok)) WindowProc(kMsgLockTabs, 0, 0);
  return 0;
}

int CKalemoHomeDlg::AddTextToPanel(const std::u16string& text, int flags) {
  const bool append = (flags & 1) != 0;
  int tab = Tabs().FindTemporaryPanel();
  const bool existed = tab >= 0;
  if (!existed) {
    tab = Tabs().AddTab(LoadLanguageString(kStrTemporaryPanel), {}, true);
    CReadingPanelModel* panel = PanelOf(tab);
    if (!panel) return -1;
    panel->SetTemporaryPanel(true);
  }
  Tabs().ActivateTab(tab);
  const bool speaking = IsSpeakingOwnRequest();
  if (!append && speaking) m_speechThread->Stop(this);
  if ((flags & kLoadRead) && speaking) {
    m_speechThread->Stop(this);
    return 0;
  }
  // Looked up after the speaking thread was asked (which serves what other
  // threads send meanwhile).
  tab = Tabs().FindTemporaryPanel();
  CReadingPanelModel* panel = PanelOf(tab);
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
  if (flags & kLoadRead) WindowProc(kMsgReadFromCaret, 0, 0);
  if (flags & kLoadSpeakToFile) SpeakTab(1, -1);
  return 0;
}

int CKalemoHomeDlg::ShowDocument(const ShownTaskInfo& info, std::u16string* outTitle) {
  // A tab matches when its text is empty or its text's digest is the task's.
  auto matches = [&](int tab) {
    CReadingPanelModel* panel = PanelOf(tab);
    if (!panel) return false;
    if (panel->GetTextLength() == 0) return true;
    std::u16string digest;
    MD5OfWideString(panel->Text().c_str(), digest);
    return digest == info.textDigest;
  };
  auto activate = [&](int tab) {
    Tabs().ActivateTab(tab);
    return 0;
  };
  std::u16string title = info.title;
  if (info.fromFile) {
    for (int i = 0; i < Tabs().GetItemCount(); ++i)
      if ((Tabs().GetTabFilePath(i) == info.path || Tabs().GetTabTitle(i) == info.title) && matches(i))
        return activate(i);
    std::u16string digest;
    if (MD5OfFile(info.path, digest) && digest == info.fileDigest) {
      ReaderJob job = MakeJob(kJobOpenInTab, info.path, kOpenPlain);
      job.restoreSelection = job.activateAtEnd = job.readTrack = true;
      m_jobs.push_back(job);
      ProcessNextJob(false, false);
      return 0;
    }
    // The file changed or went: its text is shown under the changed title.
    title = info.changedTitle;
  } else {
    for (int i = 0; i < Tabs().GetItemCount(); ++i)
      if (Tabs().GetTabTitle(i) == info.title && matches(i)) return activate(i);
  }
  if (outTitle) *outTitle = title;
  const int tab = Tabs().AddTab(title, {}, true);
  Tabs().ActivateTab(tab);
  if (CReadingPanelModel* panel = PanelOf(tab)) {
    panel->InsertText(info.text, 0, true);
    panel->SetCaret(0);
  }
  return 1;
}

void CKalemoHomeDlg::OnOpenDocuments() {
  if (m_tabsLocked) return;
  std::u16string filter;
  int onlyText = 0;
  m_converters->BuildOpenFilter(filter, &onlyText);
  const int mode = onlyText ? kOpenTextOnly : kOpenPlain;
  std::vector<std::u16string> chosen;
  if (!m_deps.dialogs->OpenFiles(filter, true, chosen)) return;
  if (!VisibleFace().IsMaximized()) WindowProc(kMsgFaceCommand, SC_RESTORE, 0);
  std::vector<ReaderJob> jobs;
  bool folderTold = false;
  for (const std::u16string& name : chosen) {
    if (IsFolder(name)) {
      if (!folderTold) Prompter().Show(CPrompt::String(kStrFolderRefused, plat::MB_OK | plat::MB_ICONERROR));
      folderTold = true;
      continue;
    }
    jobs.push_back(MakeJob(kJobOpenInTab, name, mode));
  }
  if (jobs.size() > kAskAboveFiles &&
      Prompter().Show(CPrompt::Text(FormatCount(kStrManyFiles, int(jobs.size())),
                                    plat::MB_YESNO | plat::MB_ICONQUESTION)) != plat::IDYES)
    return;
  if (jobs.empty()) return;
  std::stable_sort(jobs.begin(), jobs.end());
  // Merged into the queue, whose own jobs stay before equal ones.
  std::deque<ReaderJob> merged;
  std::merge(m_jobs.begin(), m_jobs.end(), jobs.begin(), jobs.end(), std::back_inserter(merged));
  m_jobs.swap(merged);
  ProcessNextJob(false, false);
}

void CKalemoHomeDlg::OnOpenDocument() {
  if (m_tabsLocked) return;
  std::u16string filter;
  int onlyText = 0;
  m_converters->BuildOpenFilter(filter, &onlyText);
  std::vector<std::u16string> chosen;
  if (!m_deps.dialogs->OpenFiles(filter, false, chosen) || chosen.empty()) return;
  m_jobs.push_back(MakeJob(kJobOpenInTab, chosen.front(), kOpenRead));
  ProcessNextJob(false, false);
}

void CKalemoHomeDlg::OnDropFiles(const std::vector<std::u16string>& items) {
  if (items.size() > kAskAboveFiles &&
      Prompter().Show(CPrompt::Text(FormatCount(kStrManyFiles, int(items.size())),
                                    plat::MB_YESNO | plat::MB_ICONQUESTION)) != plat::IDYES)
    return;
  bool folderSeen = false;
  for (const std::u16string& item : items) {
    if (IsFolder(item)) {
      if (!folderSeen) {
        folderSeen = true;
        if (items.size() > 1) {
          if (Prompter().Show(CPrompt::String(kStrFoldersAmongFiles,
                                              plat::MB_YESNO | plat::MB_ICONQUESTION)) != plat::IDYES)
            return;
        } else {
          Prompter().Show(CPrompt::String(kStrFolderRefused, plat::MB_OK | plat::MB_ICONERROR));
          return;
        }
      }
      continue;
    }
    m_jobs.push_back(MakeJob(kJobOpenInTab, item, kOpenPlain));
  }
  ProcessNextJob(false, false);
}
