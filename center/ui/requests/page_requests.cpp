#include "center/ui/requests/page_requests.h"

#include <mutex>

#include "center/app/framework/file_download_task.h"
#include "platform/log.h"
#include "platform/text.h"

namespace center {

struct PageRequests::Shared {
  std::mutex lock;
  bool alive = true;
  Deliver deliver;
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

PageRequests::PageRequests(Deliver deliver) : shared_(std::make_shared<Shared>()) {
  shared_->deliver = std::move(deliver);
}

PageRequests::~PageRequests() {
  std::lock_guard hold(shared_->lock);
  shared_->alive = false;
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
      auto still = weak.lock();
      bool deliver = false;
      if (still) {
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
  return true;
}

}  // namespace center
