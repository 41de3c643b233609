/*
 * Carries one update check from a timer or a user's request to a stored result. OnTimer and
 * LaunchUpdateCheck start a checking thread, whose ThreadMain sends the request, lets UpdateJob
 * parse the reply and picks the offered version out of it. The dialog then runs on the interface
 * thread and may start a second thread that fetches the setup and reports through an atomic state.
 * Settings and windows are reached through OnUi, which blocks the checking thread, so the
 * interface thread must keep serving messages while it waits for a check. The lock guards the
 * thread handle and the flags that let a user's request follow a running automatic check.
 */
#include "reader/sources/update_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/net/transfer_rules.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/prompter.h"
#include "reader/sources/sources_common.h"

namespace {

constexpr char kUpdateLog[] = "update";
constexpr char16_t kAutoupdate[] = u"autoupdate";
constexpr char16_t kReplyRoot[] = u"KALEMO_HOME";
constexpr char kSetupFileName[] = "Lectavo_setup.exe";
constexpr int kUpdateDialogTemplate = 526;
constexpr int kNoticeChecking = 0;
constexpr int kNoticeNewVersion = 1;

// The string starts empty and the result of GetString is ignored, so callers test for an empty
// text to learn that there is nothing to use.
std::u16string Attr(const XmlConfigElement& e, const char16_t* name) {
  std::u16string s;
  e.GetString(name, &s);
  return s;
}

// Whether a check ended with something the user must hear about, and which
// string says it.
int MessageOfResult(int result) {
  switch (result) {
    case kHttpOtherError:
      return kStrUpdateOtherError;
    case kHttpBadAddress:
      return kStrUpdateTransferError;
    case kHttpSecureChannel:
      return kStrUpdateSecureChannel;
    case kHttpCannotConnect:
    case kUpdateDownloadFailed:
      return kStrUpdateCannotConnect;
    case kHttpNameNotResolved:
      return kStrUpdateNotResolved;
    case kUpdateBadReply:
      return kStrUpdateBadReply;
    default:
      // Zero means that no error box is due; ThreadMain then looks at the up-to-date case by
      // itself.
      return 0;
  }
}

}  // namespace

bool IsRunnableSetup(const std::string& path, const std::string& sha256) {
  FILE* f = plat::OpenRegularFileStream(path);
  if (!f) return false;
  char head[4] = {};
  // The file may be shorter than four bytes, so the count read decides which signature can be
  // compared: two bytes are enough for "#!", the ELF mark needs all four.
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // A program of this system, or a script that names its interpreter; an
  // error page or anything else a proxy may hand out is not.
  const bool program = (n == 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
                       (n >= 2 && head[0] == '#' && head[1] == '!');
  if (!program) {
    plat::LogWarning(kUpdateLog, "%s is not a program", path.c_str());
    return false;
  }
  if (sha256.empty()) return true;
  // The digest is compared as text, so an announced checksum in capitals is lowered first.
  const std::string wanted = plat::AsciiLower(sha256);
  if (plat::net::FileSha256(path) == wanted) return true;
  plat::LogWarning(kUpdateLog, "%s does not have the announced checksum", path.c_str());
  return false;
}

// ---- The job --------------------------------------------------------------------

UpdateJob::UpdateJob() = default;

// The download's thread uses this object's members, so it has to be joined before they are
// destroyed.
UpdateJob::~UpdateJob() { StopDownload(); }

// True says only that the text parsed as XML. Whether the "KALEMO_HOME" element was there is not
// reported.
bool UpdateJob::ParseReply(const std::string& reply) {
  // The settings parser folds white space in element text; the change lists'
  // line ends are kept by writing them as character references first.
  std::string text = reply;
  const std::string open = "<CHANGELOG>", close = "</CHANGELOG>";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    const size_t end = text.find(close, at);
    // An opening tag without its closing tag ends the rewriting; the text goes to the parser as it
    // is from there on.
    if (end == std::string::npos) break;
    std::string body;
    for (size_t i = at + open.size(); i < end; ++i) {
      // A CR is dropped only when an LF follows it inside the element, so "a\r\nb" becomes
      // "a&#10;b" and a lone CR is kept.
      if (text[i] == '\r' && i + 1 < end && text[i + 1] == '\n') continue;
      body += text[i] == '\n' ? std::string("&#10;") : std::string(1, text[i]);
    }
    text.replace(at + open.size(), end - at - open.size(), body);
    // The search resumes behind the closing tag, counted with the new body's length. For the body
    // "a&#10;b" that is 11 + 7 + 12 = 30 characters on from the opening tag.
    at += open.size() + body.size() + close.size();
  }
  if (!reply_.Parse(text)) return false;
  root_ = reply_.GetRoot().GetElement(kReplyRoot, false);
  return true;
}

