/*
 * Each source of documents is turned into ReaderJob records, which go into the CDocumentJobs queue
 * and are started by ProcessNextJob. CommandLineJobs only builds the list;
 * ExecuteCommandLineRequest queues it and decides whether it may start yet. The dialogs and the
 * drop handler queue their files first and start the queue once, after the last file. ShowDocument
 * tries an open tab first, then a job for the unchanged file, and fills a new tab itself only when
 * neither will do.
 */
#include "reader/home/home_requests.h"

#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/md5.h"
#include "reader/core/prompter.h"
#include "reader/home/home_dependencies.h"
#include "reader/home/home_faces.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/home/home_jobs.h"
#include "reader/home/home_tabs.h"
#include "reader/sources/converter_manager.h"
#include "reader/windows/reader_dialogs.h"

using namespace home;

namespace {

// More files than this at once are queued only when the user agrees.
constexpr size_t kAskAboveFiles = 10;

// The error code overload does not throw: a path that cannot be examined counts as no folder and
// goes on as a file.
bool IsFolder(const std::u16string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(plat::ToNativePath(path), ec);
}

// What `mode` means depends on `kind`: one kOpen value for a tab, combined kLoad flags for the
// temporary panel.
ReaderJob MakeJob(int kind, const std::u16string& path, int mode) {
  ReaderJob job;
  job.kind = kind;
  job.path = path;
  job.mode = mode;
  return job;
}

}  // namespace

void LogCommandLine(const char* what, const CCmdLine& cmd) {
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
  // The sizes are logged by their "given" flags, so a size given as 0 still appears.
  if (r.sxGiven) line += " -sx " + std::to_string(r.sx);
  if (r.syGiven) line += " -sy " + std::to_string(r.sy);
  for (int i = 0; i < r.fileCount; ++i) line += " file=\"" + plat::LogExcerpt(cmd.File(i)) + "\"";
  plat::LogInfo("main dialog", "%s", line.c_str());
}

std::vector<ReaderJob> CommandLineJobs(const CCmdLine& commandLine) {
  std::vector<ReaderJob> jobs;
  const CmdLineRecord& r = commandLine.Record();
  if (r.error) return jobs;
  // A negative count becomes 0 and yields no file jobs; a count above the slots is cut to
  // kCmdLineMaxFiles.
  const int files = std::clamp<int>(r.fileCount, 0, kCmdLineMaxFiles);
  if (files > 0 && r.l) {
    // A tab job carries a single mode, so "p" wins when "x" is set too. The flags for the
    // temporary panel below can hold both.
    const int mode = r.p ? kOpenRead : r.x ? kOpenSpeakToFile : kOpenPlain;
    for (int i = 0; i < files; ++i) {
      // An empty slot of a handed-over record names no file.
      if (commandLine.File(i).empty()) continue;
      ReaderJob job = MakeJob(kJobOpenInTab, commandLine.File(i), mode);
      job.restoreSelection = job.readTrack = true;
      jobs.push_back(job);
    }
  } else if (files > 0) {
    const int flags = (r.k ? kLoadUtf16File : 0) | (r.x ? kLoadSpeakToFile : 0) | (r.p ? kLoadRead : 0);
    for (int i = 0; i < files; ++i) {
      if (commandLine.File(i).empty()) continue;
      ReaderJob job = MakeJob(kJobTemporaryPanel, commandLine.File(i), flags);
      // Unlike the tab jobs above, these also ask to be activated at the end.
      job.restoreSelection = job.activateAtEnd = job.readTrack = true;
      jobs.push_back(job);
    }
  }
  // "c" with files does not pass the command line's validation, so its job
  // is the only one.
  if (r.c) {
    const int flags = (r.k ? kLoadUtf16File | kLoadClipboard : kLoadClipboard) |
                      (r.x ? kLoadSpeakToFile : 0) | (r.p ? kLoadRead : 0);
    // The path stays empty; kLoadClipboard alone tells where the text comes from.
    ReaderJob job = MakeJob(kJobTemporaryPanel, {}, flags);
    job.restoreSelection = job.activateAtEnd = job.readTrack = true;
    jobs.push_back(job);
  }
  return jobs;
}

bool ReadHandOver(const plat::COPYDATASTRUCT* data, CCmdLine* commandLine) {
  // The tests run from left to right, so Assign sees the data only when there is a message and it
  // carries the expected id. Otherwise the command line is left as it was.
  return data && data->dwData == kCmdLineCopyDataId && commandLine->Assign(data->lpData, data->cbData);
}

CDocumentRequests::CDocumentRequests(const HomeDependencies& deps, CHomeFaces& faces, CDocumentTabs& tabs,
                                     CDocumentJobs& jobs)
    : deps_(deps), faces_(faces), tabs_(tabs), jobs_(jobs) {}

int CDocumentRequests::ExecuteCommandLineRequest(const CCmdLine& commandLine) {
  const CmdLineRecord& r = commandLine.Record();
  if (r.error) return -1;
  for (const ReaderJob& job : CommandLineJobs(commandLine)) jobs_.Queue(job);
  // Files for tabs wait for the start's own call until the tabs exist.
  const bool files = std::clamp<int>(r.fileCount, 0, kCmdLineMaxFiles) > 0;
  // With two files and "l" before the tabs are ready, both jobs are queued and 0 is returned, but
  // nothing starts here. Files for the temporary panel and a clipboard request start at once.
  if ((files && (!r.l || faces_.Tabs().IsReady())) || r.c) jobs_.ProcessNextJob();
  return 0;
}

