// News read aloud: every 30 minutes the reader fetches one RSS 2.0 feed (its
// address is language string 539) and shows the next item it has not
// announced yet in a popup of its own that reads the item's description.
// The publication time of the newest announced item is kept in the
// configuration ("rss" "time1"/"time2"), so an item is announced once. Each
// run happens on a short-lived thread; settings are read and written on the
// interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/thread.h"

class XmlConfig;

inline constexpr int kStrNewsFeedAddress = 539;
// On the first start, items of the last 7 days are announced.
inline constexpr int64_t kNewsFirstLookBackSeconds = 7 * 24 * 3600;
// At most the five oldest items of the feed are looked at per refill.
inline constexpr size_t kNewsItemsPerRefill = 5;

struct NewsItem {
  std::u16string title, description, link;
  int64_t time = 0;  // publication, seconds since 1970; 0 without one
  bool operator==(const NewsItem&) const = default;
};

// An RFC 822 date ("Tue, 10 Jun 2003 04:00:00 GMT") as local time in
// seconds since 1970. Nothing for an empty text, a text whose pieces are out
// of range, or one that cannot be converted (`failed` then says which).
std::optional<int64_t> ParseRfc822Date(const std::u16string& text, bool* conversionFailed = nullptr);

// The popup markup that announces an item (every text escaped).
std::u16string NewsPopupMarkup(const NewsItem& item);

// "time1"/"time2" of a time and back.
void SplitNewsTime(int64_t t, int* time1, int* time2);
int64_t JoinNewsTime(int time1, int time2);

class CNewsFeed {
 public:
  explicit CNewsFeed(std::string address) : address_(std::move(address)) {}
  // Fetches and reads the feed; false when a step failed (what was read
  // before stays). `fetch` gets the address and returns the HTTP status and
  // reply; by default an HTTP request.
  bool Refresh(const std::function<int(const std::string&, std::string&)>& fetch = {});
  // Reads a feed document (the part of Refresh after the request).
  bool ReadFeed(const std::string& reply);
  const std::vector<NewsItem>& Items() const { return items_; }
  int64_t LastBuildDate() const { return lastBuild_; }
  const std::string& Address() const { return address_; }

 private:
  std::string address_;
  int64_t lastBuild_ = 0;
  std::vector<NewsItem> items_;  // oldest first
};

class CNewsReader {
 public:
  // The main dialog's window gets the popups (1055, sent); the configuration
  // holds "rss". Made on the interface thread.
  CNewsReader(plat::HWND dialog, XmlConfig* config);
  ~CNewsReader();

  // Reads the stored time (the current time less 7 days when there is
  // none) and makes the feed when an address is given.
  void Init(const std::u16string& feedAddress);
  // Starts a run on a thread of its own; nothing while one still works.
  bool StartRun();
  // One run on the calling thread: refill when nothing is pending, then
  // announce the first pending item. True when an item was announced.
  bool Run();
  // Waits for a run to end.
  void Wait();
  void SetFetch(std::function<int(const std::string&, std::string&)> fetch) { fetch_ = std::move(fetch); }
  void SetClock(std::function<int64_t()> now) { now_ = std::move(now); }

  CNewsFeed* Feed() { return feed_.get(); }
  size_t PendingCount();
  int64_t StoredTime();

 private:
  void Refill(int64_t since);
  void OnUi(const std::function<void()>& fn);
  void StoreTime(int64_t t);

  plat::HWND dialog_;
  XmlConfig* config_;
  std::unique_ptr<plat::MsgWindow> uiWindow_;
  std::unique_ptr<CNewsFeed> feed_;
  std::mutex lock_;
  std::vector<NewsItem> pending_;
  std::unique_ptr<plat::Thread> thread_;
  std::atomic<bool> running_{false};
  std::function<int(const std::string&, std::string&)> fetch_;
  std::function<int64_t()> now_;
};
