// The feed worker: one thread that fetches the channels one after the
// other on a per-channel schedule (counted in passes of about a second),
// hands the results back through the ChannelStore, and tells the windows
// and the popups. A refresh request (a channel's address or "ALL") and the
// wake-up make a fetch follow at once; a stop ends waits and transfers at
// once and the thread is always joined.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/news/channel.h"
#include "plugins/news/feed_parse.h"
#include "reader/sources/http.h"

namespace radozo {

inline constexpr char16_t kRefreshAll[] = u"ALL";
constexpr int kPassWaitMs = 1000;

class FeedWorker {
 public:
  struct Hooks {
    // One fetch of a channel (ParseRssFeed with the plug-in's HTTP).
    std::function<bool(FeedChannel&)> fetch;
    // The news window's and the dialog's update (sent synchronously).
    std::function<void(bool listChanged)> feedsUpdated;
    std::function<void()> dialogUpdated;
    // New items of channel `index` for popups (only while popups are on).
    std::function<void(const std::vector<FeedChannel>&, size_t index)> showPopups;
    // The first load of a channel the user added in this run, for its popup.
    std::function<void(const std::vector<FeedChannel>&, size_t index)> showAddedPopup;
    std::function<bool()> popupsOn;
    // The "Show RSS feeds" action, registered after the first pass.
    std::function<void()> registerShowAction;
  };

  FeedWorker(ChannelStore& store, Hooks hooks);
  ~FeedWorker();
  FeedWorker(const FeedWorker&) = delete;
  FeedWorker& operator=(const FeedWorker&) = delete;

  void Start();
  // Clears the running flag, aborts a transfer, wakes and joins.
  void Stop();
  bool Running() const { return running_.load(); }
  void Wake();
  void RequestRefresh(const std::u16string& what);
  std::u16string RefreshRequest() const;
  HttpAbort& Abort() { return abort_; }

  // One pass as the thread runs it (the tests drive passes one by one).
  // Returns false when the pass was abandoned or refused (the next one
  // follows at once).
  bool RunPass();
  bool FirstPass() const { return firstPass_; }
  bool ShowActionRegistered() const { return actionRegistered_; }
  // For the tests that drive passes themselves.
  void SetRunningForPasses(bool on) { running_.store(on); }
  // For the tests: the wait between two passes (kPassWaitMs unless set),
  // set before Start.
  void SetPassWait(std::chrono::milliseconds wait) { passWaitMs_ = int(wait.count()); }
  void NoteLabelsAtStart() { labelsAtStart_ = store_.LabelCount() > 0; }

 private:
  void Thread();
  void WaitForWake(int ms);

  ChannelStore& store_;
  Hooks hooks_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  HttpAbort abort_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool woken_ = false;
  std::u16string refresh_;
  std::vector<FeedChannel> copy_;
  bool listChanged_ = false, firstPass_ = true, fetched_ = false, actionRegistered_ = false;
  bool labelsAtStart_ = false;
  int passWaitMs_ = kPassWaitMs;
};

}  // namespace radozo
