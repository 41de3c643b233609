// A channel's site icon: the site's page is read up to the end of its head
// for a "shortcut icon" or "icon" link, else "/favicon.ico" is asked for;
// the picture (ICO, PNG or BMP) is decoded in memory and scaled to 16x16.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "plugins/news/channel.h"

namespace radozo {

// The site base of a link: up to the first "/" after the scheme's "//".
std::string SiteBase(const std::string& link);
// The icon reference in a page's head (its own letter case), "" when the
// head has none or does not end.
std::string FindIconReference(std::string_view page);
// Where the icon is asked for.
std::string IconAddress(const std::string& siteBase, const std::string& reference);

// Decodes picture bytes into a 16x16 PNG; false when they are no picture.
using IconDecoder = std::function<bool(std::string_view bytes, std::string* png)>;
// GETs an address into `body`; the status or a negative error.
using PageGetter = std::function<int(const std::string& url, size_t maxBytes, std::string* body)>;

// The icon of a loaded channel with a link (null otherwise or when none
// loads). Counts the attempt.
IconRef FetchFavicon(FeedChannel& channel, const PageGetter& get, const IconDecoder& decode);

}  // namespace radozo
