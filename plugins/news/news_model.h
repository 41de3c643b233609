// The news window's and the popups' logic, without windows: the tabs built
// from the channel list, the all-items tab merged by time, the text read
// aloud for a tab or an item, and the markup of a new-item popup.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/news/channel.h"

namespace radozo {

// A tab caption is cut to this many characters (then "..." follows).
constexpr size_t kTabCaptionLength = 10;
// Tooltips show at most this many characters of a full title.
constexpr size_t kTabTooltipLength = 80;

// A channel whose last fetch failed, as the all-items tab lists it.
struct FailedChannel {
  std::u16string name;  // its title, its address while it has none
  std::u16string address;
  FetchError error;
  bool operator==(const FailedChannel&) const = default;
};

struct NewsTab {
  std::u16string address;    // empty for the all-items tab
  std::u16string caption;    // as shown
  std::u16string fullTitle;  // empty when the caption is whole
  IconRef icon;
  std::vector<FeedItem> items;  // newest first
  // The all-items tab's: every enabled channel whose last fetch failed,
  // in list order, shown above the items.
  std::vector<FailedChannel> failed;
};

// The caption of a channel title and, when it had to be cut, the whole title.
void TabCaption(const std::u16string& title, std::u16string* caption, std::u16string* fullTitle);

// Inserts every source item before the first target item seen earlier than
// it, searching on from the previous insertion; at the end when none is.
void MergeItemsByTime(std::vector<FeedItem>& target, const std::vector<FeedItem>& source);

// Tab 0 ("All", in `allCaption`) with every shown item merged and newest
// first and the enabled channels whose last fetch failed, then one tab per
// channel that is enabled, loaded, has items and no failures, in list order.
std::vector<NewsTab> BuildTabs(const std::vector<FeedChannel>& channels, const std::u16string& allCaption);
// The tab that shows `address`, -1 when none does.
int FindTabByAddress(const std::vector<NewsTab>& tabs, const std::u16string& address);
// The row of the item that matches `item` in `tab`, -1 when it is gone.
int FindItemRow(const NewsTab& tab, const FeedItem& item);

// 'Title' -> 'Title. '; white space after the last character: its first
// character becomes "."; an empty or all-white text stays.
std::u16string AppendSentenceEnd(std::u16string text);
// A tab read aloud: each item's title and description as sentences, items
// separated by an empty line.
std::u16string ReadTabText(const std::vector<FeedItem>& items);
// One item read aloud from its speak button.
std::u16string ReadItemText(const FeedItem& item);

// How many of a channel's newest items the popup of a channel the user
// added names.
constexpr size_t kAddedPopupItems = 5;
// What the popup of a channel the user added shows, as an item: the
// channel's title (its address while it has none) and the titles of its
// newest items, one a line. A channel with more new items at once than
// kMaxItemPopups is announced by the same popup.
FeedItem AddedChannelSummary(const FeedChannel& channel);
// A fetch that brings more new items than this is announced in one popup
// instead of one per item: a feed that renews thousands of items at every
// fetch would queue them all, each read aloud.
constexpr size_t kMaxItemPopups = 10;

// The markup the host shows for a new item; the texts escaped for
// attribute values.
std::u16string BuildNewItemPopup(const std::u16string& caption, const FeedItem& item, int clickId,
                                 int closeId, bool readTitle, bool readContent);

}  // namespace radozo
