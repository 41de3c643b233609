// One fetch of a channel: the feed's bytes read as an RSS 2.0 document and
// the channel's record and items brought up to date (new items flagged,
// vanished ones dropped, newest first), with the schedule and failure
// counters of the feed worker.
//
// Nothing of a fetch is kept before the whole document has been read and
// found sound: a failed fetch changes only the failure bookkeeping, so it is
// never later taken for an unchanged feed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "plugins/news/channel.h"

namespace radozo {

// The feed's bytes as UTF-8: a byte-order mark (UTF-8, UTF-16 either way)
// decides, else the encoding the XML declaration names (looked up in the
// reader's charset table), else UTF-8. False for a named encoding not known
// here (the bytes are then taken as UTF-8).
bool FeedBytesToUtf8(std::string_view bytes, std::string* utf8);

// 1..12 for "Jan".."Dec" (exact, with case), -1 for anything else.
int MonthFromName(std::u16string_view name);
// 'Wed, 02 Oct 2002 13:00:00 GMT' as a local time in seconds since the
// epoch; false (and `out` unchanged) when it is not such a date.
bool ParseRfc822Date(std::u16string_view text, int64_t* out);

// What a fetch needs from outside: the clock, the random part of the next
// countdown, the channel's icon.
struct FetchContext {
  int64_t now = 0;
  int spread = 0;  // 0 .. kRefetchSpread - 1
  // The channel's site icon (null when none is found); called only for a
  // loaded channel without an icon.
  std::function<IconRef(FeedChannel&)> fetchFavicon;
  IconRef pluginIcon;
};

// Steps after a successful download: reads `bytes` into `channel`. False
// (and FeedChannel::OnFetchFailed) for anything that is not a usable feed.
bool ApplyFeed(FeedChannel& channel, std::string_view bytes, const FetchContext& context);
// The elements of channels ApplyFeed has gone through and the items it has
// compared with others, on this thread so far: its work past the XML parser.
uint64_t FeedReadingSteps();

// The whole fetch: nothing when the countdown is still running (true); an
// address that is neither http:// nor https:// fails without being
// counted; `get` returns the HTTP status (or a negative error) and the
// body; only 200 is a success.
using FeedGetter = std::function<int(const std::string& url, std::string* body)>;
bool ParseRssFeed(FeedChannel& channel, const FeedGetter& get, const FetchContext& context);

}  // namespace radozo