// The offer is chosen by position, not by comparing versions: with the children 1.5.0, 1.6.0,
// goUpdate the backward walk skips goUpdate and returns 1.6.0. A reply without version entries
// gives an empty text, which VersionGreater never ranks above another.
std::u16string UpdateJob::GetOfferedVersion(int* force, std::u16string* reason) {
  const int count = root_.GetChildCount();
  const XmlConfigElement go = root_.GetElement(u"goUpdate", false);
  if (force) {
    *force = 0;
    go.GetInt(u"on", force);
  }
  if (reason) *reason = Attr(go, u"reason");
  // The version entries are the elements other than "goUpdate".
  for (int i = count - 1; i >= 0; --i) {
    const XmlConfigElement e = root_.GetChild(i);
    if (e.GetName() != u"goUpdate") return Attr(e, u"ver");
  }
  return {};
}

long long UpdateJob::GetSetupSize(const std::u16string& version) {
  const int count = root_.GetChildCount();
  for (int i = 0; i < count; ++i) {
    const XmlConfigElement e = root_.GetChild(i);
    int size = 0;
    // An entry of the right version whose size is missing, zero or negative is passed over, so a
    // later entry of the same version can still supply it.
    if (Attr(e, u"ver") == version && e.GetInt(u"size", &size) && size > 0) return size;
  }
  return 0;
}

std::u16string UpdateJob::BuildChangeList(const std::u16string& since) {
  int force = 0;
  GetOfferedVersion(&force);
  const std::u16string label = SourcesString(kStrUpdateVersionLabel, u"Lectavo version");
  std::u16string out;
  // The walk runs from the last child to the first, so "newest first" holds as long as the service
  // lists its versions in rising order.
  for (int i = root_.GetChildCount() - 1; i >= 0; --i) {
    const XmlConfigElement e = root_.GetChild(i);
    if (e.GetName() == u"goUpdate") continue;
    const std::u16string version = Attr(e, u"ver");
    // With since 1.5.1, an entry 1.6.0 is listed in either case, while 1.5.1 itself is listed only
    // when goUpdate has "on" equal to 1.
    if (!(VersionGreater(version, since) || (force == 1 && version == since))) continue;
    out += label + u" " + version + u"\r\n";
    // Turns the bare line feeds that ParseReply preserved back into CR LF pairs.
    for (char16_t c : e.GetElement(u"CHANGELOG", false).GetText())
      out += c == u'\n' ? std::u16string(u"\r\n") : std::u16string(1, c);
    out += u"\r\n\r\n";
  }
  return out;
}

