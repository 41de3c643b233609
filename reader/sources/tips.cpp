/*
 * Fetches the tips of the day, keeps them in a local XML file and walks through them one by one.
 * Load reads that file or starts a thread, whose reply is stored under lock_ and announced to the
 * notify window; OnDownloaded then turns the reply into the tips in memory and on disk. FirstTip
 * picks a language group and NextTip moves on from there. lock_ covers what the download thread
 * shares; tips_ and current_ are used without it, so their calls belong on one thread.
 */
#include "reader/sources/tips.h"

#include <chrono>
#include <cstring>
#include <random>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/sources/update_check.h"

namespace {

constexpr char kTipsLog[] = "tips";
constexpr char kTipsFile[] = "Lectavo/LectavoTips.xml";
constexpr char kTipsPath[] = "tips.php";

std::mutex g_providerLock;
CTipsProvider* g_provider = nullptr;

}  // namespace

CTipsProvider::CTipsProvider() {
  Configure(plat::GetKnownFolder(plat::KnownFolder::AppData), kDefaultTipsUrl);
  auto engine =
      std::make_shared<std::mt19937>(uint32_t(std::chrono::system_clock::now().time_since_epoch().count()));
  // The mask clears the sign bit, so the draw's remainder in Load lies between 0 and 29. The
  // shared pointer makes the function copyable while its copies go on using one engine.
  random_ = [engine] { return int((*engine)() & 0x7FFFFFFF); };
}

// An aborted request ends within about a second (libcurl looks at the abort
// at least that often), so the destructor can wait for it.
CTipsProvider::~CTipsProvider() { End(plat::INFINITE); }

void CTipsProvider::Configure(const std::string& appDataDir, const std::string& url) {
  path_ = plat::JoinPath(appDataDir, kTipsFile);
  if (!url.empty()) SetUrl(url);
}

void CTipsProvider::SetUrl(const std::string& url) {
  std::lock_guard<std::mutex> hold(lock_);
  url_ = url.empty() ? std::string(kDefaultTipsUrl) : url;
}

void CTipsProvider::SetNotifyWindow(plat::HWND window) {
  std::lock_guard<std::mutex> hold(lock_);
  notify_ = window;
}

void CTipsProvider::Load() {
  if (tips_.GetRoot().IsValid()) return;
  if (tips_.Load(plat::FromNativePath(path_))) {
    // A draw of 37 starts a refresh, since 37 % 30 is 7; 38 does not. The loaded tips serve until
    // the reply arrives.
    if (random_() % kTipsRefreshOdds == kTipsRefreshDraw) StartDownload();
  } else {
    StartDownload();
  }
}

bool CTipsProvider::Downloading() {
  std::lock_guard<std::mutex> hold(lock_);
  return thread_ && !thread_->Join(0);
}

void CTipsProvider::StartDownload() {
  std::lock_guard<std::mutex> hold(lock_);
  if (thread_ && !thread_->Join(0)) return;
  thread_.reset();
  abort_.Reset();
  thread_ = plat::Thread::CreateSuspended("tips-download", [this] { return DownloadMain(); });
  if (thread_) thread_->Resume();
}

int CTipsProvider::DownloadMain() {
  std::string reply, url;
  {
    // The lock is held only to copy values in and out: during the request SetUrl, End and the
    // status calls must still get it.
    std::lock_guard<std::mutex> hold(lock_);
    url = url_;
  }
  HttpOptions options;
  options.abort = &abort_;
  const int status = HttpPostPlain(url, "version=" + plat::U16ToUtf8(kReaderVersion), reply, options);
  plat::HWND notify;
  {
    std::lock_guard<std::mutex> hold(lock_);
    status_ = status;
    reply_ = std::move(reply);
    notify = notify_;
  }
  if (status != 200) {
    plat::LogInfo(kTipsLog, "no tips: %s answered %d", url.c_str(), status);
    return status;
  }
  // Sent without lock_: the window's handler may call OnDownloaded, which takes it, and this
  // thread waits for the handler to return.
  if (notify) plat::SendMessage(notify, kMsgTipsDownloaded, 0, 0);
  return 0;
}

