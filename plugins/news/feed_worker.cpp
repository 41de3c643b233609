#include "plugins/news/feed_worker.h"

#include <chrono>

namespace radozo {

FeedWorker::FeedWorker(ChannelStore& store, Hooks hooks) : store_(store), hooks_(std::move(hooks)) {}

FeedWorker::~FeedWorker() { Stop(); }

void FeedWorker::Start() {
  if (thread_.joinable()) return;
  abort_.Reset();
  firstPass_ = true;
  listChanged_ = fetched_ = false;
  labelsAtStart_ = store_.LabelCount() > 0;
  running_.store(true);
  thread_ = std::thread([this] { Thread(); });
}

void FeedWorker::Stop() {
  running_.store(false);
  abort_.Abort();
  Wake();
  if (thread_.joinable()) thread_.join();
}

void FeedWorker::Wake() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    woken_ = true;
  }
  wake_.notify_all();
}

void FeedWorker::RequestRefresh(const std::u16string& what) {
  std::lock_guard<std::mutex> hold(lock_);
  refresh_ = what;
}

std::u16string FeedWorker::RefreshRequest() const {
  std::lock_guard<std::mutex> hold(lock_);
  return refresh_;
}

void FeedWorker::WaitForWake(int ms) {
  std::unique_lock<std::mutex> hold(lock_);
  wake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return woken_ || !running_.load(); });
  woken_ = false;
}

void FeedWorker::Thread() {
  while (running_.load()) {
    if (RunPass()) WaitForWake(passWaitMs_);
  }
}

bool FeedWorker::RunPass() {
  uint64_t generation = 0;
  // A list the dialog replaced is shown anew by the windows.
  if (store_.CopyChannels(copy_, &generation)) listChanged_ = true;
  for (FeedChannel& c : copy_)
    if (c.hasNewItems) c.ClearNewFlags();
  bool somethingNew = false;
  const std::u16string refresh = RefreshRequest();
  const std::vector<ChannelLabel> labels = store_.Labels();
  for (FeedChannel& c : copy_) {
    if (!running_.load()) break;
    if (firstPass_) {
      if (labels.size() != copy_.size()) {
        // The dialog is replacing the list: the pass starts again.
        return false;
      }
      const size_t i = size_t(&c - copy_.data());
      if (labelsAtStart_ && c.state == kStateDisabled && !labels[i].title.empty()) continue;
    } else {
      if (!refresh.empty() && (refresh == c.address || refresh == kRefreshAll)) c.countdown = 0;
      if (c.state == kStateDisabled) continue;
      if (c.TickCountdown()) continue;
    }
    const FetchError before = c.failures > 0 ? c.lastError : FetchError{};
    const bool ok = hooks_.fetch ? hooks_.fetch(c) : false;
    if (ok) {
      if (c.hasNewItems || c.firstLoad) somethingNew = true;
    } else {
      // A channel that starts failing, or fails another way, is shown so.
      if (c.lastError != before) somethingNew = true;
      if (running_.load() && c.failures > kFailuresBeforeFailing && c.state == kStateEnabled) {
        // Four failures in a row: from now on one try every kFailingRetry passes.
        c.state = kStateFailing;
        c.countdown = kFailingRetry;
      }
    }
    fetched_ = true;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (refresh_ == refresh) refresh_.clear();
  }
  if (!running_.load()) return false;
  // A channel the user added is announced at its first load, once; the
  // list handed back no longer marks it.
  std::vector<size_t> added;
  for (size_t i = 0; i < copy_.size(); ++i) {
    if (!copy_[i].addedByHand || !copy_[i].loaded) continue;
    if (copy_[i].firstLoad) added.push_back(i);
    copy_[i].addedByHand = false;
  }
  if (!store_.HandBack(copy_, generation)) {
    // The dialog replaced the list during the pass: its results are
    // dropped and the next pass starts at once on the new list.
    listChanged_ = true;
    return false;
  }
  if ((somethingNew || listChanged_) && hooks_.feedsUpdated) hooks_.feedsUpdated(listChanged_);
  if (fetched_ && hooks_.dialogUpdated) hooks_.dialogUpdated();
  if (hooks_.popupsOn && hooks_.popupsOn() && actionRegistered_) {
    if (hooks_.showPopups)
      for (size_t i = 0; i < copy_.size(); ++i)
        if (copy_[i].hasNewItems && !copy_[i].firstLoad) hooks_.showPopups(copy_, i);
    if (hooks_.showAddedPopup)
      for (size_t i : added) hooks_.showAddedPopup(copy_, i);
  }
  if (!actionRegistered_) {
    if (hooks_.registerShowAction) hooks_.registerShowAction();
    actionRegistered_ = true;
  }
  fetched_ = listChanged_ = firstPass_ = false;
  return true;
}

}  // namespace radozo