bool UpdateJob::StartSetupDownload(const std::u16string& version, const std::string& folder) {
  // Set before anything can fail, so that each early return below replaces it with the failed
  // state and a dialog polling the state does not wait on.
  state.store(kDownloading);
  std::u16string url, sha256;
  const int count = root_.GetChildCount();
  // The loop ends at the first matching entry that has an address. The checksum is read from that
  // same entry, so the two belong together.
  for (int i = 0; i < count && url.empty(); ++i) {
    const XmlConfigElement e = root_.GetChild(i);
    if (Attr(e, u"ver") == version) {
      url = Attr(e, u"url");
      sha256 = Attr(e, u"sha256");
    }
  }
  // Nothing to fetch, or nowhere to put it: the download has failed (the
  // dialog ends and the user is told, instead of waiting for nothing).
  if (url.empty()) {
    plat::LogWarning(kUpdateLog, "the update service gives no address for version %s",
                     plat::U16ToUtf8(version).c_str());
    state.store(kFailed);
    return false;
  }
  // Every download gets a folder of its own, made afresh and readable by
  // this user only, so nothing can be put in the setup's place.
  std::string pattern = plat::JoinPath(folder.empty() ? "/nonexistent" : folder, "setup-XXXXXX");
  if (!mkdtemp(pattern.data())) {
    plat::LogWarning(kUpdateLog, "no private folder for the setup in %s", folder.c_str());
    state.store(kFailed);
    return false;
  }
  // mkdtemp has replaced the X characters in the buffer itself, so this is the real folder name.
  setupFolder_ = pattern;
  download_.url = plat::U16ToUtf8(url);
  download_.destination = plat::JoinPath(setupFolder_, kSetupFileName);
  download_.expectedSize = GetSetupSize(version);
  sha256_ = plat::U16ToUtf8(sha256);
  // The stop flag, like the download's fields above, must be set before the thread is resumed,
  // because RunDownload reads them without a lock.
  stop_.store(false);
  thread_ = plat::Thread::CreateSuspended("setup-download", [this] { return RunDownload(); });
  if (!thread_) {
    rmdir(setupFolder_.c_str());
    state.store(kFailed);
    return false;
  }
  thread_->Resume();
  return true;
}

int UpdateJob::RunDownload() {
  int result = DownloadToFile(download_, &downloaded, &stop_);
  // Only a whole file that is a program (with the announced checksum, when
  // the service gives one) may be started at exit.
  if (result == kDownloadOk && !IsRunnableSetup(download_.destination, sha256_)) {
    // The file has to go before the rmdir below, which removes only an empty folder.
    unlink(download_.destination.c_str());
    result = kDownloadFailed;
  }
  // The setup needs the execute permission to be started; only the owner gets it. Failing to set
  // it counts as a file error.
  if (result == kDownloadOk && chmod(download_.destination.c_str(), 0700) != 0) {
    unlink(download_.destination.c_str());
    result = kDownloadFileError;
  }
  if (result < 0) rmdir(setupFolder_.c_str());
  // A stopped download leaves the state at kDownloading. UpdateCheck relies on this: a dialog that
  // ended with OK but without kFinished counts as postponed.
  if (result == kDownloadStopped) return result;
  if (result < 0) {
    // Stored before the state, since DownloadOutcome reads this plain integer only after it has
    // seen kFailed in the atomic.
    downloadResult_ = result;
    state.store(kFailed);
    return result;
  }
  state.store(kFinished);
  return result;
}

COutcome UpdateJob::DownloadOutcome() const {
  // Failures other than a full disk return a success here, because the check's own result already
  // brings up a general message for them.
  if (state.load() != kFailed || downloadResult_ != kDownloadDiskFull) return COutcome::Success();
  CPrompt prompt = CPrompt::String(kStrUpdateFullDisk, plat::MB_OK | plat::MB_ICONERROR);
  prompt.captionId = kStrUpdateCaptionSettings;
  return COutcome::Failure(downloadResult_, prompt);
}

void UpdateJob::StopDownload() {
  // The flag comes first, then the join, or the wait would last as long as the whole download.
  // Without a started thread this does nothing more, so it can be called repeatedly.
  stop_.store(true);
  if (thread_) thread_->Join(plat::INFINITE);
  thread_.reset();
}

// ---- Headless windows -------------------------------------------------------------

