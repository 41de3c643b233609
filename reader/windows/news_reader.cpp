/*
 * Reads one RSS feed and announces its items one at a time as popups. CNewsReader::StartRun puts
 * Run on a worker thread. Run refills the pending queue from CNewsFeed when it is empty, takes the
 * first item, sends its markup to the dialog and stores its time as the mark for the next refill.
 * The configuration is reached through a message window, so the worker blocks until the interface
 * thread has served it. Init comes before the first run, because a run without a feed does
 * nothing.
 */
#include "reader/windows/news_reader.h"
#include "reader/core/reader_ids.h"

#include <algorithm>
#include <ctime>

#include "platform/log.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"
#include "reader/sources/http.h"
#include "reader/windows/popup_markup.h"

namespace {

constexpr char kNewsLog[] = "news";
constexpr const char16_t* kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                       u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// The number at the start of a piece (0 without digits).
int LeadingNumber(const std::u16string& piece) {
  int n = 0;
  for (char16_t c : piece) {
    if (c < u'0' || c > u'9') break;
    n = n * 10 + (c - u'0');
    // Stops long digit runs before n can overflow: "12345678" ends as 123456, which the callers'
    // range checks then refuse.
    if (n > 100000) break;
  }
  return n;
}

std::vector<std::u16string> Words(const std::u16string& text) {
  std::vector<std::u16string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t blank = text.find(u' ', at);
    const size_t end = blank == std::u16string::npos ? text.size() : blank;
    // Consecutive blanks give no empty words, so the word positions ParseRfc822Date relies on hold
    // with extra spaces.
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// An absent child and an empty one both give empty text; only `present` tells them apart.
std::u16string ChildText(const XmlConfigElement& e, const char16_t* name, bool* present = nullptr) {
  const XmlConfigElement child = e.GetElement(name, false);
  if (present) *present = child.IsValid();
  return child.IsValid() ? child.GetText() : std::u16string();
}

int64_t SystemNow() { return int64_t(std::time(nullptr)); }

}  // namespace

// For "Tue, 10 Jun 2003 04:00:00 GMT" the words used are "10", "Jun", "2003" and "04:00:00",
// giving tm_mday 10, tm_mon 5, tm_year 103 and hour 4. Words after the clock are not read, so the
// zone has no effect.
std::optional<int64_t> ParseRfc822Date(const std::u16string& text, bool* conversionFailed) {
  if (conversionFailed) *conversionFailed = false;
  if (text.empty()) return std::nullopt;
  const std::vector<std::u16string> w = Words(text);
  // The weekday comes first and is skipped.
  if (w.size() < 5) return std::nullopt;
  const int day = LeadingNumber(w[1]);
  // Stays 0 when no name matches, which the range check below refuses; the comparison is
  // case-sensitive.
  int month = 0;
  for (int i = 0; i < 12; ++i)
    if (w[2] == kMonths[i]) month = i + 1;
  const int year = LeadingNumber(w[3]);
  const std::u16string& clock = w[4];
  const size_t c1 = clock.find(u':');
  // Without the guard, npos + 1 would wrap to 0 and the search would start over at the beginning.
  const size_t c2 = c1 == std::u16string::npos ? std::u16string::npos : clock.find(u':', c1 + 1);
  const int hour = LeadingNumber(clock.substr(0, c1));
  const int minute = c1 == std::u16string::npos ? 0 : LeadingNumber(clock.substr(c1 + 1));
  int second = c2 == std::u16string::npos ? 0 : LeadingNumber(clock.substr(c2 + 1));
  if (second == 100) second = 0;
  // A plain refusal leaves conversionFailed false, and ReadFeed then keeps the item with time 0.
  // The refusals further down set it, and ReadFeed gives up on the document.
  if (month < 1 || month > 12 || day < 1 || day > 31 || minute > 60 || second > 60) return std::nullopt;
  if (year < 1900 || hour > 23 || minute >= 60 || second >= 60) {
    if (conversionFailed) *conversionFailed = true;
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == std::time_t(-1)) {
    if (conversionFailed) *conversionFailed = true;
    return std::nullopt;
  }
  return int64_t(t);
}

std::u16string NewsPopupMarkup(const NewsItem& item) {
  // Feed texts come from outside: every one is escaped before it stands in
  // the markup, so quotes and angle brackets cannot end its attributes.
  std::u16string m = u"<PLUGIN id=\"-2\" />\n<CAPTION text=\"Lectavo\" />\n<TITLE text=\"" +
                     plat::EscapeMarkup(item.title) + u"\"";
  if (!item.link.empty()) m += u" OnClickUrl=\"" + plat::EscapeMarkup(item.link) + u"\"";
  m += u" />\n<CONTENT text=\"" + plat::EscapeMarkup(item.description) + u"\" />\n";
  m += u"<READ_TEXT replayButton=\"1\" text=\"" + plat::EscapeMarkup(item.description) + u"\" />";
  return m;
}

// The configuration holds ints, so the 64-bit time is stored as two halves: 4294967303 (2^32 + 7)
// becomes time1 = 7 and time2 = 1.
void SplitNewsTime(int64_t t, int* time1, int* time2) {
  const int64_t high = t >> 32;
  *time2 = int(high);
  *time1 = int(uint32_t(uint64_t(t - (high << 32))));
}

int64_t JoinNewsTime(int time1, int time2) { return (int64_t(time2) << 32) + int64_t(time1); }

// ---- The feed ----------------------------------------------------------------------

bool CNewsFeed::Refresh(const std::function<int(const std::string&, std::string&)>& fetch) {
  HttpAddress address;
  // Plain http, as the feed is served, or https.
  if (!SplitHttpUrl(address_, address)) return false;
  std::string reply;
  const int status = fetch ? fetch(address_, reply) : HttpPostPlain(address_, "", reply);
  if (status != 200) {
    plat::LogInfo(kNewsLog, "the feed answered %d", status);
    return false;
  }
  return ReadFeed(reply);
}

bool CNewsFeed::ReadFeed(const std::string& reply) {
  XmlConfig doc;
  if (!doc.Parse(reply)) return false;
  const XmlConfigElement channel = doc.GetRoot().GetElement(u"channel", false);
  if (!channel.IsValid()) return false;
  bool present = false;
  const std::u16string build = ChildText(channel, u"lastBuildDate", &present);
  if (present) {
    if (const std::optional<int64_t> t = ParseRfc822Date(build)) {
      // An unchanged build date ends the reading early as a success, with the items of earlier
      // readings kept.
      if (*t == lastBuild_) return true;  // nothing new
      lastBuild_ = *t;
    }
  }
  // The three elements must exist, but their text may be empty.
  for (const char16_t* name : {u"title", u"link", u"description"}) {
    ChildText(channel, name, &present);
    if (!present) return false;
  }
  for (int i = 0; i < channel.GetChildCount(); ++i) {
    const XmlConfigElement e = channel.GetChild(i);
    if (!plat::EqualsNoCaseAscii(e.GetName(), u"item")) continue;
    NewsItem item;
    bool hasTitle = false, hasDescription = false;
    item.title = ChildText(e, u"title", &hasTitle);
    item.description = ChildText(e, u"description", &hasDescription);
    item.link = ChildText(e, u"link");
    const std::u16string date = ChildText(e, u"pubDate", &present);
    if (present) {
      bool failed = false;
      if (const std::optional<int64_t> t = ParseRfc822Date(date, &failed))
        item.time = *t;
      else if (failed)
        return false;
    }
    if (!hasTitle && !hasDescription) return false;
    // Equality covers all four fields, so an item read again unchanged is not added twice, while
    // one with an edited description counts as new.
    if (std::find(items_.begin(), items_.end(), item) == items_.end()) items_.push_back(std::move(item));
  }
  // Refill takes items from the front and relies on this order; the stable sort keeps items of
  // equal time in the order they were added.
  std::stable_sort(items_.begin(), items_.end(),
                   [](const NewsItem& a, const NewsItem& b) { return a.time < b.time; });
  return true;
}

// ---- The reader ----------------------------------------------------------------------

CNewsReader::CNewsReader(plat::HWND dialog, XmlConfig* config) : dialog_(dialog), config_(config) {
  uiWindow_ = std::make_unique<plat::MsgWindow>(
      [](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
        if (m != kMsgNewsRunOnUi) return plat::DefWindowProc(h, m, w, l);
        (*reinterpret_cast<const std::function<void()>*>(w))();
        return 0;
      });
}

// The worker uses this object's members, so it has to end before they are destroyed.
CNewsReader::~CNewsReader() { Wait(); }

// Passing the address of `fn` works because SendMessage returns only after the handler has run it;
// a posted message could outlive it. Don't call this with lock_ held: the interface thread may be
// waiting for that lock in PendingCount.
void CNewsReader::OnUi(const std::function<void()>& fn) {
  plat::SendMessage(uiWindow_->hwnd(), kMsgNewsRunOnUi, reinterpret_cast<plat::WPARAM>(&fn), 0);
}

int64_t CNewsReader::StoredTime() {
  int64_t t = 0;
  OnUi([&] {
    const XmlConfigElement rss = config_ ? config_->GetRoot().GetElement(u"rss", true) : XmlConfigElement();
    int time1 = 0, time2 = 0;
    // Both halves must be there; otherwise the result is 0, and every item dated after 1970 counts
    // as newer.
    if (rss.GetInt(u"time1", &time1) && rss.GetInt(u"time2", &time2)) t = JoinNewsTime(time1, time2);
  });
  return t;
}

void CNewsReader::StoreTime(int64_t t) {
  OnUi([&] {
    const XmlConfigElement rss = config_ ? config_->GetRoot().GetElement(u"rss", true) : XmlConfigElement();
    int time1 = 0, time2 = 0;
    SplitNewsTime(t, &time1, &time2);
    rss.SetInt(u"time1", time1);
    rss.SetInt(u"time2", time2);
  });
}

void CNewsReader::Init(const std::u16string& feedAddress) {
  const XmlConfigElement rss = config_ ? config_->GetRoot().GetElement(u"rss", true) : XmlConfigElement();
  int time1 = 0, time2 = 0;
  if (!rss.GetInt(u"time1", &time1) || !rss.GetInt(u"time2", &time2))
    StoreTime((now_ ? now_() : SystemNow()) - kNewsFirstLookBackSeconds);
  if (!feedAddress.empty()) feed_ = std::make_unique<CNewsFeed>(plat::U16ToUtf8(feedAddress));
}

size_t CNewsReader::PendingCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return pending_.size();
}

