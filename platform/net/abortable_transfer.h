// A transfer another thread can end at once. libcurl sees a flag raised from outside only at its
// next callback, and while no data flows it calls the progress callback about once a second: a
// stop that waits for it keeps a waiting thread (a worker's join, a window's close) for that long.
// Here the transfer runs on a private multi handle whose wait the abort wakes, so it ends at once
// whatever the server does.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace plat::net {

class TransferAbort {
 public:
  TransferAbort() = default;
  TransferAbort(const TransferAbort&) = delete;
  TransferAbort& operator=(const TransferAbort&) = delete;

  // Raises the flag and wakes the transfer running with it, if any; a transfer begun afterwards
  // ends before it sends anything.
  void Abort();
  bool Aborted() const { return aborted_.load(); }
  void Reset() { aborted_.store(false); }

 private:
  friend CURLcode PerformAbortable(CURL* easy, TransferAbort* abort);
  std::atomic<bool> aborted_{false};
  // The multi handle of the transfer running now; held under the lock while it is woken, so the
  // transfer cannot free it meanwhile.
  std::mutex lock_;
  CURLM* running_ = nullptr;
};

// Runs the transfer set up on `easy` as curl_easy_perform does and returns its result; with
// `abort` (which may be null) raised before or during it, it ends at once with
// CURLE_ABORTED_BY_CALLBACK. One transfer at a time per TransferAbort.
CURLcode PerformAbortable(CURL* easy, TransferAbort* abort);

// The transfers an abort found running and woke, in this process so far: an abort ends a transfer
// waiting on a silent server by waking its wait, never by waiting for libcurl's next look at the
// flag.
uint64_t TransfersWoken();

}  // namespace plat::net