int CHeadlessUpdateUi::RunUpdateDialog(UpdateJob& job) {
  const auto answer = plat::HeadlessAnswer(kUpdateDialogTemplate);
  const std::u16string offered = job.GetOfferedVersion();
  plat::LogInfo(kUpdateLog, "version %s is offered; the update dialog answers \"%s\"",
                plat::U16ToUtf8(offered).c_str(), answer ? answer->c_str() : "later");
  if (!answer || *answer != "download") return kUpdateDialogLater;
  if (!job.StartSetupDownload(offered, folder_)) return kUpdateDialogFailed;
  // Runs on the interface thread: it keeps serving messages (a box the
  // download shows is one of them).
  plat::Event never(plat::Event::Kind::ManualReset);
  while (job.state.load() == UpdateJob::kDownloading) plat::WaitWithPump(never, 20);
  return job.state.load() == UpdateJob::kFinished ? kUpdateDialogDownloaded : kUpdateDialogFailed;
}

void CHeadlessUpdateUi::ShowUpdateNotice(bool show, int kind) {
  plat::LogInfo(kUpdateLog,
                show ? (kind ? "a newer version waits" : "checking for updates") : "notice hidden");
}

// ---- The checker ---------------------------------------------------------------

CUpdateChecker::CUpdateChecker(plat::HWND mainWindow, XmlConfig* config, XmlConfig* memory, CUpdateUi* ui)
    : main_(mainWindow), config_(config), memory_(memory), ui_(ui) {
  uiWindow_ = std::make_unique<plat::MsgWindow>(
      [](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
        // The message carries a pointer to the sender's function object. It stays valid because
        // SendMessage does not return before this handler has.
        if (m != kMsgUpdateRunOnUi) return plat::DefWindowProc(h, m, w, l);
        (*reinterpret_cast<const std::function<void()>*>(w))();
        return 0;
      });
}

// The checking thread holds a pointer to this object and its hidden window, so it must have ended
// before either goes.
CUpdateChecker::~CUpdateChecker() { Wait(); }

void CUpdateChecker::OnUi(const std::function<void()>& fn) {
  plat::SendMessage(uiWindow_->hwnd(), kMsgUpdateRunOnUi, reinterpret_cast<plat::WPARAM>(&fn), 0);
}

void CUpdateChecker::Present(const CPrompt& prompt) {
  // The prompt can be captured by reference because OnUi returns only after the function has run.
  OnUi([&] { Prompter().Show(prompt); });
}

bool CUpdateChecker::Running() {
  std::lock_guard<std::mutex> hold(lock_);
  // The handle stays set after a check has ended, so a join with no waiting time tells a finished
  // thread from a running one.
  return thread_ && !thread_->Join(0);
}

void CUpdateChecker::Wait() {
  std::unique_ptr<plat::Thread> thread;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The handle is moved out and the lock released before waiting: ThreadMain takes the same lock
    // as its last step, and holding it here would keep the thread from ending.
    thread = std::move(thread_);
  }
  if (!thread) return;
  // The check may be waiting for this (the interface) thread.
  plat::Event never(plat::Event::Kind::ManualReset);
  while (!thread->Join(0)) plat::WaitWithPump(never, 10);
}

void CUpdateChecker::StartTimers() {
  plat::SetTimer(main_, kTimerUpdateCheck, kUpdateCheckDelayMs);
  plat::SetTimer(main_, kTimerUpdateDaily, kUpdateDailyMs);
}

void CUpdateChecker::OnTimer(unsigned id) {
  if (id == kTimerUpdateCheck) {
    // The start timer would otherwise repeat. A pending retry is cancelled too, since this check
    // takes its place.
    plat::KillTimer(main_, kTimerUpdateCheck);
    plat::KillTimer(main_, kTimerUpdateRetry);
    LaunchUpdateCheck(0);
  } else if (id == kTimerUpdateDaily || id == kTimerUpdateRetry) {
    // The daily and retry timers do not check directly; they arm the short timer, so all timed
    // checks pass through the branch above.
    plat::SetTimer(main_, kTimerUpdateCheck, kUpdateCheckDelayMs);
  }
}