// `outTitle` is written only on the way that returns 1; a caller must not read it after 0.
int CDocumentRequests::ShowDocument(const ShownTaskInfo& info, std::u16string* outTitle) {
  CReadingTabsModel& tabs = faces_.Tabs();
  // A tab matches when its text is empty or its text's digest is the task's.
  auto matches = [&](int tab) {
    CReadingPanelModel* panel = tabs.GetTabPanel(tab);
    if (!panel) return false;
    if (panel->GetTextLength() == 0) return true;
    std::u16string digest;
    // The digest is taken from the panel's present text, so a tab edited since the task was made
    // is passed over even if its path or title fits.
    MD5OfWideString(panel->Text().c_str(), digest);
    return digest == info.textDigest;
  };
  auto activate = [&](int tab) {
    tabs.ActivateTab(tab);
    return 0;
  };
  std::u16string title = info.title;
  if (info.fromFile) {
    for (int i = 0; i < tabs.GetItemCount(); ++i)
      if ((tabs.GetTabFilePath(i) == info.path || tabs.GetTabTitle(i) == info.title) && matches(i))
        return activate(i);
    std::u16string digest;
    // The file is read again now. One that is gone or has other contents fails this test, and the
    // text kept with the task is shown instead.
    if (MD5OfFile(info.path, digest) && digest == info.fileDigest) {
      ReaderJob job = MakeJob(kJobOpenInTab, info.path, kOpenPlain);
      job.restoreSelection = job.activateAtEnd = job.readTrack = true;
      jobs_.Queue(job);
      jobs_.ProcessNextJob();
      return 0;
    }
    // The file changed or went: its text is shown under the changed title.
    title = info.changedTitle;
  } else {
    for (int i = 0; i < tabs.GetItemCount(); ++i)
      if (tabs.GetTabTitle(i) == info.title && matches(i)) return activate(i);
  }
  if (outTitle) *outTitle = title;
  const int tab = tabs.AddTab(title, {}, true);
  tabs.ActivateTab(tab);
  if (CReadingPanelModel* panel = tabs.GetTabPanel(tab)) {
    panel->InsertText(info.text, 0, true);
    // The caret goes to the start, so that reading from the caret begins with the first word.
    panel->SetCaret(0);
  }
  return 1;
}

void CDocumentRequests::OnOpenDocuments() {
  if (tabs_.IsLocked()) return;
  std::u16string filter;
  int onlyText = 0;
  deps_.converters->BuildOpenFilter(filter, &onlyText);
  const int mode = onlyText ? kOpenTextOnly : kOpenPlain;
  std::vector<std::u16string> chosen;
  if (!deps_.dialogs->OpenFiles(filter, true, chosen)) return;
  // This comes after the dialog, so cancelling leaves the window as it is. A maximized window is
  // left alone, since restoring would end that state.
  if (!faces_.Visible().IsMaximized()) faces_.OnFaceCommand(plat::SC_RESTORE);
  std::vector<ReaderJob> jobs;
  bool folderTold = false;
  for (const std::u16string& name : chosen) {
    if (IsFolder(name)) {
      // The refusal is shown once for the whole choice: three folders among five names give one
      // message and two jobs.
      if (!folderTold) Prompter().Show(CPrompt::String(kStrFolderRefused, plat::MB_OK | plat::MB_ICONERROR));
      folderTold = true;
      continue;
    }
    jobs.push_back(MakeJob(kJobOpenInTab, name, mode));
  }
  // Folders are already left out of this count: twelve names with two folders make ten jobs, and
  // no question is asked. Nothing is queued yet, so declining drops the whole choice.
  if (jobs.size() > kAskAboveFiles &&
      Prompter().Show(CPrompt::Text(FormatCount(kStrManyFiles, int(jobs.size())),
                                    plat::MB_YESNO | plat::MB_ICONQUESTION)) != plat::IDYES)
    return;
  if (jobs.empty()) return;
  // Merged into the queue by their paths, the queue's own jobs before equal ones.
  jobs_.QueueSorted(std::move(jobs));
  jobs_.ProcessNextJob();
}

void CDocumentRequests::OnOpenDocument() {
  if (tabs_.IsLocked()) return;
  std::u16string filter;
  int onlyText = 0;
  deps_.converters->BuildOpenFilter(filter, &onlyText);
  std::vector<std::u16string> chosen;
  // The second test guards front() below against a dialog that succeeds without a name.
  if (!deps_.dialogs->OpenFiles(filter, false, chosen) || chosen.empty()) return;
  jobs_.Queue(MakeJob(kJobOpenInTab, chosen.front(), kOpenRead));
  jobs_.ProcessNextJob();
}

void CDocumentRequests::OnDropFiles(const std::vector<std::u16string>& items) {
  // Here folders count too, as the items have not been looked at yet: ten files and one folder
  // make eleven and bring up the question.
  if (items.size() > kAskAboveFiles &&
      Prompter().Show(CPrompt::Text(FormatCount(kStrManyFiles, int(items.size())),
                                    plat::MB_YESNO | plat::MB_ICONQUESTION)) != plat::IDYES)
    return;
  bool folderSeen = false;
  for (const std::u16string& item : items) {
    if (IsFolder(item)) {
      // Only the first folder leads to a prompt; agreeing then skips the later folders silently.
      if (!folderSeen) {
        folderSeen = true;
        if (items.size() > 1) {
          if (Prompter().Show(CPrompt::String(kStrFoldersAmongFiles,
                                              plat::MB_YESNO | plat::MB_ICONQUESTION)) != plat::IDYES)
            return;
        } else {
          // A folder dropped alone leaves nothing to open, so it is refused without a question.
          Prompter().Show(CPrompt::String(kStrFolderRefused, plat::MB_OK | plat::MB_ICONERROR));
          return;
        }
      }
      continue;
    }
    jobs_.Queue(MakeJob(kJobOpenInTab, item, kOpenPlain));
  }
  jobs_.ProcessNextJob();
}
