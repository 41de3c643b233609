#include "platform/net/abortable_transfer.h"

namespace plat::net {

namespace {

// The longest a wait for the transfer's sockets lasts before libcurl's own timers are looked at
// again (libcurl shortens it to its next timer, and an abort ends it at once).
constexpr int kPollMs = 1000;

// Adds the handle to a private multi handle and takes it off again, whatever happens between.
class PrivateMulti {
 public:
  explicit PrivateMulti(CURL* easy) : easy_(easy), multi_(curl_multi_init()) {
    if (multi_ && curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
      curl_multi_cleanup(multi_);
      multi_ = nullptr;
    }
  }
  ~PrivateMulti() {
    if (!multi_) return;
    curl_multi_remove_handle(multi_, easy_);
    curl_multi_cleanup(multi_);
  }
  PrivateMulti(const PrivateMulti&) = delete;
  PrivateMulti& operator=(const PrivateMulti&) = delete;
  CURLM* get() const { return multi_; }

 private:
  CURL* easy_;
  CURLM* multi_;
};

// The transfer's result once libcurl says it is done; false while it runs.
bool Finished(CURLM* multi, CURLcode& result) {
  int left = 0;
  bool done = false;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE) {
      result = message->data.result;
      done = true;
    }
  }
  return done;
}

std::atomic<uint64_t> g_woken{0};

}  // namespace

void TransferAbort::Abort() {
  aborted_.store(true);
  std::lock_guard<std::mutex> hold(lock_);
  if (running_ && curl_multi_wakeup(running_) == CURLM_OK) g_woken.fetch_add(1);
}

uint64_t TransfersWoken() { return g_woken.load(); }

CURLcode PerformAbortable(CURL* easy, TransferAbort* abort) {
  if (!abort) return curl_easy_perform(easy);
  PrivateMulti multi(easy);
  if (!multi.get()) return CURLE_OUT_OF_MEMORY;
  {
    std::lock_guard<std::mutex> hold(abort->lock_);
    abort->running_ = multi.get();
  }
  // An abort raised after the flag is read below still wakes the wait that follows: the wakeup
  // stays pending until a wait takes it.
  CURLcode result = CURLE_OK;
  for (;;) {
    if (abort->Aborted()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    CURLMcode step = curl_multi_perform(multi.get(), &running);
    if (step == CURLM_OK && Finished(multi.get(), result)) break;
    if (step == CURLM_OK && running == 0) {
      result = CURLE_RECV_ERROR;  // ended without a result: never taken for a success
      break;
    }
    if (step == CURLM_OK) step = curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
    if (step != CURLM_OK) {
      result = step == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
      break;
    }
  }
  std::lock_guard<std::mutex> hold(abort->lock_);
  abort->running_ = nullptr;
  return result;
}

}  // namespace plat::net