bool CUpdateChecker::LaunchUpdateCheck(int mode) {
  std::lock_guard<std::mutex> hold(lock_);
  // A user's request during an automatic check is remembered in pending_. One made during another
  // user's check is dropped, as that check already answers it.
  if (thread_ && !thread_->Join(0)) {
    if (!reissued_) {
      if (runningMode_ == 0 && mode == 1) pending_ = true;
      return false;
    }
  }
  // reissued_ is set by ThreadMain under the lock when it posts the remembered request. It lets
  // that request through although the old thread may still be winding down.
  reissued_ = false;
  // An old thread has ended, or is past its last use of the lock.
  if (thread_) thread_->Join(plat::INFINITE);
  runningMode_ = mode;
  thread_ = plat::Thread::CreateSuspended("update-check", [this, mode] {
    ThreadMain(mode);
    return 0;
  });
  if (!thread_) return false;
  thread_->Resume();
  return true;
}

std::u16string CUpdateChecker::ServiceLanguage() {
  std::u16string language;
  plat::Registry::Default().GetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"language", language);
  return language;
}

int CUpdateChecker::SendUpdateRequest(UpdateJob& job) {
  std::string url = kDefaultUpdateUrl;
  // The settings are read on the interface thread. An empty or missing address leaves the default
  // in place.
  OnUi([&] {
    const std::u16string configured =
        Attr(config_ ? config_->GetRoot().GetElement(kAutoupdate, false) : XmlConfigElement(), u"serviceUrl");
    if (!configured.empty()) url = plat::U16ToUtf8(configured);
  });
  const std::string body = "&lang=" + UrlEncode(plat::U16ToUtf8(ServiceLanguage())) +
                           "&version=" + plat::U16ToUtf8(kReaderVersion);
  std::string reply;
  const int status = HttpPost(url, body, reply);
  if (status < 0) return status;
  // The reply is parsed only for status 200; a 404, for example, gives kUpdateBadReply and leaves
  // the job untouched. Negative transport errors have already been returned unchanged above.
  if (status != 200 || !job.ParseReply(reply)) {
    plat::LogWarning(kUpdateLog, "the update service answered %d with %zu bytes that are not a reply", status,
                     reply.size());
    return kUpdateBadReply;
  }
  return 0;
}

int CUpdateChecker::UpdateCheck(UpdateJob& job, bool askedByUser) {
  const int sent = SendUpdateRequest(job);
  if (sent != 0) return sent;
  int force = 0;
  const std::u16string offered = job.GetOfferedVersion(&force);
  std::u16string lastVer;
  OnUi([&] {
    if (config_) lastVer = Attr(config_->GetRoot().GetElement(kAutoupdate, true), u"lastVer");
  });
  // Keeps an automatic check from offering a postponed version again. With 1.6.0 offered, 1.6.0 in
  // lastVer and reader 1.5.1, it returns 1 (postponed) without a dialog; a user's request skips
  // this test and gets the dialog.
  if (!askedByUser && !VersionGreater(offered, lastVer))
    return VersionGreater(offered, kReaderVersion) ? 1 : 0;
  // A forced update opens the dialog even when the offered version equals the reader's.
  if (!VersionGreater(offered, kReaderVersion) && force != 1) return kUpdateUpToDate;
  int end = 0;
  // The checking thread is blocked here until the dialog ends, so the job outlives the dialog that
  // uses it. Without a windows object the offer counts as postponed.
  OnUi([&] { end = ui_ ? ui_->RunUpdateDialog(job) : int(kUpdateDialogLater); });
  if (const COutcome failed = job.DownloadOutcome(); !failed.ok()) Present(failed.prompt);
  auto setLastVer = [this](const std::u16string& value) {
    OnUi([&] {
      if (config_) config_->GetRoot().GetElement(kAutoupdate, true).SetString(u"lastVer", value);
    });
  };
  // The dialog may also end (OK) with the download stopped: nothing was
  // fetched, so the version counts as postponed and the reader stays.
  if (end == kUpdateDialogLater || (end != kUpdateDialogFailed && job.state.load() != UpdateJob::kFinished)) {
    setLastVer(offered);
    OnUi([&] {
      if (ui_) ui_->ShowUpdateNotice(true, kNoticeNewVersion);
    });
    return kUpdatePostponed;
  }
  if (end == kUpdateDialogFailed) return kUpdateDownloadFailed;
  // "0.0" sorts below a version such as 1.6.0, so the downloaded version is not taken for a
  // postponed one at the next automatic check.
  setLastVer(u"0.0");
  OnUi([&] {
    if (memory_)
      memory_->GetRoot()
          .GetElement(kAutoupdate, true)
          .SetString(u"instpath", plat::FromNativePath(job.SetupPath()));
  });
  return kUpdateDownloaded;
}