void CNewsReader::Refill(int64_t since) {
  feed_->Refresh(fetch_);  // what was read before stays, whatever the outcome
  const std::vector<NewsItem>& items = feed_->Items();
  // Taken only after the fetch, so a slow request doesn't block PendingCount.
  std::lock_guard<std::mutex> hold(lock_);
  for (size_t i = 0; i < items.size() && i < kNewsItemsPerRefill; ++i)
    if (items[i].time > since) pending_.push_back(items[i]);
}

bool CNewsReader::Run() {
  if (!feed_) return false;
  const int64_t since = StoredTime();
  // A refill that queues three items serves three runs; the second and third make no request.
  if (PendingCount() == 0) Refill(since);
  NewsItem item;
  {
    // The lock covers just the removal and is released before the popup is sent to the other
    // thread.
    std::lock_guard<std::mutex> hold(lock_);
    if (pending_.empty()) return false;
    item = pending_.front();
    pending_.erase(pending_.begin());
  }
  const std::u16string markup = NewsPopupMarkup(item);
  plat::SendMessage(dialog_, kMsgShowPopup, reinterpret_cast<plat::WPARAM>(markup.c_str()), 0);
  // Whatever the answer (popups may be off), the item is not offered again.
  StoreTime(item.time);
  return true;
}

bool CNewsReader::StartRun() {
  // The feed is tested first, so that running_ is not left set without a worker to clear it. The
  // exchange lets one caller through at a time.
  if (!feed_ || running_.exchange(true)) return false;
  // The previous worker has finished its run, but its thread still has to be joined before the
  // pointer is replaced.
  if (thread_) thread_->Join(plat::INFINITE);
  thread_ = plat::Thread::CreateSuspended("news", [this] {
    Run();
    // Comes after Run because Wait stops serving messages once this is false; the worker sends
    // nothing afterwards, so the join there cannot deadlock.
    running_.store(false);
    return 0;
  });
  if (!thread_) {
    running_.store(false);
    return false;
  }
  thread_->Resume();
  return true;
}

void CNewsReader::Wait() {
  // The run may be sending to this thread: its messages are served meanwhile.
  if (!thread_) return;
  // Nothing sets this event; it only makes each wait last its 20 ms while messages are served.
  plat::Event never(plat::Event::Kind::ManualReset);
  while (running_.load()) plat::WaitWithPump(never, 20);
  thread_->Join(plat::INFINITE);
  thread_.reset();
}