int CTipsProvider::LastStatus() {
  std::lock_guard<std::mutex> hold(lock_);
  return status_;
}

bool CTipsProvider::OnDownloaded() {
  std::string reply;
  {
    std::lock_guard<std::mutex> hold(lock_);
    reply = reply_;
  }
  // A trial parse into a scratch document: a reply that is not XML is turned away before tips_ is
  // touched.
  XmlConfig parsed;
  if (reply.empty() || !parsed.Parse(reply)) return false;
  if (!tips_.Parse(reply)) return false;
  // The old position belongs to the replaced document; NextTip answers false until FirstTip sets a
  // new one.
  current_ = XmlConfigElement();
  plat::MakeDirs(plat::DirName(path_));
  std::string error;
  // Saved as received: the service's own bytes.
  if (!plat::WriteFileAtomic(path_, reply, &error)) plat::LogWarning(kTipsLog, "%s", error.c_str());
  return true;
}

bool CTipsProvider::FirstTip(std::u16string& text, const std::u16string& language) {
  const XmlConfigElement root = tips_.GetRoot();
  if (!root.IsValid()) return false;
  for (int i = 0; i < root.GetChildCount(); ++i) {
    const XmlConfigElement group = root.GetChild(i);
    std::u16string lang;
    const bool hasLang = group.GetString(u"lang", &lang);
    // Only the start of the attribute is compared: for language "en", "en-US" is cut to "en" and
    // matches.
    if (hasLang && !plat::EqualsNoCaseAscii(std::u16string_view(lang).substr(0, language.size()), language))
      continue;
    if (group.GetChildCount() == 0) return false;
    current_ = group.GetChild(0);
    text = current_.GetText();
    return true;
  }
  return false;
}

bool CTipsProvider::NextTip(std::u16string& text) {
  if (!current_.IsValid()) return false;
  current_ = current_.GetNextSibling();
  if (!current_.IsValid()) return false;
  text = current_.GetText();
  return true;
}

bool CTipsProvider::End(unsigned waitMs) {
  std::unique_ptr<plat::Thread> thread;
  {
    std::lock_guard<std::mutex> hold(lock_);
    notify_ = nullptr;
    // Taken out under the lock but joined outside it, because DownloadMain needs lock_ to store
    // its result before it can end.
    thread = std::move(thread_);
  }
  if (!thread) return true;
  abort_.Abort();
  if (thread->Join(waitMs)) return true;
  plat::LogWarning(kTipsLog, "the tips download did not stop in time; it is left to finish");
  thread->JoinOrAbandon(0);
  return false;
}

CTipsProvider* GetTipsProvider(bool end) {
  std::lock_guard<std::mutex> hold(g_providerLock);
  if (end) {
    // A download that would not stop still writes into the provider, which
    // is then left for the rest of the process.
    if (g_provider && g_provider->End()) delete g_provider;
    g_provider = nullptr;
    return nullptr;
  }
  if (!g_provider) g_provider = new CTipsProvider();
  return g_provider;
}

char16_t* AnsiToWide(const char* text) { return NarrowToWideAlloc(text ? text : "", plat::CP_ACP); }

char* WideToCodePage(const char16_t* text, int codePage) {
  return WideToNarrowAlloc(text ? text : u"", codePage);
}

void WideToAnsi(const char16_t* text, char* buffer, int count) {
  if (!buffer || count <= 0) return;
  const std::u16string_view wide(text ? text : u"");
  const std::string narrow = plat::WideToNarrow(wide.substr(0, size_t(count)), plat::CP_ACP, " ");
  // A code page may need more bytes than there were UTF-16 units, so the copy below is bounded
  // again; the rest stays zero.
  std::memset(buffer, 0, size_t(count));
  std::memcpy(buffer, narrow.data(), std::min(narrow.size(), size_t(count)));
}