void CUpdateChecker::ThreadMain(int mode) {
  const bool user = mode == 1;
  auto box = [this](int textId, unsigned icon) {
    CPrompt prompt = CPrompt::String(textId, plat::MB_OK | icon);
    prompt.captionId = kStrUpdateCaption;
    Present(prompt);
  };
  auto notice = [this](bool show, int kind) {
    OnUi([&] {
      if (ui_) ui_->ShowUpdateNotice(show, kind);
    });
  };
  int result = kUpdateDownloaded;
  {
    // The job lives only in this block: its destructor joins the download's thread before the
    // result is published below.
    UpdateJob job;
    std::u16string installer;
    OnUi([&] {
      if (memory_) installer = Attr(memory_->GetRoot().GetElement(kAutoupdate, false), u"instpath");
    });
    // A setup recorded earlier is not fetched again when the user asks. The result then stays
    // kUpdateDownloaded, but no close is posted on this path.
    if (user && !installer.empty()) {
      box(kStrUpdateAlreadyDownloaded, plat::MB_ICONINFORMATION);
    } else {
      notice(true, kNoticeChecking);
      result = UpdateCheck(job, user);
      if (!user && result < kUpdatePostponed) {
        notice(false, 0);
        plat::SetTimer(main_, kTimerUpdateRetry, kUpdateRetryMs);
      }
      if (user || result == kUpdateDownloadFailed) {
        if (const int text = MessageOfResult(result)) {
          if (result != kUpdateDownloadFailed) notice(false, 0);
          box(text, plat::MB_ICONERROR);
        } else if (result == kUpdateUpToDate) {
          notice(false, 0);
          box(kStrUpdateUpToDate, plat::MB_ICONINFORMATION);
        }
      }
      // A bad reply of an automatic check is silent, but the "checking"
      // notice must not stay.
      if (!user && result == kUpdateBadReply) notice(false, 0);
      if (!user && result == kUpdatePostponed) notice(true, kNoticeNewVersion);
      // Posted, not sent: closing may wait for this very thread, so the thread must not wait for
      // the close.
      if (result == kUpdateDownloaded) plat::PostMessage(main_, plat::WM_CLOSE, 0, 0);
    }
  }
  lastResult_.store(result);
  plat::LogInfo(kUpdateLog, "%s check: result %d", user ? "asked" : "automatic", result);
  // This must stay the last use of the lock in the thread, because LaunchUpdateCheck joins the old
  // thread while holding it.
  std::lock_guard<std::mutex> hold(lock_);
  if (pending_) {
    pending_ = false;
    reissued_ = true;
    plat::PostMessage(main_, plat::WM_COMMAND, kCmdCheckForUpdates, 0);
  }
}
