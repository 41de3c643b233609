#include "center/ui/requests/page_requests.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "center/app/framework/file_download_task.h"
#include "platform/log.h"
#include "platform/text.h"

namespace center {

struct PageRequests::Shared {
  std::mutex lock;
  bool alive = true;
  Deliver deliver;
  // The elements whose answers are still to come, each held once per request: released where the
  // answer is handed over, or by the destructor for answers that will never be.
  std::vector<HELEMENT> held;

  // True when `principal` was still held for a request: the caller releases it.
  bool take(HELEMENT principal) {
    std::lock_guard hold(lock);
    auto it = std::find(held.begin(), held.end(), principal);
    if (it == held.end()) return false;
    held.erase(it);
    return true;
  }
};

namespace {

void append_encoded(std::string& out, std::u16string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : plat::U16ToUtf8(std::u16string(text))) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

}  // namespace

PageRequests::PageRequests(Deliver deliver, std::chrono::milliseconds transferEndWait)
    : shared_(std::make_shared<Shared>()), transferEndWait_(transferEndWait) {
  shared_->deliver = std::move(deliver);
}

PageRequests::~PageRequests() {
  {
    std::lock_guard hold(shared_->lock);
    shared_->alive = false;
  }
  // Waited for without the lock, which the transfers' finished slots take: a transfer thread left
  // running could still be inside libcurl while the program ends.
  if (!transfers_.cancelAndWait(transferEndWait_))
    plat::LogWarning("page", "a page's request still runs as its window closes");
  // Answers that never came, or were never handed over, release their elements here, on the
  // view's thread.
  std::vector<HELEMENT> held;
  {
    std::lock_guard hold(shared_->lock);
    held.swap(shared_->held);
  }
  for (HELEMENT principal : held) HTMLayout_UnuseElement(principal);
}

std::string PageRequests::encode(const REQUEST_PARAM* params, unsigned count) {
  std::string out;
  for (unsigned i = 0; i < count; ++i) {
    if (i) out += '&';
    append_encoded(out, params[i].name ? params[i].name : u"");
    out += '=';
    append_encoded(out, params[i].value ? params[i].value : u"");
  }
  return out;
}

bool PageRequests::handle(NMHL_HEADER* record) {
  if (!record || record->code != HLN_HTTP_REQUEST) return false;
  auto* rq = reinterpret_cast<NMHL_HTTP_REQUEST*>(record);
  if (!rq->uri || !rq->principal) return true;
  const std::string query = encode(rq->params, rq->paramCount);
  std::u16string url = rq->uri;
  auto task = FileDownloadTask::create();
  // A page may ask its own http address; a redirect from https still never leaves https.
  task->allowPlainHttp();
  if (rq->requestType == POST_ASYNC) {
    task->setPostData(query, "application/x-www-form-urlencoded");
  } else if (!query.empty()) {
    url += url.find(u'?') == std::u16string::npos ? u"?" : u"&";
    url += plat::Utf8ToU16(query);
  }
  task->setUrl(url);
  // The element stays usable until its answer has been handed over on the view's thread.
  HELEMENT principal = rq->principal;
  HTMLayout_UseElement(principal);
  {
    std::lock_guard hold(shared_->lock);
    shared_->held.push_back(principal);
  }
  const unsigned type = rq->dataType;
  std::weak_ptr<Shared> weak = shared_;
  task->finished.connect([weak, principal, type](FileDownloadTask& done) {
    auto shared = weak.lock();
    if (!shared) return;
    const bool ok = done.resultCode() == FileDownloadTask::kSuccess;
    std::string bytes = ok ? std::string(done.memoryContent().view().bytes()) : std::string();
    std::lock_guard hold(shared->lock);
    if (!shared->alive) return;
    shared->deliver([weak, principal, type, ok, bytes = std::move(bytes)] {
      // Gone with the requests, which released the element then.
      auto still = weak.lock();
      if (!still || !still->take(principal)) return;
      bool deliver = false;
      {
        std::lock_guard hold(still->lock);
        deliver = still->alive;
      }
      if (!ok)
        plat::LogWarning("page", "a page's request failed; the page stays as it is");
      else if (deliver)
        HTMLayoutElementDataReady(principal, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  type, nullptr);
      HTMLayout_UnuseElement(principal);
    });
  });
  task->downloadToMemory();
  transfers_.add(task);
  return true;
}

}  // namespace center
